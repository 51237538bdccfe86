// The page's arguments and the service's class texts as the lesson window reads them, without a
// window: what a malformed or partial value turns into.
#include "internal/ClassMessages.h"

#include <QVariant>

#include <gtest/gtest.h>
#include <json/reader.h>

using namespace ClassMessages;

namespace
{

// One row for ReadCloseArgument; a refused argument list is expected to give model 0 along with
// bValid false.
struct CloseCase
{
    const char* what;
    QVariantList arguments;
    int nModel;
    bool bValid;
};

TEST(ClassMessagesTest, CloseTakesOnlyASingleInteger)
{
    const CloseCase cases[] = {
        {"int", {2}, 2, true},
        {"long long", {QVariant(qlonglong(4))}, 4, true},
        {"unsigned", {QVariant(3u)}, 3, true},
        {"text", {QStringLiteral("2")}, 0, false},
        {"fraction", {2.5}, 0, false},
        {"boolean", {true}, 0, false},
        {"two integers", {2, 3}, 0, false},
        {"none", {}, 0, false},
    };
    for (const CloseCase& c : cases)
    {
        const CloseArgument close = ReadCloseArgument(c.arguments);
        EXPECT_EQ(close.nModel, c.nModel) << c.what;
        EXPECT_EQ(close.bValid, c.bValid) << c.what;
    }
}

// Separates two kinds of bad input: an argument of the wrong shape gives no result at all, while a
// bad member inside a well-formed object is replaced by an empty value and the rest is kept.
TEST(ClassMessagesTest, ArgumentsOfAnotherShapeAreRefused)
{
    EXPECT_EQ(ReadMuteArgument({true}), std::optional<bool>(true));
    // A number is not taken for a flag here, although the JSON flag "1v1" below does accept 1 as
    // true.
    EXPECT_FALSE(ReadMuteArgument({1}));
    EXPECT_FALSE(ReadMuteArgument({true, true}));

    const QString hot = QStringLiteral(R"({"1v1":1,"hotarea":[{"x":1,"y":2,"width":3,"height":4},"x"]})");
    const std::optional<HotAreas> areas = ReadHotAreaArgument({hot});
    ASSERT_TRUE(areas);
    EXPECT_TRUE(areas->b1v1);
    // A member that is no rectangle still counts, as an empty one.
    ASSERT_EQ(areas->areas.size(), 2u);
    EXPECT_EQ(areas->areas[0], QRect(1, 2, 3, 4));
    EXPECT_EQ(areas->areas[1], QRect());
    EXPECT_FALSE(ReadHotAreaArgument({hot, hot}));
    // Valid JSON is not enough, the outermost value must be an object.
    EXPECT_FALSE(ReadHotAreaArgument({QStringLiteral("[1]")}));
    // The object itself is fine but its hotarea is not a list, so the result is present with no
    // areas, unlike the refusals above.
    const std::optional<HotAreas> none = ReadHotAreaArgument({QStringLiteral(R"({"hotarea":{"x":1}})")});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->areas.empty());

    EXPECT_FALSE(ReadSingleMsgArgument({QStringLiteral("not json")}));
    EXPECT_FALSE(ReadSingleMsgArgument({7}));
}

