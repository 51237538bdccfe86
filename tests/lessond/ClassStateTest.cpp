// The teacher's commands on a class state, without a database: what each one changes,
// what the courseware page is sent, and what is refused.

#include "ClassState.h"

#include "Json.h"
#include "ServiceErrors.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

using namespace lessond;

namespace
{
constexpr int64_t kTeacher = 100;
// The lesson's own student (seat 1, not in yet) and the two classmates every classroom has.
constexpr int64_t kMia = 7;
// The tests hand only the teacher and Mia to NewClassState, so this id and the next must equal
// those it gives the classmates by itself.
constexpr int64_t kLily = 910002;
constexpr int64_t kTom = 910003;

// A failed parse is reported but does not stop the test, because ASSERT cannot be used in a
// function that returns a value.
Json::Value Parse(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(ParseJson(text, v)) << text;
    return v;
}

// Any JSON value, a bare true or 1 included.
Json::Value ParseValue(const std::string& text)
{
    // The text becomes the only element of an array, so "true" is parsed as "[true]" and taken out
    // again. The element is copied before the temporary array is destroyed.
    return Parse("[" + text + "]")[0];
}

// Builds a new classroom at each call. Tests compare a result with the state from a second call,
// so NewClassState has to give the same seats and positions every time.
SClassState Fresh()
{
    return SClassState{NewClassState(kTeacher, "Ms. Rose", kMia, "Mia"), "running"};
}

// The member a path such as "students/1/trophy/value" names; array steps are indices.
Json::Value& At(Json::Value& v, const std::string& path)
{
    Json::Value* p = &v;
    size_t from = 0;
    while (from <= path.size())
    {
        // In "students/1/trophy/value" the steps end at 8, 10, 17 and 23. For the last one find
        // returns npos, which min cuts to the length of 23; from then becomes 24 and the loop
        // ends.
        const size_t to = std::min(path.find('/', from), path.size());
        const std::string step = path.substr(from, to - from);
        // A member that is missing is created as null, because operator[] inserts into a value
        // that is not const. A misspelt path in a table therefore shows as an extra member in the
        // comparison. In an array, a step that is no number makes stoi throw.
        p = p->isArray() ? &(*p)[std::stoi(step)] : &(*p)[step];
        from = to + 1;
    }
    return *p;
}

// The state passed in stays as it is and the new one comes back in the result's next, so a caller
// who wants to go on must carry that over.
SCommandResult Apply(const SClassState& state, const std::string& command)
{
    return ApplyClassCommand(state, Parse(command));
}

// The path is for At and the value is JSON text for ParseValue, so "1" is a number and "false" a
// boolean.
struct SChange
{
    const char* path;
    const char* value;
};

// An accepted command with what must follow from it: the method and arguments for the page, the
// members that change and the lesson's status afterwards. sentArgs is parsed before it is
// compared, so spacing matters only inside its strings.
struct SAccepted
{
    const char* command;
    const char* sentMethod;
    const char* sentArgs;
    // Everything else of the state stays as it was.
    std::vector<SChange> changes;
    const char* status;
};
} // namespace

TEST(ClassState, NewClassroomSeatsTheTeacherTheStudentAndTwoClassmates)
{
    const Json::Value state = Fresh().state;
    EXPECT_EQ(kTeacher, state["teacher"]["teacherId"].asInt64());
    EXPECT_EQ(0, state["teacher"]["index"].asInt());
    EXPECT_TRUE(state["teacher"]["online"].asBool());
    const struct
    {
        int64_t id;
        const char* name;
        bool online;
    } seats[] = {{kMia, "Mia", false}, {kLily, "Lily", true}, {kTom, "Tom", false}};
    // Stops the test on a wrong count, since the loops below read three seats by index.
    ASSERT_EQ(3u, state["students"].size());
    for (int i = 0; i < 3; ++i)
    {
        const Json::Value& s = state["students"][i];
        SCOPED_TRACE(seats[i].name);
        EXPECT_EQ(seats[i].id, s["studentId"].asInt64());
        EXPECT_EQ(seats[i].name, s["studentName"].asString());
        // Students count from 1 in the order of the array, as 0 is the teacher's.
        EXPECT_EQ(i + 1, s["index"].asInt());
        EXPECT_EQ(seats[i].online, s["online"].asBool());
        EXPECT_EQ(0, s["trophy"]["value"].asInt());
        EXPECT_TRUE(s["audioEnable"]["value"].asBool());
        EXPECT_FALSE(s["penEnable"]["value"].asBool());
    }
    // Side by side along the bottom, none over another.
    for (int i = 0; i + 1 < 3; ++i)
    {
        const Json::Value& a = state["students"][i]["videoPos"]["value"];
        const Json::Value& b = state["students"][i + 1]["videoPos"]["value"];
        // Tiles may touch, so equal is allowed.
        EXPECT_LE(a["x"].asInt() + a["width"].asInt(), b["x"].asInt());
    }
    EXPECT_EQ(Parse(R"({"1v1":false,"hotarea":[]})"), state["hotArea"]);
}

