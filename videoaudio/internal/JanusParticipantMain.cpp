// A participant of a lesson without a person: joins the classroom's room on the media server and
// publishes a moving test picture and a tone, until it is asked to stop (SIGTERM, SIGINT, or its
// standard input closing). The lesson service runs it as the scripted teacher and as simulated
// classmates. What happens is written to standard output, one line each ("joined", "error ...",
// "lost", "rejoined", "left"). The teacher also receives the others, without playing them: it
// says "sees <uid> <width>x<height>" at someone's first picture and "hears <uid>" at their first
// sound.
//
//   quillon-lesson-participant <url> <room> <uid> [--classmate]
// A classmate sends a moving ball and a softer, higher tone than the teacher's bars and tone, so
// that the teacher stays the loudest in the room.
// The room's pin and the participant's token come from QUILLON_MEDIA_PIN and QUILLON_MEDIA_TOKEN
// (never on the command line, which every user of the machine can read). QUILLON_MEDIA_ICE_ADDRESS
// names the only local address media may use.

#include "JanusChannel.h"

#include <gst/gst.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

using namespace vtVideoAudio;

namespace
{

std::atomic<bool> g_bStop{false};

void OnSignal(int)
{
    g_bStop = true;
}

std::mutex g_outputMutex;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Turns the channel's events into lines for whoever runs this program.
class CReporter : public IMediaEngineEventHandler
{
public:
    void OnJoinChannelSuccess(const char*, std::uint32_t uid, int elapsed) override
    {
        Say("joined " + std::to_string(uid) + " " + std::to_string(elapsed) + " ms");
    }
    void OnRejoinChannelSuccess(const char*, std::uint32_t uid, int) override
    {
        Say("rejoined " + std::to_string(uid));
    }
    void OnError(int error, const char* message) override
    {
        Say("error " + std::to_string(error) + " " + (message != nullptr ? message : ""));
    }
    void OnConnectionLost() override { Say("lost"); }
    void OnUserJoined(std::uint32_t uid, int) override { Say("user joined " + std::to_string(uid)); }
    void OnUserOffline(std::uint32_t uid, int reason) override
    {
        Say("user offline " + std::to_string(uid) + " " + std::to_string(reason));
    }
    void OnFirstRemoteVideoDecoded(std::uint32_t uid, int width, int height, int) override
    {
        Say("sees " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OnAudioVolumeIndication(const EngineSpeakerVolume* speakers, unsigned int speakerCount, int) override
    {
        for (unsigned int i = 0; i < speakerCount; ++i)
        {
            if (speakers[i].uid != 0 && speakers[i].volume > 0 && m_heard.insert(speakers[i].uid).second)
            {
                Say("hears " + std::to_string(speakers[i].uid));
            }
        }
    }

private:
    std::set<std::uint32_t> m_heard; // the channel's reporter thread only
};

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

int main(int argc, char** argv)
{
    const bool classmate = argc == 5 && std::string(argv[4]) == "--classmate";
    if (argc != 4 && !classmate)
    {
        std::fprintf(stderr, "usage: %s <media server url> <room> <uid> [--classmate]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    unsigned long long room = std::strtoull(argv[2], &end, 10);
    unsigned long uid = std::strtoul(argv[3], &end, 10);
    if (room == 0 || uid == 0 || uid > 0xFFFFFFFFul)
    {
        std::fprintf(stderr, "room and uid are positive numbers\n");
        return 2;
    }
    gst_init(&argc, &argv);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    CReporter reporter;
    VolumeIndication volumes;
    JanusChannelSetup setup;
    setup.server.url = argv[1];
    setup.server.room = room;
    setup.server.pin = Environment("QUILLON_MEDIA_PIN");
    setup.server.token = Environment("QUILLON_MEDIA_TOKEN");
    setup.server.iceAddress = Environment("QUILLON_MEDIA_ICE_ADDRESS");
    setup.channel = argv[2];
    setup.uid = static_cast<std::uint32_t>(uid);
    setup.media.testPattern = true;
    setup.media.testTone = true;
    if (classmate)
    {
        setup.media.testPicture = "ball";
        setup.media.toneFrequency = 660.0;
        setup.media.toneVolume = 0.05;
    }
    setup.volumes = &volumes;
    // Only the teacher receives the others, to say whom it sees and hears; no one listens to a
    // scripted participant, so received sound is never played.
    setup.receiveOthers = !classmate;
    setup.playOthers = false;
    volumes.intervalMs = 500;
    setup.post = [&reporter](std::function<void(IMediaEngineEventHandler&)> callback) { callback(reporter); };
    setup.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    {
        CJanusChannel channel(std::move(setup));
        pollfd input{STDIN_FILENO, POLLIN, 0};
        while (!g_bStop.load())
        {
            // Standard input closing means whoever started us is gone.
            if (poll(&input, 1, 200) > 0)
            {
                char buffer[256];
                if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
                {
                    break;
                }
            }
        }
    }
    Say("left");
    return 0;
}
