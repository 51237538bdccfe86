// The video tiles: the class state applied to them, the page's tile messages, the bulk methods,
// speaker volumes, the teacher's drag with its snapping on release, and the notice over them
// while the media connection is being restored.

#include "ClassWindowFixture.h"
#include "DrawingScale.h"
#include "EngineEvent.h"
#include "RecordingEngine.h"
#include "TrophyWidget.h"
#include "VideoView.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QQuickItem>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <functional>
#include <string>

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>

namespace
{

// Drives a class window through its class texts, page methods and engine events, then checks the
// tiles' geometry, icons and visibility, the calls recorded in m_comm, and the events sent to the
// page. A lesson's two JSON texts come from ClassInfo and ClassState; Apply hands them over and
// has the window act on them, after which tiles are found by student id. Later fixtures build on
// TileTest: one swaps the recorded communicator for the media layer over a recording engine, and
// the next adds a shrunken scene. Tests look tiles up by id without a null check in many places,
// so a state holding that id must be applied first.
constexpr int kTeacher = 500;
constexpr int kSelf = 910001;

struct SStudent
{
    // The first two members have no default and the rest do, so {0, 3} is a complete student:
    // online, with audio and video, no trophies, at (100, 100) with size 260 x 146.
    int id;
    // Seat number counted from 1, which fixes the place in the seat row: x = 20 + (index - 1) *
    // 280 at y 644. Index 2 gives 300 and index 4 gives 860.
    int index;
    bool online = true;
    bool audio = true;
    int trophy = 0;
    QRect pos = QRect(100, 100, 260, 146);
    bool video = true;
};

QString Styled(const Json::Value& v)
{
    // The styled writer puts a space on both sides of the colon. TeacherDragSnapsOnRelease
    // searches for that same spacing in the text sent to the page.
    Json::StyledWriter writer;
    return QString::fromStdString(writer.write(v));
}

QString ClassInfo(int localId)
{
    // The id says whose client the window is. With a student's id the tiles act as a student's
    // client; with kTeacher they report client type 0 and can be dragged.
    Json::Value v;
    v["id"] = localId;
    v["classroomId"] = "room-7";
    v["disconnectTime"] = Json::Int64(0);
    return Styled(v);
}

QString ClassState(const std::vector<SStudent>& students, QRect teacherPos = QRect(1140, 70, 280, 230))
{
    Json::Value state;
    state["teacher"]["teacherId"] = kTeacher;
    state["teacher"]["teacherName"] = "Ms Wang";
    state["teacher"]["index"] = 0;
    state["teacher"]["online"] = true;
    // Settings that can change during a lesson are wrapped as {"value": ...}, while ids, names,
    // index and online are plain members. The tests that spoil single members follow the same
    // shape.
    state["teacher"]["videoPos"]["value"] = Rect(teacherPos);
    // An explicit empty array keeps "students" present as a list even when no student is passed;
    // otherwise the member would be missing from the text.
    state["students"] = Json::Value(Json::arrayValue);
    for (const SStudent& s : students)
    {
        Json::Value v;
        v["studentId"] = s.id;
        v["studentName"] = "Student " + std::to_string(s.id);
        v["index"] = s.index;
        v["online"] = s.online;
        v["audioEnable"]["value"] = s.audio;
        v["videoEnable"]["value"] = s.video;
        v["penEnable"]["value"] = false;
        v["trophy"]["value"] = s.trophy;
        v["videoPos"]["value"] = Rect(s.pos);
        state["students"].append(v);
    }
    return Styled(state);
}

// The indexes 1, 2 and 4 leave seat 3 free, so a seat placed by its position in the list instead
// of by its index would land at x 580 rather than 860. The gap also gives later tests room for a
// fourth student. The trophy counts differ from tile to tile, so that a mix-up between students
// shows.
const std::vector<SStudent> kThreeStudents = {
    {kSelf, 1, true, true, 3, QRect(100, 100, 260, 146)},
    {910002, 2, true, true, 0, QRect(400, 100, 260, 146)},
    {910003, 4, true, true, 1, QRect(700, 100, 260, 146)},
};

class TileTest : public ClassWindowFixture
{
protected:
    void Apply(const std::vector<SStudent>& students, int localId = kSelf)
    {
        // Setting the texts comes first, since onUpdateClass works from what was set last. The
        // tests that go through a joined lesson call the page method InitClass at this point
        // instead.
        m_pWindow->SetClassTexts(ClassInfo(localId), ClassState(students));
        m_pWindow->onUpdateClass();
    }
    CVideoView* Movable(int id) const { return Find(m_pWindow->StudentTilesA(), id); }
    CVideoView* Seat(int id) const { return Find(m_pWindow->StudentTilesB(), id); }
    static CVideoView* Find(const std::vector<CVideoView*>& list, int id)
    {
        // Returns null for an id with no tile in the list. Tests where a tile may be missing
        // assert on the result before using it.
        const auto it =
            std::find_if(list.begin(), list.end(), [id](CVideoView* v) { return v->GetId() == id; });
        return it == list.end() ? nullptr : *it;
    }
    void Message(const Json::Value& msg) { Call("ReceiveSingleMsg", {Styled(msg)}); }
    void Volume(unsigned uid, unsigned volume)
    {
        // Builds a report with one speaker, whose volume is also the total. A uid of 0 means the
        // local user, so Volume(0, 200) lights the own tiles without naming kSelf.
        auto* payload = new vtVideoAudio::EngineVolumePayload{
            new vtVideoAudio::EngineSpeakerVolume[1]{{uid, volume}}, 1, static_cast<std::int32_t>(volume)};
        vtVideoAudio::CEngineEvent e(vtVideoAudio::WM_AUDIO_VOLUME, payload,
                                     static_cast<vtVideoAudio::WindowHandle>(m_pWindow->winId()));
        // sendEvent delivers before it returns, so the event may live on the stack and the caller
        // can check the icons on its next line.
        QCoreApplication::sendEvent(m_pWindow.get(), &e);
    }
};

TEST_F(TileTest, StateMakesTheTeacherTileAndAPairPerStudentInTheirPlaces)
{
    m_pWindow->show();
    Apply(kThreeStudents);
    ASSERT_NE(nullptr, m_pWindow->TeacherTile());
    EXPECT_EQ(QRect(1140, 70, 280, 230), m_pWindow->TeacherTile()->geometry());
    ASSERT_EQ(3u, m_pWindow->StudentTilesA().size());
    ASSERT_EQ(3u, m_pWindow->StudentTilesB().size());
    // Seats are 260 wide with a gap of 20, so they start 280 apart: index 1 at 20, index 2 at 300,
    // index 4 at 20 + 3 * 280 = 860.
    const int seatX[] = {20, 300, 860};
    for (size_t i = 0; i < kThreeStudents.size(); ++i)
    {
        const SStudent& s = kThreeStudents[i];
        EXPECT_EQ(QRect(seatX[i], 644, 260, 146), Seat(s.id)->geometry()) << s.id;
        EXPECT_EQ(s.pos, Movable(s.id)->geometry()) << s.id;
        // The view type tells the pair apart: 1 is the tile in the seat row, 0 the movable one.
        EXPECT_EQ(1, Seat(s.id)->GetViewType());
        EXPECT_EQ(0, Movable(s.id)->GetViewType());
        // A student client sees the trophy and audio controls, not pen and video.
        EXPECT_FALSE(Movable(s.id)->TrophyButton()->isHidden());
        EXPECT_FALSE(Movable(s.id)->AudioButton()->isHidden());
        EXPECT_TRUE(Movable(s.id)->PenButton()->isHidden());
    }
    EXPECT_TRUE(m_pWindow->TeacherTile()->TrophyButton()->isHidden());
    // The own tiles are the same objects as those in the two lists, not further widgets, so a
    // change through either path shows in both.
    EXPECT_EQ(Movable(kSelf), m_pWindow->OwnTileA());
    EXPECT_EQ(Seat(kSelf), m_pWindow->OwnTileB());
    EXPECT_EQ("3", Movable(kSelf)->TrophyLabel()->text().toStdString());
    // The own movable tile joins the channel; the others and the teacher show remote video.
    EXPECT_EQ((std::vector<std::string>{"JoinChannel room-7 910001 window"}), m_comm.Matching("JoinChannel"));
    // The comparison is of the whole list, so it also proves that seat tiles set up no remote
    // video, that the own id is not among the remote ones, and that the teacher is set up before
    // the students.
    EXPECT_EQ((std::vector<std::string>{"SetupRemoteVideo 500 window", "SetupRemoteVideo 910002 window",
                                        "SetupRemoteVideo 910003 window"}),
              m_comm.Matching("SetupRemoteVideo"));
}

TEST_F(TileTest, TheSameStateAgainUpdatesInPlace)
{
    Apply(kThreeStudents);
    // The pointer is kept to show that the second state reuses the tile. A tile deleted and made
    // again would fail the comparison below even with the right geometry.
    CVideoView* movable = Movable(910002);
    std::vector<SStudent> moved = kThreeStudents;
    moved[1].pos = QRect(10, 20, 300, 200);
    moved[1].trophy = 5;
    Apply(moved);
    EXPECT_EQ(3u, m_pWindow->StudentTilesA().size());
    EXPECT_EQ(3u, m_pWindow->StudentTilesB().size());
    EXPECT_EQ(movable, Movable(910002));
    EXPECT_EQ(QRect(10, 20, 300, 200), movable->geometry());
    EXPECT_EQ(5, movable->GetTrophy());
    EXPECT_EQ(5, Seat(910002)->GetTrophy());
    // The log is not cleared between the two states, so a count of one means the second state did
    // not join the channel again.
    EXPECT_EQ(1u, m_comm.Matching("JoinChannel").size());
}

TEST_F(TileTest, UnusableTextsChangeNothing)
{
    // Each pair spoils one text and keeps the other good: no class info, a state cut off after its
    // first brace, and class info that is valid JSON but an array instead of an object. None may
    // leave a half-built set of tiles.
    for (const auto& texts : std::vector<std::pair<QString, QString>>{{QString(), ClassState(kThreeStudents)},
                                                                      {ClassInfo(kSelf), "{"},
                                                                      {"[]", ClassState(kThreeStudents)}})
    {
        m_pWindow->SetClassTexts(texts.first, texts.second);
        m_pWindow->onUpdateClass();
        EXPECT_EQ(nullptr, m_pWindow->TeacherTile());
        EXPECT_TRUE(m_pWindow->StudentTilesA().empty());
    }
}

TEST_F(TileTest, OfflineStudentKeepsOnlyTheSeatTile)
{
    m_pWindow->show();
    std::vector<SStudent> students = kThreeStudents;
    // Entry 1 is student 910002, a classmate. Her movable tile is hidden whole, while her seat
    // stays visible without its video surface.
    students[1].online = false;
    Apply(students);
    EXPECT_TRUE(Movable(910002)->isHidden());
    EXPECT_FALSE(Seat(910002)->isHidden());
    EXPECT_TRUE(Seat(910002)->VideoSurface()->isHidden());
    // An online student's surfaces: the movable one shows, the seat one only for the own tile.
    EXPECT_FALSE(Movable(910003)->VideoSurface()->isHidden());
    EXPECT_TRUE(Seat(910003)->VideoSurface()->isHidden());
    EXPECT_FALSE(Seat(kSelf)->VideoSurface()->isHidden());
}

TEST_F(TileTest, BulkMethodsAndPageMessages)
{
    m_pWindow->show();
    Apply(kThreeStudents);
    // Drops the joining and set-up calls, so that the checks below see what the bulk methods and
    // messages caused.
    m_comm.calls.clear();

    // true stops every student's audio; a student client marks only her own tiles muted.
    Call("SetAllAudioEnable", {true});
    for (const SStudent& s : kThreeStudents)
    {
        EXPECT_FALSE(Movable(s.id)->GetAudioEnable());
        EXPECT_FALSE(Seat(s.id)->GetAudioEnable());
        // Both tiles of every student hold audio off, yet the icon differs: the disabled sign is
        // for the own tiles, and classmates keep the plain audio0.png on a student's client.
        const std::string icon = s.id == kSelf ? "audioDisable.png" : "audio0.png";
        EXPECT_EQ(icon, Movable(s.id)->AudioIconName().toStdString()) << s.id;
        EXPECT_EQ(icon, Seat(s.id)->AudioIconName().toStdString()) << s.id;
    }
    EXPECT_FALSE(m_comm.Matching("MuteLocalAudio 1").empty());
    EXPECT_FALSE(m_comm.Matching("MuteRemoteAudio 910002 1").empty());
    Call("SetAllAudioEnable", {false});
    EXPECT_TRUE(Movable(910002)->GetAudioEnable());
    // The argument is text, not a boolean. Audio was just switched on, and taking the text as true
    // would mute everybody again, so the tile must still be enabled.
    Call("SetAllAudioEnable", {QStringLiteral("true")});
    EXPECT_TRUE(Movable(910002)->GetAudioEnable());

    // A student's position message moves the movable tile only.
    Json::Value move;
    move["type"] = "SetVideoPos";
    move["target"] = 910002;
    move["x"] = 50;
    move["y"] = 60;
    move["width"] = 320;
    move["height"] = 180;
    Message(move);
    EXPECT_EQ(QRect(50, 60, 320, 180), Movable(910002)->geometry());
    EXPECT_EQ(QRect(300, 644, 260, 146), Seat(910002)->geometry());
    // The same message with another target: the teacher has a single tile, which moves like a
    // student's movable one. ResetAllVideoPos further down has to bring it back from here.
    move["target"] = kTeacher;
    Message(move);
    EXPECT_EQ(QRect(50, 60, 320, 180), m_pWindow->TeacherTile()->geometry());

    // A trophy for the teacher is ignored; for a student both tiles count it.
    Json::Value trophy;
    trophy["type"] = "AddTrophy";
    trophy["target"] = kTeacher;
    Message(trophy);
    EXPECT_EQ(0, m_pWindow->TeacherTile()->GetTrophy());
    // The hidden trophy layer shows that the ignored message starts no animation either, besides
    // leaving the count at 0.
    EXPECT_TRUE(m_pWindow->TrophyWidget()->isHidden());
    trophy["target"] = 910003;
    Message(trophy);
    // The class state gave this student 1 trophy, so one message makes 2 on each tile of the pair.
    EXPECT_EQ(2, Movable(910003)->GetTrophy());
    EXPECT_EQ(2, Seat(910003)->GetTrophy());

    Json::Value mute;
    mute["type"] = "SetAudioEnable";
    mute["target"] = 910003;
    mute["enable"] = false;
    Message(mute);
    EXPECT_FALSE(Movable(910003)->GetAudioEnable());
    // The flag turns round on its way to the engine: enable false in the message becomes mute 1 in
    // the call.
    EXPECT_EQ("MuteRemoteAudio 910003 1", m_comm.calls.back());
    // Unknown ids, unknown types and broken texts are dropped.
    mute["target"] = 12345;
    Message(mute);
    Call("ReceiveSingleMsg", {QStringLiteral("{not json")});
    Call("ReceiveSingleMsg", {});
    EXPECT_EQ(2, Movable(910003)->GetTrophy());

    // Movable tiles go to the seat place of their index, not back to the position in the class
    // state: 910002 lands at (300, 644) although its state said (400, 100). The teacher returns to
    // (1140, 70), the place the default class state gives.
    Call("ResetAllVideoPos");
    EXPECT_EQ(QRect(1140, 70, 280, 230), m_pWindow->TeacherTile()->geometry());
    EXPECT_EQ(QRect(300, 644, 260, 146), Movable(910002)->geometry());
    EXPECT_EQ(QRect(860, 644, 260, 146), Movable(910003)->geometry());

    Call("SetAllVideoHotArea",
         {QStringLiteral(R"({"1v1":true,"hotarea":[{"x":1,"y":2,"width":3,"height":4}]})")});
    EXPECT_EQ((std::vector<QRect>{QRect(1, 2, 3, 4)}), Movable(910002)->HotAreas());
    EXPECT_TRUE(Movable(910002)->Is1v1());
    EXPECT_TRUE(m_pWindow->TeacherTile()->Is1v1());
    // Hot areas serve the dragging of movable tiles, so the seat tiles receive none.
    EXPECT_TRUE(Seat(910002)->HotAreas().empty());
}

// JSON values a page or the service may send where a number belongs; none may end the program.
struct SHostile
{
    // Used as the label in failure messages in place of the JSON itself, which in one case is
    // 200000 digits long.
    const char* what;
    // A fragment of raw JSON, put into messages as it stands, so a text value carries its own
    // quotes. Several fragments hold 910002, a real student's id, inside a string, array or
    // object: a reader that unwraps or converts them would move that student's tile and be caught.
    std::string json;
    bool bTrueFlag; // read as a flag: a number not 0 is true
};
const std::vector<SHostile> kHostile = {
    {"1e10", "1e10", true},
    {"-1e19", "-1e19", true},
    {"fraction", "1.5", true},
    {"2^64-1", "18446744073709551615", true},
    {"-2^63", "-9223372036854775808", true},
    {"number text", "\"910002\"", false},
    {"true", "true", true},
    {"null", "null", false},
    {"array", "[910002]", false},
    {"object", "{\"value\":910002}", false},
    {"huge text", "\"" + std::string(200000, '9') + "\"", false},
};

TEST_F(TileTest, UnusableNumbersInPageMessagesChangeNothing)
{
    // A student with id 0 catches an unusable target read as 0.
    std::vector<SStudent> students = kThreeStudents;
    // Takes the free seat 3 and the defaults of SStudent. An id cut to 32 bits can also end at 0,
    // as -2^63 does, so this student catches truncation as well as a failed conversion.
    students.push_back({0, 3});
    Apply(students);
    const QRect pos = Movable(910002)->geometry();
    // Every case starts from the same tiles. What a case changes is put back, as the geometry is,
    // or set anew by the next case, as the audio flag and the hot areas are.
    for (const SHostile& h : kHostile)
    {
        const QString target = QString::fromStdString(h.json);
        Call("ReceiveSingleMsg",
             {QStringLiteral(R"({"type":"SetVideoPos","target":%1,"x":5,"y":6,"width":7,"height":8})")
                  .arg(target)});
        Call("ReceiveSingleMsg", {QStringLiteral(R"({"type":"AddTrophy","target":%1})").arg(target)});
        // Here the target is good and the type is the unusable value, so the message must be
        // dropped for its type alone.
        Call("ReceiveSingleMsg", {QStringLiteral(R"({"type":%1,"target":910002})").arg(target)});
        for (const SStudent& s : students)
        {
            EXPECT_EQ(s.pos, Movable(s.id)->geometry()) << h.what << " " << s.id;
            EXPECT_EQ(s.trophy, Movable(s.id)->GetTrophy()) << h.what << " " << s.id;
        }
        EXPECT_EQ(QRect(1140, 70, 280, 230), m_pWindow->TeacherTile()->geometry()) << h.what;

        // With a good target, an unusable member reads as absent: 0, or false for a flag.
        Call("ReceiveSingleMsg",
             {QStringLiteral(
                  R"({"type":"SetVideoPos","target":910002,"x":%1,"y":60,"width":320,"height":180})")
                  .arg(target)});
        // x falls back to 0 while y, width and height are taken from the message, so one bad
        // member does not reject the rest.
        EXPECT_EQ(QRect(0, 60, 320, 180), Movable(910002)->geometry()) << h.what;
        // Puts the tile back at (400, 100). The next case compares all students with their
        // starting places and would otherwise find this one at (0, 60).
        Movable(910002)->setGeometry(pos);
        Call("ReceiveSingleMsg",
             {QStringLiteral(R"({"type":"SetAudioEnable","target":910003,"enable":%1})").arg(target)});
        EXPECT_EQ(h.bTrueFlag, Movable(910003)->GetAudioEnable()) << h.what;
        // arg replaces every %1, so the value lands in three places: the 1v1 flag, the x of the
        // first area, and a second list entry that is no area at all. The first area must survive
        // as (0, 2, 3, 4) beside that entry.
        Call("SetAllVideoHotArea",
             {QStringLiteral(R"({"1v1":%1,"hotarea":[{"x":%1,"y":2,"width":3,"height":4}, %1]})")
                  .arg(target)});
        EXPECT_EQ(h.bTrueFlag, Movable(910002)->Is1v1()) << h.what;
        // Must stop the test when the list is empty, since front() on an empty vector is
        // undefined.
        ASSERT_FALSE(Movable(910002)->HotAreas().empty()) << h.what;
        EXPECT_EQ(QRect(0, 2, 3, 4), Movable(910002)->HotAreas().front()) << h.what;
    }
}

// The page's own call, through the browser, as the page would make it.
TEST_F(TileTest, PageSendingAnUnusableTargetKeepsTheLessonRunning)
{
    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><body><script>"
        "QuillonClient.invokeMethod('ReceiveSingleMsg', "
        "  '{\"type\":\"SetVideoPos\",\"target\":1e10,\"x\":1,\"y\":2,\"width\":3,\"height\":4}');"
        "QuillonClient.invokeMethod('ReceiveSingleMsg', '{\"type\":\"AddTrophy\",\"target\":-1e19}');"
        "QuillonClient.invokeMethod('Close', 3);"
        "</script></body></html>");
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0, page));
    // Close is the last call in the page's script, so its dialog shows that the script got past
    // both bad messages and that the window still answers the page.
    EXPECT_TRUE(WaitFor([&]() { return DialogText() == QStringLiteral("课程初始化失败"); }, 20000));
}

