#include "ClassroomStore.h"

#include "Crypto.h"
#include "Json.h"
#include "ServiceErrors.h"

namespace lessond
{
namespace
{
constexpr int kTeacherSeat = 0;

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
    return Rect(seat * 280 - 260, 644, 260, 146);
}

Json::Value Flag(bool b)
{
    Json::Value v(Json::objectValue);
    v["value"] = b;
    return v;
}

Json::Value MakeStudent(int64_t id, const std::string& name, int seat, bool online)
{
    Json::Value s(Json::objectValue);
    s["studentId"] = Json::Int64(id);
    s["studentName"] = name;
    s["index"] = seat;
    s["online"] = online;
    s["audioEnable"] = Flag(true);
    s["videoEnable"] = Flag(true);
    s["penEnable"] = Flag(false);
    Json::Value trophy(Json::objectValue);
    trophy["value"] = 0;
    s["trophy"] = trophy;
    Json::Value pos(Json::objectValue);
    pos["value"] = DefaultStudentPos(seat);
    s["videoPos"] = pos;
    return s;
}

bool IsRect(const Json::Value& v)
{
    if (!v.isObject())
    {
        return false;
    }
    for (const char* key : {"x", "y", "width", "height"})
    {
        if (!v[key].isInt() || v[key].asInt() < -10000 || v[key].asInt() > 10000)
        {
            return false;
        }
    }
    return v["width"].asInt() >= 0 && v["height"].asInt() >= 0;
}
} // namespace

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

int CClassroomStore::ClassroomInfo(const SIdentity& who, int64_t nStartTime, Json::Value* pOut)
{
    if (nStartTime <= 0)
    {
        return kLessonNotFound;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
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
    if (classroomId.empty())
    {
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
    LoadState(classroomId, &state, &status);
    if (who.eRole == ERole::kStudent)
    {
        Heard(classroomId, who.nAccountId);
        SetStudentOnline(classroomId, who.nAccountId, true, state);
    }
    int64_t lastCommand = 0;
    {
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
    SPresence& presence = m_presence[classroomId];
    const bool bBack = presence.bTimedOut;
    presence.nStudentId = nStudentId;
    presence.nHeardMs = NowMs();
    presence.bTimedOut = false;
    return bBack;
}

void CClassroomStore::ExpirePresence(const std::string& classroomId, const std::string& status, Json::Value& state)
{
    const auto it = m_presence.find(classroomId);
    if (it == m_presence.end() || it->second.bTimedOut || status != "running" ||
        NowMs() - it->second.nHeardMs <= m_nDisconnectMs)
    {
        return;
    }
    it->second.bTimedOut = true;
    SetStudentOnline(classroomId, it->second.nStudentId, false, state);
}

// Saves the change and asks the page to fetch the state again; nothing when it holds already.
void CClassroomStore::SetStudentOnline(const std::string& classroomId, int64_t nStudentId, bool bOnline,
                                    Json::Value& state)
{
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

void CClassroomStore::SaveState(const std::string& classroomId, const Json::Value& state)
{
    m_db.Prepare("UPDATE classrooms SET state = ? WHERE id = ?").Bind(1, WriteJson(state)).Bind(2, classroomId).Run();
}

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
    CStatement row = m_db.Prepare("SELECT l.start FROM classrooms c JOIN lessons l ON l.id = c.lesson_id WHERE c.id = ?");
    row.Bind(1, classroomId);
    if (!row.Step() || row.Int(0) != nStartTime)
    {
        return kClassroomNotFound;
    }
    if (!IsMember(who, classroomId))
    {
        return kNotInClassroom;
    }
    const bool bBack = who.eRole == ERole::kStudent && Heard(classroomId, who.nAccountId);
    Json::Value state;
    std::string status;
    if (!LoadState(classroomId, &state, &status))
    {
        return kServerError;
    }
    if (bBack)
    {
        SetStudentOnline(classroomId, who.nAccountId, true, state);
    }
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
    if (who.eRole == ERole::kStudent && Heard(classroomId, who.nAccountId))
    {
        Json::Value state;
        if (LoadState(classroomId, &state, nullptr))
        {
            SetStudentOnline(classroomId, who.nAccountId, true, state);
        }
    }
    Json::Value commands(Json::arrayValue);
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
        command["args"] = args.isArray() ? args : Json::Value(Json::arrayValue);
        commands.append(command);
        last = rows.Int(0);
    }
    (*pOut)["commands"] = commands;
    (*pOut)["last"] = Json::Int64(last);
    (*pOut)["status"] = room.Text(0);
    return kOk;
}

void CClassroomStore::Queue(const std::string& classroomId, const std::string& method, const Json::Value& args)
{
    m_db.Prepare("INSERT INTO commands(classroom_id, method, args, created) VALUES(?,?,?,?)")
        .Bind(1, classroomId)
        .Bind(2, method)
        .Bind(3, WriteJson(args))
        .Bind(4, NowMs())
        .Run();
}

int CClassroomStore::ApplyCommand(const std::string& classroomId, const Json::Value& command, std::string* pError)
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
    if (status != "running")
    {
        *pError = "the lesson has ended";
        return kClassEnded;
    }
    const std::string method = command["method"].asString();
    Json::Value& students = state["students"];
    Json::Value args(Json::arrayValue);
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
            Json::Value* pWho = bTeacher ? &state["teacher"] : pStudent;
            if (!pWho)
            {
                return fail("no such participant");
            }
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
        args.append(WriteJson(sent));
    }
    else if (method == "AddAllTrophy")
    {
        for (auto& s : students)
        {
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
        args.append(command["value"].asBool());
    }
    else if (method == "ResetAllVideoPos")
    {
        state["teacher"]["videoPos"]["value"] = DefaultTeacherPos();
        for (auto& s : students)
        {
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
        Json::Value* pStudent = command["target"].isInt64() ? findStudent(command["target"].asInt64()) : nullptr;
        if (!pStudent || !command["online"].isBool())
        {
            return fail("\"SetOnline\" needs a student \"target\" and a boolean \"online\"");
        }
        (*pStudent)["online"] = command["online"].asBool();
        // Only the state changes; the page is asked to fetch it again.
        SaveState(classroomId, state);
        Queue(classroomId, "UpdateClassState", args);
        return kOk;
    }
    else if (method == "Close")
    {
        if (command.isMember("model") && !command["model"].isInt())
        {
            return fail("\"model\" must be an integer");
        }
        const int model = command.isMember("model") ? command["model"].asInt() : 2;
        args.append(model);
        m_db.Prepare("UPDATE classrooms SET status = 'ended' WHERE id = ?").Bind(1, classroomId).Run();
    }
    else
    {
        return fail("unknown method");
    }
    SaveState(classroomId, state);
    Queue(classroomId, method, args);
    return kOk;
}

Json::Value CClassroomStore::Classrooms()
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
