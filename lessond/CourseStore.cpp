/*
 * Keeps course schedules and courseware package records in SQLite and turns schedule rows into the
 * JSON lists for students and teachers. ScheduleCourse writes a student's phases and lessons from
 * the fixed table in Course; CourseList and TeacherCourseList read them back, sharing LessonJson
 * for the common columns. SavePackage and FindPackage work on a separate table keyed by level,
 * unit and lesson. The mutex and the connection come from the CStoreDatabase passed in, which must
 * outlive the store; methods that query or write hold that mutex throughout.
 */
#include "CourseStore.h"

#include "ServiceErrors.h"

namespace lessond
{
namespace
{
// Times here are in milliseconds: a minute is 60,000, a day 86,400,000 and a normal lesson
// 1,500,000.
constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kDay = 24 * 60 * kMinute;
constexpr int64_t kLessonLength = 25 * kMinute;

// Expects six columns from first on, in the order level, unit, lesson, topic, start, finish, so
// both SELECT lists that feed it must keep that order.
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
} // namespace

CCourseStore::CCourseStore(CStoreDatabase& database) : m_mutex(database.Mutex()), m_db(database.Db())
{
    // The foreign keys remove an account's phases and lessons together with the account.
    // UNIQUE(account_id, phase, position) allows one lesson per slot, and a start and finish of 0
    // mark a lesson without a time.
    m_db.Exec(R"(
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
)");
}

const std::vector<std::vector<SLessonTopic>>& CCourseStore::Course()
{
    // Built once, on the first call, then shared by reference. The outer index is the phase number
    // stored in the database, the inner one the position.
    static const std::vector<std::vector<SLessonTopic>> course = {
        {{1, 1, 1, "Hello!"},
         {1, 1, 2, "My Family"},
         {1, 1, 3, "Colours"},
         {1, 1, 4, "Numbers 1 to 10"},
         {1, 1, 5, "My Toys"},
         {1, 1, 6, "Animals"}},
        {{1, 2, 1, "At School"},
         {1, 2, 2, "Fruit"},
         {1, 2, 3, "My Body"},
         {1, 2, 4, "The Weather"},
         {1, 2, 5, "Clothes"},
         {1, 2, 6, "Food I Like"},
         {1, 2, 7, "Pets"},
         {1, 2, 8, "My House"},
         {1, 2, 9, "Sports Day"},
         {1, 2, 10, "Let's Sing"}},
        {{1, 3, 1, "At the Park"},
         {1, 3, 2, "Shapes"},
         {1, 3, 3, "Transport"},
         {1, 3, 4, "Jobs"},
         {1, 3, 5, "Birthdays"},
         {1, 3, 6, "The Seasons"}},
        {{1, 4, 1, "The Zoo"},
         {1, 4, 2, "Under the Sea"},
         {1, 4, 3, "Space"},
         {1, 4, 4, "Feelings"},
         {1, 4, 5, "Holidays"},
         {1, 4, 6, "Goodbye!"}},
    };
    return course;
}

void CCourseStore::ScheduleCourse(int64_t nStudentId, int64_t nTeacherId, int64_t nBaseMs)
{
    const auto& course = Course();
    // Phases count from 0: phase 0 is over, phase 1 is active, and phases 2 and 3 are locked and
    // get no times.
    const int kActivePhase = 1;
    // Start and end of each lesson of the active phase, relative to the base time:
    // three over, one running now, one within the preparation time, one later today,
    // one tomorrow, then unscheduled ones (the first of them is the bookable one).
    const int64_t activeStart[] = {-3 * kDay,   -2 * kDay,        -1 * kDay, -5 * kMinute,
                                   3 * kMinute, 3 * 60 * kMinute, kDay};
    std::lock_guard<std::mutex> lock(m_mutex);
    // The mutex is not recursive and SQLite does not nest BEGIN, so the caller must hold neither
    // the lock nor an open transaction. The one COMMIT covers 4 phase rows and 28 lesson rows.
    m_db.Exec("BEGIN");
    // Old rows go first, otherwise the inserts would break the primary key and the UNIQUE slot
    // rule. Lessons are inserted anew, so a lesson id read earlier cannot be relied on after this
    // call.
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
            // The zeros stay for locked phases and for active lessons beyond the seven offsets: of
            // the ten, positions 7 to 9 get no time.
            int64_t start = 0;
            int64_t finish = 0;
            if (phase < kActivePhase)
            {
                // Past lessons fall on consecutive days: position 0 is 30 days before the base,
                // position 5, the last, 25 days before.
                start = nBaseMs - int64_t(30 - i) * kDay;
                finish = start + kLessonLength;
            }
            else if (bActive && i < sizeof activeStart / sizeof activeStart[0])
            {
                // Position 3 starts 5 minutes before the base and, lasting 45 minutes, ends 40
                // minutes after it. Position 2 starts exactly one day before, which fails the >
                // -kDay test, so it keeps 25 minutes.
                start = nBaseMs + activeStart[i];
                // The running lesson lasts long enough to enter it well after the start.
                finish =
                    start + (activeStart[i] < 0 && activeStart[i] > -kDay ? 45 * kMinute : kLessonLength);
            }
            const SLessonTopic& t = course[phase][i];
            m_db.Prepare("INSERT INTO lessons(account_id, phase, position, level, unit, lesson, topic, "
                         "start, finish, "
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
                .Bind(10, nTeacherId)
                .Run();
        }
    }
    m_db.Exec("COMMIT");
}

