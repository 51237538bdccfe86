/*
 * Opens a media room for a running classroom when it is first asked for, and keeps the programs
 * that send into it in step with the lesson. ForParticipant finds or makes the room and hands out
 * its access data, while the watch thread repeats KeepServerRunning and WatchRoom. Both work on
 * m_rooms under m_mutex and hold it through their store and server requests, so a caller may wait
 * for a pass to finish. The watch thread alone starts and ends the programs. A room keeps its id,
 * pin and tokens for life, which lets it be made again unchanged after a server restart.
 */
#include "MediaRooms.h"

#include "Crypto.h"
#include "JanusServer.h"
#include "ServiceErrors.h"
#include "ServiceLog.h"
#include "TiedChild.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

extern char** environ;

namespace lessond
{
namespace
{
constexpr auto kWatchInterval = std::chrono::milliseconds(500);
constexpr int kTeacherGraceMs = 5000;
constexpr auto kServerRetry = std::chrono::seconds(5);

// RandomHex(6) has to give 12 hex digits, so the largest id is 2^48 - 1 = 281474976710655, below
// the 2^53 up to which a double holds whole numbers exactly.
uint64_t RandomRoomId()
{
    // 48 bits: exact in every JSON reader.
    const uint64_t id = std::stoull(RandomHex(6), nullptr, 16);
    // 0 is the default of SRoom::nId, so a room that was made never carries it.
    return id == 0 ? 1 : id;
}

} // namespace

// The thread starts inside the initializer list. That works because m_watch is the last member
// declared: the mutex, the map and the flags already exist when Watch() first touches them.
CMediaRooms::CMediaRooms(CLessonStore& store, SMediaServer server)
    : m_store(store), m_server(std::move(server)), m_watch([this] { Watch(); })
{
}

CMediaRooms::~CMediaRooms()
{
    Stop();
}

// Can be called more than once: the destructor calls it again, and joinable() is false after the
// first join.
void CMediaRooms::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the watch cannot check the flag, miss the change and then sleep
        // through the notification.
        m_bStopping = true;
    }
    m_wake.notify_all();
    if (m_watch.joinable())
    {
        // Joined with the mutex released, because Watch() needs it to leave its wait and to end
        // the programs.
        m_watch.join();
    }
}

// Fills *pRoom only on success; the caller holds m_mutex and adds the room to m_rooms. A classroom
// that is not running gets no room.
bool CMediaRooms::MakeRoom(const std::string& classroomId, SRoom* pRoom)
{
    Json::Value detail;
    if (m_store.ClassroomDetail(classroomId, &detail) != kOk ||
        detail["state"]["status"].asString() != "running")
    {
        return false;
    }
    const Json::Value& state = detail["state"];
    SRoom room;
    room.nId = RandomRoomId();
    room.sSecret = RandomHex(16);
    room.sPin = RandomHex(8);
    room.nTeacherId = state["teacher"]["teacherId"].asInt64();
    // The keys of this map decide who takes part: ForParticipant gives null to a uid that has no
    // token here.
    room.tokens[room.nTeacherId] = RandomHex(16);
    for (const Json::Value& student : state["students"])
    {
        room.tokens[student["studentId"].asInt64()] = RandomHex(16);
    }
    std::string error;
    if (!OpenOnServer(classroomId, room, error))
    {
        LogLine("error media room for " + classroomId + ": " + error);
        return false;
    }
    LogLine("media room " + std::to_string(room.nId) + " for " + classroomId);
    *pRoom = std::move(room);
    return true;
}

// Used both for a new room and for one made again after a restart, so it takes everything from the
// room and generates nothing. With a teacher and three students there are 4 tokens, hence 5
// publishers.
bool CMediaRooms::OpenOnServer(const std::string& classroomId, const SRoom& room, std::string& error)
{
    std::vector<std::string> tokens;
    for (const auto& entry : room.tokens)
    {
        tokens.push_back(entry.second);
    }
    quillon::JanusRoomConfig config;
    config.id = room.nId;
    config.description = classroomId;
    config.secret = room.sSecret;
    config.pin = room.sPin;
    config.publishers = static_cast<int>(room.tokens.size()) + 1;
    quillon::CJanusRoomAdmin admin(m_server.sAddress, m_server.nPort, m_server.sAdminKey);
    return admin.CreateRoom(config, error) && admin.AllowParticipants(config, tokens, error);
}

