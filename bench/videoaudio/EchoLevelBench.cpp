// CPU time and latency of level reports: our engine's echo test (or recording-device test)
// posting 0x608 events to a window, against gst-launch-1.0 running the same capture and level.
// A child process plays tone bursts into the default sink and prints when each starts; both
// consumers listen to that sink's monitor, and the first loud report after each onset counts.

#include "EngineEvent.h"
#include "VideoAudio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Shared by both processes: the child keeps its tone silent this long after starting its pipeline,
// and the parent takes its CPU baselines 500 ms earlier, so the start-up work of the engine and of
// gst-launch stays out of the figures.
constexpr int WARM_UP_MS = 4000;
constexpr int TONE_MS = 1000;
constexpr int PAUSE_MS = 1000;
constexpr int LOUD_VOLUME = 127; // -30 dBFS on the engine's 0..255 scale
constexpr double LOUD_DB = -30.0;
// SelectSpeaker in main repeats this name as a wide literal, so the two must change together.
const char ECHO_SINK[] = "quillon_bench_echo";

// CLOCK_MONOTONIC is one clock for the whole machine, so an onset stamped in the child can be
// subtracted from an arrival stamped in the parent.
std::int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// User plus system time of all threads in this process, which covers the engine and the GUI thread
// but neither child process.
double CpuSecondsSelf()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User plus system time of another process, read from /proc. It gives 0 once the process is gone,
// so it has to be called while the process still runs.
double CpuSecondsOf(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in brackets and may itself hold spaces or brackets, so the fields
    // are split only after the last closing one.
    std::size_t close = content.rfind(')');
    if (close == std::string::npos)
    {
        return 0;
    }
    std::istringstream fields(content.substr(close + 2));
    std::vector<std::string> values;
    std::string value;
    while (fields >> value)
    {
        values.push_back(value);
    }
    // utime and stime are fields 14 and 15; after the name, index 11 and 12.
    if (values.size() < 13)
    {
        return 0;
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 user and 50 system ticks make
    // 3.0 seconds.
    return (std::stod(values[11]) + std::stod(values[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Child: a live tone into the default sink, switched on and off by its volume; prints onsets.
int RunStimulus(int cycles)
{
    gst_init(nullptr, nullptr);
    GstElement* pipeline = gst_pipeline_new("stimulus");
    GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    if (source == nullptr || sink == nullptr)
    {
        return 1;
    }
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    gst_element_link(source, sink);
    // The tone runs at volume 0 from the start, so an onset is a change of volume in an open
    // stream and not the opening of one. Short buffers let a new volume take effect soon: 480
    // samples are 10 ms at 48 kHz.
    g_object_set(source, "is-live", TRUE, "freq", 440.0, "volume", 0.0, "samplesperbuffer", 480, nullptr);
    // Both are in microseconds, 40 ms and 10 ms. The casts matter because the properties are
    // 64-bit and pass through variable arguments, where nothing converts them.
    g_object_set(sink, "buffer-time", static_cast<gint64>(40000), "latency-time", static_cast<gint64>(10000),
                 nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    g_usleep(WARM_UP_MS * 1000);
    for (int i = 0; i < cycles; ++i)
    {
        g_object_set(source, "volume", 0.5, nullptr);
        // The stamp is taken as the volume changes, before the sound has passed the sink's buffer,
        // so that delay is part of both consumers' latencies alike.
        std::printf("on %lld\n", static_cast<long long>(NowNs()));
        // Stdout is a pipe here and would be block-buffered. The parent uses the printed time, so
        // a late read does not alter a latency.
        std::fflush(stdout);
        g_usleep(TONE_MS * 1000);
        g_object_set(source, "volume", 0.0, nullptr);
        // A pause of varying length puts each onset at another point of the level interval.
        g_usleep((PAUSE_MS + g_random_int_range(0, 200)) * 1000);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return 0;
}

// Target window for the engine's level events. A report is stamped when the GUI thread handles it,
// so its latency includes the wait in the event queue.
class CLevelWidget : public QWidget
{
public:
    CLevelWidget() { setAttribute(Qt::WA_NativeWindow); }
    std::vector<std::pair<std::int64_t, int>> reports; // arrival, total volume

protected:
    bool event(QEvent* e) override
    {
        if (vtVideoAudio::CEngineEvent* engineEvent = vtVideoAudio::AsEngineEvent(e))
        {
            if (engineEvent->Code() == vtVideoAudio::WM_AUDIO_VOLUME)
            {
                reports.emplace_back(
                    NowNs(), engineEvent->PayloadAs<vtVideoAudio::EngineVolumePayload>()->totalVolume);
            }
            // Runs for every engine event, not just volume reports, and must stay after the last
            // use of the payload.
            engineEvent->FreePayload();
            return true;
        }
        return QWidget::event(e);
    }
};

// Holds one latency for each onset that was caught, so the size of ms is also the caught count.
// With none caught, the three figures are 0.
struct Stats
{
    std::vector<double> ms;
    double Median() const
    {
        if (ms.empty())
        {
            return 0;
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        // With an even count this is the upper of the two middle values: of ten, the sixth
        // smallest.
        return sorted[sorted.size() / 2];
    }
    double Mean() const { return ms.empty() ? 0 : std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size(); }
    double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// For each onset, takes the first loud report at or after it; reports must be in arrival order.
// With an onset at 5000 ms, a loud report at 4900 is skipped, a quiet one at 5150 is passed over
// and a loud one at 5350 gives 350 ms. Had the first loud one come at 6100, the onset would add
// nothing.
template <typename Loud>
Stats Latencies(const std::vector<std::int64_t>& onsets,
                const std::vector<std::pair<std::int64_t, Loud>>& reports, bool (*isLoud)(Loud))
{
    Stats stats;
    for (std::int64_t onset : onsets)
    {
        for (const auto& report : reports)
        {
            if (report.first >= onset && isLoud(report.second))
            {
                // Reports more than a tone later belong to no onset of this one.
                if (report.first - onset < static_cast<std::int64_t>(TONE_MS) * 1000000)
                {
                    stats.ms.push_back((report.first - onset) / 1e6);
                }
                break;
            }
            // A report after the onset that gets this far is quiet. Once it is more than a tone
            // late, no later report can count either.
            if (report.first >= onset && report.first - onset > static_cast<std::int64_t>(TONE_MS) * 1000000)
            {
                break;
            }
        }
    }
    return stats;
}

bool EngineLoud(int total)
{
    return total >= LOUD_VOLUME;
}

bool BareLoud(double rmsDb)
{
    return rmsDb >= LOUD_DB;
}

} // namespace

// Started with --stimulus and a count, the program is its own tone child. Otherwise the arguments
// are the mode, where anything but "recording" means the echo test, and the number of tones, 10 by
// default.
int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--stimulus")
    {
        return RunStimulus(std::atoi(argv[2]));
    }
    std::string mode = argc > 1 ? argv[1] : "echo";
    int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QApplication app(argc, argv);

    // The echo plays into a sink of its own, so it never reaches the microphone again.
    QProcess::execute("pactl", {"load-module", "module-null-sink", QString("sink_name=") + ECHO_SINK});

    // Declared before the facade and so destroyed after it: the window the engine posts to
    // outlives the engine's facade.
    CLevelWidget widget;
    widget.resize(100, 100);
    widget.show();
    vtVideoAudio::CVTVideoAudio facade(0);
    vtVideoAudio::IvtDeviceObject& devices = *facade.GetVendor()->GetDeviceObject();
    devices.SelectSpeaker(L"quillon_bench_echo");

    QProcess bare;
    std::vector<std::pair<std::int64_t, double>> bareReports;
    // Captures the first number of the list, the first channel's level: "rms=(GValueArray)< -32.1,
    // -33.0 >" gives -32.1.
    QRegularExpression rmsPattern(R"(rms=\(GValueArray\)<\s*([-0-9.e+]+))");
    QObject::connect(&bare, &QProcess::readyReadStandardOutput,
                     [&]
                     {
                         // One signal may bring several lines or part of one; an unfinished line
                         // stays buffered until the rest arrives.
                         while (bare.canReadLine())
                         {
                             QString line = QString::fromUtf8(bare.readLine());
                             QRegularExpressionMatch match = rmsPattern.match(line);
                             if (match.hasMatch())
                             {
                                 bareReports.emplace_back(NowNs(), match.captured(1).toDouble());
                             }
                         }
                     });
    // Line-buffered so every message leaves the process when it is printed.
    bare.start("stdbuf", {"-oL", "gst-launch-1.0", "-m", "pulsesrc", "!", "audioconvert", "!", "level",
                          "interval=200000000", "post-messages=true", "!", "fakesink", "sync=false"});

    QProcess stimulus;
    std::vector<std::int64_t> onsets;
    QObject::connect(&stimulus, &QProcess::readyReadStandardOutput,
                     [&]
                     {
                         while (stimulus.canReadLine())
                         {
                             QByteArray line = stimulus.readLine().trimmed();
                             if (line.startsWith("on "))
                             {
                                 onsets.push_back(line.mid(3).toLongLong());
                             }
                         }
                     });

    if (mode == "recording")
    {
        devices.TestMicrophone(widget.winId(), true);
    }
    else
    {
        devices.EchoTest(widget.winId(), true);
    }

    double selfStart = 0;
    double bareStart = 0;
    QElapsedTimer window;
    // Both CPU baselines and the clock start together. Even a single tone takes the child 6000 ms,
    // so this shot at 3500 ms falls before its end.
    QTimer::singleShot(WARM_UP_MS - 500,
                       [&]
                       {
                           selfStart = CpuSecondsSelf();
                           bareStart = CpuSecondsOf(bare.processId());
                           window.start();
                       });
    stimulus.start(QCoreApplication::applicationFilePath(), {"--stimulus", QString::number(cycles)});
    QObject::connect(&stimulus, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                     [&] { app.quit(); });
    app.exec();

    // Read before the test is stopped and gst-launch is killed, since its /proc entry goes away
    // with it.
    double seconds = window.elapsed() / 1000.0;
    double selfCpu = CpuSecondsSelf() - selfStart;
    double bareCpu = CpuSecondsOf(bare.processId()) - bareStart;
    if (mode == "recording")
    {
        devices.TestMicrophone(widget.winId(), false);
    }
    else
    {
        devices.EchoTest(widget.winId(), false);
    }
    bare.kill();
    bare.waitForFinished(2000);
    QProcess::execute("sh",
                      {"-c", QString("pactl unload-module $(pactl list short modules | awk '/sink_name=") +
                                 ECHO_SINK + "/ {print $1}')"});

    Stats engine = Latencies(onsets, widget.reports, &EngineLoud);
    // Raw times in whole milliseconds of the shared clock, for matching a missed onset to the
    // engine's reports by hand.
    if (std::getenv("BENCH_VERBOSE") != nullptr)
    {
        for (std::int64_t onset : onsets)
        {
            std::fprintf(stderr, "onset %lld\n", static_cast<long long>(onset / 1000000));
        }
        for (const auto& report : widget.reports)
        {
            std::fprintf(stderr, "report %lld %d\n", static_cast<long long>(report.first / 1000000),
                         report.second);
        }
    }
    Stats plain = Latencies(onsets, bareReports, &BareLoud);
    std::printf("mode %s, %zu onsets over %.1f s, level interval 200 ms\n", mode.c_str(), onsets.size(),
                seconds);
    std::printf("%-28s %10s %10s %10s %8s %12s\n", "", "median ms", "mean ms", "max ms", "caught",
                "CPU %core");
    // CPU is a share of one core: 0.6 s used over 20 s prints as 3.00.
    std::printf("%-28s %10.1f %10.1f %10.1f %5zu/%zu %12.2f\n", "engine -> 0x608 (GUI)", engine.Median(),
                engine.Mean(), engine.Max(), engine.ms.size(), onsets.size(), 100 * selfCpu / seconds);
    std::printf("%-28s %10.1f %10.1f %10.1f %5zu/%zu %12.2f\n", "gst-launch-1.0 level (stdout)",
                plain.Median(), plain.Mean(), plain.Max(), plain.ms.size(), onsets.size(),
                100 * bareCpu / seconds);
    // A median of 0 means nothing was caught, so this guards the divisions below.
    if (plain.Median() > 0 && bareCpu > 0)
    {
        std::printf("ratio engine/gst-launch: latency median %.2f, mean %.2f; CPU %.2f\n",
                    engine.Median() / plain.Median(), engine.Mean() / plain.Mean(), selfCpu / bareCpu);
    }
    return engine.ms.empty() ? 1 : 0;
}
