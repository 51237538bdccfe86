// Test main of the channel tests: enters a private network namespace before any thread exists
// (the media server only uses non-loopback interfaces, and nothing of the test may reach the
// machine's real network), then starts the media server shared by the tests.

#include "JanusTestServer.h"
#include "TestCameras.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace janustest
{
namespace
{

quillon::CJanusServer g_server;
std::unique_ptr<QTemporaryDir> g_scratch;

} // namespace

quillon::CJanusServer& Server()
{
    return g_server;
}

quillon::JanusServerConfig Config(const std::string& name)
{
    quillon::JanusServerConfig config;
    config.folder = QDir(g_scratch->path()).filePath(QString::fromStdString(name)).toStdString();
    config.sessionTimeoutSeconds = SESSION_TIMEOUT_S;
    config.rooms.push_back({ROOM, "lesson", ROOM_SECRET, ROOM_PIN, 6});
    config.rooms.push_back({OTHER_ROOM, "other lesson", "secret-4102", "", 6});
    return config;
}

} // namespace janustest

int main(int argc, char** argv)
{
    std::string error;
    if (!quillon::EnterPrivateMediaNetwork(error))
    {
        std::fprintf(stderr, "channel tests need a private network namespace: %s\n", error.c_str());
        return 1;
    }
    QApplication application(argc, argv);
    gst_init(&argc, &argv);
    // No camera until a test plugs one in: the others send the test picture.
    if (!RegisterTestCameras({}))
    {
        std::fprintf(stderr, "the test cameras could not be registered\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    janustest::g_scratch = std::make_unique<QTemporaryDir>(QDir::temp().filePath("quillon-janus-XXXXXX"));
    // For a look at the server's log after a failure.
    janustest::g_scratch->setAutoRemove(qEnvironmentVariableIsEmpty("QUILLON_KEEP_JANUS"));
    if (!janustest::g_server.Start(janustest::Config("server"), error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int result = RUN_ALL_TESTS();
    janustest::g_server.Stop();
    janustest::g_scratch.reset();
    return result;
}
