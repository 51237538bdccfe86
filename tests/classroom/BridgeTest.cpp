// The courseware bridge: the method table, "Close", the worker methods against the lesson service,
// the client information, and which pages may call at all.

#include "ClassManager.h"
#include "ClassWindowFixture.h"
#include "ClassroomTestEnv.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QWebEngineView>

#include <json/value.h>

#include <algorithm>

namespace
{

// Counts the status requests in the lines the lesson service has written so far. The service runs
// for the whole program, so the number includes requests from earlier tests; callers take a count
// beforehand and compare the difference.
int StatusRequests()
{
    const auto lines = Service().Lines();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line)
                      { return line.find("request GET /client/classroom/status") != std::string::npos; }));
}

// A page whose script runs on load.
QString PageWithScript(const QString& script)
{
    return QStringLiteral("<!DOCTYPE html><html><body><script>%1</script></body></html>").arg(script);
}

using BridgeTest = ClassWindowFixture;

// Sends near misses of a real method name: other case, a trailing space, an unknown name and an
// empty one. The account is valid, so the silence comes from the names and not from missing user
// information. The exact name at the end shows that the bridge was able to answer all along.
TEST_F(BridgeTest, OnlyExactMethodNamesAreDispatched)
{
    m_pHost->account = R"({"passToken":"p","userId":7})";
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    for (const char* name : {"getclientinfo", "GetClientInfo ", "GETCLIENTINFO", "Unknown", ""})
    {
        Call(name);
    }
    // Sleeping gives a wrongly started worker time to finish, but runs no event loop; a queued
    // answer would be delivered by the wait inside Events just after.
    QThread::msleep(300);
    EXPECT_TRUE(Events(1, 500).empty());
    Call("GetClientInfo");
    const auto events = Events(1);
    // Events returns what arrived since SetUp, so a size of 1 also rules out a late answer to one
    // of the five earlier names.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("GetClientInfo", events[0].name);
}

// Drives "Close" through its argument shapes. The integers 2, 3 and 4 keep the window open with a
// notice; an argument list that is not a single integer hides the window without one, and so does
// the integer 1.
TEST_F(BridgeTest, CloseTakesOneIntegerModel)
{
    struct SCase
    {
        const char* what;
        QVariantList args;
        bool bStaysVisible;
        QString dialog;
    };
    // The text "2" and the pair 2, 3 both contain a model that would show a notice if it were
    // converted or if extra arguments were dropped, so these rows fail as soon as the reading
    // becomes lenient.
    const std::vector<SCase> cases = {
        {"2: lesson ended", {2}, true, QStringLiteral("课程已经结束")},
        {"3: failed to start", {3}, true, QStringLiteral("课程初始化失败")},
        {"4: connection error", {4}, true, QStringLiteral("连接出错")},
        {"text 2 leaves quietly", {QStringLiteral("2")}, false, QString()},
        {"two integers leave quietly", {2, 3}, false, QString()},
        {"no argument", {}, false, QString()},
        {"a fraction", {2.5}, false, QString()},
        {"1 leaves quietly", {1}, false, QString()},
    };
    for (const SCase& c : cases)
    {
        // A quiet row leaves the window hidden, so it is shown again before the next one. The
        // texts are filled with "{}" because the check for an empty ClassInfo would prove nothing
        // if it had been empty before the call.
        m_pWindow->show();
        m_pWindow->SetClassTexts("{}", "{}");
        Call("Close", c.args);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.bStaysVisible, m_pWindow->isVisible()) << c.what;
        EXPECT_EQ(c.dialog, DialogText()) << c.what;
        // The lesson is cleared at once, notice or not.
        EXPECT_TRUE(m_pWindow->ClassInfo().isEmpty()) << c.what;
        // Rows with a notice leave the window open, so the lesson is left explicitly before the
        // next row starts.
        m_pWindow->OfflineClass(0);
    }
}

