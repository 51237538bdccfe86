#pragma once

// Accounts and what signs them in: verification codes, passwords, sessions and their
// tokens, and the profile a student or teacher sees.

#include "CourseStore.h"
#include "Identity.h"
#include "StoreDatabase.h"

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace lessond
{
struct SSession
{
    int64_t nUserId = 0;
    std::string sPassToken;
    std::string sServiceToken;
};

class CAccountStore
{
public:
    // A new student gets the course from courses. nCodeLifetimeMs / nCodeIntervalMs: how
    // long a code stays valid, and how soon the same phone may ask again.
    CAccountStore(CStoreDatabase& database, CCourseStore& courses, int64_t nCodeLifetimeMs,
                  int64_t nCodeIntervalMs);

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

    // Creates or refreshes an account; used by the seed.
    int64_t EnsureAccount(ERole eRole, const std::string& login, const std::string& password,
                          const std::string& nickName);
    void SetProfile(int64_t nStudentId, int nLevel, int nMainRemain, int nInterestRemain, bool bNew);
    // The teacher of every scheduled lesson.
    int64_t DefaultTeacher();

private:
    int CheckCode(const std::string& phone, const std::string& purpose, const std::string& code);
    struct SPasswordHash
    {
        std::string sSalt;
        std::string sHash;
    };
    static SPasswordHash MakePasswordHash(const std::string& password);
    // Caller holds the lock.
    void SetPassword(int64_t nAccountId, const SPasswordHash& password);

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

    std::mutex& m_mutex;
    CDatabase& m_db;
    CCourseStore& m_courses;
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