// Members are read according to the message type: a position for SetVideoPos, a flag for
// SetPenEnable. Members that belong to another type are ignored even when they are well formed.
TEST(ClassMessagesTest, TileMessageReadsTheMembersOfItsType)
{
    const std::optional<TileMessage> move = ReadTileMessage(QStringLiteral(
        R"({"type":"SetVideoPos","target":7,"x":1,"y":2,"width":3,"height":4,"enable":true})"));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->sType, "SetVideoPos");
    EXPECT_EQ(move->target, 7);
    EXPECT_EQ(move->pos, QRect(1, 2, 3, 4));
    // The message says enable true, but a SetVideoPos message does not read that member, so it
    // keeps its default.
    EXPECT_FALSE(move->bEnable);

    const std::optional<TileMessage> pen =
        ReadTileMessage(QStringLiteral(R"({"type":"SetPenEnable","target":"7","enable":1,"x":5})"));
    ASSERT_TRUE(pen);
    // A target given as text names nobody.
    EXPECT_FALSE(pen->target);
    // The number 1 counts as true here, and the stray x is dropped because this type carries no
    // position.
    EXPECT_TRUE(pen->bEnable);
    EXPECT_EQ(pen->pos, QRect());

    // A type that is not text becomes an empty one, and 2.0 is accepted as a target because it has
    // no fraction.
    const std::optional<TileMessage> untyped = ReadTileMessage(QStringLiteral(R"({"type":5,"target":2.0})"));
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->sType, "");
    EXPECT_EQ(untyped->target, 2);

    // Out of range or with a fraction: nobody, rather than a thrown exception or tile 0.
    for (const char* target : {"1e10", "-2147483649", "18446744073709551616", "1.5", "null", "[1]"})
    {
        const std::optional<TileMessage> odd =
            ReadTileMessage(QStringLiteral(R"({"type":"SetVideoPos","target":%1,"x":1e300})").arg(target));
        ASSERT_TRUE(odd) << target;
        EXPECT_FALSE(odd->target) << target;
        // An x of 1e300 fits no integer, and it must neither throw nor spoil the rest of the
        // message.
        EXPECT_EQ(odd->pos, QRect()) << target;
    }

    EXPECT_FALSE(ReadTileMessage(QStringLiteral(R"(["SetVideoPos"])")));
}