// Each row changes the account text and asks again. Tokens are copied when present and left out
// otherwise, which is still a success; text that is not a JSON object, including valid JSON such
// as [1,2], gives a failure.
TEST_F(BridgeTest, ClientInformationCopiesTheTokensPresent)
{
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    struct SCase
    {
        const char* account;
        bool bSuccess;
        std::vector<std::string> members;
    };
    const std::vector<SCase> cases = {
        {R"({"passToken":"pt","serviceToken":"st","userId":7})",
         true,
         {"difftime", "domain", "passToken", "serviceToken"}},
        {R"({"passToken":"pt","userId":7})", true, {"difftime", "domain", "passToken"}},
        {R"({"userId":7})", true, {"difftime", "domain"}},
        {"not json", false, {}},
        {"", false, {}},
        {"[1,2]", false, {}},
    };
    // Events accumulate over the rows: row 3 waits for three events and reads the last one. The
    // exact size check also catches a call that was answered twice.
    int n = 0;
    for (const SCase& c : cases)
    {
        m_pHost->account = QString::fromUtf8(c.account);
        Call("GetClientInfo");
        const auto events = Events(++n);
        ASSERT_EQ(static_cast<size_t>(n), events.size()) << c.account;
        const SEvent& e = events.back();
        EXPECT_EQ(c.bSuccess, e.success) << c.account;
        if (!c.bSuccess)
        {
            // A failed call still carries a parseable empty object, so a page can run JSON.parse
            // on the value without looking at the success flag first.
            EXPECT_EQ("{}", e.value.toStdString()) << c.account;
            continue;
        }
        const Json::Value info = ParseJsonText(e.value.toStdString());
        // getMemberNames returns the names in sorted order, so the expected lists must be
        // alphabetical. The comparison is exact, so userId, present in the accounts that succeed,
        // must not be passed on.
        EXPECT_EQ(c.members, info.getMemberNames()) << c.account;
        // Neither value depends on the account: both are there even in the row that holds nothing
        // but userId.
        EXPECT_EQ(1234, info["difftime"].asInt64());
        EXPECT_EQ(Service().Base(), info["domain"].asString());
        if (info.isMember("passToken"))
        {
            EXPECT_EQ("pt", info["passToken"].asString());
        }
        // Styled text, as every JSON the client hands on.
        EXPECT_TRUE(e.value.contains("\n   \"difftime\" : 1234")) << e.value.toStdString();
    }
}

// The three methods that need a lesson must fail without troubling the service when the start time
// is 0. The user information is real, so the missing lesson is the reason for the failure.
TEST_F(BridgeTest, WorkerMethodsWithoutALessonAnswerFailure)
{
    m_pHost->account = DemoUserInfo();
    // Joined with no start time: no lesson to ask about.
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    // Taken after the join, so that a request made while joining could not be mistaken for one
    // made by the three calls.
    const int before = StatusRequests();
    for (const char* name : {"GetClassInfo", "GetClassState", "UpdateClassState"})
    {
        Call(name);
    }
    const auto events = Events(3);
    ASSERT_EQ(3u, events.size());
    for (const SEvent& e : events)
    {
        EXPECT_FALSE(e.success) << e.name.toStdString();
        EXPECT_EQ("{}", e.value.toStdString()) << e.name.toStdString();
    }
    // Checking the first and the last name pins the order: answers come back in the order of the
    // calls.
    EXPECT_EQ("GetClassInfo", events[0].name);
    EXPECT_EQ("UpdateClassState", events[2].name);
    EXPECT_EQ(before, StatusRequests());
}