void CMediaRooms::KeepServerRunning()
{
    quillon::CJanusServer* server = m_server.pServer;
    // With no server to watch, or one that is running and has not ended, there is nothing to do.
    if (server == nullptr || (server->IsRunning() && !server->HasEnded()))
    {
        return;
    }
    // Logs the end once per outage; the passes that follow find the flag already cleared.
    if (m_bServerUp)
    {
        m_bServerUp = false;
        LogLine("error media server ended; starting it again");
    }
    const auto now = std::chrono::steady_clock::now();
    // After a failed start, passes about 500 ms apart return here until 5 seconds are over.
    // m_nextServerStart begins at the clock's epoch, so the first attempt is not held back.
    if (now < m_nextServerStart)
    {
        return;
    }
    std::string error;
    if (!server->Restart(error))
    {
        LogLine("error media server did not start again: " + error);
        m_nextServerStart = now + kServerRetry;
        return;
    }
    m_bServerUp = true;
    LogLine("media server started again");
    // Its rooms went with it. The same ones again: participants retrying get back in.
    for (const auto& entry : m_rooms)
    {
        // Ended rooms stay closed. A room that fails is logged and the loop goes on to the others.
        if (!entry.second.bEnded && !OpenOnServer(entry.first, entry.second, error))
        {
            LogLine("error media room for " + entry.first + ": " + error);
        }
    }
}

Json::Value CMediaRooms::ForParticipant(const std::string& classroomId, int64_t nUid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStopping)
    {
        return Json::Value();
    }
    auto it = m_rooms.find(classroomId);
    // The room is made before the uid is checked, so even a request from a uid outside the
    // classroom can open it.
    if (it == m_rooms.end())
    {
        SRoom room;
        if (!MakeRoom(classroomId, &room))
        {
            return Json::Value();
        }
        it = m_rooms.emplace(classroomId, std::move(room)).first;
        // Wakes the watch so the scripted participants need not wait out the interval; it can
        // proceed only once this call has released the mutex.
        m_wake.notify_all();
    }
    const SRoom& room = it->second;
    const auto token = room.tokens.find(nUid);
    // An ended room stays in the map, so its classroom id leads here to null and not to a second
    // room.
    if (room.bEnded || token == room.tokens.end())
    {
        return Json::Value();
    }
    Json::Value out(Json::objectValue);
    out["url"] = m_server.sUrl;
    out["room"] = Json::UInt64(room.nId);
    out["pin"] = room.sPin;
    out["token"] = token->second;
    out["iceAddress"] = m_server.sIceAddress;
    if (!m_server.sStun.empty())
    {
        out["stun"] = m_server.sStun;
    }
    if (!m_server.turnServers.empty())
    {
        Json::Value turn(Json::arrayValue);
        for (const std::string& address : m_server.turnServers)
        {
            turn.append(address);
        }
        out["turn"] = turn;
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        // Made afresh on each call, so the six hours count from this request and not from the
        // making of the room.
        const STurnCredential credential =
            MakeTurnCredential(m_server.sTurnSecret, nUid, now + kTurnCredentialSeconds);
        out["turnUser"] = credential.sUser;
        out["turnPassword"] = credential.sPassword;
    }
    if (m_server.bRelayOnly)
    {
        out["relayOnly"] = true;
    }
    return out;
}

STurnCredential MakeTurnCredential(const std::string& sSecret, int64_t nUid, int64_t nExpirySeconds)
{
    STurnCredential credential;
    // For uid 42 at 1700000000, with 21600 seconds added, the user is "1700021600:42". The
    // password signs exactly this text, so neither part can change without a new password.
    credential.sUser = std::to_string(nExpirySeconds) + ":" + std::to_string(nUid);
    credential.sPassword = HmacSha1Base64(sSecret, credential.sUser);
    return credential;
}

std::string CMediaRooms::Who(const SRoom& room, int64_t nUid)
{
    return nUid == room.nTeacherId ? "scripted teacher" : "simulated classmate " + std::to_string(nUid);
}