TEST_F(TileTest, UnusableNumbersInTheClassTextsReadAsAbsent)
{
    for (const SHostile& h : kHostile)
    {
        // Leaves the lesson, so that each case builds its tiles anew. Without it the tiles of the
        // case before would be updated in place, and old values could pass for freshly read ones.
        m_pWindow->OfflineClass(0);
        m_comm.calls.clear();
        Json::Value state = ParseJsonText(ClassState(kThreeStudents).toStdString());
        const Json::Value bad = ParseJsonText(h.json);
        state["teacher"]["teacherId"] = bad;
        state["teacher"]["online"] = bad;
        // A copy of student 910002 under a new id. What is not spoiled keeps known values, so the
        // expected place is y 100 and size 260 x 146 from the original, with x 0 instead of 400.
        Json::Value odd = state["students"][1];
        odd["studentId"] = 910004;
        for (const char* key : {"index", "online"})
        {
            odd[key] = bad;
        }
        odd["trophy"]["value"] = bad;
        odd["videoPos"]["value"]["x"] = bad;
        state["students"].append(odd);
        Json::Value info = ParseJsonText(ClassInfo(kSelf).toStdString());
        // The class info is spoiled too, and the tiles below must still be made.
        info["disconnectTime"] = bad;
        m_pWindow->SetClassTexts(Styled(info), Styled(state));
        m_pWindow->onUpdateClass();
        ASSERT_NE(nullptr, Movable(910002)) << h.what;
        // The good student beside the odd one keeps her exact place, so bad members stay confined
        // to the entry that holds them.
        EXPECT_EQ(QRect(400, 100, 260, 146), Movable(910002)->geometry()) << h.what;
        ASSERT_NE(nullptr, Movable(910004)) << h.what;
        EXPECT_EQ(QRect(0, 100, 260, 146), Movable(910004)->geometry()) << h.what;
        EXPECT_EQ(0, Movable(910004)->GetTrophy()) << h.what;
        EXPECT_EQ(h.bTrueFlag, Movable(910004)->GetOnline()) << h.what;
    }
    // Ids of 64 bits reach the channel whole; other values name no classroom.
    struct SId
    {
        std::string json;
        std::string classroom;
    };
    // 10000000000000000000 lies above the signed 64-bit range but within the unsigned one, and
    // 1e19 is the same number written as a floating one. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold: passing through one would give ...992. A value too large, with a
    // fraction, or of the wrong type gives an empty name.
    for (const SId& c : std::vector<SId>{{"10000000000000000000", "10000000000000000000"},
                                         {"1e19", "10000000000000000000"},
                                         {"-9223372036854775808", "-9223372036854775808"},
                                         {"9007199254740993", "9007199254740993"},
                                         {"\"room-9\"", "room-9"},
                                         {"1e300", ""},
                                         {"1.5", ""},
                                         {"[]", ""}})
    {
        // The channel is joined once per lesson, not on each update, so the lesson has to be left
        // before the next id can reach JoinChannel.
        m_pWindow->OfflineClass(0);
        m_comm.calls.clear();
        Json::Value info = ParseJsonText(ClassInfo(kSelf).toStdString());
        info["classroomId"] = ParseJsonText(c.json);
        m_pWindow->SetClassTexts(Styled(info), ClassState(kThreeStudents));
        m_pWindow->onUpdateClass();
        // For an empty classroom the expected text has two spaces after JoinChannel: the call is
        // still made, with an empty name.
        EXPECT_EQ((std::vector<std::string>{"JoinChannel " + c.classroom + " 910001 window"}),
                  m_comm.Matching("JoinChannel"))
            << c.json;
    }
}

