/*
 * Keeps accounts, sessions, scheduled lessons, classrooms and device reports in one SQLite
 * database, and mostly answers with a result code plus JSON written through a pointer. Database
 * work runs under m_mutex, which is not recursive: helpers such as CheckCode, LoadState, SaveState
 * and Queue expect the caller to hold it, and a method that takes it must not be called while it
 * is held. Token digests are also cached in m_tokens under m_tokenMutex, taken second where both
 * are needed. ClassroomInfo turns a lesson into a classroom on first request; from then on
 * ApplyCommand edits the stored JSON state and queues numbered commands, which clients fetch
 * through ClassroomCommands.
 */
#include "LessonStore.h"

#include "Crypto.h"
#include "Json.h"
#include "ServiceErrors.h"

#include <chrono>
#include <cstring>

namespace lessond
{
namespace
{
// Times and durations here are milliseconds, to match NowMs(); a day is 24 * 60 * 60000 =
// 86400000.
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kDay = 24 * 60 * kMinute;
constexpr int64_t kLessonLength = 25 * kMinute;
// Students take the seats from 1 upwards; DefaultStudentPos relies on that to keep the first tile
// on screen.
constexpr int kTeacherSeat = 0;

// Every role other than kTeacher is written as "student", so callers that must tell kNone apart
// have to do it before this.
const char* RoleName(ERole eRole)
{
    return eRole == ERole::kTeacher ? "teacher" : "student";
}

// Reads back the role column. A text that is neither role gives kNone instead of falling back to
// student, so this is not an exact inverse of RoleName.
ERole RoleOf(const std::string& name)
{
    if (name == "teacher")
    {
        return ERole::kTeacher;
    }
    return name == "student" ? ERole::kStudent : ERole::kNone;
}

Json::Value Rect(int x, int y, int width, int height)
{
    Json::Value rect(Json::objectValue);
    rect["x"] = x;
    rect["y"] = y;
    rect["width"] = width;
    rect["height"] = height;
    return rect;
}

// The places the client gives its tiles by default.
Json::Value DefaultTeacherPos()
{
    return Rect(1140, 70, 280, 230);
}

Json::Value DefaultStudentPos(int seat)
{
    // Tiles stand in a row along the bottom, 280 apart and 260 wide, which leaves a gap of 20.
    // Seat 1 starts at x = 280 - 260 = 20, seat 2 at 300, seat 3 at 580.
    return Rect(seat * 280 - 260, 644, 260, 146);
}

// The classroom state wraps its switches in an object with a "value" member; ApplyCommand writes
// to that same member, so the two must keep the same shape.
Json::Value Flag(bool b)
{
    Json::Value v(Json::objectValue);
    v["value"] = b;
    return v;
}

// Builds one entry of the state's "students" array. ApplyCommand and SetStudentOnline find it
// again by "studentId", and "index" is kept so that ResetAllVideoPos can work out the default
// place later.
Json::Value MakeStudent(int64_t id, const std::string& name, int seat, bool online)
{
    Json::Value s(Json::objectValue);
    s["studentId"] = Json::Int64(id);
    s["studentName"] = name;
    s["index"] = seat;
    s["online"] = online;
    s["audioEnable"] = Flag(true);
    s["videoEnable"] = Flag(true);
    // The pen starts switched off, unlike audio and video, until a SetPenEnable message turns it
    // on.
    s["penEnable"] = Flag(false);
    Json::Value trophy(Json::objectValue);
    trophy["value"] = 0;
    s["trophy"] = trophy;
    Json::Value pos(Json::objectValue);
    pos["value"] = DefaultStudentPos(seat);
    s["videoPos"] = pos;
    return s;
}

// Checks a rectangle that comes from a request before asInt() is called on its members, since
// jsoncpp throws when a value cannot be converted.
bool IsRect(const Json::Value& v)
{
    // Has to come first: looking up a member by name in a value such as a string or an array is an
    // error in jsoncpp.
    if (!v.isObject())
    {
        return false;
    }
    for (const char* key : {"x", "y", "width", "height"})
    {
        // A missing member reads as null here, and null is not an int, so absent and mistyped
        // members fail alike. The bounds of -10000 and 10000 are themselves allowed.
        if (!v[key].isInt() || v[key].asInt() < -10000 || v[key].asInt() > 10000)
        {
            return false;
        }
    }
    // Positions may be negative, sizes may not; a size of zero passes.
    return v["width"].asInt() >= 0 && v["height"].asInt() >= 0;
}

// Reads six neighbouring columns starting at index first, so the SELECT must list level, unit,
// lesson, topic, start and finish in exactly that order. A lesson without a date goes out with
// both times 0.
Json::Value LessonJson(CStatement& row, int first)
{
    Json::Value lesson(Json::objectValue);
    lesson["level"] = static_cast<int>(row.Int(first));
    lesson["unit"] = static_cast<int>(row.Int(first + 1));
    lesson["lesson"] = static_cast<int>(row.Int(first + 2));
    lesson["topic"] = row.Text(first + 3);
    lesson["class_start_time"] = Json::Int64(row.Int(first + 4));
    lesson["class_end_time"] = Json::Int64(row.Int(first + 5));
    return lesson;
}

// Counts characters rather than bytes, so limits on names and passwords treat all scripts alike.
// It does not check that the text is valid UTF-8.
size_t Utf8Length(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
    {
        // Continuation bytes have the form 10xxxxxx and are skipped. A three-byte Chinese
        // character therefore adds 1: its lead byte counts, the two after it do not.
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
    // An unset birthday is stored as -1 and ends here, as does one in the future; both give age 0.
    if (nBirthday < 0 || nBirthday > nNow)
    {
        return 0;
    }
    const std::time_t born = static_cast<std::time_t>(nBirthday / 1000);
    const std::time_t now = static_cast<std::time_t>(nNow / 1000);
    std::tm b {};
    std::tm n {};
    // The reentrant form fills a local struct; gmtime would share one static buffer between the
    // service's threads. Both dates are broken down in UTC.
    gmtime_r(&born, &b);
    gmtime_r(&now, &n);
    int age = n.tm_year - b.tm_year;
    // The year difference is one too many until the birthday has come round. Born on 20 June 2015
    // and asked on 10 June 2024: 2024 - 2015 = 9, the month is equal but 10 < 20, so the age is 8.
    if (n.tm_mon < b.tm_mon || (n.tm_mon == b.tm_mon && n.tm_mday < b.tm_mday))
    {
        --age;
    }
    return age < 0 ? 0 : age;
}
} // namespace

// Accepts exactly eleven ASCII digits with a leading 1. Register relies on the fixed length when
// it cuts the last four digits out for a default name.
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

bool IsValidPassword(const std::string& password)
{
    // The limits of 6 and 32 apply to characters, so a password of six Chinese characters passes
    // although it takes 18 bytes.
    const size_t n = Utf8Length(password);
    return n >= 6 && n <= 32;
}

// The tables are created before the constructor returns, so the other methods can prepare their
// statements without checking for them.
CLessonStore::CLessonStore(const std::string& dbPath, int64_t nCodeLifetimeMs, int64_t nCodeIntervalMs)
    : m_db(dbPath), m_nCodeLifetimeMs(nCodeLifetimeMs), m_nCodeIntervalMs(nCodeIntervalMs)
{
    CreateSchema();
}

// Wall-clock time in milliseconds since 1970. It has to be comparable with stored lesson times and
// with times sent by clients, which a steady clock would not be; the price is that it follows
// changes of the system clock.
int64_t CLessonStore::NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The outer index is the phase and the inner one the position within it; ScheduleCourse copies
// both into the lessons table. The list is built on the first call, which C++ makes thread-safe,
// and the returned reference stays valid until the program ends.
const std::vector<std::vector<SLessonTopic>>& CLessonStore::Course()
{
    static const std::vector<std::vector<SLessonTopic>> course = {
        {{1, 1, 1, "Hello!"}, {1, 1, 2, "My Family"}, {1, 1, 3, "Colours"}, {1, 1, 4, "Numbers 1 to 10"},
         {1, 1, 5, "My Toys"}, {1, 1, 6, "Animals"}},
        {{1, 2, 1, "At School"}, {1, 2, 2, "Fruit"}, {1, 2, 3, "My Body"}, {1, 2, 4, "The Weather"},
         {1, 2, 5, "Clothes"}, {1, 2, 6, "Food I Like"}, {1, 2, 7, "Pets"}, {1, 2, 8, "My House"},
         {1, 2, 9, "Sports Day"}, {1, 2, 10, "Let's Sing"}},
        {{1, 3, 1, "At the Park"}, {1, 3, 2, "Shapes"}, {1, 3, 3, "Transport"}, {1, 3, 4, "Jobs"},
         {1, 3, 5, "Birthdays"}, {1, 3, 6, "The Seasons"}},
        {{1, 4, 1, "The Zoo"}, {1, 4, 2, "Under the Sea"}, {1, 4, 3, "Space"}, {1, 4, 4, "Feelings"},
         {1, 4, 5, "Holidays"}, {1, 4, 6, "Goodbye!"}},
    };
    return course;
}

void CLessonStore::CreateSchema()
{
    // Runs on every start, and IF NOT EXISTS leaves present tables as they are, so a column added
    // here does not reach an existing database by itself. Several constraints carry logic: logins
    // are unique across both roles, a lesson has at most one classroom, and AUTOINCREMENT keeps
    // command numbers rising without reuse, which polling by "seq" depends on.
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
CREATE TABLE IF NOT EXISTS phases(
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, phase INTEGER NOT NULL,
  active INTEGER NOT NULL, locked INTEGER NOT NULL, PRIMARY KEY(account_id, phase));
CREATE TABLE IF NOT EXISTS lessons(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  phase INTEGER NOT NULL, position INTEGER NOT NULL, level INTEGER NOT NULL, unit INTEGER NOT NULL,
  lesson INTEGER NOT NULL, topic TEXT NOT NULL, start INTEGER NOT NULL, finish INTEGER NOT NULL,
  teacher_id INTEGER NOT NULL, UNIQUE(account_id, phase, position));
CREATE INDEX IF NOT EXISTS lessons_start ON lessons(start);
CREATE TABLE IF NOT EXISTS packages(
  level INTEGER NOT NULL, unit INTEGER NOT NULL, lesson INTEGER NOT NULL, file TEXT NOT NULL,
  md5 TEXT NOT NULL, size INTEGER NOT NULL, PRIMARY KEY(level, unit, lesson));
CREATE TABLE IF NOT EXISTS classrooms(
  id TEXT PRIMARY KEY, lesson_id INTEGER NOT NULL UNIQUE REFERENCES lessons(id) ON DELETE CASCADE,
  state TEXT NOT NULL, status TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS commands(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, classroom_id TEXT NOT NULL, method TEXT NOT NULL,
  args TEXT NOT NULL, created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS commands_room ON commands(classroom_id, seq);
CREATE TABLE IF NOT EXISTS facility(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, role TEXT NOT NULL, camera INTEGER NOT NULL,
  loudspeaker INTEGER NOT NULL, microphone INTEGER NOT NULL, network TEXT NOT NULL, system TEXT NOT NULL,
  device TEXT NOT NULL, created INTEGER NOT NULL);
)");
}

// ----------------------------------------------------------------------------- accounts

int CLessonStore::RequestCode(const std::string& phone, const std::string& purpose, std::string* pCode)
{
    if (!IsValidPhone(phone))
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t now = NowMs();
    {
        // The interval counts per phone over all purposes, so asking for "register" and then at
        // once for "resetpwd" is refused too.
        CStatement last = m_db.Prepare("SELECT MAX(sent) FROM codes WHERE phone = ?");
        last.Bind(1, phone);
        // MAX over no rows still yields one row holding NULL, hence the IsNull test for a phone
        // that never asked. With an interval of 60000, a request 59999 ms after the last one is
        // refused and one after exactly 60000 ms goes through.
        if (last.Step() && !last.IsNull(0) && now - last.Int(0) < m_nCodeIntervalMs)
        {
            return kCodeTooOften;
        }
    }
    CStatement exists = m_db.Prepare("SELECT 1 FROM accounts WHERE login = ? AND role = 'student'");
    exists.Bind(1, phone);
    const bool bRegistered = exists.Step();
    // The two known purposes need opposite answers: registration wants a free number, a password
    // reset a taken one. Another purpose passes both tests and gets its code stored under its own
    // name.
    if (purpose == "register" && bRegistered)
    {
        return kPhoneRegistered;
    }
    if (purpose == "resetpwd" && !bRegistered)
    {
        return kPhoneNotRegistered;
    }
    const std::string code = RandomDigits6();
    // A new code starts with a full set of tries; otherwise misses against the previous code would
    // count towards the new one.
    m_codeMisses.erase(phone + ":" + purpose);
    // Phone and purpose form the primary key, so a second request replaces the earlier code, which
    // stops working even if it had not expired. The phone is part of the digest, so equal codes
    // for two phones are stored differently.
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
int CLessonStore::CheckCode(const std::string& phone, const std::string& purpose, const std::string& code)
{
    constexpr int kCodeTries = 5;
    CStatement row = m_db.Prepare("SELECT code_hash, expires FROM codes WHERE phone = ? AND purpose = ?");
    row.Bind(1, phone).Bind(2, purpose);
    // No row, an expired code and a used one look the same to the caller. A code still counts at
    // the exact millisecond of its expiry, because the comparison is strict.
    if (!row.Step() || row.Int(1) < NowMs())
    {
        return kBadCode;
    }
    const std::string key = phone + ":" + purpose;
    const bool bMatch = ConstantTimeEquals(row.Text(0), Sha256Hex(phone + ":" + code));
    // The miss counter goes up only on a mismatch, since the right side of && is skipped on a
    // match. Misses one to four return here and leave the code usable; the fifth makes the count
    // 5, falls through and uses the code up.
    if (!bMatch && ++m_codeMisses[key] < kCodeTries)
    {
        return kBadCode;
    }
    m_codeMisses.erase(key);
    // The row is blanked and not deleted, because its "sent" time still feeds the interval check
    // in RequestCode. With expires = 0 the next CheckCode stops at its first test.
    m_db.Prepare("UPDATE codes SET code_hash = '', expires = 0 WHERE phone = ? AND purpose = ?")
        .Bind(1, phone)
        .Bind(2, purpose)
        .Run();
    return bMatch ? kOk : kBadCode;
}

// Touches no shared state and needs no lock. It is slow by design, so callers run it before they
// take m_mutex.
CLessonStore::SPasswordHash CLessonStore::MakePasswordHash(const std::string& password)
{
    SPasswordHash h;
    h.sSalt = RandomHex(16);
    h.sHash = HashPassword(password, h.sSalt, kPasswordIterations);
    return h;
}

// The caller holds m_mutex. The iteration count is saved next to the hash so that Login can verify
// older passwords after kPasswordIterations changes.
void CLessonStore::SetPassword(int64_t nAccountId, const SPasswordHash& password)
{
    m_db.Prepare("UPDATE accounts SET salt = ?, hash = ?, iterations = ? WHERE id = ?")
        .Bind(1, password.sSalt)
        .Bind(2, password.sHash)
        .Bind(3, int64_t(kPasswordIterations))
        .Bind(4, nAccountId)
        .Run();
}

// Creates a student account and fills its timetable. Checks that need no database come first, then
// the slow hash, then the locked part where the phone and the code are tested together with the
// insert.
int CLessonStore::Register(const std::string& phone, const std::string& password, const std::string& code,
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
        // The role is left out on purpose: the login column is unique over students and teachers,
        // so a number held by either would make the INSERT fail.
        CStatement exists = m_db.Prepare("SELECT 1 FROM accounts WHERE login = ?");
        exists.Bind(1, phone);
        if (exists.Step())
        {
            return kPhoneRegistered;
        }
        // Comes after the check for an existing account, so a refused phone does not use up its
        // code. The form of the condition relies on kOk being zero.
        if (const int rc = CheckCode(phone, "register", code))
        {
            return rc;
        }
        // substr(7) drops the first seven of the eleven digits, so an unnamed student is called
        // "Student " plus the last four.
        const std::string nick = name.empty() ? "Student " + phone.substr(7) : name;
        // The password columns are NOT NULL and filled with placeholders first; SetPassword
        // replaces them under the same lock, so no other thread sees the account without its hash.
        m_db.Prepare("INSERT INTO accounts(role, login, salt, hash, iterations, nick_name, created) "
                     "VALUES('student', ?, '', '', 0, ?, ?)")
            .Bind(1, phone)
            .Bind(2, nick)
            .Bind(3, NowMs())
            .Run();
        // Must be read before another INSERT runs on this connection; holding the lock guarantees
        // that between threads.
        id = m_db.LastInsertId();
        SetPassword(id, hash);
    }
    // Stands outside the locked block because ScheduleCourse, and DefaultTeacher within it, take
    // m_mutex themselves; calling it inside would deadlock.
    ScheduleCourse(id, NowMs());
    return kOk;
}

// Sets a new password after the phone owner's code has been confirmed. Unlike Register it looks
// only at student accounts, so a teacher's login answers kPhoneNotRegistered.
int CLessonStore::ResetPassword(const std::string& phone, const std::string& password, const std::string& code)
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
    // Removing the rows alone is not enough, since Lookup answers from the cache before it asks
    // the database. Both steps happen under m_mutex, so no Lookup can refill the cache between
    // them.
    ForgetSessions(id);
    return kOk;
}

// Here kPhoneRegistered is an answer and not a failure: kOk means the number is free among
// students.
int CLessonStore::CheckPhone(const std::string& phone)
{
    if (!IsValidPhone(phone))
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare("SELECT 1 FROM accounts WHERE login = ? AND role = 'student'");
    row.Bind(1, phone);
    return row.Step() ? kPhoneRegistered : kOk;
}

// Verifies the password, then opens a new session beside those the account already has. The lock
// is taken twice, for reading the account and for storing the session, with the slow hash between
// them.
int CLessonStore::Login(ERole eRole, const std::string& login, const std::string& password, SSession* pSession)
{
    if (login.empty() || password.empty())
    {
        return kBadParameter;
    }
    // Stays 0 when no account matches both login and role; SQLite numbers new rows from 1, so 0 is
    // free to mean "not found".
    int64_t id = 0;
    std::string salt;
    std::string hash;
    int64_t iterations = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CStatement row = m_db.Prepare("SELECT id, salt, hash, iterations FROM accounts WHERE login = ? AND role = ?");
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
    // An unknown login and a wrong password give the same result code, so the answer does not tell
    // them apart either.
    if (id == 0 || !ConstantTimeEquals(computed, hash))
    {
        return kWrongPassword;
    }
    SSession session;
    session.nUserId = id;
    // A session has two independent tokens, and CheckToken accepts each only for its own kind. The
    // plain tokens go back to the caller; the database and the cache hold just their digests.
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
    // Done while m_mutex is still held, so a password reset cannot delete the row and clear the
    // cache between the INSERT and this call.
    CacheSession(passDigest, serviceDigest, who);
    *pSession = session;
    return kOk;
}

// Finds who a token digest belongs to, from the cache if possible and otherwise from the sessions
// table. An empty SIdentity stands for an unknown token and for one of the wrong kind.
SIdentity CLessonStore::Lookup(const std::string& digest, ETokenKind eKind)
{
    // kEither accepts both tokens. For the other kinds the comparison lines up two booleans: with
    // kPass the right side is false, so only entries with bService == false match.
    auto matches = [eKind](const STokenEntry& entry) {
        return eKind == ETokenKind::kEither || entry.bService == (eKind == ETokenKind::kService);
    };
    {
        // Many requests can read at once under the shared lock. Its scope ends before m_mutex is
        // taken below; other methods take m_mutex first and then m_tokenMutex, so holding both in
        // the reverse order here could deadlock.
        std::shared_lock<std::shared_mutex> read(m_tokenMutex);
        const auto it = m_tokens.find(digest);
        if (it != m_tokens.end())
        {
            // A cached token of the wrong kind is refused at once, without asking the database.
            return matches(it->second) ? it->second.who : SIdentity();
        }
    }
    // Filled under the store lock, which sign-out and password reset also hold while they
    // remove entries, so a session that ends never comes back through the cache.
    std::lock_guard<std::mutex> lock(m_mutex);
    // ?1 appears twice and is bound once, so a single query finds the session by either digest. An
    // unknown digest is not remembered and costs a query each time.
    CStatement row = m_db.Prepare("SELECT s.pass_hash, s.service_hash, a.id, a.role FROM sessions s "
                                  "JOIN accounts a ON a.id = s.account_id WHERE s.pass_hash = ?1 OR s.service_hash = ?1");
    row.Bind(1, digest);
    if (!row.Step())
    {
        return SIdentity();
    }
    SIdentity who;
    who.nAccountId = row.Int(2);
    who.eRole = RoleOf(row.Text(3));
    // Caches both tokens of the session although just one was asked for. Two threads that missed
    // together do this one after the other and write the same entries.
    CacheSession(row.Text(0), row.Text(1), who);
    return matches(STokenEntry {who, digest == row.Text(1)}) ? who : SIdentity();
}

// The caller holds m_mutex, which keeps the cache in step with the sessions table. Both digests go
// in under one write lock, so readers see the pair or nothing.
void CLessonStore::CacheSession(const std::string& passDigest, const std::string& serviceDigest,
                                const SIdentity& who)
{
    std::unique_lock<std::shared_mutex> write(m_tokenMutex);
    m_tokens[passDigest] = STokenEntry {who, false};
    m_tokens[serviceDigest] = STokenEntry {who, true};
}

void CLessonStore::ForgetSessions(int64_t nAccountId)
{
    std::unique_lock<std::shared_mutex> write(m_tokenMutex);
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
    {
        // The map is keyed by digest, so finding an account's entries takes a full pass. erase
        // returns the next iterator; advancing the erased one would be undefined.
        it = it->second.who.nAccountId == nAccountId ? m_tokens.erase(it) : std::next(it);
    }
}

// The token must exist, be of the requested kind and belong to the user id sent with it. A valid
// token of another account gives an empty identity.
SIdentity CLessonStore::CheckToken(int64_t nUserId, const std::string& token, bool bService)
{
    if (nUserId <= 0 || token.empty())
    {
        return SIdentity();
    }
    const SIdentity who = Lookup(Sha256Hex(token), bService ? ETokenKind::kService : ETokenKind::kPass);
    return who.nAccountId == nUserId ? who : SIdentity();
}

// For callers that have a token but no user id; it takes either kind, so the result does not say
// which one was presented.
SIdentity CLessonStore::IdentityOfToken(const std::string& token)
{
    return token.empty() ? SIdentity() : Lookup(Sha256Hex(token), ETokenKind::kEither);
}

// Either token ends the whole session, but it has to be named as the right kind, because bService
// picks the column that is searched. Other sessions of the same account stay open.
int CLessonStore::Logout(int64_t nUserId, const std::string& token, bool bService)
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
    // Both digests leave the cache, whichever was presented; otherwise the second token would go
    // on working from memory. m_mutex is still held, so Lookup cannot put them back from the
    // deleted row.
    m_tokens.erase(row.Text(1));
    m_tokens.erase(row.Text(2));
    return kOk;
}

// Fills "studentInfo" for a student account; the id of a teacher or of nobody gives kNotSignedIn
// and leaves pOut alone.
int CLessonStore::StudentInfo(int64_t nAccountId, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare("SELECT nick_name, birthday, level, main_remain, interest_remain, is_new, login "
                                  "FROM accounts WHERE id = ? AND role = 'student'");
    row.Bind(1, nAccountId);
    if (!row.Step())
    {
        return kNotSignedIn;
    }
    Json::Value info(Json::objectValue);
    info["nickName"] = row.Text(0);
    // Sent as a string of milliseconds, "-1" while no birthday is set; the age next to it is then
    // 0.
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

int CLessonStore::UpdateStudentInfo(int64_t nAccountId, const std::string& name, int64_t nBirthday)
{
    // -1 is allowed and clears the birthday. Other negative values are refused, so a birthday
    // before 1970 cannot be stored.
    if (name.empty() || Utf8Length(name) > 32 || nBirthday < -1 || nBirthday > NowMs())
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Saving the profile also clears is_new, which StudentInfo reports as "isNew".
    m_db.Prepare("UPDATE accounts SET nick_name = ?, birthday = ?, is_new = 0 WHERE id = ? AND role = 'student'")
        .Bind(1, name)
        .Bind(2, nBirthday)
        .Bind(3, nAccountId)
        .Run();
    // SQLite counts the rows an UPDATE matches, even when the values stay the same, so saving
    // unchanged data is still kOk and zero means there is no such student.
    return m_db.Changes() > 0 ? kOk : kNotSignedIn;
}

int CLessonStore::TeacherInfo(int64_t nAccountId, Json::Value* pOut)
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

std::string CLessonStore::NickName(int64_t nAccountId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare("SELECT nick_name FROM accounts WHERE id = ?");
    row.Bind(1, nAccountId);
    return row.Step() ? row.Text(0) : std::string();
}

// Creates the account or brings an existing one in line: the role, nickname and password are
// overwritten each time, so repeated calls with the same arguments end in the same account.
// Returns its id in both cases.
int64_t CLessonStore::EnsureAccount(ERole eRole, const std::string& login, const std::string& password,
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
    // Only the missing row is inserted here; the role, name and password are then written by the
    // same statements for new and existing accounts.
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

// Overwrites all four profile values together. An id without an account changes nothing and is not
// reported.
void CLessonStore::SetProfile(int64_t nStudentId, int nLevel, int nMainRemain, int nInterestRemain, bool bNew)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db.Prepare("UPDATE accounts SET level = ?, main_remain = ?, interest_remain = ?, is_new = ? WHERE id = ?")
        .Bind(1, int64_t(nLevel))
        .Bind(2, int64_t(nMainRemain))
        .Bind(3, int64_t(nInterestRemain))
        .Bind(4, int64_t(bNew))
        .Bind(5, nStudentId)
        .Run();
}

// The teacher with the lowest id gets new lessons. The inner block releases the lock before
// EnsureAccount is called, because that takes m_mutex again.
int64_t CLessonStore::DefaultTeacher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CStatement row = m_db.Prepare("SELECT id FROM accounts WHERE role = 'teacher' ORDER BY id LIMIT 1");
        if (row.Step())
        {
            return row.Int(0);
        }
    }
    // No teacher yet: one nobody can sign in as until a seed sets its password.
    return EnsureAccount(ERole::kTeacher, "teacher", RandomHex(24), "Ms. Rose");
}

