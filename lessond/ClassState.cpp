/*
 * Builds the JSON state of a new lesson and applies one command at a time to it. ApplyClassCommand
 * works on a copy of the state it is given: the command's shape and the lesson's status are
 * checked first, then the branch for its method edits the copy and collects the arguments to pass
 * on. The result carries the next state, the method name and those arguments, or a code and a text
 * when refused. Nothing is shared between calls, so storing the new state is left to the caller.
 */
#include "ClassState.h"

#include "Json.h"
#include "ServiceErrors.h"

namespace lessond
{
namespace
{
constexpr int kTeacherSeat = 0;

// Also used to copy rectangles out of commands: just these four members reach the state, and extra
// ones in the input are dropped.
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

// Seats count from 1 and lie in a row with gaps of 20: seat 1 starts at 280 - 260 = 20, seat 2 at
// 300 and seat 3 at 580, each 260 wide.
Json::Value DefaultStudentPos(int seat)
{
    return Rect(seat * 280 - 260, 644, 260, 146);
}

// Wraps a switch as an object with "value", the form ApplyClassCommand writes to when it changes
// one.
Json::Value Flag(bool b)
{
    Json::Value v(Json::objectValue);
    v["value"] = b;
    return v;
}

// Audio and video start on, the pen off and trophies at 0. The member names must match those
// ApplyClassCommand edits, since JsonCpp would quietly create a misspelt one.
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

// Guards each Rect built from a command. The object test comes first because JsonCpp cannot look
// up a key in a number or string, and isInt comes before asInt, which throws on values it cannot
// convert. A missing member reads as null and fails. Positions may be negative down to -10000,
// while sizes run from 0 to 10000.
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

// Starts from a fresh result, so edits already made to the copied state are dropped with it.
// Callers must look at nCode before they use next.
SCommandResult Refused(int nCode, const char* why)
{
    SCommandResult result;
    result.nCode = nCode;
    result.sError = why;
    return result;
}
} // namespace

// The student takes seat 1 and starts offline until a SetOnline command arrives, while the teacher
// counts as online from the start.
Json::Value NewClassState(int64_t nTeacherId, const std::string& teacherName, int64_t nStudentId,
                          const std::string& studentName)
{
    Json::Value state(Json::objectValue);
    Json::Value teacher(Json::objectValue);
    teacher["teacherId"] = Json::Int64(nTeacherId);
    teacher["teacherName"] = teacherName;
    teacher["index"] = kTeacherSeat;
    teacher["online"] = true;
    Json::Value pos(Json::objectValue);
    pos["value"] = DefaultTeacherPos();
    teacher["videoPos"] = pos;
    state["teacher"] = teacher;
    Json::Value students(Json::arrayValue);
    students.append(MakeStudent(nStudentId, studentName, 1, false));
    // Two classmates who take the lesson too: one in it, one who has not come.
    students.append(MakeStudent(910002, "Lily", 2, true));
    students.append(MakeStudent(910003, "Tom", 3, false));
    state["students"] = students;
    state["hotArea"] = Json::Value(Json::objectValue);
    // The same shape that SetAllVideoHotArea writes, here with no areas.
    state["hotArea"]["1v1"] = false;
    state["hotArea"]["hotarea"] = Json::Value(Json::arrayValue);
    return state;
}

// Returns nullptr when the command can be applied, otherwise a fixed text that the caller must not
// free.
const char* CommandShapeError(const Json::Value& command)
{
    return command.isObject() && command["method"].isString() ? nullptr : "the command needs a \"method\"";
}

SCommandResult ApplyClassCommand(const SClassState& current, const Json::Value& command)
{
    auto fail = [](const char* why) { return Refused(kBadParameter, why); };
    if (const char* why = CommandShapeError(command))
    {
        return fail(why);
    }
    // A malformed command is refused before this test, so it gets kBadParameter even after the
    // lesson has ended.
    if (current.sStatus != "running")
    {
        return Refused(kClassEnded, "the lesson has ended");
    }
    SCommandResult result;
    // The copy must be made before the references below are taken, since they point into result.
    // Replacing state or students as a whole, or appending a student, could leave pointers from
    // findStudent dangling.
    result.next = current;
    Json::Value& state = result.next.state;
    Json::Value& args = result.args;
    const std::string method = command["method"].asString();
    result.sMethod = method;
    Json::Value& students = state["students"];
    auto findStudent = [&students](int64_t id) -> Json::Value*
    {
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
        // A command without "msg" yields null here and is refused by the object test.
        const Json::Value& msg = command["msg"];
        if (!msg.isObject() || !msg["type"].isString() || !msg["target"].isInt64())
        {
            return fail("\"msg\" needs \"type\" and an integer \"target\"");
        }
        const std::string type = msg["type"].asString();
        const int64_t target = msg["target"].asInt64();
        // The message passed on is rebuilt from checked members, so anything else in the command
        // is left out.
        Json::Value sent(Json::objectValue);
        sent["type"] = type;
        sent["target"] = Json::Int64(target);
        // May be null, for the teacher or an unknown id; each message type decides whether that is
        // an error.
        Json::Value* pStudent = findStudent(target);
        const bool bTeacher = state["teacher"]["teacherId"].asInt64() == target;
        if (type == "SetVideoPos")
        {
            if (!IsRect(msg))
            {
                return fail("\"SetVideoPos\" needs integer \"x\", \"y\", \"width\", \"height\"");
            }
            // Moving a tile is the one message that may target the teacher; the others need a
            // student.
            Json::Value* pWho = bTeacher ? &state["teacher"] : pStudent;
            if (!pWho)
            {
                return fail("no such participant");
            }
            const Json::Value rect =
                Rect(msg["x"].asInt(), msg["y"].asInt(), msg["width"].asInt(), msg["height"].asInt());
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
            // Relies on the enclosing test having narrowed the type to three values, so the last
            // case needs no comparison.
            const char* key = type == "SetAudioEnable" ? "audioEnable"
                              : type == "SetPenEnable" ? "penEnable"
                                                       : "videoEnable";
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
        // Students who are offline get none: in a new lesson Lily gains a trophy, while Tom and
        // the seat 1 student stay at 0.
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
            // The state stores the opposite of the command: "value" true gives audioEnable false.
            // The argument passed on keeps the command's own sense, so the two must not be
            // unified.
            s["audioEnable"]["value"] = !command["value"].asBool();
        }
        args.append(command["value"].asBool());
    }
    else if (method == "ResetAllVideoPos")
    {
        state["teacher"]["videoPos"]["value"] = DefaultTeacherPos();
        for (auto& s : students)
        {
            // The place follows from the stored seat, so seat 3 returns to x = 580 wherever its
            // tile was dragged.
            s["videoPos"]["value"] = DefaultStudentPos(s["index"].asInt());
        }
    }
    else if (method == "SetAllVideoHotArea")
    {
        const Json::Value& hot = command["hotArea"];
        // At most 16 areas are accepted; a list of 17 is refused with the same text as a wrong
        // type.
        if (!hot.isObject() || !hot["1v1"].isBool() || !hot["hotarea"].isArray() ||
            hot["hotarea"].size() > 16)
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
            clean["hotarea"].append(
                Rect(r["x"].asInt(), r["y"].asInt(), r["width"].asInt(), r["height"].asInt()));
        }
        // Replaces the previous areas as a whole, so an empty list clears them.
        state["hotArea"] = clean;
        args.append(WriteJson(clean));
    }
    else if (method == "SetOnline")
    {
        // The type is tested before asInt64, which throws on text. A wrong type and an unknown
        // student both end as null and share one refusal.
        Json::Value* pStudent =
            command["target"].isInt64() ? findStudent(command["target"].asInt64()) : nullptr;
        if (!pStudent || !command["online"].isBool())
        {
            return fail("\"SetOnline\" needs a student \"target\" and a boolean \"online\"");
        }
        (*pStudent)["online"] = command["online"].asBool();
        // Only the state changes; the page is asked to fetch it again.
        result.sMethod = "UpdateClassState";
    }
    else if (method == "Close")
    {
        // Leaving "model" out gives 2, but an explicit null is a member that is not an integer and
        // is refused.
        if (command.isMember("model") && !command["model"].isInt())
        {
            return fail("\"model\" must be an integer");
        }
        const int model = command.isMember("model") ? command["model"].asInt() : 2;
        args.append(model);
        // The status test at the top refuses each later command on this state, a second Close
        // included.
        result.next.sStatus = "ended";
    }
    else
    {
        return fail("unknown method");
    }
    return result;
}
} // namespace lessond
