/*
 * Keeps accounts, sessions and verification codes in three SQL tables and tells whose token a
 * request carries. A student goes from RequestCode to Register or ResetPassword, which spend the
 * code through CheckCode, and then to Login, which hands out two random tokens and stores their
 * digests. Later requests reach Lookup through CheckToken or IdentityOfToken; it answers from
 * m_tokens and falls back to the sessions table. m_mutex guards the database and the wrong-code
 * counts, m_tokenMutex guards m_tokens, and where both are held m_mutex is taken first. m_mutex is
 * not recursive, so methods that lock it cannot be called under it.
 */
#include "AccountStore.h"

#include "Crypto.h"
#include "ServiceErrors.h"

#include <ctime>

namespace lessond
{
namespace
{
// Counts characters rather than bytes by skipping UTF-8 continuation bytes, which have the top
// bits 10. For the bytes C3 A9 the first is counted and the second is not, so the result is 1.
// Malformed text is counted the same way and is not rejected.
size_t Utf8Length(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
    {
        if ((c & 0xc0) != 0x80)
        {
            ++n;
        }
    }
    return n;
}

// Full years between a birthday and now, both in milliseconds since 1970.
int AgeOf(int64_t nBirthday, int64_t nNow)
{
    // An unset birthday is stored as -1 and ends here with age 0, as does any date before 1970 or
    // in the future.
    if (nBirthday < 0 || nBirthday > nNow)
    {
        return 0;
    }
    const std::time_t born = static_cast<std::time_t>(nBirthday / 1000);
    const std::time_t now = static_cast<std::time_t>(nNow / 1000);
    std::tm b{};
    std::tm n{};
    gmtime_r(&born, &b);
    gmtime_r(&now, &n);
    int age = n.tm_year - b.tm_year;
    // The year difference is one too high until the birthday has come round. Born 10 June 2015, on
    // 9 June 2024 the difference is 9 and the age 8; a day later it is 9. Both dates are taken in
    // UTC.
    if (n.tm_mon < b.tm_mon || (n.tm_mon == b.tm_mon && n.tm_mday < b.tm_mday))
    {
        --age;
    }
    return age < 0 ? 0 : age;
}
} // namespace

// Accepts exactly eleven ASCII digits starting with 1. Register relies on this length when it cuts
// the last four digits out of the number.
bool IsValidPhone(const std::string& phone)
{
    if (phone.size() != 11 || phone[0] != '1')
    {
        return false;
    }
    for (char c : phone)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
    }
    return true;
}

// The limits of 6 and 32 are in characters, so six two-byte letters pass although they take 12
// bytes.
bool IsValidPassword(const std::string& password)
{
    const size_t n = Utf8Length(password);
    return n >= 6 && n <= 32;
}

// The mutex and the connection belong to the database object and are held by reference, as is the
// course store, so both objects must outlive this one.
CAccountStore::CAccountStore(CStoreDatabase& database, CCourseStore& courses, int64_t nCodeLifetimeMs,
                             int64_t nCodeIntervalMs)
    : m_mutex(database.Mutex()), m_db(database.Db()), m_courses(courses), m_nCodeLifetimeMs(nCodeLifetimeMs),
      m_nCodeIntervalMs(nCodeIntervalMs)
{
    // Runs at each construction and leaves existing tables as they are, so a column added here
    // does not reach a database that already has the table. The UNIQUE login spans both roles, and
    // the key of codes allows one current code per phone and purpose.
    m_db.Exec(R"(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY, role TEXT NOT NULL, login TEXT NOT NULL UNIQUE,
  salt TEXT NOT NULL, hash TEXT NOT NULL, iterations INTEGER NOT NULL,
  nick_name TEXT NOT NULL, birthday INTEGER NOT NULL DEFAULT -1, level INTEGER NOT NULL DEFAULT 1,
  main_remain INTEGER NOT NULL DEFAULT 0, interest_remain INTEGER NOT NULL DEFAULT 0,
  is_new INTEGER NOT NULL DEFAULT 1, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  pass_hash TEXT NOT NULL UNIQUE, service_hash TEXT NOT NULL UNIQUE, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS codes(
  phone TEXT NOT NULL, purpose TEXT NOT NULL, code_hash TEXT NOT NULL, sent INTEGER NOT NULL,
  expires INTEGER NOT NULL, PRIMARY KEY(phone, purpose));
)");
}