// Walks through the order a page has to keep: the state asked for too early fails, the class
// information then succeeds, and refreshes work after it. Counting requests and update signals
// along the way shows which steps reach the service and which reach the window.
TEST_F(BridgeTest, ClassStateNeedsTheClassInformationFirst)
{
    m_pHost->account = DemoUserInfo();
    ASSERT_FALSE(m_pHost->account.isEmpty());
    const SLesson lesson = RunningDemoLesson();
    // RunningDemoLesson returns zeros when no lesson is running or the list could not be fetched;
    // the test stops here, since a join with start time 0 would make the calls below fail for
    // another reason.
    ASSERT_NE(0, lesson.nStartTime);
    ASSERT_TRUE(JoinLesson(lesson.nLevel, lesson.nUnit, lesson.nLesson, lesson.nStartTime));
    QSignalSpy updates(m_pWindow.get(), &CQuillonClassWindow::signalUpdateClass);
    const int before = StatusRequests();

    Call("GetClassState");
    auto events = Events(1);
    ASSERT_EQ(1u, events.size());
    EXPECT_FALSE(events[0].success);
    EXPECT_EQ("{}", events[0].value.toStdString());
    // The refused call also emits signalUpdateClass, once, although no request went out and there
    // is no teacher tile yet.
    EXPECT_TRUE(WaitFor([&]() { return updates.count() == 1; }, 5000));
    EXPECT_EQ(before, StatusRequests());
    EXPECT_EQ(nullptr, m_pWindow->TeacherTile());

    Call("GetClassInfo");
    events = Events(2);
    ASSERT_EQ(2u, events.size());
    EXPECT_TRUE(events[1].success);
    EXPECT_FALSE(ParseJsonText(events[1].value.toStdString())["classroomId"].asString().empty());
    // The page and the window must hold the same text, character for character, not just
    // equivalent JSON.
    EXPECT_EQ(events[1].value, m_pWindow->ClassInfo());

    // Two quick refreshes: both asked, one after the other, each answered.
    Call("UpdateClassState");
    Call("UpdateClassState");
    events = Events(4);
    ASSERT_EQ(4u, events.size());
    // Events 0 and 1 belong to the two calls above; the refreshes are 2 and 3.
    for (int i = 2; i < 4; ++i)
    {
        EXPECT_EQ("UpdateClassState", events[i].name);
        EXPECT_TRUE(events[i].success);
        EXPECT_TRUE(ParseJsonText(events[i].value.toStdString())["teacher"].isObject());
    }
    // Exactly two more than before: the early GetClassState and GetClassInfo asked for no status,
    // and the two refreshes were not merged into one.
    EXPECT_EQ(before + 2, StatusRequests());
    // One signal from the refused call plus one for each refresh makes 3, so GetClassInfo adds
    // none.
    EXPECT_TRUE(WaitFor([&]() { return updates.count() == 3; }, 5000));
    // The refreshed state reached the tiles.
    EXPECT_TRUE(WaitFor([&]() { return m_pWindow->TeacherTile() != nullptr; }, 5000));
}

// Opens the same script from two places. From a temporary folder its call is ignored; from the
// lesson folder it is answered. Since the script does not change, the page's location must decide.
TEST_F(BridgeTest, PagesOutsideTheLessonCannotCall)
{
    // The page answers the client information with "Close" 4, so the round trip shows as a notice.
    const QString script = QStringLiteral(
        "QuillonClient.addEventListener('GetClientInfo', function (e) {"
        "  QuillonClient.invokeMethod('Close', e.success && JSON.parse(e.value).domain ? 4 : 3); });"
        "QuillonClient.invokeMethod('GetClientInfo');");
    m_pHost->account = R"({"passToken":"pt"})";
    QSignalSpy ignored(m_pWindow->BrowserView(), &CBrowserView::signalCallIgnored);

    QTemporaryDir elsewhere;
    QFile page(elsewhere.path() + "/demo.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(PageWithScript(script).toUtf8());
    page.close();
    // A lesson is joined first, so the outside page calls while the window is in use and not
    // merely while it is idle.
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    m_pWindow->BrowserView()->navigateToUrl(page.fileName());
    ASSERT_TRUE(WaitFor([&]() { return !ignored.isEmpty(); }, 20000));
    // The signal reports the address of the calling page and the method it asked for.
    EXPECT_EQ(QUrl::fromLocalFile(page.fileName()), ignored.first().at(0).toUrl());
    EXPECT_EQ("GetClientInfo", ignored.first().at(1).toString());
    EXPECT_TRUE(m_pWindow->isVisible());
    EXPECT_TRUE(DialogText().isEmpty());
    // An ignored call gets no answer at all, not even a failure event.
    EXPECT_TRUE(m_pEvents->isEmpty());

    // The same page from the lesson folder reaches the client, and the answer reaches it.
    QSignalSpy loads(m_pWindow->BrowserView()->WebView(), &QWebEngineView::loadFinished);
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0, PageWithScript(script)));
    // The load awaited by JoinLesson is already counted, so the later wait needs one more
    // loadFinished, that of the reload.
    const int loaded = loads.count();
    // This is the text for model 4, which the script sends when the answer was a success and named
    // a domain. Any other answer makes it send 3, whose text differs, so the notice proves the
    // whole round trip.
    EXPECT_TRUE(WaitFor([&]() { return DialogText() == QStringLiteral("连接出错"); }, 20000));
    // The lesson is over: its folder is no longer served, so the reloaded page cannot start it again.
    EXPECT_TRUE(WaitFor([&]() { return loads.count() > loaded; }, 20000));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringLiteral("连接出错"), DialogText());
    // The one event is the answer to GetClientInfo. A second would mean that the reloaded page had
    // run its script again.
    EXPECT_EQ(1, m_pEvents->count());
}