// Replaces the student's whole timetable with one laid out around nBaseMs. Phase 0 lies in the
// past, phase 1 is active and the later ones are locked. Calling it again discards the former
// lessons.
void CLessonStore::ScheduleCourse(int64_t nStudentId, int64_t nBaseMs)
{
    // Looked up before the lock below, since DefaultTeacher locks for itself.
    const int64_t teacher = DefaultTeacher();
    const auto& course = Course();
    const int kActivePhase = 1;
    // Start and end of each lesson of the active phase, relative to the base time:
    // three over, one running now, one within the preparation time, one later today,
    // one tomorrow, then unscheduled ones (the first of them is the bookable one).
    const int64_t activeStart[] = {-3 * kDay, -2 * kDay, -1 * kDay, -5 * kMinute, 3 * kMinute, 3 * 60 * kMinute,
                                   kDay};
    std::lock_guard<std::mutex> lock(m_mutex);
    // One transaction covers the deletes and inserts, so the old timetable is replaced in one
    // commit; it also spares SQLite a commit for every lesson.
    m_db.Exec("BEGIN");
    m_db.Prepare("DELETE FROM lessons WHERE account_id = ?").Bind(1, nStudentId).Run();
    m_db.Prepare("DELETE FROM phases WHERE account_id = ?").Bind(1, nStudentId).Run();
    for (size_t phase = 0; phase < course.size(); ++phase)
    {
        const bool bActive = phase == kActivePhase;
        const bool bLocked = phase > kActivePhase;
        m_db.Prepare("INSERT INTO phases(account_id, phase, active, locked) VALUES(?,?,?,?)")
            .Bind(1, nStudentId)
            .Bind(2, int64_t(phase))
            .Bind(3, int64_t(bActive))
            .Bind(4, int64_t(bLocked))
            .Run();
        for (size_t i = 0; i < course[phase].size(); ++i)
        {
            // A start of 0 means "not scheduled". Lessons of locked phases keep it, and so do
            // positions 7 to 9 of the active phase, which has ten lessons but seven entries in
            // activeStart.
            int64_t start = 0;
            int64_t finish = 0;
            if (phase < kActivePhase)
            {
                // Lessons of the finished phase lie one day apart: the first, i = 0, is 30 days
                // before the base time and the sixth, i = 5, is 25 days before it.
                start = nBaseMs - int64_t(30 - i) * kDay;
                finish = start + kLessonLength;
            }
            else if (bActive && i < sizeof activeStart / sizeof activeStart[0])
            {
                start = nBaseMs + activeStart[i];
                // The running lesson lasts long enough to enter it well after the start.
                finish = start + (activeStart[i] < 0 && activeStart[i] > -kDay ? 45 * kMinute : kLessonLength);
            }
            const SLessonTopic& t = course[phase][i];
            m_db.Prepare("INSERT INTO lessons(account_id, phase, position, level, unit, lesson, topic, start, finish, "
                         "teacher_id) VALUES(?,?,?,?,?,?,?,?,?,?)")
                .Bind(1, nStudentId)
                .Bind(2, int64_t(phase))
                .Bind(3, int64_t(i))
                .Bind(4, int64_t(t.nLevel))
                .Bind(5, int64_t(t.nUnit))
                .Bind(6, int64_t(t.nLesson))
                .Bind(7, t.sTopic)
                .Bind(8, start)
                .Bind(9, finish)
                .Bind(10, teacher)
                .Run();
        }
    }
    m_db.Exec("COMMIT");
}