// Writes to pCode just on success. The code itself is returned to the caller, while the table gets
// its digest.
int CAccountStore::RequestCode(const std::string& phone, const std::string& purpose, std::string* pCode)
{
    if (!IsValidPhone(phone))
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t now = NowMs();
    {
        // The interval counts per phone across all purposes, so a code for registering also delays
        // one for a password reset. MAX over no rows still yields one row holding NULL, hence the
        // IsNull test. With an interval of 60000 a request 59999 ms after the last is refused and
        // one at 60000 ms goes on.
        CStatement last = m_db.Prepare("SELECT MAX(sent) FROM codes WHERE phone = ?");
        last.Bind(1, phone);
        if (last.Step() && !last.IsNull(0) && now - last.Int(0) < m_nCodeIntervalMs)
        {
            return kCodeTooOften;
        }
    }
    CStatement exists = m_db.Prepare("SELECT 1 FROM accounts WHERE login = ? AND role = 'student'");
    exists.Bind(1, phone);
    const bool bRegistered = exists.Step();
    if (purpose == "register" && bRegistered)
    {
        return kPhoneRegistered;
    }
    if (purpose == "resetpwd" && !bRegistered)
    {
        return kPhoneNotRegistered;
    }
    const std::string code = RandomDigits6();
    // A new code starts with a clean count; otherwise misses on the previous code would use up its
    // tries.
    m_codeMisses.erase(phone + ":" + purpose);
    // Replaces the previous code of this phone and purpose, which stops working at once. The phone
    // is part of the hashed text, so equal codes of two phones have different digests; CheckCode
    // must build the text the same way.
    m_db.Prepare("INSERT OR REPLACE INTO codes(phone, purpose, code_hash, sent, expires) VALUES(?,?,?,?,?)")
        .Bind(1, phone)
        .Bind(2, purpose)
        .Bind(3, Sha256Hex(phone + ":" + code))
        .Bind(4, now)
        .Bind(5, now + m_nCodeLifetimeMs)
        .Run();
    *pCode = code;
    return kOk;
}

// Caller holds the lock. A code is used once: it is removed when it matches, and after a
// few wrong tries, so six digits cannot be guessed one after another.
int CAccountStore::CheckCode(const std::string& phone, const std::string& purpose, const std::string& code)
{
    // The first four wrong tries return early and leave the code usable. The fifth raises the
    // count to 5, fails the comparison and falls through to the removal below, so even the right
    // code is refused afterwards.
    constexpr int kCodeTries = 5;
    CStatement row = m_db.Prepare("SELECT code_hash, expires FROM codes WHERE phone = ? AND purpose = ?");
    row.Bind(1, phone).Bind(2, purpose);
    // A missing row and an expired one give the same answer, and neither counts as a miss. A code
    // is still good in the millisecond it expires.
    if (!row.Step() || row.Int(1) < NowMs())
    {
        return kBadCode;
    }
    const std::string key = phone + ":" + purpose;
    const bool bMatch = ConstantTimeEquals(row.Text(0), Sha256Hex(phone + ":" + code));
    if (!bMatch && ++m_codeMisses[key] < kCodeTries)
    {
        return kBadCode;
    }
    m_codeMisses.erase(key);
    // The row is blanked rather than deleted because RequestCode reads its sent time; deleting it
    // would let the phone ask again before the interval is over. Expiry 0 makes the next CheckCode
    // refuse it.
    m_db.Prepare("UPDATE codes SET code_hash = '', expires = 0 WHERE phone = ? AND purpose = ?")
        .Bind(1, phone)
        .Bind(2, purpose)
        .Run();
    return bMatch ? kOk : kBadCode;
}

