// The media server session over its HTTP API against a real server in the test's own network:
// what the generated configuration lets the server do, joining a room, the others' comings and
// goings, refused joins, keepalives and a server that goes away.

#include "JanusSession.h"

#include "JanusTestServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace vtVideoAudio;

namespace
{

const char* const VIDEOROOM = "janus.plugin.videoroom";

// Collects what a session's callbacks deliver, from its poll thread.
struct SessionEvents
{
    // Guards the fields below: the callbacks fill them on the poll thread while the test thread
    // waits on them.
    std::mutex mutex;
    std::condition_variable changed;
    // Kept from the first message on and never cleared, so a wait also finds an event that came in
    // before the wait began.
    std::vector<QJsonObject> events;
    std::string lost;
    bool wasLost = false;

    void Watch(CJanusSession& session)
    {
        session.SetEventCallback(
            [this](std::uint64_t, const QJsonObject& message)
            {
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back(message);
                changed.notify_all();
            });
        session.SetLostCallback(
            [this](const std::string& reason)
            {
                std::lock_guard<std::mutex> lock(mutex);
                lost = reason;
                wasLost = true;
                changed.notify_all();
            });
    }

    // Waits for a room event with `key` naming participant `id`.
    bool WaitForRoomEvent(const char* key, int id, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate runs once before any sleeping and again after each wake-up, with the mutex
        // held; on timeout its last answer is returned, so false means no such event arrived in
        // time.
        return changed.wait_for(
            lock, std::chrono::milliseconds(timeoutMs),
            [&]
            {
                for (const QJsonObject& message : events)
                {
                    // A message lacking one of these keys gives an empty object or an undefined
                    // value instead of an error, and simply does not match. An undefined value
                    // reads as 0 in toInt, so the id asked for has to be non-zero.
                    QJsonValue value =
                        message.value("plugindata").toObject().value("data").toObject().value(key);
                    // The key may hold an object with the id inside, {"id": 777}, or the bare
                    // number 777. Each half is harmless for the other shape: toInt gives 0 for an
                    // object, and isObject is false for a number.
                    if ((value.isObject() && value.toObject().value("id").toInt() == id) ||
                        value.toInt() == id)
                    {
                        return true;
                    }
                }
                return false;
            });
    }

    bool WaitForLost(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return wasLost; });
    }
};

QJsonObject JoinRequest(std::uint64_t room, int id, const char* pin, const char* token = nullptr)
{
    // The room goes out as a double because a std::uint64_t fits no QJsonValue constructor
    // unambiguously; a double holds whole numbers exactly up to 2^53, far above the ids used here.
    QJsonObject join{{"request", "join"},
                     {"ptype", "publisher"},
                     {"room", static_cast<double>(room)},
                     {"id", id},
                     {"display", QString::number(id)}};
    // Null leaves the key out entirely, which the server answers differently from a wrong value:
    // 429 for no pin, 433 for a wrong one.
    if (pin != nullptr)
    {
        join.insert("pin", pin);
    }
    if (token != nullptr)
    {
        join.insert("token", token);
    }
    return join;
}

// A session attached to the room plugin; handle 0 when that failed.
struct Participant
{
    explicit Participant(const std::string& url = janustest::Server().Url()) : session(url)
    {
        // Keepalive interval and callbacks are set before Create, so they are in place before the
        // session can deliver anything.
        session.SetKeepAliveInterval(janustest::KEEPALIVE_MS);
        events.Watch(session);
        std::string error;
        if (session.Create(error))
        {
            handle = session.Attach(VIDEOROOM, error);
        }
    }

    bool Join(std::uint64_t room, int id, const char* pin, QJsonObject& reply, std::string& error,
              const char* token = nullptr)
    {
        return session.Message(handle, JoinRequest(room, id, pin, token), nullptr, reply, nullptr, error);
    }

    // Has to stay above session: members are destroyed in reverse order, so the session and its
    // callbacks, which write into events through a captured pointer, go first.
    SessionEvents events;
    CJanusSession session;
    std::uint64_t handle = 0;
};

