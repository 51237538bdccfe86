#pragma once

// What the media server benchmarks share: a media server of their own with one room, inside the
// private media network the process entered first, and lesson members that are our engine
// joined to that room.

#include "GstMediaEngine.h"
#include "JanusServer.h"
#include "JanusSettings.h"
#include "MediaEngine.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace janusbench
{

constexpr std::uint64_t ROOM = 7001;

// The bench process inside its private media network, entered before any thread exists (make it
// first in main), with Qt and GStreamer set up after.
class CBenchProcess
{
public:
    CBenchProcess(int& argc, char** argv);
    // False (and why printed) when the network could not be entered: not root.
    bool IsReady() const { return m_pApplication != nullptr; }

private:
    std::unique_ptr<QApplication> m_pApplication;
};

class CBenchServer
{
public:
    // Starts the server with the bench room; prints why when it does not start.
    bool Start();
    void Stop() { m_server.Stop(); }
    // Where members join: the server, the room and the media network's address.
    vtVideoAudio::MediaServerSettings Settings() const;

private:
    QTemporaryDir m_scratch{QDir::temp().filePath("quillon-janus-bench-XXXXXX")};
    quillon::CJanusServer m_server;
};

// The lesson's channel profile (what the classroom sets before joining): 640x480 at 30 fps.
constexpr int LESSON_VIDEO_PROFILE = 50;
constexpr int LESSON_WIDTH = 640;
constexpr int LESSON_HEIGHT = 480;
constexpr int LESSON_FRAME_RATE = 30;

struct MemberSetup
{
    bool testPattern = true; // the test picture as camera
    int videoProfile = LESSON_VIDEO_PROFILE;
    std::map<std::uint32_t, vtVideoAudio::WindowHandle> remoteWindows;
};

// Our engine in the room as uid, from construction to destruction.
struct CBenchMember
{
    CBenchMember(std::uint32_t id, const vtVideoAudio::MediaServerSettings& server,
                 vtVideoAudio::IMediaEngineEventHandler& handler, const MemberSetup& setup = MemberSetup());
    ~CBenchMember();

    std::uint32_t uid;
    std::unique_ptr<vtVideoAudio::CGstMediaEngine> engine;
};

// Polls every 10 ms until done() or the time is up; done() at the end.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

} // namespace janusbench