TEST_F(TileTest, SpeakerVolumeLightsTheAudioIcon)
{
    Apply(kThreeStudents);
    struct SCase
    {
        unsigned uid;
        unsigned volume;
        bool bSeat;
        int id;
        const char* icon;
    };
    // The values sit close to the steps: 84 gives audio0, 120 and 169 give audio1, 170 and 255
    // give audio2. The cases share their tiles and run in order, so 84 after 120 also shows a lit
    // icon going back to plain.
    const std::vector<SCase> cases = {
        {0, 120, false, kSelf, "audio1.png"},      {0, 120, true, kSelf, "audio1.png"},
        {0, 84, false, kSelf, "audio0.png"},       {0, 170, false, kSelf, "audio2.png"},
        {910003, 169, true, 910003, "audio1.png"}, {910003, 255, false, 910003, "audio2.png"},
    };
    for (const SCase& c : cases)
    {
        Volume(c.uid, c.volume);
        EXPECT_EQ(c.icon, (c.bSeat ? Seat(c.id) : Movable(c.id))->AudioIconName().toStdString())
            << c.uid << " " << c.volume;
    }
    Volume(kTeacher, 200);
    EXPECT_EQ("audio2.png", m_pWindow->TeacherTile()->AudioIconName().toStdString());
    // Only the first speaker counts; nobody else changed.
    EXPECT_EQ("audio0.png", Movable(910002)->AudioIconName().toStdString());
}