// Runs on the watch thread with m_mutex held. The uid must have a token in the room. A failure
// sets nPid to 0, so later passes do not try again.
void CMediaRooms::StartScripted(const std::string& classroomId, SRoom& room, int64_t nUid)
{
    SScripted& scripted = room.scripted[nUid];
    std::vector<std::string> args = {m_server.sParticipantProgram, m_server.sUrl, std::to_string(room.nId),
                                     std::to_string(nUid)};
    if (nUid != room.nTeacherId)
    {
        args.push_back("--classmate");
    }
    std::vector<std::string> env;
    for (char** p = environ; *p != nullptr; ++p)
    {
        const std::string entry = *p;
        // Inherited QUILLON_MEDIA_ variables are dropped, so the program sees just the values
        // added below and no duplicates.
        if (entry.rfind("QUILLON_MEDIA_", 0) != 0)
        {
            env.push_back(entry);
        }
    }
    // Pin and token travel in the environment, which keeps them out of the argument list.
    env.push_back("QUILLON_MEDIA_PIN=" + room.sPin);
    env.push_back("QUILLON_MEDIA_TOKEN=" + room.tokens[nUid]);
    env.push_back("QUILLON_MEDIA_ICE_ADDRESS=" + m_server.sIceAddress);

    // Classroom c1 gives "teacher-c1.log" and, for uid 7, "classmate-7-c1.log". The file is opened
    // for appending, so a classmate who comes back online continues her earlier log.
    const std::string logName =
        (nUid == room.nTeacherId ? "teacher-" : "classmate-" + std::to_string(nUid) + "-") + classroomId +
        ".log";
    const std::string logPath = (std::filesystem::path(m_server.sLogFolder) / logName).string();
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int input[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe's write end out of other children; a copy there would hold the pipe
    // open after EndScripted closes this one.
    if (out < 0 || pipe2(input, O_CLOEXEC) != 0)
    {
        if (out >= 0)
        {
            close(out);
        }
        LogLine("error " + Who(room, nUid) + " of " + classroomId + ": no output file or pipe");
        scripted.nPid = 0;
        return;
    }
    const pid_t pid = quillon::StartTiedChild(args, input[0], out, &env);
    // The parent keeps only the write end, stored in nInput below.
    close(out);
    close(input[0]);
    if (pid < 0)
    {
        close(input[1]);
        LogLine("error " + Who(room, nUid) + " of " + classroomId + ": cannot start");
        scripted.nPid = 0;
        return;
    }
    scripted.nPid = pid;
    scripted.nInput = input[1];
    LogLine("media " + Who(room, nUid) + " of " + classroomId + " started");
}

void CMediaRooms::EndScripted(SScripted& scripted)
{
    if (scripted.nPid > 0)
    {
        close(scripted.nInput);
        quillon::EndTiedChild(scripted.nPid, kTeacherGraceMs);
    }
    // 0 means not started again; a caller that wants a later restart sets -1 itself.
    scripted.nPid = 0;
    scripted.nInput = -1;
}

void CMediaRooms::WatchRoom(const std::string& classroomId, SRoom& room)
{
    Json::Value detail;
    const bool bRunning = m_store.ClassroomDetail(classroomId, &detail) == kOk &&
                          detail["state"]["status"].asString() == "running";
    if (!bRunning)
    {
        for (auto& entry : room.scripted)
        {
            EndScripted(entry.second);
        }
        room.bEnded = true;
        LogLine("media scripted teacher of " + classroomId + " stopped: the lesson ended");
        quillon::JanusRoomConfig config;
        config.id = room.nId;
        config.secret = room.sSecret;
        std::string error;
        quillon::CJanusRoomAdmin(m_server.sAddress, m_server.nPort, m_server.sAdminKey)
            .DestroyRoom(config, error);
        return;
    }
    // Who should be sending: the teacher, and the classmates without an account who are online.
    std::map<int64_t, bool> wanted = {{room.nTeacherId, true}};
    for (const Json::Value& student : detail["state"]["students"])
    {
        const int64_t id = student["studentId"].asInt64();
        Json::Value account;
        if (room.tokens.count(id) != 0 && m_store.StudentInfo(id, &account) != kOk)
        {
            wanted[id] = student["online"].asBool();
        }
    }
    for (const auto& want : wanted)
    {
        SScripted& scripted = room.scripted[want.first];
        // nPid drives the three cases: -1 may start, above 0 is running, and 0 matches no branch,
        // so a program that ended by itself stays down.
        if (want.second && scripted.nPid < 0)
        {
            StartScripted(classroomId, room, want.first);
        }
        else if (!want.second && scripted.nPid > 0)
        {
            EndScripted(scripted);
            scripted.nPid = -1; // back when she is online again
            LogLine("media " + Who(room, want.first) + " of " + classroomId + " stopped: offline");
        }
        else if (scripted.nPid > 0)
        {
            int status = 0;
            // WNOHANG returns at once if the program still runs. Once it is reaped its pid may be
            // reused, so nPid is cleared before EndScripted could act on it.
            if (waitpid(scripted.nPid, &status, WNOHANG) == scripted.nPid)
            {
                close(scripted.nInput);
                scripted.nPid = 0;
                scripted.nInput = -1;
                LogLine("error media " + Who(room, want.first) + " of " + classroomId + " ended by itself");
            }
        }
    }
}

void CMediaRooms::Watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStopping)
    {
        KeepServerRunning();
        for (auto& entry : m_rooms)
        {
            if (!entry.second.bEnded)
            {
                WatchRoom(entry.first, entry.second);
            }
        }
        // The wait releases the mutex, which lets ForParticipant and Stop in between passes. An
        // early wakeup merely runs a pass sooner.
        m_wake.wait_for(lock, kWatchInterval);
    }
    // The programs are ended here, on the thread that started them, before Stop's join returns.
    for (auto& room : m_rooms)
    {
        for (auto& entry : room.second.scripted)
        {
            EndScripted(entry.second);
        }
    }
}
} // namespace lessond