TEST(ClassState, AcceptedCommandsChangeOnlyWhatTheySay)
{
    // For ReceiveSingleMsg the page gets a single string that holds the message as JSON again.
    // This text must match exactly: compact, and with its members in alphabetical order, as
    // JsonCpp keeps them, whatever order the command had. Where no changes are listed, a fresh
    // classroom has nothing to alter, as with microphones that are on already, or only the status
    // changes, as with Close. A Close without a model sends 2.
    const SAccepted cases[] = {
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":7,"x":400,"y":200,"width":260,"height":146}})",
         "ReceiveSingleMsg",
         R"(["{\"height\":146,\"target\":7,\"type\":\"SetVideoPos\",\"width\":260,\"x\":400,\"y\":200}"])",
         {{"students/0/videoPos/value", R"({"x":400,"y":200,"width":260,"height":146})"}},
         "running"},
        // The teacher's tile moves too; members the page does not know are not passed on.
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":100,"x":-20,"y":0,"width":0,"height":0,"colour":"red"}})",
         "ReceiveSingleMsg",
         R"(["{\"height\":0,\"target\":100,\"type\":\"SetVideoPos\",\"width\":0,\"x\":-20,\"y\":0}"])",
         {{"teacher/videoPos/value", R"({"x":-20,"y":0,"width":0,"height":0})"}},
         "running"},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"AddTrophy","target":910002}})",
         "ReceiveSingleMsg",
         R"(["{\"target\":910002,\"type\":\"AddTrophy\"}"])",
         {{"students/1/trophy/value", "1"}},
         "running"},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetAudioEnable","target":7,"enable":false}})",
         "ReceiveSingleMsg",
         R"(["{\"enable\":false,\"target\":7,\"type\":\"SetAudioEnable\"}"])",
         {{"students/0/audioEnable/value", "false"}},
         "running"},
        // A student who has not come may still be given the pen.
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetPenEnable","target":910003,"enable":true}})",
         "ReceiveSingleMsg",
         R"(["{\"enable\":true,\"target\":910003,\"type\":\"SetPenEnable\"}"])",
         {{"students/2/penEnable/value", "true"}},
         "running"},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoEnable","target":910002,"enable":false}})",
         "ReceiveSingleMsg",
         R"(["{\"enable\":false,\"target\":910002,\"type\":\"SetVideoEnable\"}"])",
         {{"students/1/videoEnable/value", "false"}},
         "running"},
        // Only who is in gets a trophy: Lily, not Mia (not in yet) nor Tom.
        {R"({"method":"AddAllTrophy"})", "AddAllTrophy", "[]", {{"students/1/trophy/value", "1"}}, "running"},
        // true mutes everyone (the client's meaning), false leaves every microphone on.
        {R"({"method":"SetAllAudioEnable","value":true})",
         "SetAllAudioEnable",
         "[true]",
         {{"students/0/audioEnable/value", "false"},
          {"students/1/audioEnable/value", "false"},
          {"students/2/audioEnable/value", "false"}},
         "running"},
        {R"({"method":"SetAllAudioEnable","value":false})", "SetAllAudioEnable", "[false]", {}, "running"},
        {R"({"method":"ResetAllVideoPos"})", "ResetAllVideoPos", "[]", {}, "running"},
        // Only the known members of the hot areas are kept and sent.
        {R"({"method":"SetAllVideoHotArea","hotArea":{"1v1":true,"extra":1,"hotarea":[{"x":1,"y":2,"width":3,"height":4,"z":9}]}})",
         "SetAllVideoHotArea",
         R"(["{\"1v1\":true,\"hotarea\":[{\"height\":4,\"width\":3,\"x\":1,\"y\":2}]}"])",
         {{"hotArea", R"({"1v1":true,"hotarea":[{"x":1,"y":2,"width":3,"height":4}]})"}},
         "running"},
        // The online flag only changes the state; the page is told to fetch it again.
        {R"({"method":"SetOnline","target":910003,"online":true})",
         "UpdateClassState",
         "[]",
         {{"students/2/online", "true"}},
         "running"},
        {R"({"method":"SetOnline","target":910002,"online":false})",
         "UpdateClassState",
         "[]",
         {{"students/1/online", "false"}},
         "running"},
        {R"({"method":"Close","model":1})", "Close", "[1]", {}, "ended"},
        {R"({"method":"Close"})", "Close", "[2]", {}, "ended"},
    };
    for (const SAccepted& c : cases)
    {
        SCOPED_TRACE(c.command);
        const SCommandResult result = Apply(Fresh(), c.command);
        ASSERT_EQ(kOk, result.nCode) << result.sError;
        EXPECT_EQ(c.sentMethod, result.sMethod);
        EXPECT_EQ(Parse(c.sentArgs), result.args);
        // The expectation is a whole fresh state with the listed members replaced. For AddTrophy
        // to 910002 only students/1/trophy/value becomes 1, and a trophy that reached anyone else
        // as well would fail the comparison below.
        Json::Value expected = Fresh().state;
        for (const SChange& change : c.changes)
        {
            At(expected, change.path) = ParseValue(change.value);
        }
        EXPECT_EQ(expected, result.next.state) << WriteJson(result.next.state);
        EXPECT_EQ(c.status, result.next.sStatus);
    }
}