// Reads a full state and then a bare one. Missing or misplaced members fall back to empty values
// participant by participant; just a text that holds no object is refused as a whole.
TEST(ClassMessagesTest, ClassStateParticipants)
{
    const std::optional<ClassState> state = ReadClassState(QStringLiteral(
        R"({"teacher":{"teacherId":3,"teacherName":"T","index":0,"online":true,)"
        R"("videoPos":{"value":{"x":1160,"y":0,"width":280,"height":210}}},)"
        R"("students":[{"studentId":7,"studentName":"S","index":1,"online":1,"audioEnable":{"value":true},)"
        R"("videoEnable":true,"penEnable":{"value":0},"trophy":{"value":2}},{}]})"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->nTeacherId, 3);
    ASSERT_TRUE(state->teacher);
    EXPECT_EQ(state->teacher->sName, QStringLiteral("T"));
    EXPECT_EQ(state->teacher->pos, QRect(1160, 0, 280, 210));
    // The teacher's tile always shows everything allowed and no trophies.
    EXPECT_TRUE(state->teacher->bAudio && state->teacher->bVideo && state->teacher->bPen);
    EXPECT_EQ(state->teacher->nTrophy, 0);

    ASSERT_EQ(state->students.size(), 2u);
    const Participant& s = state->students[0];
    EXPECT_EQ(s.nId, 7);
    EXPECT_EQ(s.nIndex, 1);
    // online is a plain member and may be the number 1, whereas the enable flags have to be
    // wrapped in an object with a value.
    EXPECT_TRUE(s.bOnline);
    EXPECT_TRUE(s.bAudio);
    // A flag not given as {"value": ...} is off.
    EXPECT_FALSE(s.bVideo);
    // This one is wrapped properly, and is off because its value is 0.
    EXPECT_FALSE(s.bPen);
    EXPECT_EQ(s.nTrophy, 2);
    EXPECT_EQ(s.pos, QRect());
    // An empty student object keeps its place in the list, with id 0, so the count still matches
    // what the service sent.
    EXPECT_EQ(state->students[1].nId, 0);

    // Here students is an object instead of a list; it is read as no students, not as one.
    const std::optional<ClassState> bare = ReadClassState(QStringLiteral(R"({"students":{"a":{}}})"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->teacher);
    EXPECT_EQ(bare->nTeacherId, 0);
    EXPECT_TRUE(bare->students.empty());
    EXPECT_FALSE(ReadClassState(QString()));
}

// A media server is handed over only when its room is a non-negative whole number. The other
// members are read either way, so a bad room costs the media server and not the class information.
TEST(ClassMessagesTest, ClassInfoNamesAMediaServerOnlyWithARoomNumber)
{
    const char* kInfo =
        R"({"id":7,"classroomId":%1,"mediaServer":{"url":"http://127.0.0.1:8088/janus","room":%2}})";
    // Both JSON fields go into the text as they stand, so quotes inside the raw strings matter:
    // 1234 is a number and is accepted, "1234" is text and is not.
    struct Case
    {
        const char* classroom;
        const char* room;
        QString sClassroom;
        bool bMedia;
    } cases[] = {
        {R"("c1")", "1234", QStringLiteral("c1"), true},
        {"42", R"("1234")", QStringLiteral("42"), false},
        {"null", "-1", QString(), false},
        {R"("c1")", "12.5", QStringLiteral("c1"), false},
    };
    for (const Case& c : cases)
    {
        const std::optional<ClassInfo> info =
            ReadClassInfo(QString::fromLatin1(kInfo).arg(c.classroom, c.room));
        ASSERT_TRUE(info) << c.room;
        EXPECT_EQ(info->nLocalId, 7);
        // A numeric classroomId turns into its digits, 42 into "42", and null into an empty
        // string.
        EXPECT_EQ(info->sClassroom, c.sClassroom) << c.classroom;
        ASSERT_EQ(info->mediaServer.has_value(), c.bMedia) << c.room;
        if (c.bMedia)
        {
            EXPECT_EQ(info->mediaServer->room, 1234u);
            EXPECT_EQ(info->mediaServer->url, "http://127.0.0.1:8088/janus");
        }
    }
}

// Checks the optional connection settings. In the turn list the 7 is skipped while the texts
// around it keep their order.
TEST(ClassMessagesTest, ClassInfoHandsOverTheWaysThroughHomeRouters)
{
    const std::optional<ClassInfo> info = ReadClassInfo(QStringLiteral(
        R"({"id":7,"mediaServer":{"url":"https://media1.school.example/janus","room":12,)"
        R"("stun":"stun:turn.school.example","turn":["turn:turn.school.example?transport=udp",7,)"
        R"("turns:turn.school.example:443"],"turnUser":"1767000000:7","turnPassword":"c2VjcmV0","relayOnly":true}})"));
    ASSERT_TRUE(info && info->mediaServer);
    EXPECT_EQ(info->mediaServer->stunServer, "stun:turn.school.example");
    // What is no text is left out.
    EXPECT_EQ(info->mediaServer->turnServers,
              (std::vector<std::string>{"turn:turn.school.example?transport=udp",
                                        "turns:turn.school.example:443"}));
    EXPECT_EQ(info->mediaServer->turnUser, "1767000000:7");
    EXPECT_EQ(info->mediaServer->turnPassword, "c2VjcmV0");
    EXPECT_TRUE(info->mediaServer->relayOnly);

    // A single text where a list is expected gives no turn servers. The url is missing too, but
    // the valid room is enough for a media server.
    const std::optional<ClassInfo> plain =
        ReadClassInfo(QStringLiteral(R"({"id":7,"mediaServer":{"room":12,"turn":"turn:a.example"}})"));
    ASSERT_TRUE(plain && plain->mediaServer);
    EXPECT_TRUE(plain->mediaServer->turnServers.empty());
    EXPECT_FALSE(plain->mediaServer->relayOnly);
}

// The account text holds more than the page may see: userId and password must not reach the
// result. The negative time difference shows that its sign survives.
TEST(ClassMessagesTest, ClientInfoCarriesOnlyTheTokensGiven)
{
    const std::optional<std::string> text =
        ClientInfoText(QStringLiteral(R"({"userId":7,"passToken":"pt","password":"x"})"), -5, "host");
    ASSERT_TRUE(text);
    Json::Value info;
    ASSERT_TRUE(Json::Reader().parse(*text, info));
    EXPECT_EQ(info.getMemberNames(), (std::vector<std::string>{"difftime", "domain", "passToken"}));
    EXPECT_EQ(info["difftime"].asInt64(), -5);
    EXPECT_EQ(info["passToken"].asString(), "pt");
    // An empty list parses as JSON but is no object, so it is refused just like the empty text.
    EXPECT_FALSE(ClientInfoText(QStringLiteral("[]"), 0, "host"));
    EXPECT_FALSE(ClientInfoText(QString(), 0, "host"));
}

} // namespace
