/*
 * Sets up what the media benches share: a process in its own network namespace, a media server
 * with a single room, and engine members that join it. The process object comes first, then the
 * server is started, and its settings are handed to each member.
 */
#include "JanusBench.h"

#include <QElapsedTimer>
#include <QThread>

#include <gst/gst.h>

#include <cstdio>
#include <string>

namespace janusbench
{

CBenchProcess::CBenchProcess(int& argc, char** argv)
{
    std::string error;
    // Done before Qt and GStreamer start, because a network namespace belongs to a thread and is
    // inherited by the threads it creates later. On failure neither library is set up.
    if (!quillon::EnterPrivateMediaNetwork(error))
    {
        std::fprintf(stderr, "the bench needs a private network namespace: %s\n", error.c_str());
        return;
    }
    m_pApplication = std::make_unique<QApplication>(argc, argv);
    gst_init(&argc, &argv);
}

bool CBenchServer::Start()
{
    quillon::JanusServerConfig config;
    config.folder = m_scratch.path().toStdString();
    config.rooms.push_back({ROOM, "bench", "bench-secret", "", 8});
    std::string error;
    if (!m_server.Start(config, error))
    {
        std::fprintf(stderr, "media server: %s\n", error.c_str());
        return false;
    }
    return true;
}

vtVideoAudio::MediaServerSettings CBenchServer::Settings() const
{
    vtVideoAudio::MediaServerSettings settings;
    settings.url = m_server.Url();
    settings.room = ROOM;
    settings.iceAddress = quillon::MEDIA_NETWORK_ADDRESS;
    return settings;
}

CBenchMember::CBenchMember(std::uint32_t id, const vtVideoAudio::MediaServerSettings& server,
                           vtVideoAudio::IMediaEngineEventHandler& handler, const MemberSetup& setup)
    : uid(id)
{
    vtVideoAudio::GstMediaEngineOptions options;
    options.videoTestPattern = setup.testPattern;
    engine = std::make_unique<vtVideoAudio::CGstMediaEngine>(options);
    vtVideoAudio::MediaEngineContext context;
    context.eventHandler = &handler;
    engine->Initialize(context);
    engine->SetMediaServer(server);
    engine->SetVideoProfile(setup.videoProfile, false);
    engine->EnableVideo();
    for (const auto& remote : setup.remoteWindows)
    {
        vtVideoAudio::VideoCanvas canvas;
        canvas.uid = remote.first;
        canvas.window = remote.second;
        engine->SetupRemoteVideo(canvas);
    }
    // Joining comes last, so the server, the video profile and all remote windows are already set.
    engine->JoinChannel(nullptr, "bench", nullptr, uid);
}

CBenchMember::~CBenchMember()
{
    engine->LeaveChannel();
}

// Blocks the calling thread between checks, so a condition that depends on Qt events must process
// them itself. The final check counts a condition met during the last sleep.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
    {
        QThread::msleep(10);
    }
    return done();
}

} // namespace janusbench
