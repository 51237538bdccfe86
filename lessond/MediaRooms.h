#pragma once

// The lessons' rooms on the media server (lessond --media-server): a room per classroom, made
// when the classroom is first asked for, with a random secret and pin and one random token per
// participant. While the classroom runs, the scripted teacher's test stream runs, and so does one
// for each simulated classmate (a student of the classroom without an account) while she is
// online; each is a quillon-lesson-participant. Pins, tokens, TURN credentials and the admin key never reach
// the log.

#include "LessonStore.h"

#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon
{
class CJanusServer;
}

namespace lessond
{
struct SMediaServer
{
    // Started again by the watch when it ends by itself (then the watch thread owns it); the
    // rooms are made again, so everyone in them gets back in. Null: not watched.
    quillon::CJanusServer* pServer = nullptr;
    std::string sUrl;     // the server's HTTP API
    std::string sAddress; // its address and port, for the room requests
    int nPort = 0;
    std::string sAdminKey;
    std::string sIceAddress; // the only address media uses
    std::string sParticipantProgram;
    std::string sLogFolder; // the participants' output goes here
    // Handed to each participant with the room: a STUN server, TURN servers with a credential
    // made for the participant from the servers' shared secret, and whether only relays may carry
    // media.
    std::string sStun;
    std::vector<std::string> turnServers;
    std::string sTurnSecret;
    bool bRelayOnly = false;
};

// The time-limited TURN credential of a participant (the TURN REST scheme): the user is
// "<expiry in seconds since 1970>:<uid>", the password base64(HMAC-SHA1(secret, user)).
struct STurnCredential
{
    std::string sUser;
    std::string sPassword;
};
STurnCredential MakeTurnCredential(const std::string& sSecret, int64_t nUid, int64_t nExpirySeconds);
constexpr int64_t kTurnCredentialSeconds = 6 * 3600;

class CMediaRooms
{
public:
    CMediaRooms(CLessonStore& store, SMediaServer server);
    ~CMediaRooms();
    CMediaRooms(const CMediaRooms&) = delete;
    CMediaRooms& operator=(const CMediaRooms&) = delete;

    // {"url", "room", "pin", "token", "iceAddress"} for this participant of a running classroom,
    // with "stun", "turn" (a list), "turnUser", "turnPassword" and "relayOnly" when configured;
    // null when the classroom has ended, the uid is none of its participants or the room could
    // not be made.
    Json::Value ForParticipant(const std::string& classroomId, int64_t nUid);
    // Ends every scripted participant and the watch; the rooms go with the server.
    void Stop();

private:
    // A participant program the service runs in a room.
    struct SScripted
    {
        pid_t nPid = -1; // -1: not started yet, 0: ended by itself (not started again)
        int nInput = -1; // closing it also ends the program
    };

    struct SRoom
    {
        uint64_t nId = 0;
        std::string sSecret;
        std::string sPin;
        std::map<int64_t, std::string> tokens;
        int64_t nTeacherId = 0;
        std::map<int64_t, SScripted> scripted; // by uid: the teacher and the classmates online
        bool bEnded = false;
    };

    bool MakeRoom(const std::string& classroomId, SRoom* pRoom);
    // The room and who may join it, on the server.
    bool OpenOnServer(const std::string& classroomId, const SRoom& room, std::string& error);
    // Starts the server again when it has ended, and its rooms with it.
    void KeepServerRunning();
    // The watch thread: starts the scripted participants (it owns them: they end with it) and
    // ends them when their lesson ends or, for a classmate, when she goes offline.
    void Watch();
    void WatchRoom(const std::string& classroomId, SRoom& room);
    void StartScripted(const std::string& classroomId, SRoom& room, int64_t nUid);
    static void EndScripted(SScripted& scripted);
    // "scripted teacher" or "simulated classmate <uid>", for the log.
    static std::string Who(const SRoom& room, int64_t nUid);

    CLessonStore& m_store;
    SMediaServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, SRoom> m_rooms;
    bool m_bStopping = false;
    bool m_bServerUp = true;
    std::chrono::steady_clock::time_point m_nextServerStart;
    std::thread m_watch;
};
} // namespace lessond
