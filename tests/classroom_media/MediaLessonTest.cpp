// The demo lesson with live video: the lesson service runs the media server (--media-server) and
// the scripted teacher's test stream, the lesson window on the real engine joins with what the
// class information names, and the teacher tile shows the teacher's picture. The service, its
// media server and the window share a private network namespace that the test enters first (as
// an ordinary user in a user namespace of her own); skipped where the kernel refuses that.

#include "ClassManager.h"
#include "ClassroomTestSupport.h"
#include "EngineEvent.h"
#include "JanusServer.h"
#include "LessondProcess.h"
#include "QuillonClassWindow.h"
#include "TrophyWidget.h"
#include "TurnTestServer.h"
#include "VideoView.h"
#include "vtHttps.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/value.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

namespace
{
constexpr int kSkipped = 77;
CLessondProcess* g_pService = nullptr;
std::string g_sServiceData;
// The school's TURN server beside the media server; the service hands out credentials for it.
CTurnTestServer* g_pTurn = nullptr;

// What the window gets from the engine: the first remote frames (code, uid), and the loudest
// level each uid had in the volume reports.
class CEngineEventLog : public QObject
{
public:
    std::vector<std::pair<int, std::uint32_t>> frames;
    std::map<std::uint32_t, unsigned> loudest;
    std::vector<std::uint32_t> offline;
    int lost = 0;
    int rejoined = 0;

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (vtVideoAudio::CEngineEvent* engineEvent = vtVideoAudio::AsEngineEvent(e))
        {
            if (engineEvent->Code() == vtVideoAudio::ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME)
            {
                frames.emplace_back(engineEvent->Code(),
                                    engineEvent->PayloadAs<vtVideoAudio::EngineRemoteFramePayload>()->uid);
            }
            lost += engineEvent->Code() == vtVideoAudio::ENGINE_EVENT_VIDEO_CHANGED ? 1 : 0;
            rejoined += engineEvent->Code() == vtVideoAudio::ENGINE_EVENT_REJOIN_CHANNEL ? 1 : 0;
            if (engineEvent->Code() == vtVideoAudio::ENGINE_EVENT_USER_OFFLINE)
            {
                offline.push_back(engineEvent->PayloadAs<vtVideoAudio::EngineUserOfflinePayload>()->uid);
            }
            if (engineEvent->Code() == vtVideoAudio::WM_AUDIO_VOLUME)
            {
                const auto* volume = engineEvent->PayloadAs<vtVideoAudio::EngineVolumePayload>();
                for (std::uint32_t i = 0; i < volume->speakerCount; ++i)
                {
                    unsigned& level = loudest[volume->speakers[i].uid];
                    level = std::max(level, static_cast<unsigned>(volume->speakers[i].volume));
                }
            }
        }
        return false;
    }
};

struct SSignedIn
{
    std::string sUserInfo;
    std::string sCookie;
};

SSignedIn SignIn()
{
    SSignedIn out;
    vtHttp::IVTStudentHttpInterface* p = vtHttp::CreateStudentObject("QuillonClassroomMediaTest/1.0");
    if (p->LoginByPassword("13800138000", "demo1234", out.sUserInfo) == 0)
    {
        const Json::Value user = ParseJsonText(out.sUserInfo);
        out.sCookie = "userId=" + user["userId"].asString() + "; passToken=" + user["passToken"].asString();
    }
    vtHttp::FreeStudentObject(p);
    return out;
}

struct SRunning
{
    int nLevel = 0;
    int nUnit = 0;
    int nLesson = 0;
    qlonglong nStartTime = 0;
};

