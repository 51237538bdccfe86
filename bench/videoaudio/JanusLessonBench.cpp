// Lessons through the media server on this machine: join to the first remote frame, and CPU of the
// engines (this process) and of the server for a pair and for a 1-teacher + 4-student lesson, each
// next to a bare gst-launch-1.0 pipeline that encodes and decodes the same streams without any
// network. Runs as root (own network namespace) under the test environment:
//   scripts/with-test-env <build>/bench/videoaudio/bench_videoaudio_janus [rounds] [seconds]

#include "EngineEvent.h"
#include "GstMediaEngine.h"
#include "JanusBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gst/gst.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

using namespace vtVideoAudio;

namespace
{

// Keeps the join-relative times of first remote frames decoded (engine threads). No window is
// given, so decoded is the last step here.
class CFrameCounter : public IMediaEngineEventHandler
{
public:
    void OnFirstRemoteVideoDecoded(std::uint32_t, int, int, int elapsed) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        elapsedMs.push_back(elapsed);
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return elapsedMs.size();
    }

    std::mutex mutex;
    std::vector<int> elapsedMs;
};

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
    {
        if (i == 14 || i == 15)
        {
            ticks += std::stod(field);
        }
    }
    return ticks / sysconf(_SC_CLK_TCK);
}

pid_t ServerPid()
{
    // The server is our only child named janus.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs))
    {
        bool number = false;
        pid_t pid = entry.toInt(&number);
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string ignored;
        std::string name;
        std::string state;
        pid_t parent = 0;
        if (number && stat >> ignored >> name >> state >> parent && parent == getpid() && name == "(janus)")
        {
            return pid;
        }
    }
    return -1;
}

// CPU of this process and of the server over `seconds` with the lesson as it is.
double MeasureCpu(const char* what, pid_t server, int seconds, int publishers, int subscriptions)
{
    double ownBefore = CpuSeconds(RUSAGE_SELF);
    double serverBefore = ProcessCpuSeconds(server);
    QThread::sleep(static_cast<unsigned long>(seconds));
    double own = (CpuSeconds(RUSAGE_SELF) - ownBefore) / seconds * 100;
    double served = (ProcessCpuSeconds(server) - serverBefore) / seconds * 100;
    std::printf("%-28s engines %6.1f %% of a core, server %5.1f %% (%d published, %d received)\n", what, own,
                served, publishers, subscriptions);
    return own;
}

// The same streams through a bare gst-launch-1.0 pipeline: encoded with the publisher's settings,
// sent as RTP over loopback, received through a jitter buffer and decoded. It cannot do the
// WebRTC handshake (no signalling), so ICE, DTLS and SRTP are what it leaves out.
double BareRtpCpu(int seconds)
{
    using namespace janusbench;
    const std::string size = "video/x-raw,width=" + std::to_string(LESSON_WIDTH) +
                             ",height=" + std::to_string(LESSON_HEIGHT) +
                             ",framerate=" + std::to_string(LESSON_FRAME_RATE) + "/1";
    std::vector<std::string> args = {
        "gst-launch-1.0",
        "-q",
        "videotestsrc",
        "is-live=true",
        "!",
        size,
        "!",
        "vp8enc",
        "deadline=1",
        "lag-in-frames=0",
        "cpu-used=8",
        "target-bitrate=500000",
        "end-usage=cbr",
        "!",
        "rtpvp8pay",
        "pt=96",
        "!",
        "udpsink",
        "host=127.0.0.1",
        "port=25000",
        "sync=false",
        "async=false",
        "udpsrc",
        "address=127.0.0.1",
        "port=25000",
        "caps=application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96",
        "!",
        "rtpjitterbuffer",
        "latency=100",
        "!",
        "rtpvp8depay",
        "!",
        "vp8dec",
        "!",
        "videoconvert",
        "!",
        "fakesink",
        "sync=false",
        "async=false",
        "audiotestsrc",
        "is-live=true",
        "!",
        "opusenc",
        "!",
        "rtpopuspay",
        "pt=111",
        "!",
        "udpsink",
        "host=127.0.0.1",
        "port=25002",
        "sync=false",
        "async=false",
        "udpsrc",
        "address=127.0.0.1",
        "port=25002",
        "caps=application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111",
        "!",
        "rtpjitterbuffer",
        "latency=100",
        "!",
        "rtpopusdepay",
        "!",
        "opusdec",
        "!",
        "audioconvert",
        "!",
        "fakesink",
        "sync=false",
        "async=false"};
    std::vector<char*> argv;
    for (std::string& arg : args)
    {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    {
        return -1;
    }
    // Past its start-up, then the same span as the engines.
    QThread::sleep(2);
    double before = ProcessCpuSeconds(pid);
    QThread::sleep(static_cast<unsigned long>(seconds));
    double cpu = (ProcessCpuSeconds(pid) - before) / seconds * 100;
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    return cpu;
}

} // namespace

int main(int argc, char** argv)
{
    janusbench::CBenchProcess process(argc, argv);
    janusbench::CBenchServer server;
    if (!process.IsReady() || !server.Start())
    {
        return 1;
    }
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 8;

    MediaServerSettings settings = server.Settings();
    pid_t serverPid = ServerPid();

    // Join to first remote frame: a teacher in the room, a student joining again and again.
    CFrameCounter lessonFrames;
    auto teacher = std::make_unique<janusbench::CBenchMember>(1, settings, lessonFrames);
    std::vector<int> firstFrame;
    for (int round = 0; round < rounds; ++round)
    {
        CFrameCounter studentFrames;
        {
            janusbench::CBenchMember student(200 + round, settings, studentFrames);
            if (janusbench::WaitFor([&] { return studentFrames.Count() > 0; }, 5000))
            {
                firstFrame.push_back(studentFrames.elapsedMs.front());
            }
        }
        QThread::msleep(300);
    }
    std::sort(firstFrame.begin(), firstFrame.end());
    if (!firstFrame.empty())
    {
        std::printf(
            "join to first remote frame decoded: median %d ms, worst %d ms over %zu joins (goal <= 1500)\n",
            firstFrame[firstFrame.size() / 2], firstFrame.back(), firstFrame.size());
    }

    // CPU: the teacher alone, a pair, then a lesson of five.
    double alone = MeasureCpu("teacher alone", serverPid, seconds, 1, 0);
    std::vector<std::unique_ptr<janusbench::CBenchMember>> students;
    students.push_back(std::make_unique<janusbench::CBenchMember>(301, settings, lessonFrames));
    QThread::sleep(2);
    MeasureCpu("pair", serverPid, seconds, 2, 2);
    for (std::uint32_t uid = 302; uid <= 304; ++uid)
    {
        students.push_back(std::make_unique<janusbench::CBenchMember>(uid, settings, lessonFrames));
    }
    QThread::sleep(3);
    double lesson = MeasureCpu("1 teacher + 4 students", serverPid, seconds, 5, 20);
    students.clear();
    teacher.reset();

    double bare = BareRtpCpu(seconds);
    std::printf("%-28s %6.1f %% of a core for one stream sent and received (RTP over loopback)\n",
                "bare gst-launch-1.0", bare);
    // A published stream costs what the teacher alone costs; the rest of the lesson is receiving.
    std::printf(
        "per published stream %.1f %%, per received stream %.1f %%, one member of the lesson "
        "(1 published + 4 received) %.1f %% of a core (goal: the whole lesson's member fits in one)\n",
        alone, (lesson - 5 * alone) / 20, lesson / 5);
    server.Stop();
    return 0;
}