// However the teacher mutes the student, her own two tiles show it, and her speaking does not
// light the icon over it; unmuted, the icon is the plain one again and lights up.
TEST_F(TileTest, OwnTilesShowTheTeachersMute)
{
    Json::Value mute;
    mute["type"] = "SetAudioEnable";
    mute["target"] = kSelf;
    mute["enable"] = false;
    Json::Value unmute = mute;
    unmute["enable"] = true;
    // Entry 0 is the own student, so this state carries the same mute through the class texts
    // instead of a message.
    std::vector<SStudent> mutedInState = kThreeStudents;
    mutedInState[0].audio = false;
    struct SCase
    {
        const char* what;
        // The actions capture the test's locals by reference, which is fine as long as they run
        // inside this test, before those locals go.
        std::function<void()> mute;
        std::function<void()> unmute;
    };
    const std::vector<SCase> cases = {
        {"all students muted", [&] { Call("SetAllAudioEnable", {true}); },
         [&] { Call("SetAllAudioEnable", {false}); }},
        {"the student muted", [&] { Message(mute); }, [&] { Message(unmute); }},
        {"muted in the class state", [&] { Apply(mutedInState); }, [&] { Apply(kThreeStudents); }},
    };
    for (const SCase& c : cases)
    {
        // Each case starts from a state with audio on, whichever way the one before muted the
        // student.
        Apply(kThreeStudents);
        c.mute();
        for (CVideoView* own : {m_pWindow->OwnTileA(), m_pWindow->OwnTileB()})
        {
            ASSERT_NE(nullptr, own) << c.what;
            EXPECT_EQ("audioDisable.png", own->AudioIconName().toStdString()) << c.what;
            EXPECT_FALSE(own->AudioButton()->isHidden()) << c.what;
        }
        // The log runs on through all cases, so the newest matching call is the one to look at.
        EXPECT_EQ("MuteLocalAudio 1", m_comm.Matching("MuteLocalAudio").back()) << c.what;
        // 200 is loud enough for audio2.png, as the same volume shows after unmuting. The disabled
        // sign staying put is therefore due to the mute and not to a quiet speaker.
        Volume(0, 200);
        EXPECT_EQ("audioDisable.png", m_pWindow->OwnTileA()->AudioIconName().toStdString()) << c.what;
        // The first case mutes this classmate as well, yet her icon stays plain, because a
        // student's client marks the mute on its own tiles alone.
        EXPECT_EQ("audio0.png", Movable(910002)->AudioIconName().toStdString()) << c.what;

        c.unmute();
        EXPECT_EQ("audio0.png", m_pWindow->OwnTileA()->AudioIconName().toStdString()) << c.what;
        EXPECT_EQ("audio0.png", m_pWindow->OwnTileB()->AudioIconName().toStdString()) << c.what;
        Volume(0, 200);
        EXPECT_EQ("audio2.png", m_pWindow->OwnTileA()->AudioIconName().toStdString()) << c.what;
    }
}