// Covers the change from an outside page to a lesson page. The outside page calls "Close" on load,
// on beforeunload and on pagehide, so some calls fall into the moment when the view has its new
// address but the old page is still running.
TEST_F(BridgeTest, PageStillRunningWhileTheLessonLoadsCannotCall)
{
    // The outside page calls as the lesson page replaces it: the view already names the lesson page
    // then, the calls still come from the page before it.
    QTemporaryDir elsewhere;
    QFile page(elsewhere.path() + "/demo.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(PageWithScript("function leave() { QuillonClient.invokeMethod('Close', 4); }"
                              "leave(); window.addEventListener('beforeunload', leave);"
                              "window.addEventListener('pagehide', leave);")
                   .toUtf8());
    page.close();
    QSignalSpy ignored(m_pWindow->BrowserView(), &CBrowserView::signalCallIgnored);
    ASSERT_TRUE(JoinLesson(1, 1, 1, 0));
    m_pWindow->BrowserView()->navigateToUrl(page.fileName());
    // The first ignored call shows that the script is running and has its handlers in place before
    // the next join replaces the page.
    ASSERT_TRUE(WaitFor([&]() { return !ignored.isEmpty(); }, 20000));
    // Another lesson number gives another entry page, so this is a real navigation away from the
    // outside page.
    ASSERT_TRUE(JoinLesson(1, 1, 2, 0));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    // Had one of the calls got through, "Close" 4 would have put up the connection notice.
    EXPECT_TRUE(m_pWindow->isVisible());
    EXPECT_TRUE(DialogText().isEmpty());
    EXPECT_TRUE(LoadingShown());
}

// Follows a join from the folder on disk to the channel calls, then leaves by a close event. The
// folder is filled beforehand with a file that is not in the package, which must be gone
// afterwards.
TEST_F(BridgeTest, JoinUnpacksAfreshAndNamesTheWindow)
{
    // The folder is named level_unit_lesson and must match the numbers passed to JoinLesson below,
    // or the stale file would lie in a folder the join never touches.
    const QString folder = CClassManager::CoursesFolder() + "2_5_13";
    QDir().mkpath(folder + "/old");
    QFile stale(folder + "/old/stale.txt");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QSignalSpy visible(m_pWindow.get(), &CQuillonClassWindow::signalClassVisible);

    ASSERT_TRUE(JoinLesson(2, 5, 13, 1000));
    EXPECT_EQ(QStringLiteral("Vantor教室 2_5_13"), m_pWindow->windowTitle());
    EXPECT_EQ(folder, m_pWindow->ExtractFolder());
    EXPECT_EQ(folder + "/mainCourse/demo.html", m_pWindow->EntryPage());
    EXPECT_EQ(CClassManager::CoursesFolder() + "2_5_13.zip", m_pWindow->ClassFile());
    EXPECT_FALSE(QFileInfo::exists(folder + "/old/stale.txt"));
    // JoinLesson has already waited for the page to load, so a finished load alone does not end
    // the loading display or reveal the browser view.
    EXPECT_TRUE(LoadingShown());
    EXPECT_FALSE(m_pWindow->BrowserView()->isVisible());
    ASSERT_GE(visible.count(), 1);
    EXPECT_TRUE(visible.first().first().toBool());
    // Just the first three calls are compared, in order: the channel is left before the event
    // window is set and volume reports are switched on.
    const std::vector<std::string> channel(m_comm.calls.begin(), m_comm.calls.begin() + 3);
    EXPECT_EQ((std::vector<std::string>{"LeaveChannel", "SetEventWindow window", "EnableVolumeIndication"}),
              channel);

    // A close request leaves the lesson.
    m_comm.calls.clear();
    QCloseEvent close;
    // sendEvent runs the handler before it returns, so the results can be checked without waiting.
    QCoreApplication::sendEvent(m_pWindow.get(), &close);
    EXPECT_FALSE(m_pWindow->isVisible());
    EXPECT_EQ((std::vector<std::string>{"LeaveChannel", "SetEventWindow 0"}), m_comm.calls);
    EXPECT_FALSE(visible.last().first().toBool());
}