// Each command meets a fresh classroom and must give its exact error text, so rewording a message
// in the service means changing this table too.
TEST(ClassState, RefusedCommandsSayWhy)
{
    // Types are not converted: a target of "7", an enable of 1 and a model of 1.5 are all refused.
    // Positions have limits as well: an x of 10001 and a width of -1 are refused, while the
    // accepted commands include an x of -20 and a width of 0. The row with target 424242 has valid
    // figures, so the unknown participant is all that is wrong with it.
    const struct
    {
        const char* command;
        int code;
        const char* error;
    } cases[] = {
        {"[]", kBadParameter, "the command needs a \"method\""},
        {R"({"method":{"not":"text"}})", kBadParameter, "the command needs a \"method\""},
        {R"({"method":"Explode"})", kBadParameter, "unknown method"},
        {R"({"method":"ReceiveSingleMsg"})", kBadParameter,
         "\"msg\" needs \"type\" and an integer \"target\""},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"AddTrophy","target":"7"}})", kBadParameter,
         "\"msg\" needs \"type\" and an integer \"target\""},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"Wave","target":7}})", kBadParameter,
         "unknown message type"},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":7,"x":"1","y":0,"width":1,"height":1}})",
         kBadParameter, "\"SetVideoPos\" needs integer \"x\", \"y\", \"width\", \"height\""},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":7,"x":0,"y":0,"width":-1,"height":1}})",
         kBadParameter, "\"SetVideoPos\" needs integer \"x\", \"y\", \"width\", \"height\""},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":7,"x":10001,"y":0,"width":1,"height":1}})",
         kBadParameter, "\"SetVideoPos\" needs integer \"x\", \"y\", \"width\", \"height\""},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":424242,"x":0,"y":0,"width":1,"height":1}})",
         kBadParameter, "no such participant"},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"AddTrophy","target":100}})", kBadParameter,
         "trophies go to students"},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetPenEnable","target":100,"enable":true}})",
         kBadParameter, "needs a student \"target\" and a boolean \"enable\""},
        {R"({"method":"ReceiveSingleMsg","msg":{"type":"SetAudioEnable","target":7,"enable":1}})",
         kBadParameter, "needs a student \"target\" and a boolean \"enable\""},
        {R"({"method":"SetAllAudioEnable","value":"yes"})", kBadParameter,
         "\"SetAllAudioEnable\" needs a boolean \"value\""},
        {R"({"method":"SetAllVideoHotArea","hotArea":{"1v1":"no","hotarea":[]}})", kBadParameter,
         "\"hotArea\" needs a boolean \"1v1\" and an array \"hotarea\""},
        {R"({"method":"SetAllVideoHotArea","hotArea":{"1v1":false,"hotarea":[{"x":0,"y":0,"width":1,"height":1},{"x":0}]}})",
         kBadParameter, "every hot area needs integer \"x\", \"y\", \"width\", \"height\""},
        {R"({"method":"SetOnline","target":424242,"online":true})", kBadParameter,
         "\"SetOnline\" needs a student \"target\" and a boolean \"online\""},
        {R"({"method":"SetOnline","target":7,"online":"yes"})", kBadParameter,
         "\"SetOnline\" needs a student \"target\" and a boolean \"online\""},
        {R"({"method":"Close","model":"soon"})", kBadParameter, "\"model\" must be an integer"},
        {R"({"method":"Close","model":1.5})", kBadParameter, "\"model\" must be an integer"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        const SCommandResult result = Apply(Fresh(), c.command);
        EXPECT_EQ(c.code, result.nCode);
        EXPECT_EQ(c.error, result.sError);
    }

    // Sixteen hot areas at most.
    Json::Value many = Parse(R"({"method":"SetAllVideoHotArea","hotArea":{"1v1":false,"hotarea":[]}})");
    for (int i = 0; i < 16; ++i)
    {
        many["hotArea"]["hotarea"].append(Parse(R"({"x":0,"y":0,"width":1,"height":1})"));
    }
    EXPECT_EQ(kOk, ApplyClassCommand(Fresh(), many).nCode);
    // The same command with one area more is refused, so nothing but the count of seventeen can be
    // the cause.
    many["hotArea"]["hotarea"].append(Parse(R"({"x":0,"y":0,"width":1,"height":1})"));
    EXPECT_EQ(kBadParameter, ApplyClassCommand(Fresh(), many).nCode);
}