TEST(JanusServerTest, ServesOnlyTheRoomPluginOverHttpOnTheMediaAddress)
{
    std::string reply;
    std::string error;
    ASSERT_TRUE(JanusHttp(janustest::Server().Url() + "/info", nullptr, reply, error, 3000)) << error;
    QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
    // Comparing the complete key list makes an additional plugin fail the test just as a missing
    // one does.
    EXPECT_EQ(info.value("plugins").toObject().keys(), QStringList{VIDEOROOM});
    EXPECT_EQ(info.value("transports").toObject().keys(), QStringList{"janus.transport.http"});
    EXPECT_EQ(info.value("events").toObject().keys(), QStringList{});
    // The server listens on the media address alone: nothing answers on 127.0.0.1.
    std::string other = "http://127.0.0.1:" + std::to_string(janustest::Server().HttpPort()) + "/janus/info";
    EXPECT_FALSE(JanusHttp(other, nullptr, reply, error, 3000));
}

TEST(JanusServerTest, GoesWithTheThreadThatStartedIt)
{
    // As when its owner crashes: nothing of the owner is left to stop it.
    quillon::CJanusServer server;
    std::string error;
    bool started = false;
    // Only the starting thread ends here; the test process lives on. join returns after that
    // thread has finished, so started and error can be read without a lock.
    std::thread([&] { started = server.Start(janustest::Config("orphan"), error); }).join();
    ASSERT_TRUE(started) << error;
    std::string reply;
    // It shuts down in its own time (a few seconds).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Leaves on the first unanswered request or at the deadline. The check after the loop tells
    // the two apart, as a server still running then answers once more.
    while (JanusHttp(server.Url() + "/info", nullptr, reply, error, 1000) &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(JanusHttp(server.Url() + "/info", nullptr, reply, error, 1000));
    server.Stop();
}

TEST(JanusSessionTest, JoinsTheRoomAndHearsOthersComeAndGo)
{
    Participant first;
    ASSERT_NE(first.handle, 0u);
    QJsonObject reply;
    std::string error;
    ASSERT_TRUE(first.Join(janustest::ROOM, 4242, janustest::ROOM_PIN, reply, error)) << error;
    EXPECT_EQ(reply.value("videoroom").toString(), "joined");
    EXPECT_EQ(reply.value("id").toInt(), 4242);
    EXPECT_EQ(static_cast<std::uint64_t>(reply.value("room").toDouble()), janustest::ROOM);

    {
        Participant second;
        ASSERT_TRUE(second.Join(janustest::ROOM, 777, janustest::ROOM_PIN, reply, error)) << error;
        EXPECT_TRUE(first.events.WaitForRoomEvent("joining", 777, 5000));
        EXPECT_TRUE(second.session.Detach(second.handle));
    }
    // Waited for only after the block, when second has detached its handle and its session has
    // been destroyed.
    EXPECT_TRUE(first.events.WaitForRoomEvent("leaving", 777, 5000));
}

TEST(JanusSessionTest, RefusedJoinsReportTheServersReason)
{
    Participant present;
    QJsonObject reply;
    std::string error;
    // Holds id 5000 in the room for the whole loop, which is what makes the last case a collision
    // and gives 436.
    ASSERT_TRUE(present.Join(janustest::ROOM, 5000, janustest::ROOM_PIN, reply, error)) << error;

    struct Case
    {
        const char* what;
        std::uint64_t room;
        int id;
        const char* pin;
        const char* code;
    } cases[] = {
        {"wrong pin", janustest::ROOM, 5001, "not-the-pin", "433"},
        {"no pin", janustest::ROOM, 5002, nullptr, "429"},
        {"no such room", 999999, 5003, janustest::ROOM_PIN, "426"},
        {"uid already in the room", janustest::ROOM, 5000, janustest::ROOM_PIN, "436"},
    };
    for (const Case& each : cases)
    {
        Participant refused;
        ASSERT_NE(refused.handle, 0u) << each.what;
        // Without this, a code left from the previous case could satisfy the search below.
        error.clear();
        EXPECT_FALSE(refused.Join(each.room, each.id, each.pin, reply, error)) << each.what;
        EXPECT_NE(error.find(each.code), std::string::npos) << each.what << ": " << error;
    }
}

TEST(JanusSessionTest, KeepalivesHoldTheSessionPastTheServersTimeout)
{
    Participant kept;
    std::string error;
    // Only polling, never a keepalive.
    CJanusSession idle(janustest::Server().Url());
    idle.SetKeepAliveInterval(600000);
    SessionEvents idleEvents;
    idleEvents.Watch(idle);
    ASSERT_TRUE(idle.Create(error)) << error;

    // 4 + 3 = 7 seconds. With a keepalive every second, kept sends about seven in that time, so
    // asking for at least four leaves slack for a slow machine.
    std::this_thread::sleep_for(std::chrono::seconds(janustest::SESSION_TIMEOUT_S + 3));
    EXPECT_GE(kept.session.KeepAlivesSent(), janustest::SESSION_TIMEOUT_S);
    // A new handle can only come from a session the server still knows, so this shows the
    // keepalives worked rather than merely went out.
    EXPECT_NE(kept.session.Attach(VIDEOROOM, error), 0u) << error;
    EXPECT_TRUE(idleEvents.WaitForLost(1000));
    EXPECT_EQ(idle.Attach(VIDEOROOM, error), 0u);
}

TEST(JanusSessionTest, AServerThatStopsIsReportedLost)
{
    // A server of its own, since stopping the shared one would take it away from the other tests.
    quillon::CJanusServer server;
    std::string error;
    ASSERT_TRUE(server.Start(janustest::Config("stopping"), error)) << error;
    Participant participant(server.Url());
    ASSERT_NE(participant.handle, 0u);
    server.Stop();
    EXPECT_TRUE(participant.events.WaitForLost(5000));
    QJsonObject reply;
    EXPECT_FALSE(participant.Join(janustest::ROOM, 1, janustest::ROOM_PIN, reply, error));
}

TEST(JanusRoomAdminTest, AClassroomsRoomLetsInOnlyItsParticipants)
{
    quillon::CJanusServer& server = janustest::Server();
    quillon::CJanusRoomAdmin admin(quillon::MEDIA_NETWORK_ADDRESS, server.HttpPort(), server.AdminKey());
    quillon::JanusRoomConfig room{4300, "classroom \"A\"", "secret-4300", "pin-4300", 6};
    std::string error;
    ASSERT_TRUE(admin.CreateRoom(room, error)) << error;
    EXPECT_FALSE(admin.CreateRoom(room, error));
    EXPECT_NE(error.find("427"), std::string::npos) << error; // exists already
    quillon::CJanusRoomAdmin stranger(quillon::MEDIA_NETWORK_ADDRESS, server.HttpPort(), "not-the-admin-key");
    // Uses another id, 4301, so the refusal cannot come from the room created above.
    EXPECT_FALSE(stranger.CreateRoom({4301, "", "s", "", 6}, error));
    ASSERT_TRUE(admin.AllowParticipants(room, {"token-of-202", "token-of-203"}, error)) << error;

    struct Case
    {
        const char* what;
        const char* pin;
        const char* token;
        const char* refusal; // null: let in
    } cases[] = {
        {"listed participant", "pin-4300", "token-of-202", nullptr},
        {"another listed participant", "pin-4300", "token-of-203", nullptr},
        {"unlisted token", "pin-4300", "token-of-999", "433"},
        {"no token", "pin-4300", nullptr, "433"},
        {"listed token, wrong pin", "wrong", "token-of-202", "433"},
    };
    int id = 7000;
    for (const Case& each : cases)
    {
        Participant participant;
        QJsonObject reply;
        error.clear();
        // Ids run from 7001 to 7005, one per case, so an id still in the room from an earlier case
        // cannot cause a 436 in place of the expected result.
        bool joined = participant.Join(room.id, ++id, each.pin, reply, error, each.token);
        EXPECT_EQ(joined, each.refusal == nullptr) << each.what << ": " << error;
        if (each.refusal != nullptr)
        {
            EXPECT_NE(error.find(each.refusal), std::string::npos) << each.what << ": " << error;
        }
    }

    ASSERT_TRUE(admin.DestroyRoom(room, error)) << error;
    Participant late;
    QJsonObject reply;
    // Pin and token were good enough before, so 426 shows that the room itself is gone.
    EXPECT_FALSE(late.Join(room.id, 7100, "pin-4300", reply, error, "token-of-202"));
    EXPECT_NE(error.find("426"), std::string::npos) << error;
}

} // namespace
