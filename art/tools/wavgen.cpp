// Writes the program's two sounds as 16-bit PCM WAV files:
//   wavgen perfect OUT.wav   the trophy jingle (under a second, bright bells going up)
//   wavgen test OUT.wav      the speaker test (a few seconds of a little tune over soft chords)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

double NoteHz(int midi)
{
    // Note 69 is A at 440 Hz and 12 steps double the frequency, so 81 gives 880 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A struck bell-like tone: a few harmonics with their own decay, soft attack to avoid clicks.
void AddBell(std::vector<double>& buf, double start, double length, int midi, double gain, double decay)
{
    const double hz = NoteHz(midi);
    const int first = static_cast<int>(start * kRate);
    const int count = static_cast<int>(length * kRate);
    // Each row holds a frequency multiple, a level and a factor on the decay rate, so higher
    // partials fade sooner. With decay 5.0 the first falls at rate 5 and the last at 17.5.
    const double partials[][3] = {{1.0, 1.0, 1.0}, {2.0, 0.45, 1.6}, {3.0, 0.2, 2.4}, {4.2, 0.08, 3.5}};
    // A tone that runs past the end of the buffer is cut there; the buffer never grows.
    for (int i = 0; i < count && first + i < static_cast<int>(buf.size()); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        // The attack ramps up over 4 ms, about 176 samples, and the release ramps down over the
        // last 30 ms, so neither end jumps.
        const double attack = std::min(1.0, t / 0.004);
        const double release = std::min(1.0, (length - t) / 0.03);
        double v = 0.0;
        for (const auto& p : partials)
        {
            v += p[1] * std::sin(2.0 * kPi * hz * p[0] * t) * std::exp(-t * decay * p[2]);
        }
        // Added to what is there, so overlapping notes mix; WriteWav brings the level into range
        // afterwards.
        buf[first + i] += gain * attack * std::max(0.0, release) * v;
    }
}

// A soft sustained tone for chords and bass.
void AddPad(std::vector<double>& buf, double start, double length, int midi, double gain)
{
    const double hz = NoteHz(midi);
    const int first = static_cast<int>(start * kRate);
    const int count = static_cast<int>(length * kRate);
    for (int i = 0; i < count && first + i < static_cast<int>(buf.size()); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        // A slower rise and fall than the bell's, 60 ms and 120 ms, with no decay between them.
        const double env = std::min(1.0, t / 0.06) * std::min(1.0, (length - t) / 0.12);
        const double v = std::sin(2.0 * kPi * hz * t) + 0.25 * std::sin(4.0 * kPi * hz * t);
        buf[first + i] += gain * std::max(0.0, env) * v;
    }
}

// WAV fields are low byte first; writing byte by byte gives that order on any host.
void Put16(std::FILE* out, uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xff), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, out);
}

void Put32(std::FILE* out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

bool WriteWav(const char* path, const std::vector<double>& buf)
{
    double peak = 0.0;
    for (double v : buf)
    {
        peak = std::max(peak, std::fabs(v));
    }
    // Scales the loudest sample to 0.85 of full range, about 27852, so gains elsewhere matter only
    // relative to each other. An all-zero buffer gets scale 0 instead of a division by zero.
    const double scale = peak > 0.0 ? 0.85 / peak : 0.0;
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
    {
        std::perror(path);
        return false;
    }
    const uint32_t dataBytes = static_cast<uint32_t>(buf.size() * 2);
    std::fwrite("RIFF", 1, 4, out);
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8 is 36. For 41895
    // samples the data is 83790 bytes and this field 83826.
    Put32(out, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, out);
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, kRate);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three must change
    // together with the sample format or channel count.
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    std::fwrite("data", 1, 4, out);
    Put32(out, dataBytes);
    for (double v : buf)
    {
        // The cast through int16_t keeps the two's complement bits of negative samples.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * scale * 32767.0))));
    }
    // Closing flushes buffered samples, so a failure at that point is reported too.
    return std::fclose(out) == 0;
}

std::vector<double> Perfect()
{
    std::vector<double> buf(static_cast<size_t>(0.95 * kRate), 0.0);
    const int rise[] = {72, 76, 79, 84}; // C E G C, quick and bright
    for (int i = 0; i < 4; ++i)
    {
        // Strikes come 75 ms apart and each length shrinks by its start, so all four end at 0.95 s
        // with the buffer.
        AddBell(buf, i * 0.075, 0.95 - i * 0.075, rise[i], 0.5, 5.0);
    }
    const int chord[] = {84, 88, 91};
    for (int note : chord)
    {
        // The chord enters after the last rising note, struck at 0.225 s, and ends at 0.92 s,
        // inside the buffer.
        AddBell(buf, 0.32, 0.6, note, 0.35, 4.0);
    }
    AddBell(buf, 0.32, 0.6, 96, 0.18, 6.0); // sparkle on top
    return buf;
}

std::vector<double> SpeakerTest()
{
    const double beat = 0.17;
    // Melody in C major over C, G, A minor and F; 0 is a rest.
    const int melody[] = {76, 79, 84, 79, 74, 79, 83, 79, 76, 81, 84, 81, 77, 81, 84, 86,
                          88, 86, 84, 79, 83, 81, 79, 74, 76, 79, 77, 74, 72, 0,  0,  0};
    const int roots[] = {48, 43, 45, 41, 48, 43, 41, 48};
    // 32 steps of 0.17 s make 5.44 s; the extra 0.6 s leaves room after the last bar.
    std::vector<double> buf(static_cast<size_t>((32 * beat + 0.6) * kRate), 0.0);
    for (int i = 0; i < 32; ++i)
    {
        if (melody[i] != 0)
        {
            // Each note rings for 2.2 steps, about 0.37 s, and so overlaps the notes after it.
            AddBell(buf, i * beat, beat * 2.2, melody[i], 0.45, 3.2);
        }
    }
    for (int bar = 0; bar < 8; ++bar)
    {
        const int r = roots[bar];
        // Root 45, the A, is the only minor chord in the list; a new minor root has to be added to
        // this test.
        const bool minor = r == 45;
        AddPad(buf, bar * 4 * beat, 4 * beat, r, 0.22);
        // The third sits an octave up, 3 semitones for minor or 4 for major, and the fifth is 12 +
        // 7 = 19 above the root. Root 45 gives 45, 60, 64; root 48 gives 48, 64, 67.
        AddPad(buf, bar * 4 * beat, 4 * beat, r + 12 + (minor ? 3 : 4), 0.08);
        AddPad(buf, bar * 4 * beat, 4 * beat, r + 19, 0.08);
    }
    return buf;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s perfect|test OUT.wav\n", argv[0]);
        // Status 2 marks a wrong command line, 1 a file that could not be written.
        return 2;
    }
    if (std::strcmp(argv[1], "perfect") == 0)
    {
        return WriteWav(argv[2], Perfect()) ? 0 : 1;
    }
    if (std::strcmp(argv[1], "test") == 0)
    {
        return WriteWav(argv[2], SpeakerTest()) ? 0 : 1;
    }
    std::fprintf(stderr, "unknown sound: %s\n", argv[1]);
    return 2;
}