// ----------------------------------------------------------------------------- course

int CLessonStore::CourseList(int64_t nStudentId, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value phases(Json::arrayValue);
    CStatement phaseRows = m_db.Prepare("SELECT phase, active, locked FROM phases WHERE account_id = ? ORDER BY phase");
    phaseRows.Bind(1, nStudentId);
    while (phaseRows.Step())
    {
        Json::Value phase(Json::objectValue);
        phase["phase"] = static_cast<int>(phaseRows.Int(0));
        phase["active"] = phaseRows.Int(1) != 0;
        phase["locked"] = phaseRows.Int(2) != 0;
        Json::Value lessons(Json::arrayValue);
        // Runs once per phase while the outer statement is still open; the two are separate
        // statements and keep their own positions.
        CStatement lessonRows = m_db.Prepare("SELECT level, unit, lesson, topic, start, finish FROM lessons "
                                             "WHERE account_id = ? AND phase = ? ORDER BY position");
        lessonRows.Bind(1, nStudentId).Bind(2, phaseRows.Int(0));
        while (lessonRows.Step())
        {
            lessons.append(LessonJson(lessonRows, 0));
        }
        phase["course_list"] = lessons;
        phases.append(phase);
    }
    CStatement level = m_db.Prepare("SELECT level FROM accounts WHERE id = ?");
    level.Bind(1, nStudentId);
    (*pOut)["current_level"] = level.Step() ? static_cast<int>(level.Int(0)) : 1;
    (*pOut)["course_list"] = phases;
    return kOk;
}