TEST(ClassState, AnEndedLessonTakesNoMoreCommands)
{
    SClassState ended = Apply(Fresh(), R"({"method":"Close","model":2})").next;
    ASSERT_EQ("ended", ended.sStatus);
    // Explode is an unknown method in a running lesson, but here it gets kClassEnded like the
    // others, so the status is checked before the method's name.
    for (const char* command :
         {R"({"method":"AddAllTrophy"})", R"({"method":"Close"})", R"({"method":"Explode"})"})
    {
        SCOPED_TRACE(command);
        const SCommandResult result = Apply(ended, command);
        EXPECT_EQ(kClassEnded, result.nCode);
        EXPECT_EQ("the lesson has ended", result.sError);
    }
    // What is no command at all is told so first, ended lesson or not.
    EXPECT_EQ(kBadParameter, Apply(ended, "{}").nCode);
    // A null pointer means that the command is well formed. A method that is a number and not text
    // is not.
    EXPECT_EQ(nullptr, CommandShapeError(Parse(R"({"method":"AddAllTrophy"})")));
    EXPECT_NE(nullptr, CommandShapeError(Parse(R"({"method":7})")));
}

// Lily is in throughout and gets one trophy by herself and two with the class, which makes 3. Mia
// comes in between the two AddAllTrophy commands and gets 1, and Tom is never in and gets 0. The
// last two commands move the tiles of the teacher and Tom, so that the reset has something to
// undo.
TEST(ClassState, CommandsBuildOnEachOther)
{
    SClassState state = Fresh();
    for (
        const char* command : {
            R"({"method":"ReceiveSingleMsg","msg":{"type":"AddTrophy","target":910002}})",
            R"({"method":"AddAllTrophy"})",
            R"({"method":"SetOnline","target":7,"online":true})",
            R"({"method":"AddAllTrophy"})",
            R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":100,"x":5,"y":6,"width":7,"height":8}})",
            R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","target":910003,"x":5,"y":6,"width":7,"height":8}})",
        })
    {
        const SCommandResult result = Apply(state, command);
        ASSERT_EQ(kOk, result.nCode) << command << ": " << result.sError;
        // Each command has to start from what the one before it left; otherwise the trophies would
        // not add up.
        state = result.next;
    }
    EXPECT_EQ(1, state.state["students"][0]["trophy"]["value"].asInt());
    EXPECT_EQ(3, state.state["students"][1]["trophy"]["value"].asInt());
    EXPECT_EQ(0, state.state["students"][2]["trophy"]["value"].asInt());

    // Every tile back in its own place, and nothing else undone.
    const SCommandResult reset = Apply(state, R"({"method":"ResetAllVideoPos"})");
    ASSERT_EQ(kOk, reset.nCode);
    // The fresh state supplies the original places of the tiles, and the online flag and trophies
    // are put in by hand. A reset that missed a tile, or cleared more than the tiles, would differ
    // from this.
    Json::Value expected = Fresh().state;
    expected["students"][0]["online"] = true;
    expected["students"][0]["trophy"]["value"] = 1;
    expected["students"][1]["trophy"]["value"] = 3;
    EXPECT_EQ(expected, reset.next.state) << WriteJson(reset.next.state);
}