// Draws a fresh salt on each call, so equal passwords get different hashes. It touches no member
// data, which lets callers run it without the lock.
CAccountStore::SPasswordHash CAccountStore::MakePasswordHash(const std::string& password)
{
    SPasswordHash h;
    h.sSalt = RandomHex(16);
    h.sHash = HashPassword(password, h.sSalt, kPasswordIterations);
    return h;
}

void CAccountStore::SetPassword(int64_t nAccountId, const SPasswordHash& password)
{
    // The iteration count is stored beside the hash, and Login computes with the stored count.
    // Raising kPasswordIterations therefore leaves older passwords working until they are next
    // set.
    m_db.Prepare("UPDATE accounts SET salt = ?, hash = ?, iterations = ? WHERE id = ?")
        .Bind(1, password.sSalt)
        .Bind(2, password.sHash)
        .Bind(3, int64_t(kPasswordIterations))
        .Bind(4, nAccountId)
        .Run();
}

// Checks run from cheap to costly: the form of the input, then the slow hash, then the database.
// The code is checked last because a match spends it.
int CAccountStore::Register(const std::string& phone, const std::string& password, const std::string& code,
                            const std::string& name)
{
    if (!IsValidPhone(phone) || code.empty() || Utf8Length(name) > 32)
    {
        return kBadParameter;
    }
    if (!IsValidPassword(password))
    {
        return kBadPassword;
    }
    // The slow hash is made before the lock, so other requests do not wait for it.
    const SPasswordHash hash = MakePasswordHash(password);
    int64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looks at any role, since the login column is unique across students and teachers and the
        // insert would otherwise break that constraint.
        CStatement exists = m_db.Prepare("SELECT 1 FROM accounts WHERE login = ?");
        exists.Bind(1, phone);
        if (exists.Step())
        {
            return kPhoneRegistered;
        }
        if (const int rc = CheckCode(phone, "register", code))
        {
            return rc;
        }
        // An empty name becomes "Student " and the last four digits, so 10000001234 gives "Student
        // 1234".
        const std::string nick = name.empty() ? "Student " + phone.substr(7) : name;
        // The row starts with an empty hash and SetPassword fills it under the same lock, so
        // Login, which reads under that lock, cannot see the half-made account.
        m_db.Prepare("INSERT INTO accounts(role, login, salt, hash, iterations, nick_name, created) "
                     "VALUES('student', ?, '', '', 0, ?, ?)")
            .Bind(1, phone)
            .Bind(2, nick)
            .Bind(3, NowMs())
            .Run();
        id = m_db.LastInsertId();
        SetPassword(id, hash);
    }
    const int64_t now = NowMs();
    // Must stay outside the locked block, because DefaultTeacher takes m_mutex itself and would
    // deadlock.
    m_courses.ScheduleCourse(id, DefaultTeacher(), now);
    return kOk;
}

int CAccountStore::ResetPassword(const std::string& phone, const std::string& password,
                                 const std::string& code)
{
    if (!IsValidPhone(phone) || code.empty())
    {
        return kBadParameter;
    }
    if (!IsValidPassword(password))
    {
        return kBadPassword;
    }
    const SPasswordHash hash = MakePasswordHash(password);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The account is looked up before CheckCode, so a phone without a student account does not use
    // up a code.
    CStatement row = m_db.Prepare("SELECT id FROM accounts WHERE login = ? AND role = 'student'");
    row.Bind(1, phone);
    if (!row.Step())
    {
        return kPhoneNotRegistered;
    }
    const int64_t id = row.Int(0);
    if (const int rc = CheckCode(phone, "resetpwd", code))
    {
        return rc;
    }
    SetPassword(id, hash);
    // A new password ends every session signed in with the old one.
    m_db.Prepare("DELETE FROM sessions WHERE account_id = ?").Bind(1, id).Run();
    // Lookup reads m_tokens before the table, so deleting the rows alone would leave the old
    // tokens working from memory.
    ForgetSessions(id);
    return kOk;
}

int CAccountStore::CheckPhone(const std::string& phone)
{
    if (!IsValidPhone(phone))
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts students only; a teacher whose login equals the phone is reported as free.
    CStatement row = m_db.Prepare("SELECT 1 FROM accounts WHERE login = ? AND role = 'student'");
    row.Bind(1, phone);
    return row.Step() ? kPhoneRegistered : kOk;
}