// The teacher switches the student's video off: her own tiles show it (no picture, the disabled
// video sign) and her camera stops sending; switched on again, both come back.
TEST_F(TileTest, OwnTilesShowAndSendTheTeachersVideoSwitch)
{
    Json::Value off;
    off["type"] = "SetVideoEnable";
    off["target"] = kSelf;
    off["enable"] = false;
    Json::Value on = off;
    on["enable"] = true;
    std::vector<SStudent> offInState = kThreeStudents;
    offInState[0].video = false;
    struct SCase
    {
        const char* what;
        // Both routes, a message and a new class state, must end in the same look and the same
        // engine call.
        std::function<void()> off;
        std::function<void()> on;
    };
    const std::vector<SCase> cases = {
        {"the student's video switched", [&] { Message(off); }, [&] { Message(on); }},
        {"off in the class state", [&] { Apply(offInState); }, [&] { Apply(kThreeStudents); }},
    };
    for (const SCase& c : cases)
    {
        Apply(kThreeStudents);
        c.off();
        for (CVideoView* own : {m_pWindow->OwnTileA(), m_pWindow->OwnTileB()})
        {
            ASSERT_NE(nullptr, own) << c.what;
            EXPECT_EQ("videoDisable.png", own->VideoIconName().toStdString()) << c.what;
            EXPECT_FALSE(own->VideoButton()->isHidden()) << c.what;
            EXPECT_TRUE(own->VideoSurface()->isHidden()) << c.what;
        }
        // As with audio, the engine's flag is the reverse of the page's: 1 stops the camera and 0
        // lets it send.
        EXPECT_EQ("MuteLocalVideo 1", m_comm.Matching("MuteLocalVideo").back()) << c.what;
        EXPECT_TRUE(Movable(910002)->VideoButton()->isHidden()) << c.what << ": not the student's to see";

        c.on();
        EXPECT_EQ("MuteLocalVideo 0", m_comm.Matching("MuteLocalVideo").back()) << c.what;
        for (CVideoView* own : {m_pWindow->OwnTileA(), m_pWindow->OwnTileB()})
        {
            EXPECT_TRUE(own->VideoButton()->isHidden()) << c.what;
            // Both surfaces must return, the seat one included: the own seat tile shows video,
            // unlike a classmate's.
            EXPECT_FALSE(own->VideoSurface()->isHidden()) << c.what;
        }
    }
}

// A teacher's client: tiles drag inside the window and snap on release.
TEST_F(TileTest, TeacherDragSnapsOnRelease)
{
    // The tile reports reach the lesson's page only.
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    Apply(kThreeStudents, kTeacher);
    CVideoView* tile = Movable(910002);
    // 0 is the teacher's client, which comes from passing kTeacher as the local id in the class
    // info. Dragging and the pen button depend on it.
    ASSERT_EQ(0, tile->GetClientType());
    EXPECT_FALSE(tile->PenButton()->isHidden());

    struct SCase
    {
        const char* what;
        std::vector<QRect> hot;
        bool b1v1;
        QPoint to; // where the tile's top-left corner is dragged in the window
        QRect expected;
    };
    // All drags start with a tile of 200 x 120. In the second case it covers x 400 to 599 and y
    // 200 to 319: the first area lies outside, and both others meet it. The third even shares its
    // corner, so taking the second proves that list order decides, not closeness. In the right
    // band the tile lies inside a hot area and still goes to its default place.
    const std::vector<SCase> cases = {
        {"no hot area: keeps the corner, default size",
         {},
         false,
         QPoint(400, 200),
         QRect(400, 200, 260, 146)},
        {"first intersecting hot area",
         {QRect(0, 0, 10, 10), QRect(420, 220, 100, 80), QRect(400, 200, 50, 50)},
         false,
         QPoint(400, 200),
         QRect(420, 220, 100, 80)},
        {"one-to-one without hot area: default place", {}, true, QPoint(400, 200), QRect(300, 644, 260, 146)},
        {"bottom band: default place", {}, false, QPoint(400, 520), QRect(300, 644, 260, 146)},
        {"right band, even over a hot area: default place",
         {QRect(900, 100, 300, 300)},
         false,
         QPoint(1000, 100),
         QRect(300, 644, 260, 146)},
        {"kept inside the window", {}, false, QPoint(-300, -300), QRect(0, 0, 260, 146)},
    };
    for (const SCase& c : cases)
    {
        tile->SetVideoHotArea(c.hot, c.b1v1);
        // Starts away from the default place and with another size than 260 x 146, so that a
        // release which restores the size can be told from one that leaves the tile alone.
        tile->SetVideoPos(100, 100, 200, 120);
        // Forgets the reports of earlier drags, so that the one event awaited below belongs to
        // this case.
        m_pEvents->clear();
        const QPoint grab(20, 20);
        QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, grab);
        // The event is built by hand to carry the held button and the target as a global position.
        // The cursor goes to c.to + grab: for (400, 200) it stands at (420, 220) in the window,
        // and with the tile held at (20, 20) its corner arrives at (400, 200).
        QMouseEvent move(QEvent::MouseMove, grab, m_pWindow->mapToGlobal(c.to + grab), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tile, &move);
        QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, grab);
        EXPECT_EQ(c.expected, tile->geometry()) << c.what;
        // The new place goes to the page.
        const auto events = Events(1, 5000);
        // An assertion rather than an expectation, since events[0] is read next.
        ASSERT_EQ(1u, events.size()) << c.what;
        EXPECT_EQ("SendSingleMsg", events[0].name);
        EXPECT_TRUE(events[0].value.contains("\"type\" : \"SetVideoPos\"")) << c.what;
        EXPECT_TRUE(events[0].value.contains(QStringLiteral("\"x\" : %1").arg(c.expected.x()))) << c.what;
    }
}

