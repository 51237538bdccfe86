// A whole lesson in the real browser: the demo account's running lesson with the package the
// service hands out, the sample courseware making its calls, and the scripted teacher's award,
// mute and end of the lesson reaching the tiles and the notice.

#include "ClassManager.h"
#include "ClassWindowFixture.h"
#include "ClassroomTestEnv.h"
#include "TrophyWidget.h"
#include "VideoView.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <httplib.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>

namespace
{

// The package of the lesson as the service hands it out, stored where the download loop puts it.
bool DownloadPackage(const SLesson& lesson)
{
    const Json::Value user = ParseJsonText(DemoUserInfo().toStdString());
    httplib::Client client(Service().Base());
    const std::string cookie =
        "userId=" + user["userId"].asString() + "; passToken=" + user["passToken"].asString();
    const std::string query = "/quillon/courseware/student_download?level=" + std::to_string(lesson.nLevel) +
                              "&unit=" + std::to_string(lesson.nUnit) +
                              "&lesson=" + std::to_string(lesson.nLesson);
    const auto info = client.Get(query.c_str(), {{"Cookie", cookie}});
    if (!info || info->status != 200)
    {
        return false;
    }
    const std::string url = ParseJsonText(info->body)["result"]["download_url"].asString();
    const std::string path = url.substr(url.find("/quillon/"));
    const auto package = client.Get(path.c_str());
    if (!package || package->status != 200)
    {
        return false;
    }
    QDir().mkpath(CClassManager::CoursesFolder());
    QFile file(CClassManager::CoursesFolder() +
               CClassManager::LessonKey(lesson.nLevel, lesson.nUnit, lesson.nLesson) + ".zip");
    return file.open(QIODevice::WriteOnly) &&
           file.write(package->body.data(), static_cast<qint64>(package->body.size())) ==
               static_cast<qint64>(package->body.size());
}

bool RunTeacherScript(const std::string& classroomId, const Json::Value& steps)
{
    Json::Value body;
    body["classroomId"] = classroomId;
    body["steps"] = steps;
    Json::StreamWriterBuilder writer;
    httplib::Client client(Service().Base());
    const auto res = client.Post("/teacher/api/script", {{"X-Teacher-Secret", CLessondProcess::kSecret}},
                                 Json::writeString(writer, body), "application/json");
    return res && res->status == 200 && ParseJsonText(res->body)["code"].asInt() == 0;
}

Json::Value Step(int afterMs, const char* command)
{
    Json::Value step;
    step["afterMs"] = afterMs;
    step["command"] = ParseJsonText(command);
    return step;
}

using LessonTest = ClassWindowFixture;

TEST_F(LessonTest, DemoLessonRunsWithTheTeachersCommandsAndEnds)
{
    m_pHost->account = DemoUserInfo();
    ASSERT_FALSE(m_pHost->account.isEmpty());
    const SLesson lesson = RunningDemoLesson();
    ASSERT_NE(0, lesson.nStartTime);
    ASSERT_TRUE(DownloadPackage(lesson));
    QSignalSpy visible(m_pWindow.get(), &CQuillonClassWindow::signalClassVisible);
    // Whether the tiles were made already as each answer reached the page.
    std::vector<std::pair<QString, bool>> tilesAtAnswer;
    QObject::connect(m_pWindow->BrowserView(), &CBrowserView::signalEventDelivered, m_pWindow.get(),
                     [&](const QString& name, const QVariantMap&)
                     { tilesAtAnswer.emplace_back(name, m_pWindow->TeacherTile() != nullptr); });

    m_pWindow->JoinClass(lesson.nLevel, lesson.nUnit, lesson.nLesson, lesson.nStartTime);
    EXPECT_TRUE(LoadingShown());
    // The page asked for the client, the classroom and the state, then called "InitClass".
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return m_pWindow->BrowserView()->isVisible() && !m_pWindow->PopupView()->isVisible(); },
        60000));
    const std::vector<SEvent> events = Events(3);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ("GetClientInfo", events[0].name);
    EXPECT_EQ("GetClassInfo", events[1].name);
    EXPECT_EQ("GetClassState", events[2].name);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(events[i].success) << events[i].name.toStdString();
    }
    // The state's answer reached the page before the tiles were made from it; they came after,
    // before the page's "InitClass".
    ASSERT_GE(tilesAtAnswer.size(), 3u);
    EXPECT_EQ("GetClassState", tilesAtAnswer[2].first);
    EXPECT_FALSE(tilesAtAnswer[2].second);
    EXPECT_NE(nullptr, m_pWindow->TeacherTile());

    // The teacher, this student on seat 1, Lily on seat 2 and Tom (offline) on seat 3.
    const Json::Value info = ParseJsonText(m_pWindow->ClassInfo().toStdString());
    const int self = info["id"].asInt();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return m_pWindow->StudentTilesA().size() == 3; }, 5000));
    ASSERT_NE(nullptr, m_pWindow->TeacherTile());
    ASSERT_NE(nullptr, m_pWindow->OwnTileA());
    EXPECT_EQ(self, m_pWindow->OwnTileA()->GetId());
    EXPECT_EQ(1, m_pWindow->OwnTileA()->GetIndex());
    EXPECT_FALSE(m_pWindow->OwnTileA()->isHidden());
    EXPECT_EQ(
        1u,
        m_comm.Matching("JoinChannel " + info["classroomId"].asString() + " " + std::to_string(self)).size());
    CVideoView* lily = nullptr;
    for (CVideoView* v : m_pWindow->StudentTilesA())
    {
        if (v->GetId() == 910002)
        {
            lily = v;
        }
        if (v->GetId() == 910003)
        {
            EXPECT_TRUE(v->isHidden());
        }
    }
    ASSERT_NE(nullptr, lily);
    ASSERT_TRUE(lily->GetAudioEnable());
    const int trophies = m_pWindow->OwnTileA()->GetTrophy();

    const std::string award =
        R"({"method":"ReceiveSingleMsg","msg":{"type":"AddTrophy","target":)" + std::to_string(self) + "}}";
    Json::Value steps(Json::arrayValue);
    steps.append(Step(300, award.c_str()));
    steps.append(Step(
        1500,
        R"({"method":"ReceiveSingleMsg","msg":{"type":"SetAudioEnable","target":910002,"enable":false}})"));
    steps.append(Step(3000, R"({"method":"Close","model":2})"));
    ASSERT_TRUE(RunTeacherScript(info["classroomId"].asString(), steps));

    EXPECT_TRUE(QTest::qWaitFor([&]() { return !m_pWindow->TrophyWidget()->isHidden(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return m_pWindow->OwnTileA()->GetTrophy() == trophies + 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !lily->GetAudioEnable(); }, 15000));
    EXPECT_FALSE(m_comm.Matching("MuteRemoteAudio 910002 1").empty());

    // "Close" 2: the lesson is cleared at once and the end notice waits for OK.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return DialogText() == QStringLiteral("课程已经结束"); }, 15000));
    EXPECT_TRUE(m_pWindow->StudentTilesA().empty());
    EXPECT_TRUE(m_pWindow->ClassInfo().isEmpty());
    EXPECT_TRUE(m_pWindow->isVisible());
    QQuickItem* ok = m_pWindow->PopupView()->rootObject()->findChild<QQuickItem*>("dialogOk");
    ASSERT_NE(nullptr, ok);
    QMetaObject::invokeMethod(ok, "mousePressed");
    EXPECT_FALSE(m_pWindow->isVisible());
    ASSERT_FALSE(visible.isEmpty());
    EXPECT_FALSE(visible.last().first().toBool());
}

} // namespace
