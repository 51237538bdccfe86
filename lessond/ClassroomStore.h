#pragma once

// Classrooms: one per lesson, made when it is first asked for, with the class state the
// teacher's commands change, the queue of what the courseware page relays, and whether
// the lesson's student is still heard from.

#include "Identity.h"
#include "StoreDatabase.h"

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lessond
{
class CClassroomStore
{
public:
    explicit CClassroomStore(CStoreDatabase& database);

    // How long the lesson's student may go unheard (no classroom, state or queue request)
    // before the class state shows her offline; handed to clients as "disconnectTime".
    void SetDisconnectMs(int64_t nMs) { m_nDisconnectMs = nMs; }

    int ClassroomInfo(const SIdentity& who, int64_t nStartTime, Json::Value* pOut);
    int ClassroomState(const SIdentity& who, const std::string& classroomId, int64_t nStartTime,
                       Json::Value* pOut);
    int ClassroomCommands(const SIdentity& who, const std::string& classroomId, int64_t nAfter,
                          Json::Value* pOut);
    // A teacher command: changes the class state and queues what the page relays.
    int ApplyCommand(const std::string& classroomId, const Json::Value& command, std::string* pError);
    Json::Value Classrooms();
    int ClassroomDetail(const std::string& classroomId, Json::Value* pOut);

private:
    bool IsMember(const SIdentity& who, const std::string& classroomId);
    bool LoadState(const std::string& classroomId, Json::Value* pState, std::string* pStatus);
    void SaveState(const std::string& classroomId, const Json::Value& state);
    void Queue(const std::string& classroomId, const std::string& method, const Json::Value& args);
    // Caller holds the lock. The lesson's student was heard from; true when she had timed out.
    bool Heard(const std::string& classroomId, int64_t nStudentId);
    // Caller holds the lock. Shows her offline once she has not been heard from in time.
    void ExpirePresence(const std::string& classroomId, const std::string& status, Json::Value& state);
    void SetStudentOnline(const std::string& classroomId, int64_t nStudentId, bool bOnline,
                          Json::Value& state);

    std::mutex& m_mutex;
    CDatabase& m_db;
    struct SPresence
    {
        int64_t nStudentId = 0;
        int64_t nHeardMs = 0;
        bool bTimedOut = false;
    };
    // Per classroom: when its own student last asked for it; under m_mutex.
    std::unordered_map<std::string, SPresence> m_presence;
    int64_t m_nDisconnectMs = 60 * 1000;
};
} // namespace lessond