// Calls JoinClass directly, because JoinLesson would first replace the broken archive with a good
// package.
TEST_F(BridgeTest, PackageThatCannotBeUnpackedShowsTheFailureNotice)
{
    const QString archive = CClassManager::CoursesFolder() + "3_1_1.zip";
    QDir().mkpath(CClassManager::CoursesFolder());
    QFile broken(archive);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a zip archive");
    broken.close();
    m_pWindow->JoinClass(3, 1, 1, 1000);
    EXPECT_TRUE(WaitFor([&]() { return DialogText() == QStringLiteral("课程初始化失败"); }, 20000));
    EXPECT_FALSE(LoadingShown());

    // OK leaves the lesson.
    QQuickItem* ok = m_pWindow->PopupView()->rootObject()->findChild<QQuickItem*>("dialogOk");
    ASSERT_NE(nullptr, ok);
    // The button is pressed by invoking its QML member by name, so no mouse position is needed.
    QMetaObject::invokeMethod(ok, "mousePressed");
    EXPECT_FALSE(m_pWindow->isVisible());
}

// With develop=1 in the settings the window loads web/demo.html beside the program instead of
// unpacking a package. The page calls "Close" 3 on load, so its notice shows that this page may
// use the bridge.
TEST_F(BridgeTest, DevelopModeLoadsTheDevelopPageAndTrustsIt)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/web";
    QDir().mkpath(folder);
    QFile page(folder + "/demo.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(PageWithScript("QuillonClient.invokeMethod('Close', 3);").toUtf8());
    page.close();
    WriteSettings(Service().Base(), true);
    // A marker title: finding it unchanged after the join proves that no lesson title was set.
    m_pWindow->setWindowTitle("before");
    m_pWindow->JoinClass(5, 1, 1, 1000);
    // The normal settings are restored right after the call, so JoinClass must read the develop
    // switch before it returns; later tests depend on the switch being gone.
    WriteSettings(Service().Base());
    // Nothing unpacked, no title; the develop page may call the client.
    EXPECT_TRUE(m_pWindow->ExtractFolder().isEmpty());
    EXPECT_EQ("before", m_pWindow->windowTitle().toStdString());
    EXPECT_TRUE(LoadingShown());
    EXPECT_TRUE(WaitFor([&]() { return DialogText() == QStringLiteral("课程初始化失败"); }, 30000));
    // The page lies beside the program and not in a temporary folder, so nothing else would remove
    // it after the run.
    QFile::remove(page.fileName());
}

// Unpacking finishes in the background, so its report can arrive after the user has left. Lesson
// 4_1_1 has a good package and is abandoned, 4_1_2 has none; only the failure of the second may
// show.
TEST_F(BridgeTest, UnpackingReportOfALeftJoinIsIgnored)
{
    ASSERT_TRUE(MakePackage("4_1_1", QuietPage()));
    QSignalSpy opened(m_pWindow.get(), &CQuillonClassWindow::signalJoinOpen);
    QSignalSpy failed(m_pWindow.get(), &CQuillonClassWindow::signalJoinError);
    m_pWindow->JoinClass(4, 1, 1, 1000);
    // The user closes the loading window and joins a lesson without a package.
    m_pWindow->OfflineClass(0);
    m_pWindow->JoinClass(4, 1, 2, 1000);
    EXPECT_TRUE(WaitFor([&]() { return failed.count() == 1; }, 20000));
    // Leaves time for the abandoned unpacking to finish, then delivers what was queued, so that a
    // report wrongly accepted would show up in the counts below.
    QThread::msleep(500);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, opened.count());
    EXPECT_EQ(1, failed.count());
    EXPECT_EQ(QStringLiteral("课程初始化失败"), DialogText());
}

} // namespace