// The demo lesson running now, and its package stored where the download loop puts it.
SRunning RunningLessonWithPackage(httplib::Client& client, const std::string& cookie)
{
    SRunning out;
    const auto list = client.Get("/api/course/info/list", {{"Cookie", cookie}});
    if (!list)
    {
        return out;
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Lessons sit in phases, at whatever depth: every object with a start and an end time.
    std::function<void(const Json::Value&)> visit = [&](const Json::Value& value)
    {
        if (value.isObject() && value["class_start_time"].isNumeric())
        {
            const qlonglong start = value["class_start_time"].asInt64();
            if (start != 0 && start <= now && now <= value["class_end_time"].asInt64())
            {
                out = {value["level"].asInt(), value["unit"].asInt(), value["lesson"].asInt(), start};
            }
        }
        if (value.isObject() || value.isArray())
        {
            for (const Json::Value& member : value)
            {
                visit(member);
            }
        }
    };
    visit(ParseJsonText(list->body));
    const std::string query = "/quillon/courseware/student_download?level=" + std::to_string(out.nLevel) +
                              "&unit=" + std::to_string(out.nUnit) + "&lesson=" + std::to_string(out.nLesson);
    const auto info = client.Get(query.c_str(), {{"Cookie", cookie}});
    const std::string url = info ? ParseJsonText(info->body)["result"]["download_url"].asString() : "";
    if (url.find("/quillon/") == std::string::npos)
    {
        out.nStartTime = 0;
        return out;
    }
    const auto package = client.Get(url.substr(url.find("/quillon/")).c_str());
    QDir().mkpath(CClassManager::CoursesFolder());
    QFile file(CClassManager::CoursesFolder() + CClassManager::LessonKey(out.nLevel, out.nUnit, out.nLesson) +
               ".zip");
    if (!package || package->status != 200 || !file.open(QIODevice::WriteOnly) ||
        file.write(package->body.data(), static_cast<qint64>(package->body.size())) !=
            static_cast<qint64>(package->body.size()))
    {
        out.nStartTime = 0;
    }
    return out;
}

// The test picture's bars: a yellow and a cyan among the pixels of the surface.
bool ShowsTestPicture(QWidget* surface)
{
    const QImage image = surface->screen()->grabWindow(surface->winId()).toImage();
    bool yellow = false;
    bool cyan = false;
    for (int y = 0; y < image.height(); y += 4)
    {
        for (int x = 0; x < image.width(); x += 4)
        {
            const QColor c = image.pixelColor(x, y);
            yellow = yellow || (c.red() > 150 && c.green() > 150 && c.blue() < 90);
            cyan = cyan || (c.red() < 90 && c.green() > 150 && c.blue() > 150);
        }
    }
    return yellow && cyan;
}

// A simulated classmate's ball: mostly black, with white.
bool ShowsBall(QWidget* surface)
{
    const QImage image = surface->screen()->grabWindow(surface->winId()).toImage();
    int dark = 0;
    int all = 0;
    bool white = false;
    for (int y = 0; y < image.height(); y += 2)
    {
        for (int x = 0; x < image.width(); x += 2)
        {
            const QColor c = image.pixelColor(x, y);
            dark += c.value() < 40 ? 1 : 0;
            white = white || c.value() > 200;
            ++all;
        }
    }
    return all > 0 && dark * 10 > all * 6 && white;
}

// The service's child process of that name, or 0.
pid_t ServiceChild(const std::string& name)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries)
    {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!entry.toInt() || !stat.open(QIODevice::ReadOnly))
        {
            continue;
        }
        // pid (comm) state ppid ...
        const QString text = QString::fromUtf8(stat.readAll());
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        const QStringList rest = text.mid(close + 2).split(' ');
        const QString comm = open > 0 && close > open ? text.mid(open + 1, close - open - 1) : QString();
        if (comm == QString::fromStdString(name) && rest.size() > 1 && rest[1].toInt() == g_pService->Pid())
        {
            return entry.toInt();
        }
    }
    return 0;
}

