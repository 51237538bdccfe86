/*
 * Keeps one classroom per lesson in the database and serves its class state and command queue to
 * the lesson's teacher and student. A request finds the room, checks who is asking, then goes
 * through LoadState, which also marks a student offline when she has been silent too long. Changes
 * are written by SaveState and announced through Queue, and clients pick them up by asking for
 * commands after the last seq they saw. The request methods take the store's shared mutex and the
 * private helpers expect it held; it is not recursive, so a helper that locked it again would
 * hang. Presence lives only in memory, while state, status and commands are stored.
 */
#include "ClassroomStore.h"

#include "ClassState.h"
#include "Crypto.h"
#include "Json.h"
#include "ServiceErrors.h"

namespace lessond
{
// Mutex and database are references into the given store database, which must outlive this object.
// UNIQUE on lesson_id holds the rule of one classroom per lesson. AUTOINCREMENT never hands out a
// used seq again, so a client's place in the queue stays valid, and the index on (classroom_id,
// seq) serves the reads that follow one room in order.
CClassroomStore::CClassroomStore(CStoreDatabase& database) : m_mutex(database.Mutex()), m_db(database.Db())
{
    m_db.Exec(R"(
CREATE TABLE IF NOT EXISTS classrooms(
  id TEXT PRIMARY KEY, lesson_id INTEGER NOT NULL UNIQUE REFERENCES lessons(id) ON DELETE CASCADE,
  state TEXT NOT NULL, status TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS commands(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, classroom_id TEXT NOT NULL, method TEXT NOT NULL,
  args TEXT NOT NULL, created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS commands_room ON commands(classroom_id, seq);
)");
}

// Finds the caller's lesson by its start time, makes the classroom on first use and fills pOut,
// which is left untouched when the lesson is not found.
int CClassroomStore::ClassroomInfo(const SIdentity& who, int64_t nStartTime, Json::Value* pOut)
{
    if (nStartTime <= 0)
    {
        return kLessonNotFound;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both queries return the same columns in the same order, because the code below reads them by
    // number: 9 is the student's name and 10 the teacher's. A teacher with several lessons at one
    // start time gets the one with the highest id.
    CStatement lesson = m_db.Prepare(
        who.eRole == ERole::kTeacher
            ? "SELECT l.id, l.account_id, l.teacher_id, l.level, l.unit, l.lesson, l.topic, l.start, "
              "l.finish, "
              "s.nick_name, t.nick_name FROM lessons l JOIN accounts s ON s.id = l.account_id "
              "JOIN accounts t ON t.id = l.teacher_id WHERE l.teacher_id = ? AND l.start = ? ORDER BY l.id "
              "DESC LIMIT 1"
            : "SELECT l.id, l.account_id, l.teacher_id, l.level, l.unit, l.lesson, l.topic, l.start, "
              "l.finish, "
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
    // The lookup and this insert run under one lock, so two first requests for a lesson cannot
    // both create a room.
    if (classroomId.empty())
    {
        classroomId = "room-" + RandomHex(8);
        const Json::Value state = NewClassState(teacherId, lesson.Text(10), studentId, lesson.Text(9));
        m_db.Prepare(
                "INSERT INTO classrooms(id, lesson_id, state, status, created) VALUES(?,?,?,'running',?)")
            .Bind(1, classroomId)
            .Bind(2, lessonId)
            .Bind(3, WriteJson(state))
            .Bind(4, NowMs())
            .Run();
    }

    // Asking for the classroom is how a student enters it.
    Json::Value state;
    std::string status;
    // Loading comes before Heard here, so a long silence is settled first. With the default limit
    // of 60000 ms, a student returning after 70000 ms is first marked offline, then online again
    // below, and each change queues an UpdateClassState.
    LoadState(classroomId, &state, &status);
    if (who.eRole == ERole::kStudent)
    {
        Heard(classroomId, who.nAccountId);
        SetStudentOnline(classroomId, who.nAccountId, true, state);
    }
    int64_t lastCommand = 0;
    {
        // Read after the presence changes above, so lastCommand already covers what they queued.
        // MAX over no rows is null and becomes 0, which is below any seq, so a new room's client
        // starts at the first command.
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

// Caller holds the lock. Loading can also write: ExpirePresence may change the state, save it and
// queue an update, and the caller then gets the changed state. False means there is no such row or
// its state does not parse. pStatus may be null, which is why the status is kept in a local for
// the presence check.
bool CClassroomStore::LoadState(const std::string& classroomId, Json::Value* pState, std::string* pStatus)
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
    ExpirePresence(classroomId, status, *pState);
    return true;
}

bool CClassroomStore::Heard(const std::string& classroomId, int64_t nStudentId)
{
    // The first request from a room's student creates the entry here, and since bTimedOut starts
    // false, that request does not count as coming back.
    SPresence& presence = m_presence[classroomId];
    const bool bBack = presence.bTimedOut;
    presence.nStudentId = nStudentId;
    presence.nHeardMs = NowMs();
    presence.bTimedOut = false;
    return bBack;
}

void CClassroomStore::ExpirePresence(const std::string& classroomId, const std::string& status,
                                     Json::Value& state)
{
    const auto it = m_presence.find(classroomId);
    // No timer runs; silence is only noticed when the state is loaded. A silence of exactly the
    // limit still counts as present: 60000 ms passes, 60001 ms expires. A room that is not running
    // keeps its flags as they are, and a student already timed out is not handled twice.
    if (it == m_presence.end() || it->second.bTimedOut || status != "running" ||
        NowMs() - it->second.nHeardMs <= m_nDisconnectMs)
    {
        return;
    }
    // This is what makes the next Heard return true, so that its caller puts her online again.
    it->second.bTimedOut = true;
    SetStudentOnline(classroomId, it->second.nStudentId, false, state);
}

// Saves the change and asks the page to fetch the state again; does nothing when the student is
// already online (or offline) as asked.
void CClassroomStore::SetStudentOnline(const std::string& classroomId, int64_t nStudentId, bool bOnline,
                                       Json::Value& state)
{
    // Edits the caller's copy in place, so a caller that goes on to return the state shows the new
    // flag without loading it again.
    for (auto& student : state["students"])
    {
        if (student["studentId"].asInt64() == nStudentId && student["online"].asBool() != bOnline)
        {
            student["online"] = bOnline;
            SaveState(classroomId, state);
            Queue(classroomId, "UpdateClassState", Json::Value(Json::arrayValue));
        }
    }
}

// Writes only the state column. The status has its own column, which ApplyCommand updates.
void CClassroomStore::SaveState(const std::string& classroomId, const Json::Value& state)
{
    m_db.Prepare("UPDATE classrooms SET state = ? WHERE id = ?")
        .Bind(1, WriteJson(state))
        .Bind(2, classroomId)
        .Run();
}

// Compares the caller with the id that belongs to the caller's role, so a teacher's id is never
// matched against the student column. False also when the room does not exist.
bool CClassroomStore::IsMember(const SIdentity& who, const std::string& classroomId)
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

int CClassroomStore::ClassroomState(const SIdentity& who, const std::string& classroomId, int64_t nStartTime,
                                    Json::Value* pOut)
{
    if (classroomId.empty())
    {
        return kBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    CStatement row =
        m_db.Prepare("SELECT l.start FROM classrooms c JOIN lessons l ON l.id = c.lesson_id WHERE c.id = ?");
    row.Bind(1, classroomId);
    // The room id must come with its lesson's start time; a wrong time gets the same answer as an
    // unknown room.
    if (!row.Step() || row.Int(0) != nStartTime)
    {
        return kClassroomNotFound;
    }
    if (!IsMember(who, classroomId))
    {
        return kNotInClassroom;
    }
    // Heard runs before LoadState, the reverse of ClassroomInfo, so the fresh time keeps this very
    // request from expiring her. The role test comes first, so a teacher's request does not count
    // as hearing the student.
    const bool bBack = who.eRole == ERole::kStudent && Heard(classroomId, who.nAccountId);
    Json::Value state;
    std::string status;
    // The room was found above under the same lock, so a failure here means the stored state
    // cannot be read.
    if (!LoadState(classroomId, &state, &status))
    {
        return kServerError;
    }
    if (bBack)
    {
        SetStudentOnline(classroomId, who.nAccountId, true, state);
    }
    // Added after the last save, so these two keys go to the client but not into the stored state.
    state["classroomId"] = classroomId;
    state["status"] = status;
    *pOut = state;
    return kOk;
}

int CClassroomStore::ClassroomCommands(const SIdentity& who, const std::string& classroomId, int64_t nAfter,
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
    // The state is loaded only when she had timed out. The update this queues is written before
    // the read below, so it can come back in this same answer.
    if (who.eRole == ERole::kStudent && Heard(classroomId, who.nAccountId))
    {
        Json::Value state;
        if (LoadState(classroomId, &state, nullptr))
        {
            SetStudentOnline(classroomId, who.nAccountId, true, state);
        }
    }
    Json::Value commands(Json::arrayValue);
    // With nothing new the client gets its own position back and can send it again unchanged.
    int64_t last = nAfter;
    CStatement rows =
        m_db.Prepare("SELECT seq, method, args FROM commands WHERE classroom_id = ? AND seq > ? "
                     "ORDER BY seq LIMIT 100");
    // At most 100 commands go out at once. With 250 waiting, three requests fetch them as 100, 100
    // and 50, each starting after the previous "last". Rooms share one seq counter, so gaps
    // between numbers are normal.
    rows.Bind(1, classroomId).Bind(2, nAfter);
    while (rows.Step())
    {
        Json::Value command(Json::objectValue);
        command["seq"] = Json::Int64(rows.Int(0));
        command["method"] = rows.Text(1);
        Json::Value args;
        ParseJson(rows.Text(2), args);
        // The client gets an array here even if the stored text holds something else.
        command["args"] = args.isArray() ? args : Json::Value(Json::arrayValue);
        commands.append(command);
        last = rows.Int(0);
    }
    (*pOut)["commands"] = commands;
    (*pOut)["last"] = Json::Int64(last);
    (*pOut)["status"] = room.Text(0);
    return kOk;
}

// Caller holds the lock. The database assigns the seq, so the order of inserts is the order
// clients see.
void CClassroomStore::Queue(const std::string& classroomId, const std::string& method,
                            const Json::Value& args)
{
    m_db.Prepare("INSERT INTO commands(classroom_id, method, args, created) VALUES(?,?,?,?)")
        .Bind(1, classroomId)
        .Bind(2, method)
        .Bind(3, WriteJson(args))
        .Bind(4, NowMs())
        .Run();
}

int CClassroomStore::ApplyCommand(const std::string& classroomId, const Json::Value& command,
                                  std::string* pError)
{
    // What is no command is refused before the classroom is looked up.
    if (const char* why = CommandShapeError(command))
    {
        *pError = why;
        return kBadParameter;
    }
    // Held from loading to queueing, so a change made by another request cannot slip in between
    // and be overwritten.
    std::lock_guard<std::mutex> lock(m_mutex);
    SClassState current;
    if (!LoadState(classroomId, &current.state, &current.sStatus))
    {
        *pError = "no such classroom";
        return kClassroomNotFound;
    }
    // Works out the new state without touching the database, so a refused command is neither saved
    // nor queued.
    const SCommandResult result = ApplyClassCommand(current, command);
    if (result.nCode != kOk)
    {
        *pError = result.sError;
        return result.nCode;
    }
    // Most commands leave the status alone; it is written only on a change, such as "running" to
    // "ended".
    if (result.next.sStatus != current.sStatus)
    {
        m_db.Prepare("UPDATE classrooms SET status = ? WHERE id = ?")
            .Bind(1, result.next.sStatus)
            .Bind(2, classroomId)
            .Run();
    }
    SaveState(classroomId, result.next.state);
    Queue(classroomId, result.sMethod, result.args);
    return kOk;
}

// Lists the 100 newest rooms. It reads the rows directly instead of through LoadState, so listing
// does not expire anyone's presence.
Json::Value CClassroomStore::Classrooms()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    CStatement rows = m_db.Prepare("SELECT c.id, c.status, l.level, l.unit, l.lesson, l.topic, l.start, "
                                   "l.finish, a.nick_name FROM classrooms c "
                                   "JOIN lessons l ON l.id = c.lesson_id JOIN accounts a ON a.id = "
                                   "l.account_id ORDER BY c.created DESC LIMIT 100");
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

// Loads the state before the commands, so an update queued by an expiring presence already shows
// in the list.
int CClassroomStore::ClassroomDetail(const std::string& classroomId, Json::Value* pOut)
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
    // Newest first and at most 50, where ClassroomCommands goes oldest first. The args stay the
    // stored JSON text here and are not parsed.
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
} // namespace lessond