// Takes the lock twice, once to read the account and once to store the session, with the slow hash
// in between. An unknown login and a wrong password give the same kWrongPassword, and pSession is
// written just on success.
int CAccountStore::Login(ERole eRole, const std::string& login, const std::string& password,
                         SSession* pSession)
{
    if (login.empty() || password.empty())
    {
        return kBadParameter;
    }
    int64_t id = 0;
    std::string salt;
    std::string hash;
    int64_t iterations = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CStatement row =
            m_db.Prepare("SELECT id, salt, hash, iterations FROM accounts WHERE login = ? AND role = ?");
        row.Bind(1, login).Bind(2, std::string(RoleName(eRole)));
        if (row.Step())
        {
            id = row.Int(0);
            salt = row.Text(1);
            hash = row.Text(2);
            iterations = row.Int(3);
        }
    }
    // The slow hash runs outside the lock, and also for unknown accounts, so the answer
    // time does not tell which phone numbers exist.
    const std::string computed =
        HashPassword(password, salt.empty() ? std::string(32, '0') : salt,
                     iterations > 0 ? static_cast<int>(iterations) : kPasswordIterations);
    // An unknown account leaves id at 0 and is refused here whatever the hash gave.
    if (id == 0 || !ConstantTimeEquals(computed, hash))
    {
        return kWrongPassword;
    }
    SSession session;
    session.nUserId = id;
    // The caller gets the raw tokens; the table and the cache hold their SHA-256 digests, which is
    // why each check hashes the token first.
    session.sPassToken = RandomHex(32);
    session.sServiceToken = RandomHex(32);
    const std::string passDigest = Sha256Hex(session.sPassToken);
    const std::string serviceDigest = Sha256Hex(session.sServiceToken);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db.Prepare("INSERT INTO sessions(account_id, pass_hash, service_hash, created) VALUES(?,?,?,?)")
        .Bind(1, id)
        .Bind(2, passDigest)
        .Bind(3, serviceDigest)
        .Bind(4, NowMs())
        .Run();
    SIdentity who;
    who.nAccountId = id;
    who.eRole = eRole;
    // Called while m_mutex is still held, so no sign-out or password reset can fall between the
    // insert and the cache entry.
    CacheSession(passDigest, serviceDigest, who);
    *pSession = session;
    return kOk;
}

// Takes a digest, not a token, and returns a default SIdentity when nothing matches or the token
// is of the wrong kind.
SIdentity CAccountStore::Lookup(const std::string& digest, ETokenKind eKind)
{
    auto matches = [eKind](const STokenEntry& entry)
    { return eKind == ETokenKind::kEither || entry.bService == (eKind == ETokenKind::kService); };
    {
        // The shared lock lets cached checks run side by side. Its block must end before m_mutex
        // is taken: Login, Logout and ResetPassword take m_mutex first, and the opposite order
        // could deadlock.
        std::shared_lock<std::shared_mutex> read(m_tokenMutex);
        const auto it = m_tokens.find(digest);
        if (it != m_tokens.end())
        {
            // A known token of the wrong kind is refused here without asking the database.
            return matches(it->second) ? it->second.who : SIdentity();
        }
    }
    // Filled under the store lock, which sign-out and password reset also hold while they
    // remove entries, so a session that ends never comes back through the cache.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The numbered parameter ?1 stands in both conditions, so one Bind covers the pass and the
    // service digest.
    CStatement row =
        m_db.Prepare("SELECT s.pass_hash, s.service_hash, a.id, a.role FROM sessions s "
                     "JOIN accounts a ON a.id = s.account_id WHERE s.pass_hash = ?1 OR s.service_hash = ?1");
    row.Bind(1, digest);
    if (!row.Step())
    {
        return SIdentity();
    }
    SIdentity who;
    who.nAccountId = row.Int(2);
    who.eRole = RoleOf(row.Text(3));
    CacheSession(row.Text(0), row.Text(1), who);
    // The row matched on one of two columns; comparing the digest with service_hash tells which
    // kind of token was given.
    return matches(STokenEntry{who, digest == row.Text(1)}) ? who : SIdentity();
}