int CLessonStore::TeacherCourseList(int64_t nTeacherId, int64_t nFrom, int64_t nTo, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value lessons(Json::arrayValue);
    // Both ends of the time range are included. The test for 0 keeps unscheduled lessons out even
    // when the range starts at or before 0. The LEFT JOIN keeps lessons whose classroom does not
    // exist yet; their "classroomId" is empty.
    CStatement rows = m_db.Prepare(
        "SELECT l.level, l.unit, l.lesson, l.topic, l.start, l.finish, a.id, a.nick_name, IFNULL(c.id, '') "
        "FROM lessons l JOIN accounts a ON a.id = l.account_id LEFT JOIN classrooms c ON c.lesson_id = l.id "
        "WHERE l.teacher_id = ? AND l.start <> 0 AND l.start >= ? AND l.start <= ? ORDER BY l.start, l.id");
    rows.Bind(1, nTeacherId).Bind(2, nFrom).Bind(3, nTo);
    while (rows.Step())
    {
        Json::Value lesson = LessonJson(rows, 0);
        lesson["studentId"] = Json::Int64(rows.Int(6));
        lesson["studentName"] = rows.Text(7);
        lesson["classroomId"] = rows.Text(8);
        lessons.append(lesson);
    }
    (*pOut)["course_list"] = lessons;
    return kOk;
}