bool ServiceSaid(const std::string& text)
{
    for (const std::string& line : g_pService->Lines())
    {
        if (line.find(text) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

void WriteMediaSettings(const std::string& domain, const std::string& media = "");

// Behind a home router that lets only the school's TURN server through (the settings file forces
// the relay): the teacher's picture still arrives, through the relay, with the credential the
// service made for this student, and no log of the program or the service holds it.
TEST(MediaLessonTest, ForcedToTheRelayTheTeacherTileStillShowsThePicture)
{
    WriteMediaSettings(g_pService->Base(), "relay_only=true\n");
    const SSignedIn user = SignIn();
    ASSERT_FALSE(user.sCookie.empty());
    httplib::Client client(g_pService->Base());
    const SRunning lesson = RunningLessonWithPackage(client, user.sCookie);
    ASSERT_NE(0, lesson.nStartTime);
    Json::Value media;
    {
        auto host = std::make_unique<CTestClassHost>();
        host->account = QString::fromStdString(user.sUserInfo);
        CQuillonClassWindow window(std::move(host), nullptr);
        window.JoinClass(lesson.nLevel, lesson.nUnit, lesson.nLesson, lesson.nStartTime);
        ASSERT_TRUE(QTest::qWaitFor([&]() { return window.TeacherTile() != nullptr; }, 60000));
        const Json::Value info = ParseJsonText(window.ClassInfo().toStdString());
        media = info["mediaServer"];
        ASSERT_TRUE(media["turn"].isArray()) << window.ClassInfo().toStdString();
        EXPECT_EQ(media["turn"][0].asString(), std::string("turn:") + quillon::MEDIA_NETWORK_ADDRESS + ":" +
                                                   std::to_string(g_pTurn->Port()) + "?transport=udp");
        // The service's time-limited credential: "<expiry>:<uid>" and its digest.
        const std::string turnUser = media["turnUser"].asString();
        EXPECT_EQ(turnUser.substr(turnUser.find(':') + 1), info["id"].asString());
        EXPECT_FALSE(media["turnPassword"].asString().empty());
        EXPECT_FALSE(media.isMember("relayOnly"));

        EXPECT_TRUE(
            QTest::qWaitFor([&]() { return ShowsTestPicture(window.TeacherTile()->VideoSurface()); }, 30000));
        EXPECT_GT(g_pTurn->AllocationsFor(turnUser), 0) << g_pTurn->Log();
    }
    WriteMediaSettings(g_pService->Base());

    // The engine's log and the program's logs beside the test program; the service's output.
    int logs = 0;
    QDirIterator files(QCoreApplication::applicationDirPath(), {"*.log", "*.txt"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
    {
        QFile log(files.next());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
        const QByteArray text = log.readAll();
        logs += text.contains("relay only") ? 1 : 0;
        for (const char* key : {"turnUser", "turnPassword"})
        {
            EXPECT_FALSE(text.contains(QByteArray::fromStdString(media[key].asString())))
                << key << " in " << log.fileName().toStdString();
        }
    }
    EXPECT_GT(logs, 0) << "the engine log tells how media went";
    for (const std::string& line : g_pService->Lines())
    {
        EXPECT_EQ(std::string::npos, line.find(media["turnPassword"].asString())) << line;
        EXPECT_EQ(std::string::npos, line.find(media["turnUser"].asString())) << line;
    }
}

TEST(MediaLessonTest, TheTeacherTileShowsTheScriptedTeachersLivePicture)
{
    const SSignedIn user = SignIn();
    ASSERT_FALSE(user.sCookie.empty());
    httplib::Client client(g_pService->Base());
    const SRunning lesson = RunningLessonWithPackage(client, user.sCookie);
    ASSERT_NE(0, lesson.nStartTime);

    auto host = std::make_unique<CTestClassHost>();
    host->account = QString::fromStdString(user.sUserInfo);
    CQuillonClassWindow window(std::move(host), nullptr);
    CEngineEventLog events;
    window.installEventFilter(&events);
    window.JoinClass(lesson.nLevel, lesson.nUnit, lesson.nLesson, lesson.nStartTime);
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return window.TeacherTile() != nullptr && window.OwnTileA() != nullptr; }, 60000));

    // What the window was told: this participant's own credentials for the classroom's room.
    const Json::Value info = ParseJsonText(window.ClassInfo().toStdString());
    const Json::Value& media = info["mediaServer"];
    ASSERT_TRUE(media.isObject()) << window.ClassInfo().toStdString();
    EXPECT_EQ(std::string("http://") + quillon::MEDIA_NETWORK_ADDRESS, media["url"].asString().substr(0, 16));
    EXPECT_NE(0u, media["room"].asUInt64());
    EXPECT_EQ(quillon::MEDIA_NETWORK_ADDRESS, media["iceAddress"].asString());
    EXPECT_FALSE(media["pin"].asString().empty());
    EXPECT_FALSE(media["token"].asString().empty());

    const std::uint32_t teacherId = static_cast<std::uint32_t>(window.TeacherTile()->GetId());
    EXPECT_TRUE(QTest::qWaitFor(
        [&]()
        {
            for (const auto& frame : events.frames)
            {
                if (frame.second == teacherId)
                {
                    return true;
                }
            }
            return false;
        },
        30000));
    EXPECT_TRUE(
        QTest::qWaitFor([&]() { return ShowsTestPicture(window.TeacherTile()->VideoSurface()); }, 15000));
    // The student hears the scripted teacher's tone, and her own tile shows her own (test) camera.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return events.loudest[teacherId] > 0; }, 10000));
    EXPECT_TRUE(
        QTest::qWaitFor([&]() { return ShowsTestPicture(window.OwnTileA()->VideoSurface()); }, 10000));

    // A trophy over the live lesson: the tiles go on showing their pictures around the cups and
    // badges (QUILLON_SCREENSHOT_DIR keeps a picture of it).
    window.onInvokeMethodNotify(0, 0, QStringLiteral("AddAllTrophy"), {});
    ASSERT_TRUE(window.TrophyWidget()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&]()
        {
            return window.TrophyWidget()->isVisible() && !window.TrophyWidget()->CoverArea().isEmpty() &&
                   ShowsTestPicture(window.TeacherTile()->VideoSurface()) &&
                   ShowsTestPicture(window.OwnTileA()->VideoSurface());
        },
        1400));
    const QString shots = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    const auto* bigCup =
        window.TrophyWidget()->rootObject()->findChild<QQuickItem*>(QStringLiteral("bigCup"));
    if (!shots.isEmpty() && bigCup != nullptr &&
        QTest::qWaitFor([&]() { return bigCup->scale() > 0.9 || window.TrophyWidget()->isHidden(); }, 3000))
    {
        QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/media-trophy.png"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window.TrophyWidget()->isHidden(); }, 5000));

    // The other way round: the scripted teacher sees and hears the student.
    const std::string studentId = info["id"].asString();
    const QString teacherLog =
        QString::fromStdString(g_sServiceData + "/janus/teacher-" + info["classroomId"].asString() + ".log");
    auto teacherSaid = [&](const std::string& text)
    {
        QFile log(teacherLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(QByteArray::fromStdString(text));
    };
    EXPECT_TRUE(QTest::qWaitFor([&]() { return teacherSaid("sees " + studentId + " 640x480"); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return teacherSaid("hears " + studentId); }, 10000));

    // The classmate in the lesson (no account: simulated) sends her picture; Tom, who has not
    // come, sends nothing.
    const std::uint32_t lily = 910002;
    const std::uint32_t tom = 910003;
    auto lilyShown = [&]()
    {
        for (const auto* tiles : {&window.StudentTilesA(), &window.StudentTilesB()})
        {
            for (CVideoView* tile : *tiles)
            {
                if (static_cast<std::uint32_t>(tile->GetId()) == lily && ShowsBall(tile->VideoSurface()))
                {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(lilyShown, 20000));
    const std::string classroomId = info["classroomId"].asString();
    EXPECT_TRUE(
        ServiceSaid("media simulated classmate " + std::to_string(lily) + " of " + classroomId + " started"));
    EXPECT_FALSE(ServiceSaid("media simulated classmate " + std::to_string(tom)));
    // She leaves: her stream ends and the window hears she is gone.
    httplib::Client console(g_pService->Base());
    const std::string offline = R"({"classroomId":")" + classroomId +
                                R"(","command":{"method":"SetOnline","target":910002,"online":false}})";
    const auto left = console.Post("/teacher/api/command", {{"X-Teacher-Secret", CLessondProcess::kSecret}},
                                   offline, "application/json");
    ASSERT_TRUE(left && left->status == 200) << (left ? left->body : "");
    EXPECT_TRUE(QTest::qWaitFor(
        [&]()
        { return ServiceSaid("media simulated classmate 910002 of " + classroomId + " stopped: offline"); },
        10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&]()
        { return std::find(events.offline.begin(), events.offline.end(), lily) != events.offline.end(); },
        10000));

    // The media server dies mid-lesson: the window is told the connection is lost, says so over
    // the tiles and goes on; the service starts the server again with its rooms, the notice goes
    // and the teacher's picture comes back.
    const pid_t mediaServer = ServiceChild("janus");
    ASSERT_GT(mediaServer, 0);
    auto teacherFrames = [&]()
    {
        return std::count_if(events.frames.begin(), events.frames.end(),
                             [&](const std::pair<int, std::uint32_t>& frame)
                             { return frame.second == teacherId; });
    };
    const auto framesBefore = teacherFrames();
    ASSERT_EQ(0, kill(mediaServer, SIGKILL));
    auto noticeShown = [&]()
    { return window.ConnectionNotice() != nullptr && window.ConnectionNotice()->isVisible(); };
    EXPECT_TRUE(QTest::qWaitFor([&]() { return events.lost > 0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(noticeShown, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return ServiceSaid("media server started again"); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return events.rejoined > 0; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !noticeShown(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return teacherFrames() > framesBefore; }, 20000));
    EXPECT_TRUE(
        QTest::qWaitFor([&]() { return ShowsTestPicture(window.TeacherTile()->VideoSurface()); }, 10000));

    // The teacher gets the same room with a token of the teacher's own.
    const auto teacherLogin =
        client.Post("/id/login/pwd", "externalId=teacher&password=teach1234&sid=teacher",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(teacherLogin);
    const Json::Value teacher = ParseJsonText(teacherLogin->body)["result"];
    const std::string teacherCookie =
        "userId=" + teacher["userId"].asString() + "; serviceToken=" + teacher["serviceToken"].asString();
    const std::string infoQuery =
        "/client/classroom/token?classStartTime=" + std::to_string(lesson.nStartTime);
    const auto teacherInfo = client.Get(infoQuery.c_str(), {{"Cookie", teacherCookie}});
    ASSERT_TRUE(teacherInfo);
    const Json::Value teacherMedia = ParseJsonText(teacherInfo->body)["result"]["mediaServer"];
    EXPECT_EQ(media["room"].asUInt64(), teacherMedia["room"].asUInt64()) << teacherInfo->body;
    EXPECT_EQ(media["pin"].asString(), teacherMedia["pin"].asString());
    EXPECT_FALSE(teacherMedia["token"].asString().empty());
    EXPECT_NE(media["token"].asString(), teacherMedia["token"].asString());

    // The lesson's end stops the scripted teacher (the line comes once it has ended).
    httplib::Client teacherApi(g_pService->Base());
    const std::string close = R"({"classroomId":")" + info["classroomId"].asString() +
                              R"(","command":{"method":"Close","model":2}})";
    const auto closed = teacherApi.Post(
        "/teacher/api/command", {{"X-Teacher-Secret", CLessondProcess::kSecret}}, close, "application/json");
    ASSERT_TRUE(closed && closed->status == 200);
    const std::string stopped = "media scripted teacher of " + info["classroomId"].asString() + " stopped";
    EXPECT_TRUE(QTest::qWaitFor([&]() { return ServiceSaid(stopped); }, 10000));

    // An ended lesson names no media server.
    const auto ended = client.Get(infoQuery.c_str(), {{"Cookie", user.sCookie}});
    ASSERT_TRUE(ended);
    EXPECT_EQ("ended", ParseJsonText(ended->body)["result"]["status"].asString()) << ended->body;
    EXPECT_FALSE(ParseJsonText(ended->body)["result"].isMember("mediaServer")) << ended->body;

    // Neither the pin nor the token ever reach the service's output.
    for (const std::string& line : g_pService->Lines())
    {
        EXPECT_EQ(std::string::npos, line.find(media["pin"].asString())) << line;
        EXPECT_EQ(std::string::npos, line.find(media["token"].asString())) << line;
        EXPECT_EQ(std::string::npos, line.find(teacherMedia["token"].asString())) << line;
    }
}

// The settings beside the test program: the service, the engine's test picture for the
// machine's missing camera, and the [media] keys given.
void WriteMediaSettings(const std::string& domain, const std::string& media)
{
    const std::string dir = QCoreApplication::applicationDirPath().toStdString() + "/config";
    QDir().mkpath(QString::fromStdString(dir));
    std::ofstream ini(dir + "/interface.ini", std::ios::trunc);
    ini << "[region]\ndomain=" << domain << "\n[engine]\nvideo_test_pattern=true\n[media]\n" << media;
}
} // namespace