// The outer course_list holds the phases, and each phase has a course_list of its own lessons. A
// student without rows gets an empty list and, without an account row, level 1, still with kOk;
// database errors come as exceptions.
int CCourseStore::CourseList(int64_t nStudentId, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value phases(Json::arrayValue);
    CStatement phaseRows =
        m_db.Prepare("SELECT phase, active, locked FROM phases WHERE account_id = ? ORDER BY phase");
    phaseRows.Bind(1, nStudentId);
    while (phaseRows.Step())
    {
        Json::Value phase(Json::objectValue);
        phase["phase"] = static_cast<int>(phaseRows.Int(0));
        phase["active"] = phaseRows.Int(1) != 0;
        phase["locked"] = phaseRows.Int(2) != 0;
        Json::Value lessons(Json::arrayValue);
        // Prepared afresh for each phase while phaseRows is still being stepped; SQLite allows
        // several open statements on one connection.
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

int CCourseStore::TeacherCourseList(int64_t nTeacherId, int64_t nFrom, int64_t nTo, Json::Value* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value lessons(Json::arrayValue);
    // Both bounds are inclusive and apply to the start alone. The test start <> 0 keeps
    // unscheduled lessons out even when nFrom is 0 or less. The LEFT JOIN keeps lessons that have
    // no classroom, and IFNULL makes their classroomId an empty string.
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

void CCourseStore::SavePackage(const SPackageRecord& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Level, unit and lesson are the primary key, so saving a package again replaces the earlier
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

// The three numbers form the whole primary key, so at most one row matches. When none does, *pOut
// is left untouched.
bool CCourseStore::FindPackage(int nLevel, int nUnit, int nLesson, SPackageRecord* pOut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row =
        m_db.Prepare("SELECT file, md5, size FROM packages WHERE level = ? AND unit = ? AND lesson = ?");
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

bool CCourseStore::HasLesson(const SIdentity& who, int nLevel, int nUnit, int nLesson)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A teacher is matched by the lessons taught, every other role by its own schedule. Times and
    // phase locks are not looked at, so a lesson without a time counts too.
    CStatement row = m_db.Prepare(
        who.eRole == ERole::kTeacher
            ? "SELECT 1 FROM lessons WHERE teacher_id = ? AND level = ? AND unit = ? AND lesson = ?"
            : "SELECT 1 FROM lessons WHERE account_id = ? AND level = ? AND unit = ? AND lesson = ?");
    row.Bind(1, who.nAccountId).Bind(2, int64_t(nLevel)).Bind(3, int64_t(nUnit)).Bind(4, int64_t(nLesson));
    return row.Step();
}
} // namespace lessond