void CLessonStore::SavePackage(const SPackageRecord& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Level, unit and lesson are the primary key, so a newer package takes the place of the old
    // record.
    m_db.Prepare("INSERT OR REPLACE INTO packages(level, unit, lesson, file, md5, size) VALUES(?,?,?,?,?,?)")
        .Bind(1, int64_t(record.nLevel))
        .Bind(2, int64_t(record.nUnit))
        .Bind(3, int64_t(record.nLesson))
        .Bind(4, record.sFile)
        .Bind(5, record.sMd5)
        .Bind(6, record.nSize)
        .Run();
}

// Returns false and leaves pOut untouched when no package is recorded for the lesson.
bool CLessonStore::FindPackage(int nLevel, int nUnit, int nLesson, SPackageRecord* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare("SELECT file, md5, size FROM packages WHERE level = ? AND unit = ? AND lesson = ?");
    row.Bind(1, int64_t(nLevel)).Bind(2, int64_t(nUnit)).Bind(3, int64_t(nLesson));
    if (!row.Step())
    {
        return false;
    }
    pOut->nLevel = nLevel;
    pOut->nUnit = nUnit;
    pOut->nLesson = nLesson;
    pOut->sFile = row.Text(0);
    pOut->sMd5 = row.Text(1);
    pOut->nSize = row.Int(2);
    return true;
}

// Tells whether a lesson is on someone's timetable: teachers are matched as its teacher, everyone
// else as its student. Dates and locked phases play no part.
bool CLessonStore::HasLesson(const SIdentity& who, int nLevel, int nUnit, int nLesson)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare(who.eRole == ERole::kTeacher
                                      ? "SELECT 1 FROM lessons WHERE teacher_id = ? AND level = ? AND unit = ? AND lesson = ?"
                                      : "SELECT 1 FROM lessons WHERE account_id = ? AND level = ? AND unit = ? AND lesson = ?");
    row.Bind(1, who.nAccountId).Bind(2, int64_t(nLevel)).Bind(3, int64_t(nUnit)).Bind(4, int64_t(nLesson));
    return row.Step();
}

// ----------------------------------------------------------------------------- classrooms