int main(int argc, char** argv)
{
    // Before any thread: the service, its media server and the window live in this namespace
    // (an ordinary user's in a user namespace of her own); the display and the sound server stay
    // outside it.
    std::string error;
    bool refused = false;
    if (!quillon::EnterPrivateMediaNetwork(error, &refused))
    {
        std::fprintf(refused ? stdout : stderr, "%s: %s\n", refused ? "skipped" : "no private media network",
                     error.c_str());
        return refused ? kSkipped : 1;
    }
    QTemporaryDir configHome;
    PrepareClassroomTestProcess(configHome.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuillonStudent"));
    gst_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir serviceData;
    // The TURN server shares a secret with the service, which makes each participant's credential.
    const std::string turnFolder = serviceData.path().toStdString() + "/turn";
    STurnTestConfig turnConfig;
    turnConfig.folder = turnFolder;
    turnConfig.address = quillon::MEDIA_NETWORK_ADDRESS;
    turnConfig.sharedSecret = "turn-secret-" + std::to_string(getpid());
    CTurnTestServer turn;
    if (!turn.Start(turnConfig, error))
    {
        std::fprintf(stderr, "no TURN server: %s\n", error.c_str());
        return 1;
    }
    g_pTurn = &turn;
    const std::string secretFile = turnFolder + "/shared-secret";
    std::ofstream(secretFile, std::ios::trunc) << turnConfig.sharedSecret << "\n";
    const std::string turnAddress = std::string("turn:") + quillon::MEDIA_NETWORK_ADDRESS + ":" +
                                    std::to_string(turn.Port()) + "?transport=udp";
    CLessondProcess service(serviceData.path().toStdString(), {"--media-server", "--media-turn", turnAddress,
                                                               "--media-turn-secret-file", secretFile});
    if (service.Base().empty())
    {
        std::fprintf(stderr, "lessond --media-server did not start\n");
        return 1;
    }
    g_pService = &service;
    g_sServiceData = serviceData.path().toStdString();
    WriteMediaSettings(service.Base());
    const int rc = RUN_ALL_TESTS();
    g_pService = nullptr;
    g_pTurn = nullptr;
    return rc;
}