// Stores both tokens of a session under one write lock. The flag in each entry keeps a pass token
// from being accepted as a service token and the reverse. Both callers hold m_mutex.
void CAccountStore::CacheSession(const std::string& passDigest, const std::string& serviceDigest,
                                 const SIdentity& who)
{
    std::unique_lock<std::shared_mutex> write(m_tokenMutex);
    m_tokens[passDigest] = STokenEntry{who, false};
    m_tokens[serviceDigest] = STokenEntry{who, true};
}

void CAccountStore::ForgetSessions(int64_t nAccountId)
{
    std::unique_lock<std::shared_mutex> write(m_tokenMutex);
    // The map is keyed by digest, so finding an account's tokens means walking all of it. erase
    // returns the next iterator, which is why the loop header has no increment.
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
    {
        it = it->second.who.nAccountId == nAccountId ? m_tokens.erase(it) : std::next(it);
    }
}

SIdentity CAccountStore::CheckToken(int64_t nUserId, const std::string& token, bool bService)
{
    if (nUserId <= 0 || token.empty())
    {
        return SIdentity();
    }
    const SIdentity who = Lookup(Sha256Hex(token), bService ? ETokenKind::kService : ETokenKind::kPass);
    // The token must belong to the user the request names; a good token sent with another user's
    // id gives a default identity.
    return who.nAccountId == nUserId ? who : SIdentity();
}

SIdentity CAccountStore::IdentityOfToken(const std::string& token)
{
    return token.empty() ? SIdentity() : Lookup(Sha256Hex(token), ETokenKind::kEither);
}

// Ends one session, found by a token of the stated kind together with its owner. Other sessions of
// the account stay signed in.
int CAccountStore::Logout(int64_t nUserId, const std::string& token, bool bService)
{
    if (nUserId <= 0 || token.empty())
    {
        return kNotSignedIn;
    }
    const std::string digest = Sha256Hex(token);
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare(bService ? "SELECT id, pass_hash, service_hash FROM sessions "
                                             "WHERE service_hash = ? AND account_id = ?"
                                           : "SELECT id, pass_hash, service_hash FROM sessions "
                                             "WHERE pass_hash = ? AND account_id = ?");
    row.Bind(1, digest).Bind(2, nUserId);
    if (!row.Step())
    {
        return kNotSignedIn;
    }
    m_db.Prepare("DELETE FROM sessions WHERE id = ?").Bind(1, row.Int(0)).Run();
    std::unique_lock<std::shared_mutex> write(m_tokenMutex);
    // Both digests go, whichever token was used to sign out, or the session's other token would go
    // on working from the cache.
    m_tokens.erase(row.Text(1));
    m_tokens.erase(row.Text(2));
    return kOk;
}

// Fills the "studentInfo" member of pOut and leaves its other members alone. The role is part of
// the query, so a teacher's id gives kNotSignedIn and pOut stays untouched.
int CAccountStore::StudentInfo(int64_t nAccountId, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row =
        m_db.Prepare("SELECT nick_name, birthday, level, main_remain, interest_remain, is_new, login "
                     "FROM accounts WHERE id = ? AND role = 'student'");
    row.Bind(1, nAccountId);
    if (!row.Step())
    {
        return kNotSignedIn;
    }
    Json::Value info(Json::objectValue);
    info["nickName"] = row.Text(0);
    // Sent as text, unlike the other numbers here; an unset birthday arrives as "-1".
    info["birthday"] = std::to_string(row.Int(1));
    info["age"] = AgeOf(row.Int(1), NowMs());
    info["level"] = static_cast<int>(row.Int(2));
    info["mainRemain"] = static_cast<int>(row.Int(3));
    info["interestRemain"] = static_cast<int>(row.Int(4));
    info["isNew"] = row.Int(5) != 0;
    info["phone"] = row.Text(6);
    (*pOut)["studentInfo"] = info;
    return kOk;
}