TEST_F(TileTest, StudentClientTilesDoNotDragOrSend)
{
    m_pWindow->show();
    Apply(kThreeStudents);
    CVideoView* tile = Movable(910002);
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QMouseEvent move(QEvent::MouseMove, QPoint(20, 20), m_pWindow->mapToGlobal(QPoint(600, 300)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tile, &move);
    QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The slots are called directly, as if the buttons had been pressed, so the check does not
    // hang on which buttons a student can see.
    tile->onBtnAddTrophy();
    tile->onBtnSetAudioEnable();
    EXPECT_EQ(kThreeStudents[1].pos, tile->geometry());
    // Proving that nothing is sent needs some time for a late event to arrive; checking at once
    // would prove little.
    QTest::qWait(100);
    EXPECT_TRUE(m_pEvents->isEmpty());
}

// The native windows inside the lesson window, bottom to top, as the X server stacks them.
std::vector<WId> StackedWindows(const QWidget* window)
{
    // The tree is read over a second X connection, and the server promises no order between two
    // connections. Syncing Qt's own first makes sure that its raises and moves have been carried
    // out.
    QGuiApplication::sync();
    std::vector<WId> out;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        // With an empty list every lookup gives position 0, so NoticeAboveTiles fails on the first
        // tile window that exists instead of passing without a look.
        return out;
    }
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, static_cast<::Window>(window->winId()), &root, &parent, &children, &count) != 0)
    {
        // Copies the ids before the array, which Xlib allocated, is freed.
        out.assign(children, children + count);
        XFree(children);
    }
    XCloseDisplay(display);
    return out;
}