int CLessonStore::ClassroomInfo(const SIdentity& who, int64_t nStartTime, Json::Value* pOut)
{
    // Unscheduled lessons are stored with start 0, so without this test a request for time 0 would
    // match one of them.
    if (nStartTime <= 0)
    {
        return kLessonNotFound;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Several students can have a lesson with one teacher at the same moment; the teacher then
    // gets the one with the highest lesson id. Columns 9 and 10 are the names of the student and
    // the teacher.
    CStatement lesson = m_db.Prepare(
        who.eRole == ERole::kTeacher
            ? "SELECT l.id, l.account_id, l.teacher_id, l.level, l.unit, l.lesson, l.topic, l.start, l.finish, "
              "s.nick_name, t.nick_name FROM lessons l JOIN accounts s ON s.id = l.account_id "
              "JOIN accounts t ON t.id = l.teacher_id WHERE l.teacher_id = ? AND l.start = ? ORDER BY l.id DESC LIMIT 1"
            : "SELECT l.id, l.account_id, l.teacher_id, l.level, l.unit, l.lesson, l.topic, l.start, l.finish, "
              "s.nick_name, t.nick_name FROM lessons l JOIN accounts s ON s.id = l.account_id "
              "JOIN accounts t ON t.id = l.teacher_id WHERE l.account_id = ? AND l.start = ? LIMIT 1");
    lesson.Bind(1, who.nAccountId).Bind(2, nStartTime);
    if (!lesson.Step())
    {
        return kLessonNotFound;
    }
    const int64_t lessonId = lesson.Int(0);
    const int64_t studentId = lesson.Int(1);
    const int64_t teacherId = lesson.Int(2);

    std::string classroomId;
    {
        CStatement room = m_db.Prepare("SELECT id FROM classrooms WHERE lesson_id = ?");
        room.Bind(1, lessonId);
        if (room.Step())
        {
            classroomId = room.Text(0);
        }
    }
    // An empty id means that no room exists yet. The search and the INSERT happen under one lock,
    // so two people arriving together get the same room.
    if (classroomId.empty())
    {
        // The initial state fixes the layout that the rest of the class works on: "teacher",
        // "students" and "hotArea". The real student starts offline and is switched on further
        // down, while the teacher counts as online from the start.
        classroomId = "room-" + RandomHex(8);
        Json::Value state(Json::objectValue);
        Json::Value teacher(Json::objectValue);
        teacher["teacherId"] = Json::Int64(teacherId);
        teacher["teacherName"] = lesson.Text(10);
        teacher["index"] = kTeacherSeat;
        teacher["online"] = true;
        Json::Value pos(Json::objectValue);
        pos["value"] = DefaultTeacherPos();
        teacher["videoPos"] = pos;
        state["teacher"] = teacher;
        Json::Value students(Json::arrayValue);
        students.append(MakeStudent(studentId, lesson.Text(9), 1, false));
        // Two classmates who take the lesson too: one in it, one who has not come.
        students.append(MakeStudent(910002, "Lily", 2, true));
        students.append(MakeStudent(910003, "Tom", 3, false));
        state["students"] = students;
        state["hotArea"] = Json::Value(Json::objectValue);
        state["hotArea"]["1v1"] = false;
        state["hotArea"]["hotarea"] = Json::Value(Json::arrayValue);
        m_db.Prepare("INSERT INTO classrooms(id, lesson_id, state, status, created) VALUES(?,?,?,'running',?)")
            .Bind(1, classroomId)
            .Bind(2, lessonId)
            .Bind(3, WriteJson(state))
            .Bind(4, NowMs())
            .Run();
    }

    // Asking for the classroom is how a student enters it.
    Json::Value state;
    std::string status;
    // Reads the state back even for a room made just now, so new and existing rooms take the same
    // path. Loading can also mark a silent student as offline.
    LoadState(classroomId, &state, &status);
    if (who.eRole == ERole::kStudent)
    {
        // The return value is not needed here: entering sets the student online whether or not a
        // silence had been noticed, and SetStudentOnline does nothing if the flag is already set.
        Heard(classroomId, who.nAccountId);
        SetStudentOnline(classroomId, who.nAccountId, true, state);
    }
    int64_t lastCommand = 0;
    {
        // Read after SetStudentOnline, so the number covers the UpdateClassState it may just have
        // queued. A client that polls from "lastCommand" receives what comes later and does not
        // replay the lesson so far.
        CStatement seq = m_db.Prepare("SELECT IFNULL(MAX(seq), 0) FROM commands WHERE classroom_id = ?");
        seq.Bind(1, classroomId);
        if (seq.Step())
        {
            lastCommand = seq.Int(0);
        }
    }
    Json::Value& out = *pOut;
    out["id"] = Json::Int64(who.nAccountId);
    out["classroomId"] = classroomId;
    // The same limit that ExpirePresence applies, so the client can learn how long a silence is
    // tolerated.
    out["disconnectTime"] = Json::Int64(m_nDisconnectMs);
    out["role"] = RoleName(who.eRole);
    out["level"] = static_cast<int>(lesson.Int(3));
    out["unit"] = static_cast<int>(lesson.Int(4));
    out["lesson"] = static_cast<int>(lesson.Int(5));
    out["topic"] = lesson.Text(6);
    out["classStartTime"] = Json::Int64(lesson.Int(7));
    out["classEndTime"] = Json::Int64(lesson.Int(8));
    out["studentName"] = lesson.Text(9);
    out["teacherName"] = lesson.Text(10);
    out["status"] = status;
    out["lastCommand"] = Json::Int64(lastCommand);
    return kOk;
}

// The caller holds m_mutex. Reading can also write: a student who has been silent too long is set
// offline on the way, and the change is saved and queued. Returns false for an unknown room or a
// state that does not parse; pStatus may be null.
bool CLessonStore::LoadState(const std::string& classroomId, Json::Value* pState, std::string* pStatus)
{
    CStatement row = m_db.Prepare("SELECT state, status FROM classrooms WHERE id = ?");
    row.Bind(1, classroomId);
    if (!row.Step())
    {
        return false;
    }
    const std::string status = row.Text(1);
    if (pStatus)
    {
        *pStatus = status;
    }
    if (!ParseJson(row.Text(0), *pState))
    {
        return false;
    }
    // Gets the caller's own state object to change. A caller that later saves this state would
    // otherwise write the old "online" value back.
    ExpirePresence(classroomId, status, *pState);
    return true;
}

// Notes a sign of life from the student and returns true only if a silence had already been
// recorded, which tells the caller to set the student online again. There is one entry per room,
// as a lesson has one real student. The caller holds m_mutex.
bool CLessonStore::Heard(const std::string& classroomId, int64_t nStudentId)
{
    SPresence& presence = m_presence[classroomId];
    const bool bBack = presence.bTimedOut;
    presence.nStudentId = nStudentId;
    presence.nHeardMs = NowMs();
    presence.bTimedOut = false;
    return bBack;
}

// There is no timer: a silence is noticed when somebody loads the state. With a limit of 30000 ms,
// a load 30000 ms after the last sign changes nothing, and one a millisecond later sets the
// student offline. Rooms that have ended are left as they were.
void CLessonStore::ExpirePresence(const std::string& classroomId, const std::string& status, Json::Value& state)
{
    const auto it = m_presence.find(classroomId);
    if (it == m_presence.end() || it->second.bTimedOut || status != "running" ||
        NowMs() - it->second.nHeardMs <= m_nDisconnectMs)
    {
        return;
    }
    // Marks this silence as handled, so later loads skip it until Heard clears the flag and
    // reports the return.
    it->second.bTimedOut = true;
    SetStudentOnline(classroomId, it->second.nStudentId, false, state);
}

// Saves the change and asks the page to fetch the state again; nothing when it holds already.
void CLessonStore::SetStudentOnline(const std::string& classroomId, int64_t nStudentId, bool bOnline,
                                    Json::Value& state)
{
    for (auto& student : state["students"])
    {
        // The second test keeps repeated calls quiet; without it each would save the state and
        // queue another command for every client to fetch.
        if (student["studentId"].asInt64() == nStudentId && student["online"].asBool() != bOnline)
        {
            student["online"] = bOnline;
            SaveState(classroomId, state);
            Queue(classroomId, "UpdateClassState", Json::Value(Json::arrayValue));
        }
    }
}

void CLessonStore::SaveState(const std::string& classroomId, const Json::Value& state)
{
    // Replaces the complete state, so the lock must be held from loading to saving or a change
    // made in between is lost. The status is a separate column and is not touched.
    m_db.Prepare("UPDATE classrooms SET state = ? WHERE id = ?").Bind(1, WriteJson(state)).Bind(2, classroomId).Run();
}

// Only the lesson's own student and teacher belong to the room. The two invented classmates exist
// in the JSON state and not in the lessons table, so they never match. The caller holds m_mutex.
bool CLessonStore::IsMember(const SIdentity& who, const std::string& classroomId)
{
    CStatement row = m_db.Prepare("SELECT l.account_id, l.teacher_id FROM classrooms c JOIN lessons l "
                                  "ON l.id = c.lesson_id WHERE c.id = ?");
    row.Bind(1, classroomId);
    if (!row.Step())
    {
        return false;
    }
    return who.eRole == ERole::kTeacher ? row.Int(1) == who.nAccountId : row.Int(0) == who.nAccountId;
}

int CLessonStore::ClassroomState(const SIdentity& who, const std::string& classroomId, int64_t nStartTime,
                                 Json::Value* pOut)
{
    if (classroomId.empty())
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row = m_db.Prepare("SELECT l.start FROM classrooms c JOIN lessons l ON l.id = c.lesson_id WHERE c.id = ?");
    row.Bind(1, classroomId);
    // The room id and the start time must name the same lesson; a mismatch is answered like an
    // unknown room.
    if (!row.Step() || row.Int(0) != nStartTime)
    {
        return kClassroomNotFound;
    }
    if (!IsMember(who, classroomId))
    {
        return kNotInClassroom;
    }
    // Heard runs for students only, thanks to the order of the && operands, and before LoadState.
    // The fresh time keeps ExpirePresence from setting offline the very student who is asking.
    const bool bBack = who.eRole == ERole::kStudent && Heard(classroomId, who.nAccountId);
    Json::Value state;
    std::string status;
    if (!LoadState(classroomId, &state, &status))
    {
        // The room was found above, so a failure now means that its stored state could not be
        // parsed.
        return kServerError;
    }
    if (bBack)
    {
        SetStudentOnline(classroomId, who.nAccountId, true, state);
    }
    // Added to the answer after the last possible save, so these two members do not end up in the
    // stored state.
    state["classroomId"] = classroomId;
    state["status"] = status;
    *pOut = state;
    return kOk;
}

// The polling call: returns up to 100 commands with a number above nAfter, oldest first, and the
// value to pass next time. A student's poll also serves as the sign of life; a teacher's poll
// leaves presence alone.
int CLessonStore::ClassroomCommands(const SIdentity& who, const std::string& classroomId, int64_t nAfter,
                                    Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement room = m_db.Prepare("SELECT status FROM classrooms WHERE id = ?");
    room.Bind(1, classroomId);
    if (!room.Step())
    {
        return kClassroomNotFound;
    }
    if (!IsMember(who, classroomId))
    {
        return kNotInClassroom;
    }
    // The state is loaded only when the student returns after a recorded silence, so ordinary
    // polls skip parsing it. The UpdateClassState queued here is already part of the answer below.
    if (who.eRole == ERole::kStudent && Heard(classroomId, who.nAccountId))
    {
        Json::Value state;
        if (LoadState(classroomId, &state, nullptr))
        {
            SetStudentOnline(classroomId, who.nAccountId, true, state);
        }
    }
    Json::Value commands(Json::arrayValue);
    // Without new commands the caller gets its own number back. With nAfter = 7 and commands 9 and
    // 12, "last" becomes 12; gaps are normal because all rooms share one sequence. After a full
    // batch of 100 the next call carries on from there.
    int64_t last = nAfter;
    CStatement rows = m_db.Prepare("SELECT seq, method, args FROM commands WHERE classroom_id = ? AND seq > ? "
                                   "ORDER BY seq LIMIT 100");
    rows.Bind(1, classroomId).Bind(2, nAfter);
    while (rows.Step())
    {
        Json::Value command(Json::objectValue);
        command["seq"] = Json::Int64(rows.Int(0));
        command["method"] = rows.Text(1);
        Json::Value args;
        ParseJson(rows.Text(2), args);
        // Clients can count on an array, even if the stored text holds something else.
        command["args"] = args.isArray() ? args : Json::Value(Json::arrayValue);
        commands.append(command);
        last = rows.Int(0);
    }
    (*pOut)["commands"] = commands;
    (*pOut)["last"] = Json::Int64(last);
    (*pOut)["status"] = room.Text(0);
    return kOk;
}

// Adds a command to the end of the room's queue; SQLite assigns the number. The caller holds
// m_mutex, and a change to the state is saved before its command is queued.
void CLessonStore::Queue(const std::string& classroomId, const std::string& method, const Json::Value& args)
{
    m_db.Prepare("INSERT INTO commands(classroom_id, method, args, created) VALUES(?,?,?,?)")
        .Bind(1, classroomId)
        .Bind(2, method)
        .Bind(3, WriteJson(args))
        .Bind(4, NowMs())
        .Run();
}

// Checks one command, applies it to a loaded copy of the state, then saves the copy and queues the
// command for the clients. A refused command returns before the save, so half-applied edits are
// dropped with the copy. pError gets a text on failure and is left alone on success.
int CLessonStore::ApplyCommand(const std::string& classroomId, const Json::Value& command, std::string* pError)
{
    auto fail = [pError](const char* why) {
        *pError = why;
        return kBadParameter;
    };
    if (!command.isObject() || !command["method"].isString())
    {
        return fail("the command needs a \"method\"");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value state;
    std::string status;
    if (!LoadState(classroomId, &state, &status))
    {
        *pError = "no such classroom";
        return kClassroomNotFound;
    }
    // Close sets the status to ended, so nothing can be applied after it, a second Close included.
    if (status != "running")
    {
        *pError = "the lesson has ended";
        return kClassEnded;
    }
    const std::string method = command["method"].asString();
    Json::Value& students = state["students"];
    Json::Value args(Json::arrayValue);
    // Returns a pointer into state, so edits made through it are part of what gets saved. It stays
    // valid as long as the students array is not resized or replaced. The teacher is not found
    // here.
    auto findStudent = [&students](int64_t id) -> Json::Value* {
        for (auto& s : students)
        {
            if (s["studentId"].asInt64() == id)
            {
                return &s;
            }
        }
        return nullptr;
    };

    if (method == "ReceiveSingleMsg")
    {
        const Json::Value& msg = command["msg"];
        if (!msg.isObject() || !msg["type"].isString() || !msg["target"].isInt64())
        {
            return fail("\"msg\" needs \"type\" and an integer \"target\"");
        }
        const std::string type = msg["type"].asString();
        const int64_t target = msg["target"].asInt64();
        // The message is rebuilt from the checked fields, so extra members of the request are
        // neither stored nor passed on.
        Json::Value sent(Json::objectValue);
        sent["type"] = type;
        sent["target"] = Json::Int64(target);
        Json::Value* pStudent = findStudent(target);
        const bool bTeacher = state["teacher"]["teacherId"].asInt64() == target;
        if (type == "SetVideoPos")
        {
            if (!IsRect(msg))
            {
                return fail("\"SetVideoPos\" needs integer \"x\", \"y\", \"width\", \"height\"");
            }
            // This is the one message type that may target the teacher; the ones below accept
            // students only.
            Json::Value* pWho = bTeacher ? &state["teacher"] : pStudent;
            if (!pWho)
            {
                return fail("no such participant");
            }
            // "SetVideoPos" sets a stored position in absolute terms, so repeating the message
            // gives the same state, unlike "AddTrophy", which adds one each time.
            const Json::Value rect = Rect(msg["x"].asInt(), msg["y"].asInt(), msg["width"].asInt(), msg["height"].asInt());
            (*pWho)["videoPos"]["value"] = rect;
            for (const char* key : {"x", "y", "width", "height"})
            {
                sent[key] = rect[key];
            }
        }
        else if (type == "AddTrophy")
        {
            if (!pStudent)
            {
                return fail("trophies go to students");
            }
            (*pStudent)["trophy"]["value"] = (*pStudent)["trophy"]["value"].asInt() + 1;
        }
        else if (type == "SetAudioEnable" || type == "SetPenEnable" || type == "SetVideoEnable")
        {
            if (!pStudent || !msg["enable"].isBool())
            {
                return fail("needs a student \"target\" and a boolean \"enable\"");
            }
            const char* key = type == "SetAudioEnable" ? "audioEnable" : type == "SetPenEnable" ? "penEnable" : "videoEnable";
            (*pStudent)[key]["value"] = msg["enable"].asBool();
            sent["enable"] = msg["enable"].asBool();
        }
        else
        {
            return fail("unknown message type");
        }
        // The client receives the message as JSON text inside the array, not as a nested object:
        // args has one element, a string with "type", "target" and the fields of that type.
        args.append(WriteJson(sent));
    }
    else if (method == "AddAllTrophy")
    {
        for (auto& s : students)
        {
            // Students who are offline get no trophy. In a new room with the real student present
            // that means seats 1 and 2 gain one and seat 3 does not. The command itself goes out
            // without arguments.
            if (s["online"].asBool())
            {
                s["trophy"]["value"] = s["trophy"]["value"].asInt() + 1;
            }
        }
    }
    else if (method == "SetAllAudioEnable")
    {
        // The client's meaning: true switches every student's audio off.
        if (!command["value"].isBool())
        {
            return fail("\"SetAllAudioEnable\" needs a boolean \"value\"");
        }
        for (auto& s : students)
        {
            s["audioEnable"]["value"] = !command["value"].asBool();
        }
        // The clients get the value as it was sent, while the stored flag is its opposite: true is
        // passed on as true and leaves "audioEnable" false.
        args.append(command["value"].asBool());
    }
    else if (method == "ResetAllVideoPos")
    {
        state["teacher"]["videoPos"]["value"] = DefaultTeacherPos();
        for (auto& s : students)
        {
            // Uses the seat stored in "index", not the position in the array, so it gives the same
            // place as MakeStudent did.
            s["videoPos"]["value"] = DefaultStudentPos(s["index"].asInt());
        }
    }
    else if (method == "SetAllVideoHotArea")
    {
        const Json::Value& hot = command["hotArea"];
        if (!hot.isObject() || !hot["1v1"].isBool() || !hot["hotarea"].isArray() || hot["hotarea"].size() > 16)
        {
            return fail("\"hotArea\" needs a boolean \"1v1\" and an array \"hotarea\"");
        }
        // Collected separately and put into the state after the loop. If the third of five areas
        // is invalid, the state still holds the previous set. At most 16 areas are accepted, and
        // an empty list is valid.
        Json::Value clean(Json::objectValue);
        clean["1v1"] = hot["1v1"].asBool();
        clean["hotarea"] = Json::Value(Json::arrayValue);
        for (const auto& r : hot["hotarea"])
        {
            if (!IsRect(r))
            {
                return fail("every hot area needs integer \"x\", \"y\", \"width\", \"height\"");
            }
            clean["hotarea"].append(Rect(r["x"].asInt(), r["y"].asInt(), r["width"].asInt(), r["height"].asInt()));
        }
        state["hotArea"] = clean;
        args.append(WriteJson(clean));
    }
    else if (method == "SetOnline")
    {
        // A missing or non-integer target and an unknown student both end as a null pointer and
        // share one error message.
        Json::Value* pStudent = command["target"].isInt64() ? findStudent(command["target"].asInt64()) : nullptr;
        if (!pStudent || !command["online"].isBool())
        {
            return fail("\"SetOnline\" needs a student \"target\" and a boolean \"online\"");
        }
        (*pStudent)["online"] = command["online"].asBool();
        // Only the state changes; the page is asked to fetch it again.
        SaveState(classroomId, state);
        // Returns here to avoid the common ending, which would queue "SetOnline" itself.
        // m_presence is not changed, so the real student, once switched off this way, stays off
        // through ordinary polls until entering again or coming back after a recorded silence.
        Queue(classroomId, "UpdateClassState", args);
        return kOk;
    }
    else if (method == "Close")
    {
        if (command.isMember("model") && !command["model"].isInt())
        {
            return fail("\"model\" must be an integer");
        }
        // "model" is optional and defaults to 2; a value of another type has been refused above
        // and is not replaced by the default.
        const int model = command.isMember("model") ? command["model"].asInt() : 2;
        args.append(model);
        // Changes the status column only. The common ending still saves the state and queues
        // "Close", and ClassroomCommands does not ask for a running room, so clients can still
        // fetch this last command.
        m_db.Prepare("UPDATE classrooms SET status = 'ended' WHERE id = ?").Bind(1, classroomId).Run();
    }
    else
    {
        return fail("unknown method");
    }
    // State first, command second, both under the same lock: a client that sees the command and
    // then asks for the state finds the change already in it.
    SaveState(classroomId, state);
    Queue(classroomId, method, args);
    return kOk;
}

// Lists the 100 newest rooms with their lesson data. It reads the tables directly and not through
// LoadState, so it does not check anyone's presence.
Json::Value CLessonStore::Classrooms()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    CStatement rows = m_db.Prepare(
        "SELECT c.id, c.status, l.level, l.unit, l.lesson, l.topic, l.start, l.finish, a.nick_name FROM classrooms c "
        "JOIN lessons l ON l.id = c.lesson_id JOIN accounts a ON a.id = l.account_id ORDER BY c.created DESC LIMIT 100");
    while (rows.Step())
    {
        Json::Value room(Json::objectValue);
        room["classroomId"] = rows.Text(0);
        room["status"] = rows.Text(1);
        room["level"] = static_cast<int>(rows.Int(2));
        room["unit"] = static_cast<int>(rows.Int(3));
        room["lesson"] = static_cast<int>(rows.Int(4));
        room["topic"] = rows.Text(5);
        room["classStartTime"] = Json::Int64(rows.Int(6));
        room["classEndTime"] = Json::Int64(rows.Int(7));
        room["studentName"] = rows.Text(8);
        list.append(room);
    }
    return list;
}

// Returns a room's state with its last 50 commands. It takes no identity and does not count as a
// sign of life, but since it goes through LoadState it can set a silent student offline.
int CLessonStore::ClassroomDetail(const std::string& classroomId, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value state;
    std::string status;
    if (!LoadState(classroomId, &state, &status))
    {
        return kClassroomNotFound;
    }
    state["classroomId"] = classroomId;
    state["status"] = status;
    Json::Value commands(Json::arrayValue);
    // Newest first, the opposite of ClassroomCommands, so the limit keeps the latest entries. The
    // args go out as their stored JSON text and are not parsed.
    CStatement rows = m_db.Prepare("SELECT seq, method, args, created FROM commands WHERE classroom_id = ? "
                                   "ORDER BY seq DESC LIMIT 50");
    rows.Bind(1, classroomId);
    while (rows.Step())
    {
        Json::Value command(Json::objectValue);
        command["seq"] = Json::Int64(rows.Int(0));
        command["method"] = rows.Text(1);
        command["args"] = rows.Text(2);
        command["created"] = Json::Int64(rows.Int(3));
        commands.append(command);
    }
    (*pOut)["state"] = state;
    (*pOut)["commands"] = commands;
    return kOk;
}

// ----------------------------------------------------------------------------- devices

int CLessonStore::AddFacility(const SIdentity& who, const Json::Value& report)
{
    for (const char* key : {"camera", "loudspeaker", "microphone"})
    {
        if (!report[key].isInt())
        {
            return kBadParameter;
        }
    }
    // "device" may be absent, in which case an empty string is stored, but if present it must be a
    // string. The 8192 limit on "network" and "system" counts bytes, not characters.
    if (!report["network"].isString() || !report["system"].isString() ||
        (report.isMember("device") && !report["device"].isString()) || report["network"].asString().size() > 8192 ||
        report["system"].asString().size() > 8192)
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db.Prepare("INSERT INTO facility(account_id, role, camera, loudspeaker, microphone, network, system, device, "
                 "created) VALUES(?,?,?,?,?,?,?,?,?)")
        .Bind(1, who.nAccountId)
        .Bind(2, std::string(RoleName(who.eRole)))
        .Bind(3, int64_t(report["camera"].asInt()))
        .Bind(4, int64_t(report["loudspeaker"].asInt()))
        .Bind(5, int64_t(report["microphone"].asInt()))
        .Bind(6, report["network"].asString())
        .Bind(7, report["system"].asString())
        .Bind(8, report.get("device", "").asString())
        .Bind(9, NowMs())
        .Run();
    return kOk;
}

Json::Value CLessonStore::FacilityReports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    // The LEFT JOIN keeps a report in the list even if its account no longer exists. The role
    // comes from the report, so it shows what the user was when sending it. The newest 200 are
    // returned.
    CStatement rows = m_db.Prepare("SELECT f.id, f.account_id, a.nick_name, f.role, f.camera, f.loudspeaker, "
                                   "f.microphone, f.network, f.system, f.device, f.created FROM facility f "
                                   "LEFT JOIN accounts a ON a.id = f.account_id ORDER BY f.id DESC LIMIT 200");
    while (rows.Step())
    {
        Json::Value r(Json::objectValue);
        r["id"] = Json::Int64(rows.Int(0));
        r["userId"] = Json::Int64(rows.Int(1));
        r["name"] = rows.Text(2);
        r["role"] = rows.Text(3);
        r["camera"] = static_cast<int>(rows.Int(4));
        r["loudspeaker"] = static_cast<int>(rows.Int(5));
        r["microphone"] = static_cast<int>(rows.Int(6));
        r["network"] = rows.Text(7);
        r["system"] = rows.Text(8);
        r["device"] = rows.Text(9);
        r["created"] = Json::Int64(rows.Int(10));
        list.append(r);
    }
    return list;
}
} // namespace lessond