int CAccountStore::UpdateStudentInfo(int64_t nAccountId, const std::string& name, int64_t nBirthday)
{
    // A birthday of -1 is allowed and means unset, matching the column's default; the current time
    // is the upper limit.
    if (name.empty() || Utf8Length(name) > 32 || nBirthday < -1 || nBirthday > NowMs())
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db.Prepare(
            "UPDATE accounts SET nick_name = ?, birthday = ?, is_new = 0 WHERE id = ? AND role = 'student'")
        .Bind(1, name)
        .Bind(2, nBirthday)
        .Bind(3, nAccountId)
        .Run();
    // No changed row means that no student has this id. The count is read under the same lock,
    // before another statement can replace it.
    return m_db.Changes() > 0 ? kOk : kNotSignedIn;
}

int CAccountStore::TeacherInfo(int64_t nAccountId, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare("SELECT nick_name, login FROM accounts WHERE id = ? AND role = 'teacher'");
    row.Bind(1, nAccountId);
    if (!row.Step())
    {
        return kNotSignedIn;
    }
    Json::Value info(Json::objectValue);
    info["teacherId"] = Json::Int64(nAccountId);
    info["teacherName"] = row.Text(0);
    info["account"] = row.Text(1);
    (*pOut)["teacherInfo"] = info;
    return kOk;
}

// Works for both roles and returns an empty string for an unknown id.
std::string CAccountStore::NickName(int64_t nAccountId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare("SELECT nick_name FROM accounts WHERE id = ?");
    row.Bind(1, nAccountId);
    return row.Step() ? row.Text(0) : std::string();
}

// Finds the account by login alone and overwrites its role, name and password each time, while its
// id, level and remaining lessons are kept. It locks m_mutex itself, so the caller must not hold
// it.
int64_t CAccountStore::EnsureAccount(ERole eRole, const std::string& login, const std::string& password,
                                     const std::string& nickName)
{
    const SPasswordHash hash = MakePasswordHash(password);
    std::lock_guard<std::mutex> lock(m_mutex);
    int64_t id = 0;
    {
        CStatement row = m_db.Prepare("SELECT id FROM accounts WHERE login = ?");
        row.Bind(1, login);
        if (row.Step())
        {
            id = row.Int(0);
        }
    }
    if (id == 0)
    {
        m_db.Prepare("INSERT INTO accounts(role, login, salt, hash, iterations, nick_name, created) "
                     "VALUES(?, ?, '', '', 0, ?, ?)")
            .Bind(1, std::string(RoleName(eRole)))
            .Bind(2, login)
            .Bind(3, nickName)
            .Bind(4, NowMs())
            .Run();
        id = m_db.LastInsertId();
    }
    m_db.Prepare("UPDATE accounts SET role = ?, nick_name = ? WHERE id = ?")
        .Bind(1, std::string(RoleName(eRole)))
        .Bind(2, nickName)
        .Bind(3, id)
        .Run();
    SetPassword(id, hash);
    return id;
}

// Stores the numbers as given, with no range check; an unknown id changes nothing.
void CAccountStore::SetProfile(int64_t nStudentId, int nLevel, int nMainRemain, int nInterestRemain,
                               bool bNew)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db.Prepare(
            "UPDATE accounts SET level = ?, main_remain = ?, interest_remain = ?, is_new = ? WHERE id = ?")
        .Bind(1, int64_t(nLevel))
        .Bind(2, int64_t(nMainRemain))
        .Bind(3, int64_t(nInterestRemain))
        .Bind(4, int64_t(bNew))
        .Bind(5, nStudentId)
        .Run();
}

int64_t CAccountStore::DefaultTeacher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking the lowest id makes repeated calls return the same teacher. The block frees the
        // lock before EnsureAccount below takes it again.
        CStatement row = m_db.Prepare("SELECT id FROM accounts WHERE role = 'teacher' ORDER BY id LIMIT 1");
        if (row.Step())
        {
            return row.Int(0);
        }
    }
    // No teacher yet: make one with a random password, so nobody can sign in as her until a seed
    // gives her a known one.
    return EnsureAccount(ERole::kTeacher, "teacher", RandomHex(24), "Ms. Rose");
}
} // namespace lessond
