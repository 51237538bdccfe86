#pragma once

// Everything the service keeps: accounts, sessions, verification codes, the course
// and its schedule, packages, classrooms with their state and command queues, and
// device reports. One SQLite file; one lock around every operation.

#include "Database.h"

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <string>
#include <vector>

namespace lessond
{
enum class ERole
{
    kNone,
    kStudent,
    kTeacher,
};

struct SIdentity
{
    int64_t nAccountId = 0;
    ERole eRole = ERole::kNone;
    explicit operator bool() const { return nAccountId != 0; }
};

struct SSession
{
    int64_t nUserId = 0;
    std::string sPassToken;
    std::string sServiceToken;
};

struct SPackageRecord
{
    int nLevel = 0;
    int nUnit = 0;
    int nLesson = 0;
    std::string sFile;
    std::string sMd5;
    int64_t nSize = 0;
};

struct SLessonTopic
{
    int nLevel;
    int nUnit;
    int nLesson;
    std::string sTopic;
};

class CLessonStore
{
public:
    // nCodeLifetimeMs / nCodeIntervalMs: how long a code stays valid, and how soon the
    // same phone may ask again.
    CLessonStore(const std::string& dbPath, int64_t nCodeLifetimeMs = 5 * 60 * 1000,
                 int64_t nCodeIntervalMs = 30 * 1000);

    // How long the lesson's student may go unheard (no classroom, state or queue request)
    // before the class state shows her offline; handed to clients as "disconnectTime".
    void SetDisconnectMs(int64_t nMs) { m_nDisconnectMs = nMs; }

    static int64_t NowMs();
    // The lessons of the course, in phase order (four phases).
    static const std::vector<std::vector<SLessonTopic>>& Course();

    // --- accounts ---
    // purpose "register" or "resetpwd"; on success *code holds the new code.
    int RequestCode(const std::string& phone, const std::string& purpose, std::string* pCode);
    int Register(const std::string& phone, const std::string& password, const std::string& code,
                 const std::string& name);
    int ResetPassword(const std::string& phone, const std::string& password, const std::string& code);
    // Registered phone -> kPhoneRegistered; free phone -> 0.
    int CheckPhone(const std::string& phone);
    int Login(ERole eRole, const std::string& login, const std::string& password, SSession* pSession);
    // Finds the session of a token; bService chooses serviceToken instead of passToken.
    SIdentity CheckToken(int64_t nUserId, const std::string& token, bool bService);
    SIdentity IdentityOfToken(const std::string& token);
    int Logout(int64_t nUserId, const std::string& token, bool bService);
    int StudentInfo(int64_t nAccountId, Json::Value* pOut);
    int UpdateStudentInfo(int64_t nAccountId, const std::string& name, int64_t nBirthday);
    int TeacherInfo(int64_t nAccountId, Json::Value* pOut);
    std::string NickName(int64_t nAccountId);

    // Creates or refreshes an account and its schedule (relative to now); used by the seed.
    int64_t EnsureAccount(ERole eRole, const std::string& login, const std::string& password,
                          const std::string& nickName);
    void ScheduleCourse(int64_t nStudentId, int64_t nBaseMs);
    void SetProfile(int64_t nStudentId, int nLevel, int nMainRemain, int nInterestRemain, bool bNew);
    int64_t DefaultTeacher();

    // --- course ---
    int CourseList(int64_t nStudentId, Json::Value* pOut);
    int TeacherCourseList(int64_t nTeacherId, int64_t nFrom, int64_t nTo, Json::Value* pOut);
    void SavePackage(const SPackageRecord& record);
    bool FindPackage(int nLevel, int nUnit, int nLesson, SPackageRecord* pOut);
    bool HasLesson(const SIdentity& who, int nLevel, int nUnit, int nLesson);

    // --- classrooms ---
    int ClassroomInfo(const SIdentity& who, int64_t nStartTime, Json::Value* pOut);
    int ClassroomState(const SIdentity& who, const std::string& classroomId, int64_t nStartTime,
                       Json::Value* pOut);
    int ClassroomCommands(const SIdentity& who, const std::string& classroomId, int64_t nAfter,
                          Json::Value* pOut);
    // A teacher command: changes the class state and queues what the page relays.
    int ApplyCommand(const std::string& classroomId, const Json::Value& command, std::string* pError);
    Json::Value Classrooms();
    int ClassroomDetail(const std::string& classroomId, Json::Value* pOut);

    // --- devices ---
    int AddFacility(const SIdentity& who, const Json::Value& report);
    Json::Value FacilityReports();

private:
    void CreateSchema();
    int CheckCode(const std::string& phone, const std::string& purpose, const std::string& code);
    struct SPasswordHash
    {
        std::string sSalt;
        std::string sHash;
    };
    static SPasswordHash MakePasswordHash(const std::string& password);
    // Caller holds the lock.
    void SetPassword(int64_t nAccountId, const SPasswordHash& password);
    bool IsMember(const SIdentity& who, const std::string& classroomId);
    bool LoadState(const std::string& classroomId, Json::Value* pState, std::string* pStatus);
    void SaveState(const std::string& classroomId, const Json::Value& state);
    void Queue(const std::string& classroomId, const std::string& method, const Json::Value& args);
    // Caller holds the lock. The lesson's student was heard from; true when she had timed out.
    bool Heard(const std::string& classroomId, int64_t nStudentId);
    // Caller holds the lock. Shows her offline once she has not been heard from in time.
    void ExpirePresence(const std::string& classroomId, const std::string& status, Json::Value& state);
    void SetStudentOnline(const std::string& classroomId, int64_t nStudentId, bool bOnline, Json::Value& state);

    enum class ETokenKind
    {
        kPass,
        kService,
        kEither,
    };
    struct STokenEntry
    {
        SIdentity who;
        bool bService = false;
    };
    // Token checks come with nearly every request; known sessions are answered from memory.
    SIdentity Lookup(const std::string& digest, ETokenKind eKind);
    void CacheSession(const std::string& passDigest, const std::string& serviceDigest, const SIdentity& who);
    void ForgetSessions(int64_t nAccountId);

    std::mutex m_mutex;
    CDatabase m_db;
    struct SPresence
    {
        int64_t nStudentId = 0;
        int64_t nHeardMs = 0;
        bool bTimedOut = false;
    };
    // Per classroom: when its own student last asked for it; under m_mutex.
    std::unordered_map<std::string, SPresence> m_presence;
    int64_t m_nDisconnectMs = 60 * 1000;
    // Wrong tries at the current code of "phone:purpose"; under m_mutex.
    std::unordered_map<std::string, int> m_codeMisses;
    std::shared_mutex m_tokenMutex;
    std::unordered_map<std::string, STokenEntry> m_tokens;
    int64_t m_nCodeLifetimeMs;
    int64_t m_nCodeIntervalMs;
};

bool IsValidPhone(const std::string& phone);
bool IsValidPassword(const std::string& password);
} // namespace lessond