// The window on the media layer over the recording engine, whose event handler the test calls as
// the engine's threads would.
class TileEngineTest : public TileTest
{
protected:
    // Returning null in place of the recorded communicator makes the window use the real media
    // layer, so m_comm records nothing for these tests.
    vtVideoAudio::IvtCommunicateObject* Communicate() override { return nullptr; }
    // The handler must be set, or this dereferences null. The tests assert that after JoinLesson,
    // before their first call.
    static vtVideoAudio::IMediaEngineEventHandler& Engine()
    {
        return *vtVideoAudio::CRecordingEngine::Instance().handler;
    }
    bool NoticeShown() const
    {
        const QLabel* notice = m_pWindow->ConnectionNotice();
        // The notice does not exist until it is first needed, so null counts as not shown.
        // isVisible also requires every parent to be visible, so the lesson window has to be on
        // screen.
        return notice != nullptr && notice->isVisible();
    }
    // The notice's window lies above every window of every tile.
    ::testing::AssertionResult NoticeAboveTiles() const
    {
        const std::vector<WId> stack = StackedWindows(m_pWindow.get());
        // The position counts from the bottom, so a greater one lies higher. An id missing from
        // the list gets the position past the end, which makes a tile window that is not found
        // fail the check.
        const auto place = [&stack](WId id)
        { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
        const auto notice = place(m_pWindow->ConnectionNotice()->winId());
        // A copy, so that the seat tiles and the teacher can be appended without touching the
        // window's own list.
        std::vector<CVideoView*> tiles = m_pWindow->StudentTilesA();
        tiles.insert(tiles.end(), m_pWindow->StudentTilesB().begin(), m_pWindow->StudentTilesB().end());
        tiles.push_back(m_pWindow->TeacherTile());
        for (const CVideoView* tile : tiles)
        {
            for (const QWidget* part : {tile->VideoSurface(), tile->Overlay()})
            {
                // A window never made covers nothing (and asking for its id would make it).
                if (part->internalWinId() != 0 && place(part->internalWinId()) >= notice)
                {
                    return ::testing::AssertionFailure()
                           << "a window of tile " << tile->GetId() << " lies above";
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
    // With QUILLON_SCREENSHOT_DIR set, saves the screen as <dir>/<name>.png for looking at.
    static void Shoot(const char* szName)
    {
        const QString sDir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
        if (!sDir.isEmpty())
        {
            // Gives the window and its animations time to reach the screen before the grab.
            QTest::qWait(1500);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                sDir + QLatin1Char('/') + QLatin1String(szName) + QStringLiteral(".png"));
        }
    }
    // The lesson left with the notice shown: it goes, and the next lesson starts without it.
    void ExpectNoNoticeInTheNextLesson()
    {
        m_pWindow->OfflineClass(0);
        EXPECT_FALSE(NoticeShown());
        // An assertion that fails inside a helper leaves the helper alone and not the test, which
        // is why both tests call this as their last step.
        ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
        Apply(kThreeStudents);
        // Lets anything still queued from the lesson before arrive, so that a late notice would be
        // seen.
        QTest::qWait(200);
        EXPECT_FALSE(NoticeShown());
    }
    // Whether the screen shows the notice's colour inside it, beside its text.
    bool ScreenShowsNotice() const
    {
        const QLabel* notice = m_pWindow->ConnectionNotice();
        // A point 30 pixels from the left edge at half height, in global coordinates. Reading the
        // screen itself catches what the widget's state cannot tell: a visible notice with a
        // tile's window painted over it.
        const QPoint at = notice->mapToGlobal(QPoint(30, notice->height() / 2));
        const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        return pixel.pixelColor(0, 0) == QColor(0xfd, 0xc7, 0x15);
    }
};

TEST_F(TileEngineTest, LostConnectionShowsANoticeOverTheTilesUntilRejoined)
{
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    ASSERT_NE(nullptr, vtVideoAudio::CRecordingEngine::Instance().handler);
    m_pWindow->SetClassTexts(ClassInfo(kSelf), ClassState(kThreeStudents));
    // The page's own way to apply the class texts set just before, in place of the direct
    // onUpdateClass call.
    Call("InitClass");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    EXPECT_EQ(nullptr, m_pWindow->ConnectionNotice());

    Engine().OnConnectionLost();
    // The engine's callback does not change the window on the spot, so the test has to run the
    // event loop until the notice appears.
    ASSERT_TRUE(WaitFor([&]() { return NoticeShown(); }, 5000));
    const QLabel* notice = m_pWindow->ConnectionNotice();
    EXPECT_EQ(QStringLiteral("网络连接中断，正在恢复连接..."), notice->text());
    const QRect area(notice->mapTo(m_pWindow.get(), QPoint(0, 0)), notice->size());
    EXPECT_TRUE(m_pWindow->rect().contains(area));
    EXPECT_TRUE(NoticeAboveTiles()) << "over the tiles made before it";

    // The teacher's tile moved onto it, then a classmate's tile made after it there.
    Json::Value move;
    move["type"] = "SetVideoPos";
    move["target"] = kTeacher;
    // Starts 20 pixels left of the notice at the window's top, so that the tile really overlaps it
    // and the stacking matters.
    move["x"] = area.x() - 20;
    move["y"] = 0;
    move["width"] = 640;
    move["height"] = 360;
    Message(move);
    EXPECT_TRUE(NoticeAboveTiles()) << "over a tile moved onto it";
    EXPECT_TRUE(WaitFor([&]() { return ScreenShowsNotice(); }, 5000));
    std::vector<SStudent> joined = kThreeStudents;
    // Takes the free seat 3 with a new id, so its windows are made while the notice is already
    // shown. New native windows start on top of their siblings, so the notice has to be raised
    // again.
    joined.push_back({910004, 3, true, true, 0, QRect(area.x(), 0, 600, 340)});
    Apply(joined);
    EXPECT_TRUE(NoticeAboveTiles()) << "over a tile made after it";

    // The trophy layer's cups and badges never come near it: it stays while they play.
    Call("AddAllTrophy");
    EXPECT_TRUE(NoticeShown());
    // Compared with the notice's parent widget, which is the whole box, and not just with the
    // label inside it.
    EXPECT_FALSE(m_pWindow->TrophyWidget()->CoverArea().intersects(
        m_pWindow->ConnectionNotice()->parentWidget()->geometry()));
    m_pWindow->TrophyWidget()->hideTrophy();
    EXPECT_TRUE(NoticeShown());
    EXPECT_TRUE(NoticeAboveTiles()) << "after the trophy layer";

    Engine().OnRejoinChannelSuccess("room-7", kSelf, 20);
    EXPECT_TRUE(WaitFor([&]() { return !NoticeShown(); }, 5000));
    // The state changes before the screen does, so the pixel is polled as well.
    EXPECT_TRUE(WaitFor([&]() { return !ScreenShowsNotice(); }, 5000)) << "the tiles show again";

    // Lost again, then the lesson left: nothing of it comes back with the next lesson.
    Engine().OnConnectionLost();
    ASSERT_TRUE(WaitFor([&]() { return NoticeShown(); }, 5000));
    ExpectNoNoticeInTheNextLesson();
}

TEST_F(TileEngineTest, PoorLastMileShowsANoticeOverTheTilesUntilItIsGoodAgain)
{
    using namespace vtVideoAudio;
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    ASSERT_NE(nullptr, CRecordingEngine::Instance().handler);
    m_pWindow->SetClassTexts(ClassInfo(kSelf), ClassState(kThreeStudents));
    Call("InitClass");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    const QString poor = QStringLiteral("当前网络较差，画面和声音可能卡顿");
    const QString lost = QStringLiteral("网络连接中断，正在恢复连接...");
    const auto report = [](int quality)
    {
        // The handler posts its result to the window; sending the posted events at once lets each
        // step be checked directly. Waiting would be no use for the steps that expect no notice,
        // as it would succeed before the report had arrived.
        Engine().OnLastmileQuality(quality);
        QCoreApplication::sendPostedEvents();
    };

    // In order: each step from the state the one before left.
    const struct
    {
        int quality;
        bool shown;
    } steps[] = {
        {QUALITY_UNKNOWN, false},   {AUDIO_QUALITY_EXCELLENT, false}, {AUDIO_QUALITY_POOR, false},
        {AUDIO_QUALITY_BAD, true},  {AUDIO_QUALITY_VERY_BAD, true},   {AUDIO_QUALITY_POOR, false},
        {AUDIO_QUALITY_DOWN, true}, {AUDIO_QUALITY_GOOD, false},      {AUDIO_QUALITY_BAD, true},
        {QUALITY_UNKNOWN, false},
    };
    for (const auto& step : steps)
    {
        report(step.quality);
        EXPECT_EQ(step.shown, NoticeShown()) << "quality " << step.quality;
        if (step.shown)
        {
            EXPECT_EQ(poor, m_pWindow->ConnectionNotice()->text());
            EXPECT_TRUE(NoticeAboveTiles()) << "quality " << step.quality;
        }
    }
    report(AUDIO_QUALITY_VERY_BAD);
    EXPECT_TRUE(WaitFor([&]() { return ScreenShowsNotice(); }, 5000));
    Shoot("poor_network_notice");

    // The lost connection's notice in its place, and no stale poor one once rejoined.
    Engine().OnConnectionLost();
    ASSERT_TRUE(WaitFor([&]() { return m_pWindow->ConnectionNotice()->text() == lost; }, 5000));
    // While the connection is lost, a bad measurement must not replace the more serious text, so
    // the same label keeps the lost one.
    report(AUDIO_QUALITY_DOWN);
    EXPECT_EQ(lost, m_pWindow->ConnectionNotice()->text());
    EXPECT_TRUE(NoticeShown());
    Engine().OnRejoinChannelSuccess("room-7", kSelf, 20);
    // The notice goes although the last report was DOWN: that measurement belonged to the old
    // connection and must not come back as the poor-network text.
    EXPECT_TRUE(WaitFor([&]() { return !NoticeShown(); }, 5000));
    report(AUDIO_QUALITY_BAD);
    EXPECT_TRUE(NoticeShown()) << "the new connection's own measurement";
    EXPECT_EQ(poor, m_pWindow->ConnectionNotice()->text());

    // Left with a poor network: the next lesson starts without the notice.
    ExpectNoNoticeInTheNextLesson();
}

// A screen smaller than the frame (1366 x 768): the window, the page, the tiles and the layers
// drawn at the shrink, while every place the page and the service see stays in the frame.
class ShrunkTileTest : public TileEngineTest
{
protected:
    void SetUp() override
    {
        // The smaller of the two ratios counts: 1366 / 1440 is about 0.9486 and 768 / 810 about
        // 0.9481, so 0.948 fits both ways. It is set before the base set-up, so that everything
        // made there already sees it.
        DrawingScale::SetSceneShrink(0.948);
        TileEngineTest::SetUp();
    }
    void TearDown() override
    {
        TileEngineTest::TearDown();
        // Reset after the base tear-down, in the reverse order of SetUp. The shrink is shared by
        // the whole process, and left at 0.948 it would move the tiles in tests that run later.
        DrawingScale::SetSceneShrink(1.0);
    }
    QVariant PageValue(const QString& script)
    {
        QVariant value;
        // A flag of its own is needed because a script may well yield an invalid value. The
        // callback runs from the event loop inside WaitFor; if it does not come within 10 seconds
        // the result is an invalid QVariant, whose toInt() is 0, and the callers' comparisons
        // fail.
        bool bDone = false;
        m_pWindow->BrowserView()->WebView()->page()->runJavaScript(script,
                                                                   [&](const QVariant& v)
                                                                   {
                                                                       value = v;
                                                                       bDone = true;
                                                                   });
        WaitFor([&]() { return bDone; }, 10000);
        return value;
    }
    static QSizeF SceneSize(const QQuickWidget* layer) { return layer->rootObject()->size(); }
};

TEST_F(ShrunkTileTest, TheWindowThePageAndTheLayersFitTheScreenWhole)
{
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    // 1440 * 0.948 = 1365.12 and 810 * 0.948 = 767.88, rounded to 1365 and 768.
    EXPECT_EQ(QSize(1365, 768), m_pWindow->size());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint off = m_pWindow->geometry().center() - screen.center();
    // Rounding an odd width or height can move the centre by a pixel each way, so a total of 2 is
    // allowed.
    EXPECT_LE(std::abs(off.x()) + std::abs(off.y()), 2) << "centred";
    EXPECT_EQ(m_pWindow->rect(), m_pWindow->BrowserView()->geometry());
    EXPECT_NEAR(0.948, m_pWindow->BrowserView()->WebView()->zoomFactor(), 0.001);
    // The loading notice, then the trophy layer: the whole window, their scenes the frame.
    ASSERT_TRUE(LoadingShown());
    EXPECT_EQ(m_pWindow->rect(), m_pWindow->PopupView()->geometry());
    // The widget fills the shrunken window while its scene keeps the frame's size, so the scene's
    // own coordinates need no change.
    EXPECT_EQ(QSizeF(1440, 810), SceneSize(m_pWindow->PopupView()));
    m_pWindow->SetClassTexts(ClassInfo(kSelf), ClassState(kThreeStudents));
    Call("InitClass");
    // The page is laid out in the frame as before.
    EXPECT_EQ(1440, PageValue(QStringLiteral("window.innerWidth")).toInt());
    EXPECT_EQ(810, PageValue(QStringLiteral("window.innerHeight")).toInt());
    Call("AddAllTrophy");
    ASSERT_TRUE(m_pWindow->TrophyWidget()->isVisible());
    EXPECT_EQ(m_pWindow->rect(), m_pWindow->TrophyWidget()->geometry());
    EXPECT_EQ(QSizeF(1440, 810), SceneSize(m_pWindow->TrophyWidget()));
    Shoot("lesson-trophy-shrunk");
    m_pWindow->TrophyWidget()->hideTrophy();
    Shoot("lesson-shrunk");
}

TEST_F(ShrunkTileTest, TilesLandAtTheShrinkOfTheirFramePlaces)
{
    m_pWindow->show();
    Apply(kThreeStudents);
    // The edges are rounded and the size is their difference. Left: 1140 * 0.948 = 1080.72, so
    // 1081; right: 1420 * 0.948 = 1346.16, so 1346; width 1346 - 1081 = 265.
    EXPECT_EQ(QRect(1081, 66, 265, 218), m_pWindow->TeacherTile()->geometry());
    EXPECT_EQ(QRect(1140, 70, 280, 230), m_pWindow->TeacherTile()->FrameGeometry());
    // The page's message, in the frame.
    Json::Value move = Rect(QRect(860, 420, 160, 120));
    move["type"] = "SetVideoPos";
    move["target"] = 910002;
    Message(move);
    EXPECT_EQ(QRect(815, 398, 152, 114), Movable(910002)->geometry());
    EXPECT_EQ(QRect(860, 420, 160, 120), Movable(910002)->FrameGeometry());
    // The seat row lies whole in the window, the seat of index 4 at the frame's (860, 644).
    EXPECT_EQ(QRect(815, 611, 247, 138), Seat(910003)->geometry());
    for (const CVideoView* seat : m_pWindow->StudentTilesB())
    {
        EXPECT_TRUE(m_pWindow->rect().contains(seat->geometry())) << seat->GetId();
        EXPECT_TRUE(seat->rect().contains(seat->TrophyButton()->geometry())) << seat->GetId();
        EXPECT_TRUE(seat->rect().contains(seat->AudioButton()->geometry())) << seat->GetId();
    }

    // The notice over the tiles: at the shrink of its place in the frame.
    vtVideoAudio::CEngineEvent lost(vtVideoAudio::ENGINE_EVENT_VIDEO_CHANGED, nullptr,
                                    static_cast<vtVideoAudio::WindowHandle>(m_pWindow->winId()));
    // Sent straight to the window, with no lesson joined and no engine handler involved, so the
    // notice can be checked without waiting.
    QCoreApplication::sendEvent(m_pWindow.get(), &lost);
    ASSERT_TRUE(NoticeShown());
    EXPECT_EQ(QRect(446, 15, 474, 49), m_pWindow->ConnectionNotice()->parentWidget()->geometry());
}

// The teacher drags in the window; the page hears the places in the frame.
TEST_F(ShrunkTileTest, DragReportsFramePlaces)
{
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    Apply(kThreeStudents, kTeacher);
    CVideoView* tile = Movable(910002);
    // Off the corner by a pixel (a null point would press the middle).
    const QPoint grab(1, 1);
    struct SCase
    {
        const char* what;
        const char* hot; // the page's hot areas, in the frame
        QPoint to;       // where the tile's top-left corner is dragged in the window
        QRect expected;  // in the frame
        QRect drawn;     // in the window
    };
    // The drop point is in window pixels and is turned back into the frame: 379 / 0.948 is about
    // 399.8 and 190 / 0.948 about 200.4, which gives (400, 200). In the last case 493 / 0.948 is
    // about 520, the same bottom band as in the unshrunk drag test.
    const std::vector<SCase> cases = {
        {"no hot area: keeps the corner", "[]", QPoint(379, 190), QRect(400, 200, 260, 146),
         QRect(379, 190, 247, 138)},
        {"onto the page's hot area", R"([{"x":420,"y":220,"width":100,"height":80}])", QPoint(379, 190),
         QRect(420, 220, 100, 80), QRect(398, 209, 95, 75)},
        {"bottom band: default place", "[]", QPoint(379, 493), QRect(300, 644, 260, 146),
         QRect(284, 611, 247, 138)},
    };
    for (const SCase& c : cases)
    {
        // Goes through the page's method rather than the tile's setter, so that the hot areas
        // arrive in frame coordinates as the page sends them.
        Call("SetAllVideoHotArea", {QStringLiteral(R"({"1v1":false,"hotarea":%1})").arg(c.hot)});
        tile->SetVideoPos(100, 100, 200, 120);
        m_pEvents->clear();
        QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, grab);
        QMouseEvent drag(QEvent::MouseMove, grab, m_pWindow->mapToGlobal(c.to + grab), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tile, &drag);
        QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, grab);
        EXPECT_EQ(c.expected, tile->FrameGeometry()) << c.what;
        EXPECT_EQ(c.drawn, tile->geometry()) << c.what;
        const auto events = Events(1, 5000);
        ASSERT_EQ(1u, events.size()) << c.what;
        // Parsed rather than searched as text, so that all four numbers can be compared with the
        // frame rectangle. Window pixels sent by mistake would show here: 379 instead of 400.
        const Json::Value sent = ParseJsonText(events[0].value.toStdString());
        EXPECT_EQ("SetVideoPos", sent["type"].asString()) << c.what;
        EXPECT_EQ(c.expected,
                  QRect(sent["x"].asInt(), sent["y"].asInt(), sent["width"].asInt(), sent["height"].asInt()))
            << c.what;
    }

    // Dragged past the window's corner, held inside the frame and the window.
    tile->SetVideoPos(100, 100, 200, 120);
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, grab);
    QMouseEvent far(QEvent::MouseMove, grab, m_pWindow->mapToGlobal(QPoint(2000, 2000)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tile, &far);
    // Checked before the release, while the tile still has its dragged size of 200 x 120: the
    // frame's 1440 x 810 leaves 1440 - 200 = 1240 and 810 - 120 = 690. A release would snap it to
    // another place or size.
    EXPECT_EQ(QRect(1240, 690, 200, 120), tile->FrameGeometry());
    EXPECT_EQ(m_pWindow->rect().bottomRight(), tile->geometry().bottomRight()) << "no pixel past the window";
    // Ends the drag, so that the tile is not torn down with the mouse button still held.
    QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, grab);
}

} // namespace
