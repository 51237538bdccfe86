/*
 * Drives one real main window, and several update windows, against a small HTTP server on
 * loopback. initTestCase starts the server, points the settings at its port and makes the window
 * that the later cases share. A case usually sets the version reply or invokes a scene function,
 * then checks the visible properties and the text of a log file it has just started. Because the
 * window lives through the whole run, cases inherit what earlier ones made: Qt Test runs the slots
 * in declared order, and some cases need popups that nothing has asked for yet. Cases therefore
 * tend to put the shown view back before they end.
 */
#include "EngineEvent.h"
#include "Log.h"
#include "QuillonMainWindow.h"
#include "QuillonUpdateWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// The popups and notices of the main scene made at their first need.
const char* const kDeferredPopups[] = {
    "initRetryNotice",          "phoneUnregPopup",          "phoneRegedPopup", "autoClosePopup",
    "equipCheckNoticePopupOld", "equipCheckNoticePopupNew", "logoutPopup",     "quitAppPopup"};
} // namespace

// The main window and the update window against a loopback service whose version reply
// each case sets.
class CMainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase before the first case and cleanupTestCase after the last, whatever
    // their place here. The other slots run in the order they are declared, not in the order of
    // their definitions below.
    void initTestCase();
    void cleanupTestCase();

    // A slot whose name ends in _data fills the table for the slot of the same name, which then
    // runs once for each row.
    void updateVerdict_data();
    void updateVerdict();
    void startUpCheckMakesNoWindow();
    void newerVersionRule_data();
    void newerVersionRule();
    void newerClientToldOncePerRun();
    // Must stay ahead of the cases that open phoneUnregPopup or quitAppPopup, since it first
    // checks that neither has been made.
    void deferredPopupsComeAtFirstNeed();
    void initFailureOffersRetry();
    void signInFromTheKeyboard();

    void popupArgumentOrders();
    void popupsHoldTheirButtons();
    void titleBarStaysInReachOfPopups();
    void switchingHidesAllForUnknownNames();
    void delayShowLoadingRestarts();
    void autoClosePopupClosesItself();
    void cameraShowsAfterTheDelay();
    void volumeNotices();
    void mapComesBackAfterALesson();
    // Stays last: it ends with Exit, which hides the window the other cases click on and grab.
    void versionAndSignIn();

private:
    // The scene object as native code reaches it (made now where the scene makes it at first need).
    QObject* SceneObject(const char* szName) const;
    // Null when the name is unknown, and also when the object is not a visual item.
    QQuickItem* SceneItem(const char* szName) const;
    // The scene object only where it has been made.
    QObject* MadeObject(const char* szName) const;
    // Presses and releases the left button on the middle of the scene item.
    void ClickOn(const char* szName);
    // With QUILLON_SCREENSHOT_DIR set, saves the scene as <dir>/<name>.png for looking at.
    void Shoot(const char* szName, int nSettleMs = 700);
    QString ReadLog() const;
    void StartLog(const QString& sName);

    // Answers on its own threads, so what its handler shares with the cases needs m_replyLock.
    httplib::Server m_server;
    std::thread m_serverThread;
    // Guards m_sVersionReply, written by a case and read by the server's handler.
    std::mutex m_replyLock;
    // The whole body of the next version reply, sent as it stands, so a case can also send text
    // that is not JSON.
    std::string m_sVersionReply;
    QTemporaryDir m_logDir;
    // The log file in use now. StartLog changes it and ReadLog reads it, so a check sees the lines
    // written since the last StartLog.
    QString m_sLogFile;
    // Set in initTestCase and shared by the cases. The scene helpers use it without a null check,
    // so they may be called only once it is made.
    CQuillonMainWindow* m_pMainWindow = nullptr;
};

// The order matters: the server must have its port before the settings are written, and the
// settings and the log must be ready before the window is made, because its start-up already signs
// in and logs.
void CMainWindowTest::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    // The handler reads the reply when a request comes in, so a case can change it between checks
    // without touching the server.
    m_server.Get("/quillon/file/latest_version",
                 [this](const httplib::Request&, httplib::Response& res)
                 {
                     std::lock_guard<std::mutex> guard(m_replyLock);
                     res.set_content(m_sVersionReply, "application/json");
                 });
    // Binding apart from listening gives the port the system chose while still on this thread; the
    // settings file below needs it. A failed bind gives no positive number and stops the run here.
    const int nPort = m_server.bind_to_any_port("127.0.0.1");
    QVERIFY(nPort > 0);
    m_serverThread = std::thread([this]() { m_server.listen_after_bind(); });

    // The service library finds its host in the settings beside the program.
    const QString sConfigDir = QCoreApplication::applicationDirPath() + QStringLiteral("/config");
    // Also succeeds when the folder is already there from an earlier run.
    QDir().mkpath(sConfigDir);
    QFile settings(sConfigDir + QStringLiteral("/interface.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(QStringLiteral("[region]\ndomain=http://127.0.0.1:%1\n").arg(nPort).toUtf8());
    // Closing writes out the buffered text before the window, made below, needs the settings.
    settings.close();

    // The log has to go to a file, since the cases judge much of the behaviour by reading it back.
    LogSetLevel(5);
    LogSetFlags(LOG_TO_FILE);
    vtVideoAudio::PrepareEngineEventDelivery();

    // Started before the window is made, so that the loading text of the automatic sign-in,
    // checked at the end of this function, lands in this file.
    StartLog(QStringLiteral("main"));
    m_pMainWindow = new CQuillonMainWindow();
    m_pMainWindow->init();
    QVERIFY(QTest::qWaitForWindowExposed(m_pMainWindow));
    QVERIFY(m_pMainWindow->rootObject());
    QCOMPARE(m_pMainWindow->rootObject()->objectName(), QStringLiteral("mainWindow"));
    // Later cases press and measure at fixed scene positions that assume this size.
    QCOMPARE(m_pMainWindow->size(), QSize(1440, 810));
    // The popups, notices and panels the sign-in screen does not show wait for their first need.
    for (const char* szPopup : kDeferredPopups)
    {
        // Asks through MadeObject because SceneObject would make the popup and so spoil the check.
        QVERIFY2(!MadeObject(szPopup), szPopup);
    }
    QVERIFY(MadeObject("accountLoginView"));
    QVERIFY(!MadeObject("accountRegeditView") && !MadeObject("accountResetPwdView"));
    // The views it does not show wait for the sign-in; a booking asked for before it brings
    // them (and none of the popups).
    const char* const hiddenViews[] = {"equipView",     "accountInfoView",         "classTipsView",
                                       "bookClassView", "coursewareUpdatingPopup", "classView"};
    for (const char* szView : hiddenViews)
    {
        QVERIFY2(!MadeObject(szView), szView);
    }
    // Called with false: the booking view stays closed, yet the hidden views must exist
    // afterwards.
    m_pMainWindow->ShowBookingView(false);
    for (const char* szView : hiddenViews)
    {
        // classView alone may still be absent here; mapComesBackAfterALesson loads it by itself
        // when needed.
        QVERIFY2(MadeObject(szView) || QByteArray(szView) == "classView", szView);
    }
    for (const char* szPopup : kDeferredPopups)
    {
        QVERIFY2(!MadeObject(szPopup), szPopup);
    }

    // The scene starts with the automatic sign-in under the loading overlay; its answer hides it.
    QObject* pLoading = SceneObject("loadingView");
    QVERIFY(pLoading);
    // Where the scene has no account manager, the wait and the log check are left out. Otherwise
    // the overlay must be gone before the cases start, as delayShowLoadingRestarts begins by
    // expecting it hidden.
    if (m_pMainWindow->rootContext()->contextProperty(QStringLiteral("AccountMgr")).value<QObject*>())
    {
        QTRY_VERIFY_WITH_TIMEOUT(!pLoading->property("visible").toBool(), 10000);
        QVERIFY(ReadLog().contains(QStringLiteral("CQuillonMainWindow::ShowLoading: \nText自动登录...")));
    }
}

void CMainWindowTest::cleanupTestCase()
{
    // stop makes listen_after_bind return. Without it the join below would wait for ever.
    m_server.stop();
    // The thread is not joinable if initTestCase gave up before starting it, and joining it then
    // would throw.
    if (m_serverThread.joinable())
    {
        m_serverThread.join();
    }
}

// Sends the log to a fresh name in the temporary folder. Cases that count lines or check that a
// text is absent call this first, so earlier output cannot answer for them.
void CMainWindowTest::StartLog(const QString& sName)
{
    m_sLogFile = m_logDir.filePath(sName + QStringLiteral(".txt"));
    // The logger takes a narrow path, so the name is encoded the way the file system expects.
    LogSetFile(QFile::encodeName(m_sLogFile).constData());
}

// Does nothing, not even the wait, unless the environment variable is set, so no case may count on
// it for time to settle.
void CMainWindowTest::Shoot(const char* szName, int nSettleMs)
{
    const QString sDir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (sDir.isEmpty())
    {
        return;
    }
    // Runs the event loop while it waits, so opening animations can finish before the picture is
    // taken.
    QTest::qWait(nSettleMs);
    m_pMainWindow->grabWindow().save(sDir + QLatin1Char('/') + QLatin1String(szName) +
                                     QStringLiteral(".png"));
}

// Opens the file anew and reads it from the start on each call, so polling checks see lines added
// meanwhile. A file that cannot be opened reads as empty text.
QString CMainWindowTest::ReadLog() const
{
    QFile file(m_sLogFile);
    if (!file.open(QIODevice::ReadOnly))
    {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Goes through the window's own lookup, which may make the object. Use MadeObject to ask whether
// it exists.
QObject* CMainWindowTest::SceneObject(const char* szName) const
{
    return m_pMainWindow->SceneObject(QString::fromLatin1(szName));
}

// Searches the whole tree below the root by object name and makes nothing; null means not made
// yet.
QObject* CMainWindowTest::MadeObject(const char* szName) const
{
    return m_pMainWindow->rootObject()->findChild<QObject*>(QString::fromLatin1(szName));
}

QQuickItem* CMainWindowTest::SceneItem(const char* szName) const
{
    return qobject_cast<QQuickItem*>(SceneObject(szName));
}

// Presses at a point of the window rather than on the item itself, so whatever lies on top there
// gets the press. An item at 100,20 of size 40 by 40 is pressed at 120,40. A missing item fails
// the case, but control still returns to the caller.
void CMainWindowTest::ClickOn(const char* szName)
{
    QQuickItem* pItem = SceneItem(szName);
    QVERIFY2(pItem, szName);
    const QPoint centre = pItem->mapToScene(QPointF(pItem->width() / 2, pItem->height() / 2)).toPoint();
    QTest::mouseClick(m_pMainWindow, Qt::LeftButton, Qt::NoModifier, centre);
}

namespace
{
// The program's version block, or empty in a build without one.
const QString kProductVersion = QStringLiteral(QUILLON_EXPECTED_VERSION);
} // namespace

// Each row is a raw reply, the verdict the log must hold, and the version later offered on the
// main screen. An empty verdict means that no verdict may be logged at all.
void CMainWindowTest::updateVerdict_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("newer");
    const QString sNeed = QStringLiteral("client need update!");
    const QString sSame = QStringLiteral("client did not need update!");
    // Without a version block the program reports no version, so even the same text differs.
    // The main screen is told only of a later version, by its numbers, and only with one of ours.
    const QString sLater = kProductVersion.isEmpty() ? QString() : QStringLiteral("2.1.3.22");
    // The one row where the texts match. It also carries a download address, which has no say in
    // the verdict.
    QTest::newRow("same") << R"({"code":0,"result":{"version":"2.1.3.2","downloadUrl":"http://127.0.0.1/x"}})"
                          << (kProductVersion.isEmpty() ? sNeed : sSame) << QString();
    // The verdict compares text, so the blank makes it differ. The number rule does not take the
    // blank, so no newer version is reported.
    QTest::newRow("trailing blank") << R"({"code":0,"result":{"version":"2.1.3.2 "}})" << sNeed << QString();
    // Differs as text and is later by number, 22 against 2: the one row expected to give a newer
    // version.
    QTest::newRow("extra digit") << R"({"code":0,"result":{"version":"2.1.3.22"}})" << sNeed << sLater;
    // An older version still gets the "need update" verdict, because that asks only whether the
    // texts differ; nothing newer is reported.
    QTest::newRow("older") << R"({"code":0,"result":{"version":"2.1.3.1"}})" << sNeed << QString();
    // With code 0 a missing version counts as a differing one. The null in the next row is treated
    // alike.
    QTest::newRow("no version") << R"({"code":0,"result":{"downloadUrl":"x"}})" << sNeed << QString();
    QTest::newRow("null version") << R"({"code":0,"result":{"version":null}})" << sNeed << QString();
    // A failed answer gives no verdict, unlike an answer that merely lacks a version.
    QTest::newRow("service error") << R"({"code":500,"message":"down"})" << QString() << QString();
    QTest::newRow("not json") << "<html>" << QString() << QString();
}

// Sets the reply, runs the check through a new update window, then compares three results: the
// window's state, the log and the newer version kept for the main screen.
void CMainWindowTest::updateVerdict()
{
    QFETCH(QString, reply);
    QFETCH(QString, verdict);
    QFETCH(QString, newer);
    {
        // The lock is held in a block of its own, so it is free again before init asks the server,
        // whose handler takes the same lock.
        std::lock_guard<std::mutex> guard(m_replyLock);
        m_sVersionReply = reply.toStdString();
    }
    // One file for each row; "trailing blank" logs to update-trailing_blank.txt.
    StartLog(
        QStringLiteral("update-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    CQuillonUpdateWindow window;
    // Whatever the reply, the check never takes over start-up.
    QVERIFY(!window.init());
    // No show may have happened inside init, as the title and progress are those of a window that
    // never came up.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.title(), QStringLiteral("VantorUpdate"));
    QCOMPARE(window.GetChangeProgressStatus(), 0);
    // The program never shows this window, so its scene waits for a first show; shown here to
    // see that it comes then, and to look at it.
    QVERIFY(!window.rootObject());
    const QString sShots = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    // One row is enough to see the scene load at its first show; the other seven skip the cost.
    if (QByteArray(QTest::currentDataTag()) == "same")
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.rootObject());
        if (!sShots.isEmpty())
        {
            QTest::qWait(300);
            window.grabWindow().save(sShots + QStringLiteral("/updateWindow.png"));
        }
        window.hide();
    }

    const QString sLog = ReadLog();
    // Begin and end are expected for every row, so a failed request must log its end too.
    QVERIFY2(sLog.contains(QStringLiteral("CQuillonUpdateWindow::init GetClientVersionInfo begin:")),
             qPrintable(sLog));
    QVERIFY2(sLog.contains(QStringLiteral("CQuillonUpdateWindow::init GetClientVersionInfo end: ")),
             qPrintable(sLog));
    if (verdict.isEmpty())
    {
        // With no usable answer the check must stop before it even looks up the program's own
        // version.
        QVERIFY2(!sLog.contains(QStringLiteral("need update!")), qPrintable(sLog));
        QVERIFY2(!sLog.contains(QStringLiteral("getAppVersion")), qPrintable(sLog));
    }
    else
    {
        // A program without a version block must log the label with nothing after it.
        const QString sAppVersion = kProductVersion.isEmpty() ? QString() : QStringLiteral("2.1.3.2");
        QVERIFY2(sLog.contains(QStringLiteral("\nappVersion:") + sAppVersion + QLatin1Char('\n')),
                 qPrintable(sLog));
        QVERIFY2(sLog.contains(QStringLiteral("CQuillonUpdateWindow::init ") + verdict), qPrintable(sLog));
        // Each verdict rules out the other. "client need update!" is not part of "client did not
        // need update!", as "did not" stands between, so a plain search can tell them apart.
        const QString sOther = verdict.contains(QStringLiteral("did not"))
                                   ? QStringLiteral("client need update!")
                                   : QStringLiteral("did not need update!");
        QVERIFY2(!sLog.contains(sOther), qPrintable(sLog));
    }
    QString sNewer;
    QString sUrl;
    // Static, so it reports what the last check found rather than anything held by this window.
    // The "older" row runs right after "extra digit" and expects empty text, so each check must
    // drop the result of the one before.
    CQuillonUpdateWindow::NewerClient(sNewer, sUrl);
    QCOMPARE(sNewer, newer);
}

// Start-up runs the version check alone: it logs as the window's own check does, in the same
// order, and makes no window (each would bring a QML engine of its own). A window made for a
// check that took over the run is the update window, its scene waiting for a first show.
void CMainWindowTest::startUpCheckMakesNoWindow()
{
    {
        // The reply is set first because Run asks the service as soon as it is called.
        std::lock_guard<std::mutex> guard(m_replyLock);
        m_sVersionReply = R"({"code":0,"result":{"version":"2.1.3.2"}})";
    }
    StartLog(QStringLiteral("check-alone"));
    // Taken before the check, so that comparing the whole list shows any window added or gone.
    const QWindowList before = QGuiApplication::allWindows();
    // Held by pointer because the update window takes it over further down.
    auto pCheck = std::make_unique<CUpdateCheck>();
    // False means start-up goes on as usual.
    QVERIFY(!pCheck->Run());
    QCOMPARE(QGuiApplication::allWindows(), before);

    const QString sLog = ReadLog();
    const QString sAppVersion = kProductVersion.isEmpty() ? QString() : QStringLiteral("2.1.3.2");
    const QString sVerdict = kProductVersion.isEmpty() ? QStringLiteral("client need update!")
                                                       : QStringLiteral("client did not need update!");
    // The four lines in the order they must appear. The version and the verdict depend on whether
    // this build has a version block.
    const QStringList listLines = {QStringLiteral("CQuillonUpdateWindow::init GetClientVersionInfo begin:"),
                                   QStringLiteral("CQuillonUpdateWindow::init GetClientVersionInfo end: "),
                                   QStringLiteral("CQuillonUpdateWindow::init getAppVersion: \nappVersion:") +
                                       sAppVersion,
                                   QStringLiteral("CQuillonUpdateWindow::init ") + sVerdict};
    // Each search starts one past the last hit. With a hit at 40 the next line must be found from
    // 41 on; a line that is missing or too early gives -1, which is below nAt and fails.
    int nAt = 0;
    for (const QString& sLine : listLines)
    {
        const int nFound = sLog.indexOf(sLine, nAt);
        QVERIFY2(nFound >= nAt, qPrintable(sLine + QStringLiteral("\n") + sLog));
        nAt = nFound + 1;
    }

    // pCheck is empty after this. The window takes a check that has already run, and adds exactly
    // one to the program's windows.
    CQuillonUpdateWindow window(std::move(pCheck));
    QCOMPARE(QGuiApplication::allWindows().size(), before.size() + 1);
    QCOMPARE(window.title(), QStringLiteral("VantorUpdate"));
    // The scene reaches the window under this name, so it must be set before the scene loads at
    // the first show.
    QCOMPARE(window.rootContext()->contextProperty(QStringLiteral("MainUpdateView")).value<QObject*>(),
             static_cast<QObject*>(&window));
    QVERIFY(!window.isVisible());
    QVERIFY(!window.rootObject());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.rootObject());
    window.hide();
}

// The columns are the service's version, the program's own, and whether the first counts as later.
// Fields are compared as numbers from the left, and a version that does not parse is never later.
void CMainWindowTest::newerVersionRule_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("app");
    QTest::addColumn<bool>("newer");
    QTest::newRow("same") << "2.1.3.2"
                          << "2.1.3.2" << false;
    QTest::newRow("a field past nine") << "2.1.3.10"
                                       << "2.1.3.2" << true;
    // The third field decides, 3 against 30; the larger last field, 10 against 2, is not reached.
    QTest::newRow("older though longer text") << "2.1.3.10"
                                              << "2.1.30.2" << false;
    // Decided at the second field, 2 against 1, so the missing fields do not matter.
    QTest::newRow("later minor, fewer fields") << "2.2"
                                               << "2.1.3.2" << true;
    // The extra 0 equals the missing field of the other side, so neither is later.
    QTest::newRow("missing fields are 0") << "2.1.3.2.0"
                                          << "2.1.3.2" << false;
    // The fifth field is 1 against a missing one taken as 0.
    QTest::newRow("one more field") << "2.1.3.2.1"
                                    << "2.1.3.2" << true;
    // 003 counts as 3, which is more than 2; the zeros add nothing.
    QTest::newRow("leading zeros") << "02.01.03.003"
                                   << "2.1.3.2" << true;
    QTest::newRow("older") << "2.1.3.1"
                           << "2.1.3.2" << false;
    // Too large for a 64-bit number, yet still later: the rule must neither overflow nor reject
    // it.
    QTest::newRow("beyond 64 bits") << "2.1.3.99999999999999999999999"
                                    << "2.1.3.2" << true;
    // The leading letter makes the whole text unfit, although 2.2 alone would be later.
    QTest::newRow("not numbers") << "v2.2"
                                 << "2.1.3.2" << false;
    QTest::newRow("trailing blank") << "2.2 "
                                    << "2.1.3.2" << false;
    // A field with no digits is refused rather than read as 0.
    QTest::newRow("empty field") << "2..3"
                                 << "2.1.3.2" << false;
    // With either side empty there is nothing to compare, so the answer is no, however high the
    // other is.
    QTest::newRow("no version of ours") << "9.0"
                                        << "" << false;
    QTest::newRow("no version of the service") << ""
                                               << "2.1.3.2" << false;
}

void CMainWindowTest::newerVersionRule()
{
    QFETCH(QString, server);
    QFETCH(QString, app);
    QFETCH(bool, newer);
    QCOMPARE(CQuillonUpdateWindow::IsNewerVersion(server, app), newer);
}

// Runs a check that finds a later version, lets the scene offer it, closes the notice and offers
// again. The notice comes once in a run, so no earlier case may call offerNewerClient.
void CMainWindowTest::newerClientToldOncePerRun()
{
    if (kProductVersion.isEmpty())
    {
        QSKIP("a program without a version block cannot tell a later one");
    }
    const QString sUrl = QStringLiteral("http://127.0.0.1:9/quillon/file/student/Quillon-2.1.4.0");
    {
        std::lock_guard<std::mutex> guard(m_replyLock);
        // The first piece ends just inside the opening quote of the address; the last one closes
        // that quote and both objects.
        m_sVersionReply = std::string(R"({"code":0,"result":{"version":"2.1.4.0","downloadUrl":")") +
                          sUrl.toStdString() + "\"}}";
    }
    StartLog(QStringLiteral("newer"));
    CQuillonUpdateWindow window;
    // init comes before the offer, as the notice takes its version and address from the last
    // check. It still returns false: a later version does not hold up start-up.
    QVERIFY(!window.init());
    QVERIFY(ReadLog().contains(QStringLiteral("CQuillonUpdateWindow::init client need update!")));

    QQuickItem* pNotice = SceneItem("newVersionNotice");
    QVERIFY(pNotice);
    // "diaableall" matches no view, and showPopUpView then hides them all, so the notice is
    // offered as it would be over the bare main scene.
    QVERIFY(QMetaObject::invokeMethod(m_pMainWindow->rootObject(), "showPopUpView",
                                      Q_ARG(QVariant, QStringLiteral("diaableall"))));
    QVERIFY(!pNotice->isVisible());
    QVERIFY(QMetaObject::invokeMethod(m_pMainWindow->rootObject(), "offerNewerClient"));
    QVERIFY(pNotice->isVisible());
    const QString sText = SceneObject("newVersionText")->property("text").toString();
    QVERIFY2(sText.contains(QStringLiteral("2.1.4.0")) && sText.contains(sUrl), qPrintable(sText));
    QVERIFY(SceneItem("newVersionGet")->isVisible());
    // It lies in the title bar's free middle: nothing of the bar is covered.
    const QRectF rect = pNotice->mapRectToScene(QRectF(0, 0, pNotice->width(), pNotice->height()));
    // The free stretch runs from x 340 to 1244, which is 1440 less 144 and 52, within the top 60
    // units that titleBarStaysInReachOfPopups checks as the bar's height.
    QVERIFY2(
        rect.top() >= 0 && rect.bottom() <= 60 && rect.left() >= 340 && rect.right() <= 1440 - 144 - 52,
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    Shoot("newVersionNotice", 300);

    // Pressed through the window like a user's click, so the button must also lie on top.
    ClickOn("newVersionClose");
    QVERIFY(!pNotice->isVisible());
    QVERIFY(QMetaObject::invokeMethod(m_pMainWindow->rootObject(), "offerNewerClient"));
    QVERIFY2(!pNotice->isVisible(), "once a run");

    // An address that is not a web page is not offered to open.
    {
        std::lock_guard<std::mutex> guard(m_replyLock);
        // The same later version, but with a local file as its address.
        m_sVersionReply = R"({"code":0,"result":{"version":"2.1.4.0","downloadUrl":"file:///etc/passwd"}})";
    }
    CQuillonUpdateWindow other;
    QVERIFY(!other.init());
    QString sVersion;
    QString sDownloadUrl;
    CQuillonUpdateWindow::NewerClient(sVersion, sDownloadUrl);
    // The version is still reported while the address comes back empty, so the notice has nothing
    // to open.
    QCOMPARE(sVersion, QStringLiteral("2.1.4.0"));
    QCOMPARE(sDownloadUrl, QString());
}

// A popup asked for before the scene has made it comes at once, in the place it is declared in:
// right after its holder among the scene's items (so it stacks as declared), its mask behind it.
void CMainWindowTest::deferredPopupsComeAtFirstNeed()
{
    // Uses phoneUnregPopup, asked for by native code, and quitAppPopup, asked for by the scene.
    // Both must still be unmade when this case starts.
    QQuickItem* pRoot = m_pMainWindow->rootObject();
    auto checkPlaced = [this, pRoot](const char* szName)
    {
        // Looks without making: a popup created by the lookup would prove nothing about the
        // request before it.
        auto* pPopup = qobject_cast<QQuickItem*>(MadeObject(szName));
        // The holder carries the popup's name with "Place" added, as in quitAppPopupPlace.
        auto* pHolder = qobject_cast<QQuickItem*>(MadeObject(QByteArray(szName).append("Place").constData()));
        QVERIFY2(pPopup && pHolder, szName);
        QVERIFY2(pPopup->isVisible(), szName);
        // The order of child items is the stacking order among items of equal z, so the index
        // shows where the popup will be drawn.
        const QList<QQuickItem*> items = pRoot->childItems();
        const int nAt = items.indexOf(pPopup);
        QCOMPARE(pPopup->parentItem(), pRoot);
        // Holder, popup and mask stand in a row: with the holder at 12 the popup must be at 13 and
        // its mask at 14.
        QCOMPARE(nAt, items.indexOf(pHolder) + 1);
        QCOMPARE(pPopup->z(), pHolder->z());
        // Makes sure there is an item after the popup before the list is read there.
        QVERIFY2(nAt + 1 < items.size(), szName);
        QQuickItem* pMask = items.at(nAt + 1);
        // The mask comes later in the list and would cover the popup at equal z; one less puts it
        // behind.
        QVERIFY2(pMask->isVisible() && pMask->z() == pPopup->z() - 1, szName);
    };

    // From native code.
    QVERIFY(!MadeObject("phoneUnregPopup"));
    m_pMainWindow->ShowPhoneUnregPopup(true, QStringLiteral("13800000001"));
    checkPlaced("phoneUnregPopup");
    QCOMPARE(MadeObject("phoneUnregPopup")->property("phone").toString(), QStringLiteral("13800000001"));
    m_pMainWindow->ShowPhoneUnregPopup(false, QString());
    // Waits, as the popup may take a moment to disappear after it is told to hide.
    QTRY_VERIFY(!SceneItem("phoneUnregPopup")->isVisible());

    // From the scene: the title bar's close button over the sign-in view.
    QVERIFY(!MadeObject("quitAppPopup"));
    // The sign-in view is brought up first, since the press has to work over it.
    QVERIFY(
        QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("accountView"))));
    ClickOn("closeButton");
    checkPlaced("quitAppPopup");
    QVERIFY(QMetaObject::invokeMethod(SceneObject("quitAppPopup"), "showPopupView", Q_ARG(QVariant, false)));
    QTRY_VERIFY(!SceneItem("quitAppPopup")->isVisible());
    // Leaves every view hidden for the next case.
    QVERIFY(QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("diaableall"))));
}

// A failed load of the lesson data leaves a notice over the empty map that tries again by
// itself after a pause, or at once on its button.
void CMainWindowTest::initFailureOffersRetry()
{
    // Taken from the scene's context, so the signals sent below come from the same objects the
    // scene listens to.
    QObject* pAccountMgr =
        m_pMainWindow->rootContext()->contextProperty(QStringLiteral("AccountMgr")).value<QObject*>();
    QObject* pClassMgr =
        m_pMainWindow->rootContext()->contextProperty(QStringLiteral("ClassMgr")).value<QObject*>();
    QVERIFY(pAccountMgr && pClassMgr);
    QQuickItem* pNotice = SceneItem("initRetryNotice");
    QVERIFY(pNotice);
    QVERIFY(!pNotice->isVisible());
    // Shortens the first pause so the case need not wait long. The same 400 is checked twice
    // later: the pause must grow beyond it, and go back to it on signing out.
    pNotice->setProperty("firstPauseMs", 400);
    StartLog(QStringLiteral("initretry"));
    // Logged at the start of each load, so counting it counts the tries.
    const QString sTry = QStringLiteral("CClassManager::InitClassConfig GetUserCourseConfig start");

    // Signed in, the loopback service has no course data: every try fails.
    QVERIFY(QMetaObject::invokeMethod(pAccountMgr, "loginStateChanged", Q_ARG(bool, true)));
    // The sign-in view is hidden so that the notice over the map can be seen.
    QVERIFY(QMetaObject::invokeMethod(m_pMainWindow->rootObject(), "showPopUpView",
                                      Q_ARG(QVariant, QStringLiteral("diaableall"))));
    QTRY_VERIFY_WITH_TIMEOUT(pNotice->isVisible(), 10000);
    QCOMPARE(SceneObject("loadingView")->property("text").toString(), QStringLiteral("初始化失败..."));
    QCOMPARE(SceneObject("initRetryText")->property("text").toString(), QStringLiteral("初始化失败..."));
    QVERIFY(ReadLog().count(sTry) >= 1);
    // Again by itself after the pause, which grows with each failure.
    QTRY_VERIFY_WITH_TIMEOUT(ReadLog().count(sTry) >= 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(pNotice->property("pauseMs").toInt() > 400, 10000);
    // Waits for the running try to end, so that the press below does not fall into the middle of
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(pNotice->property("trying").toBool(), false, 10000);
    QVERIFY(pNotice->isVisible());

    // A pause of 60 seconds is far beyond the 10 second wait below, so the next try seen must come
    // from the button.
    pNotice->setProperty("pauseMs", 60000);
    // Counted just before the press, as the tries made so far vary with timing.
    const int nTries = ReadLog().count(sTry);
    ClickOn("initRetryButton");
    QTRY_VERIFY_WITH_TIMEOUT(ReadLog().count(sTry) > nTries, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(pNotice->property("trying").toBool(), false, 10000);
    // The overlay comes up with each try; it must be gone before the picture is taken.
    QTRY_VERIFY_WITH_TIMEOUT(!SceneItem("loadingView")->isVisible(), 6000);
    Shoot("initRetryNotice", 300);

    // Signing out ends the tries; a late answer does not start them again.
    QVERIFY(QMetaObject::invokeMethod(pAccountMgr, "loginStateChanged", Q_ARG(bool, false)));
    // Checked without waiting: signing out hides the notice at once.
    QVERIFY(!pNotice->isVisible());
    // The pause is back at its first value, so a later sign-in does not start with the long one.
    QCOMPARE(pNotice->property("pauseMs").toInt(), 400);
    // Plays an answer that fails after the sign-out; it must not bring the notice back.
    QVERIFY(QMetaObject::invokeMethod(pClassMgr, "responseInitClassInfo", Q_ARG(bool, false)));
    QVERIFY(!pNotice->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!SceneItem("loadingView")->isVisible(), 6000);
    QVERIFY(QMetaObject::invokeMethod(m_pMainWindow->rootObject(), "showPopUpView",
                                      Q_ARG(QVariant, QStringLiteral("diaableall"))));
}

// Checks each popup's show and hide along with the order of its arguments. Showing is checked at
// once, hiding by waiting.
void CMainWindowTest::popupArgumentOrders()
{
    QObject* pAutoClose = SceneObject("autoClosePopup");
    QVERIFY(pAutoClose);
    // The auto-close popup takes its text first; the command keeps the show flag first.
    m_pMainWindow->ShowAutoClosePopup(true, QStringLiteral("你好"));
    QCOMPARE(pAutoClose->property("visible").toBool(), true);
    QCOMPARE(pAutoClose->property("message").toString(), QStringLiteral("你好"));
    Shoot("autoClosePopup");
    m_pMainWindow->ShowAutoClosePopup(false, QStringLiteral("ignored"));
    // The text given with a hide is dropped and the old message cleared, before the popup has gone
    // from view.
    QCOMPARE(pAutoClose->property("message").toString(), QString());
    QTRY_COMPARE(pAutoClose->property("visible").toBool(), false);

    // Both phone commands share one signature, so a table of member pointers runs the same checks
    // on each.
    const struct
    {
        const char* szName;
        void (CQuillonMainWindow::*show)(bool, QString);
    } phonePopups[] = {{"phoneUnregPopup", &CQuillonMainWindow::ShowPhoneUnregPopup},
                       {"phoneRegedPopup", &CQuillonMainWindow::ShowPhoneRegedPopup}};
    for (const auto& popup : phonePopups)
    {
        QObject* pPopup = SceneObject(popup.szName);
        QVERIFY2(pPopup, popup.szName);
        (m_pMainWindow->*popup.show)(true, QStringLiteral("13800000000"));
        QCOMPARE(pPopup->property("visible").toBool(), true);
        QCOMPARE(pPopup->property("phone").toString(), QStringLiteral("13800000000"));
        Shoot(popup.szName);
        (m_pMainWindow->*popup.show)(false, QStringLiteral("13800000000"));
        // The next popup is opened only once this one is gone.
        QTRY_COMPARE(pPopup->property("visible").toBool(), false);
    }

    QObject* pLogout = SceneObject("logoutPopup");
    QVERIFY(pLogout);
    m_pMainWindow->ShowLogoutPopup(true);
    QCOMPARE(pLogout->property("visible").toBool(), true);
    Shoot("logoutPopup");
    m_pMainWindow->ShowLogoutPopup(false);
    QTRY_COMPARE(pLogout->property("visible").toBool(), false);

    // The equipment notice goes to the popup of the account's kind of member.
    bool bNewMember = false;
    // Without an account manager this stays false, and the popup for old members is the one
    // expected.
    QObject* pAccountMgr =
        m_pMainWindow->rootContext()->contextProperty(QStringLiteral("AccountMgr")).value<QObject*>();
    if (pAccountMgr)
    {
        QVERIFY(QMetaObject::invokeMethod(pAccountMgr, "isNewMember", Q_RETURN_ARG(bool, bNewMember)));
    }
    // One command serves two popups: the account decides which opens, and the other must stay
    // hidden.
    QObject* pShown = SceneObject(bNewMember ? "equipCheckNoticePopupNew" : "equipCheckNoticePopupOld");
    QObject* pOther = SceneObject(bNewMember ? "equipCheckNoticePopupOld" : "equipCheckNoticePopupNew");
    QVERIFY(pShown && pOther);
    m_pMainWindow->ShowEquipClosePopup(true);
    QCOMPARE(pShown->property("visible").toBool(), true);
    Shoot(bNewMember ? "equipCheckNoticePopupNew" : "equipCheckNoticePopupOld");
    QCOMPARE(pOther->property("visible").toBool(), false);
    m_pMainWindow->ShowEquipClosePopup(false);
    QTRY_COMPARE(pShown->property("visible").toBool(), false);

    // The courseware popup takes the lesson key first.
    QObject* pCourseware = SceneObject("coursewareUpdatingPopup");
    QVERIFY(pCourseware);
    // The scene function is called directly here, with the key before the flag, the reverse of the
    // window's Show commands.
    QVERIFY(QMetaObject::invokeMethod(pCourseware, "showPopupView", Q_ARG(QVariant, QStringLiteral("1_2_3")),
                                      Q_ARG(QVariant, true)));
    QCOMPARE(pCourseware->property("visible").toBool(), true);
    QCOMPARE(pCourseware->property("key").toString(), QStringLiteral("1_2_3"));
    Shoot("coursewareUpdatingPopup");
    QVERIFY(QMetaObject::invokeMethod(pCourseware, "showPopupView", Q_ARG(QVariant, QStringLiteral("1_2_3")),
                                      Q_ARG(QVariant, false)));
    QTRY_COMPARE(pCourseware->property("visible").toBool(), false);

    // The booking view, once its folder is there.
    if (QObject* pBooking = SceneObject("bookClassView"))
    {
        m_pMainWindow->ShowBookingView(true);
        QCOMPARE(pBooking->property("visible").toBool(), true);
        m_pMainWindow->ShowBookingView(false);
        QCOMPARE(pBooking->property("visible").toBool(), false);
    }
    else
    {
        // With no view there is no state to compare, but the command must still return.
        m_pMainWindow->ShowBookingView(true);
    }
}

// Opens each popup, waits for its full size, and checks the rectangle of every button and text
// against the panel. This catches a label that has grown past its edge.
void CMainWindowTest::popupsHoldTheirButtons()
{
    // Every button and text of an open popup lies inside its panel.
    const char* const popups[] = {"phoneUnregPopup",          "phoneRegedPopup", "equipCheckNoticePopupOld",
                                  "equipCheckNoticePopupNew", "logoutPopup",     "quitAppPopup"};
    for (const char* szName : popups)
    {
        auto* pPopup = qobject_cast<QQuickItem*>(SceneObject(szName));
        QVERIFY2(pPopup, szName);
        QVERIFY(QMetaObject::invokeMethod(pPopup, "show"));
        // The popup opens by scaling; it is measured once it has settled at full size.
        QTRY_COMPARE(pPopup->scale(), 1.0);
        const QRectF panel(0, 0, pPopup->width(), pPopup->height());
        int nButtons = 0;
        for (QQuickItem* pItem : pPopup->findChildren<QQuickItem*>())
        {
            // Types written in QML get a suffix after their name, such as QmButton_QMLTYPE_12, so
            // only the beginning is compared.
            const QString sType = QString::fromLatin1(pItem->metaObject()->className());
            if (!sType.startsWith(QLatin1String("QmButton")) && !sType.startsWith(QLatin1String("QmText")))
            {
                continue;
            }
            // In the popup's own coordinates. In a panel of 400 by 300, a button at 20,250 of size
            // 100 by 40 ends at 120,290 and passes.
            const QRectF rect = pItem->mapRectToItem(pPopup, QRectF(0, 0, pItem->width(), pItem->height()));
            QVERIFY2(panel.contains(rect), qPrintable(QStringLiteral("%1: %2 at %3,%4 %5x%6")
                                                          .arg(QLatin1String(szName), sType)
                                                          .arg(rect.x())
                                                          .arg(rect.y())
                                                          .arg(rect.width())
                                                          .arg(rect.height())));
            nButtons += sType.startsWith(QLatin1String("QmButton")) ? 1 : 0;
        }
        // If no type name matched, the loop would check nothing and still pass, so at least one
        // button is required.
        QVERIFY2(nButtons > 0, szName);
        QVERIFY(QMetaObject::invokeMethod(pPopup, "hide"));
        QTRY_VERIFY(!pPopup->isVisible());
    }
}

// Opens each cover in turn and presses the title bar's buttons through it, then drags it upwards
// if it can be moved. With 11 covers, three buttons in one state and one in the other, that makes
// 44 presses.
void CMainWindowTest::titleBarStaysInReachOfPopups()
{
    QQuickItem* pRoot = m_pMainWindow->rootObject();
    QObject* pTips = SceneObject("classTipsView");
    QVERIFY(pTips);
    // Scene functions take QVariant arguments, and invokeMethod needs their number fixed in the
    // code. This helper handles one or two; args must not be longer than the array.
    auto invoke = [](QObject* pObject, const char* szFunction, const QVariantList& args)
    {
        QVariant a[2];
        for (int i = 0; i < args.size(); ++i)
        {
            a[i] = args[i];
        }
        return args.size() == 2 ? QMetaObject::invokeMethod(pObject, szFunction, Q_ARG(QVariant, a[0]),
                                                            Q_ARG(QVariant, a[1]))
                                : QMetaObject::invokeMethod(pObject, szFunction, Q_ARG(QVariant, a[0]));
    };
    // The auto-close popup stays until the test closes it.
    QObject* pAutoClose = SceneObject("autoClosePopup");
    QVERIFY(pAutoClose);
    // Kept so that it can be put back at the end; autoClosePopupClosesItself relies on the usual
    // time.
    const QVariant autoCloseDuration = pAutoClose->property("autoCloseDuration");
    pAutoClose->setProperty("autoCloseDuration", 0);

    const QString sReminder = QStringLiteral("课程时间：10:44\r\n还有2分开课啦，提前进入课堂");
    const struct
    {
        const char* szName;
        // Opens on true and closes on false, hiding the different argument orders from the loop
        // below.
        std::function<void(bool)> show;
    } covers[] = {
        {"lessonPopup",
         [&](bool b) {
             QVERIFY(invoke(pTips, "showPopupView", {sReminder, b}));
         }},
        {"phoneUnregPopup",
         [&](bool b) { m_pMainWindow->ShowPhoneUnregPopup(b, QStringLiteral("13800000000")); }},
        {"phoneRegedPopup",
         [&](bool b) { m_pMainWindow->ShowPhoneRegedPopup(b, QStringLiteral("13800000000")); }},
        {"autoClosePopup", [&](bool b) { m_pMainWindow->ShowAutoClosePopup(b, QStringLiteral("x")); }},
        {"equipCheckNoticePopupOld",
         [&](bool b) { QVERIFY(invoke(SceneObject("equipCheckNoticePopupOld"), "showPopupView", {b})); }},
        {"equipCheckNoticePopupNew",
         [&](bool b) { QVERIFY(invoke(SceneObject("equipCheckNoticePopupNew"), "showPopupView", {b})); }},
        {"coursewareUpdatingPopup",
         [&](bool b) {
             QVERIFY(invoke(SceneObject("coursewareUpdatingPopup"), "showPopupView",
                            {QStringLiteral("1_2_3"), b}));
         }},
        {"logoutPopup", [&](bool b) { m_pMainWindow->ShowLogoutPopup(b); }},
        {"quitAppPopup", [&](bool b) { QVERIFY(invoke(SceneObject("quitAppPopup"), "showPopupView", {b})); }},
        {"bookClassView", [&](bool b) { m_pMainWindow->ShowBookingView(b); }},
        {"loadingView", [&](bool b)
         { b ? m_pMainWindow->ShowLoading(QStringLiteral("自动登录...")) : m_pMainWindow->HideLoading(); }},
    };
    // Each button of the title bar, and what its press opens.
    const struct
    {
        const char* szButton;
        // The popup or view that must become visible after the press.
        const char* szOpens;
    } buttons[] = {{"closeButton", "quitAppPopup"},
                   {"accountButton", "accountInfoView"},
                   {"settingButton", "equipView"}};
    // Signed in, every button works; over the sign-in view, which keeps the account and device
    // buttons to itself, the close button still does.
    const struct
    {
        const char* szView;
        // How many entries of buttons apply, counted from the front, so closeButton has to stay
        // first.
        size_t nButtons;
    } states[] = {{"diaableall", 3}, {"accountView", 1}};
    const int nTitleBar = pRoot->property("titleBarHeight").toInt();
    // The 60 is also used by the bounds of the new version notice.
    QCOMPARE(nTitleBar, 60);

    for (const auto& state : states)
    {
        QVERIFY(invoke(pRoot, "showPopUpView", {QString::fromLatin1(state.szView)}));
        for (const auto& cover : covers)
        {
            // Looking the cover up makes it if it is not there yet.
            QQuickItem* pCover = SceneItem(cover.szName);
            QVERIFY2(pCover, cover.szName);
            cover.show(true);
            // A press during the opening could meet a half-grown cover, so the loop waits for full
            // size.
            QTRY_VERIFY2(pCover->isVisible() && pCover->scale() == 1.0, cover.szName);
            if (QByteArray(cover.szName) == "lessonPopup" && state.nButtons == 3)
            {
                Shoot("startReminder");
            }
            for (size_t i = 0; i < state.nButtons; ++i)
            {
                const auto& button = buttons[i];
                const QString sWhat = QStringLiteral("%1 pressed under %2 over %3")
                                          .arg(QLatin1String(button.szButton), QLatin1String(cover.szName),
                                               QLatin1String(state.szView));
                // Also makes the target where needed, so its visibility can be checked before the
                // press.
                QQuickItem* pOpens = SceneItem(button.szOpens);
                QVERIFY2(pOpens, button.szOpens);
                // The close button over the quit popup opens the very popup that is already up.
                const bool bSelf = pOpens == pCover;
                // A target that is already visible would make the press prove nothing.
                QVERIFY2(bSelf || !pOpens->isVisible(), qPrintable(sWhat));
                ClickOn(button.szButton);
                // If the cover's mask lay over the title bar it would take the press, and this
                // wait would run out.
                QTRY_VERIFY2(pOpens->isVisible(), qPrintable(sWhat));
                if (bSelf)
                {
                    // The quit popup is the cover itself here; closing it now would spoil the drag
                    // that follows.
                    continue;
                }
                // The quit popup closes by its own function; the account and equipment views close
                // by switching back to the state's view.
                if (pOpens == SceneItem("quitAppPopup"))
                {
                    QVERIFY(invoke(pOpens, "showPopupView", {false}));
                }
                else
                {
                    QVERIFY(invoke(pRoot, "showPopUpView", {QString::fromLatin1(state.szView)}));
                }
                QTRY_VERIFY2(!pOpens->isVisible(), qPrintable(sWhat));
                // Opening and closing something from the title bar must leave the cover as it was.
                QVERIFY2(pCover->isVisible(), qPrintable(sWhat));
            }

            // A popup dragged up stops below the title bar, with what sticks out above its panel.
            if (pCover->property("freeTop").isValid())
            {
                // The quit popup opened again on its own button.
                QTRY_COMPARE(pCover->scale(), 1.0);
                // A point just inside the upper left corner, taken to hold none of the popup's
                // buttons.
                const QPoint grab = pCover->mapToScene(QPointF(12, 12)).toPoint();
                const qreal yBefore = pCover->y();
                QTest::mousePress(m_pMainWindow, Qt::LeftButton, Qt::NoModifier, grab);
                // Moves in steps of 20, as a hand would, instead of one jump. From y 200 it passes
                // 180, 160 and so on to 20, and the move after the loop goes to 0.
                for (int y = grab.y() - 20; y > 0; y -= 20)
                {
                    QTest::mouseMove(m_pMainWindow, QPoint(grab.x() + 5, y));
                }
                QTest::mouseMove(m_pMainWindow, QPoint(grab.x() + 5, 0));
                QTest::mouseRelease(m_pMainWindow, Qt::LeftButton, Qt::NoModifier, QPoint(grab.x() + 5, 0));
                // Without this a popup that cannot be dragged at all would pass the limit below.
                QVERIFY2(pCover->y() < yBefore, cover.szName);
                // Children may stick out above the panel, giving a negative y. A panel at 90 with
                // a child at -30 has its top at 60, which just passes. The minimum with 0 keeps
                // the panel's own edge when all children start lower.
                const qreal top =
                    pCover->mapToScene(QPointF(0, std::min<qreal>(0, pCover->childrenRect().y()))).y();
                QVERIFY2(top >= nTitleBar,
                         qPrintable(QStringLiteral("%1 dragged to %2").arg(cover.szName).arg(top)));
            }
            cover.show(false);
            // The next cover must not open while this one is still there.
            QTRY_VERIFY2(!pCover->isVisible(), cover.szName);
        }
    }
    QVERIFY(invoke(pRoot, "showPopUpView", {QStringLiteral("diaableall")}));
    pAutoClose->setProperty("autoCloseDuration", autoCloseDuration);
}

// Shows each of three views by name and checks that it alone is visible, then gives a name that
// matches none.
void CMainWindowTest::switchingHidesAllForUnknownNames()
{
    QQuickItem* pRoot = m_pMainWindow->rootObject();
    const char* const views[] = {"equipView", "accountInfoView", "accountView"};
    // Returns the names found visible, in the order of the list above. A name is added for each
    // visible item that bears it, so a view and its holder shown together would fail the
    // comparison.
    auto visibleViews = [pRoot, &views]()
    {
        QStringList listVisible;
        for (const char* szView : views)
        {
            // The placed view when its folder exists, else its empty place holder.
            for (QQuickItem* pChild : pRoot->childItems())
            {
                if (pChild->property("viewName").toString() == QLatin1String(szView) && pChild->isVisible())
                {
                    listVisible << QString::fromLatin1(szView);
                }
            }
        }
        return listVisible;
    };
    for (const char* szView : views)
    {
        QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QString::fromLatin1(szView)));
        QCOMPARE(visibleViews(), QStringList{QString::fromLatin1(szView)});
    }
    // The case below others lean on when they want the bare scene: no match means all three are
    // hidden.
    QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("diaableall")));
    QCOMPARE(visibleViews(), QStringList());
    Shoot("mainScene");
    if (QObject* pQuit = SceneObject("quitAppPopup"))
    {
        QMetaObject::invokeMethod(pQuit, "showPopupView", Q_ARG(QVariant, true));
        Shoot("quitAppPopup");
        QMetaObject::invokeMethod(pQuit, "showPopupView", Q_ARG(QVariant, false));
        QTRY_VERIFY(!pQuit->property("visible").toBool());
    }
}

// Checks that a second delayed loading text replaces the first one's countdown as well as its
// words.
void CMainWindowTest::delayShowLoadingRestarts()
{
    QObject* pLoading = SceneObject("loadingView");
    QVERIFY(pLoading);
    // Hidden, the overlay holds no picture of its animation; shown, it has it at once.
    QObject* pSheet = pLoading->findChild<QObject*>(QStringLiteral("loadingSheet"));
    QVERIFY(pSheet);
    // An empty source while hidden means that no picture is held in memory.
    QCOMPARE(pSheet->property("source").toUrl(), QUrl());
    m_pMainWindow->ShowLoading(QStringLiteral("初始化..."));
    QCOMPARE(pLoading->property("visible").toBool(), true);
    // Read without waiting, so the picture must load as part of showing.
    QCOMPARE(pSheet->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(pSheet->property("sourceSize").toSize(), QSize(1300, 240));
    QCOMPARE(pLoading->property("text").toString(), QStringLiteral("初始化..."));
    Shoot("loadingView", 300);

    QElapsedTimer clock;
    // Started just before the first delayed call, so the total covers both.
    clock.start();
    m_pMainWindow->DelayShowLoading(QStringLiteral("初始化失败..."), 3);
    QCOMPARE(pLoading->property("text").toString(), QStringLiteral("初始化失败..."));
    QTest::qWait(1500);
    QVERIFY(pLoading->property("visible").toBool());
    // The second call starts the count again with its own text and delay.
    m_pMainWindow->DelayShowLoading(QStringLiteral("清理失败..."), 3);
    QCOMPARE(pLoading->property("text").toString(), QStringLiteral("清理失败..."));
    // 1.5 and 2.1 seconds make 3.6, past the first call's 3 seconds but only 2.1 into the
    // second's. Still being visible shows that the first countdown was dropped.
    QTest::qWait(2100);
    QVERIFY2(pLoading->property("visible").toBool(), "still shown past the first call's 3 seconds");
    QTRY_VERIFY_WITH_TIMEOUT(!pLoading->property("visible").toBool(), 3000);
    const qint64 nElapsed = clock.elapsed();
    // Expected near 4.5 seconds: 1.5 before the second call and its own 3. The limits leave room
    // for timer and polling delays.
    QVERIFY2(nElapsed >= 4300 && nElapsed <= 5200, qPrintable(QString::number(nElapsed)));

    // An overlay shown without a delay must hide at once and let its picture go.
    m_pMainWindow->ShowLoading(QStringLiteral("a"));
    m_pMainWindow->HideLoading();
    QCOMPARE(pLoading->property("visible").toBool(), false);
    QCOMPARE(pSheet->property("source").toUrl(), QUrl());
}

void CMainWindowTest::autoClosePopupClosesItself()
{
    QObject* pAutoClose = SceneObject("autoClosePopup");
    QVERIFY(pAutoClose);
    QElapsedTimer clock;
    clock.start();
    m_pMainWindow->ShowAutoClosePopup(true, QStringLiteral("恭喜!检测已完成"));
    // Still open after 3.5 seconds and gone by 4.9: the popup's own time has to fall in between.
    QTest::qWait(3500);
    QVERIFY(pAutoClose->property("visible").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!pAutoClose->property("visible").toBool(), 2500);
    // Tighter than the wait above, which by itself would allow about 6 seconds.
    QVERIFY2(clock.elapsed() <= 4900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(pAutoClose->property("message").toString(), QString());

    // A press on the mask closes it at once.
    m_pMainWindow->ShowAutoClosePopup(true, QStringLiteral("x"));
    // Gives the opening time to finish, so that the press meets a settled popup.
    QTest::qWait(600);
    clock.restart();
    // A point low on the left of the 1440 by 810 window, away from the popup's panel.
    QTest::mouseClick(m_pMainWindow, Qt::LeftButton, Qt::NoModifier, QPoint(100, 700));
    QTRY_VERIFY_WITH_TIMEOUT(!pAutoClose->property("visible").toBool(), 1500);
    // Far below the 3.5 seconds the popup stays by itself, so it was the press that closed it.
    QVERIFY(clock.elapsed() < 1000);
}

void CMainWindowTest::cameraShowsAfterTheDelay()
{
    // The camera window is found as a window owned by the main one; it exists from the start and
    // is merely hidden.
    QWindow* pCamera = m_pMainWindow->findChild<QWindow*>();
    QVERIFY(pCamera);
    QCOMPARE(pCamera->geometry(), QRect(628, 245, 340, 150));
    QVERIFY(!pCamera->isVisible());
    // The id must be that of the same window, since it is what native code is given to reach it.
    QCOMPARE(m_pMainWindow->GetCameraWindowId(), pCamera->winId());

    // A hide within the delay cancels the show: the window never comes up.
    m_pMainWindow->ShowCamera(true);
    QTest::qWait(100);
    m_pMainWindow->ShowCamera(false);
    QVERIFY(!pCamera->isVisible());
    // Leaves time for a show still pending after the hide to come up and be noticed.
    QTest::qWait(300);
    QVERIFY(!pCamera->isVisible());

    m_pMainWindow->ShowCamera(true);
    // Not visible right after the call; the next line then waits for the delay to pass.
    QVERIFY(!pCamera->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(pCamera->isVisible(), 1000);
    m_pMainWindow->ShowCamera(false);
    QVERIFY(!pCamera->isVisible());
}

// Posts three volumes to the window by its id and checks the signal: 0 to 255 becomes 0 to 100.
// 128 times 100 over 255 is 50.2, which is given as 50.
void CMainWindowTest::volumeNotices()
{
    QSignalSpy spy(m_pMainWindow, &CQuillonMainWindow::signalNotifyAudioVal);
    for (int nTotal : {255, 128, 0})
    {
        // Each event gets a payload of its own, handed over with the post and not touched here
        // again.
        auto* pPayload = new vtVideoAudio::EngineVolumePayload{nullptr, 0, nTotal};
        vtVideoAudio::PostEngineEvent(m_pMainWindow->winId(), vtVideoAudio::WM_AUDIO_VOLUME, pPayload);
    }
    // The posts are delivered by the event loop, so the count is waited for; the checks after it
    // also need them to arrive in order.
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toInt(), 100);
    QCOMPARE(spy.at(1).at(0).toInt(), 50);
    QCOMPARE(spy.at(2).at(0).toInt(), 0);
}

// Covers the version text, the hand-over of a sign-in to the scene and the program's exit.
void CMainWindowTest::versionAndSignIn()
{
    const QString sVersion =
        kProductVersion.isEmpty() ? QString() : QStringLiteral("v%1 beta").arg(kProductVersion);
    QCOMPARE(m_pMainWindow->GetAppVersion(), sVersion);
    QCOMPARE(m_pMainWindow->title(), QStringLiteral("Vantor学生端"));
    QObject* pVersion = SceneObject("versionText");
    QVERIFY(pVersion);
    QCOMPARE(pVersion->property("text").toString(), sVersion);

    // A new file, so the check that the password is absent covers just what this sign-in logs.
    StartLog(QStringLiteral("signin"));
    QSignalSpy spy(m_pMainWindow, &CQuillonMainWindow::signalAutoLoginWithPhoneCode);
    m_pMainWindow->ShowLoginView(QStringLiteral("13800000000"), QStringLiteral("secret-pass"));
    // Counted at once: the signal is sent within the call.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("13800000000"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("secret-pass"));
    const QString sLog = ReadLog();
    QVERIFY(sLog.contains(QStringLiteral("13800000000")));
    // The phone number may be logged, but the password passed along with it must not be.
    QVERIFY(!sLog.contains(QStringLiteral("secret-pass")));

    QSignalSpy quitSpy(m_pMainWindow, &CQuillonMainWindow::signalAppQuit);
    m_pMainWindow->Exit();
    QCOMPARE(quitSpy.count(), 1);
    // Exit hides the window besides sending the signal, so nothing that needs it visible can
    // follow.
    QVERIFY(!m_pMainWindow->isVisible());
}

// Behind a lesson the main window lets its scene graph and the map picture go; as the lesson ends
// the map comes back as it was: the same picture, scrolled where it was, drawn pixel for pixel alike.
void CMainWindowTest::mapComesBackAfterALesson()
{
    // Sets up a map and scrolls it, grabs a picture, plays a lesson's start and end through the
    // class manager's signal, then compares a second picture with the first.
    QQuickItem* pRoot = m_pMainWindow->rootObject();
    QObject* pClassMgr =
        m_pMainWindow->rootContext()->contextProperty(QStringLiteral("ClassMgr")).value<QObject*>();
    QVERIFY(pClassMgr);
    QObject* pLoader = nullptr;
    // The loader is known by its viewName property, so the tree is searched by hand.
    for (QObject* pChild : pRoot->findChildren<QObject*>())
    {
        if (pChild->property("viewName").toString() == QLatin1String("classView"))
        {
            pLoader = pChild;
        }
    }
    QVERIFY(pLoader);
    // Makes classView, which ShowBookingView may leave unmade.
    QVERIFY(QMetaObject::invokeMethod(pLoader, "load"));
    QObject* pView = SceneObject("classView");
    QVERIFY(pView);
    QVariantMap style;
    // The loopback service gives no course data, so the case supplies a lesson style of its own,
    // under the key 1-1.
    style[QStringLiteral("lessonmap")] = QStringLiteral("image://external/:Res/ClassStyle/1-1/lessonmap.png");
    style[QStringLiteral("mapheight")] = 4960;
    pView->setProperty("styles", QVariantMap{{QStringLiteral("1-1"), style}});
    QVERIFY(QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("diaableall"))));
    QQuickItem* pMap = SceneItem("lessonMap");
    QObject* pScroll = SceneObject("lessonScroll");
    QVERIFY(pMap && pScroll);
    // The picture may still be loading; grabbing earlier would record a blank map.
    QTRY_COMPARE(pMap->property("status").toInt(), 1); // Image.Ready
    // Remembered because the source is emptied during the lesson and must come back the same.
    const QUrl mapSource = pMap->property("source").toUrl();
    QVERIFY(!mapSource.isEmpty());
    // Scrolled one step down, as its button does.
    QVERIFY(QMetaObject::invokeMethod(pView, "scrollDown"));
    // One step moves the map by 465. The wait allows for a scroll that takes time.
    QTRY_COMPARE(pScroll->property("contentY").toReal(), 465.0);
    // Lets the last frames be drawn, so that the picture is of a scene at rest.
    QTest::qWait(300);
    const QImage before = m_pMainWindow->grabWindow();

    // Made before the lesson starts, so the release of the scene graph cannot be missed.
    QSignalSpy released(m_pMainWindow, &QQuickWindow::sceneGraphInvalidated);
    QVERIFY(QMetaObject::invokeMethod(pClassMgr, "onClassVisible", Q_ARG(bool, true)));
    QVERIFY(!m_pMainWindow->isVisible());
    QTRY_COMPARE(released.count(), 1);
    QCOMPARE(pMap->property("status").toInt(), 0); // Image.Null: the picture is let go
    QVERIFY(pMap->property("source").toUrl().isEmpty());

    // The lesson ends, which must show the window again without further help.
    QVERIFY(QMetaObject::invokeMethod(pClassMgr, "onClassVisible", Q_ARG(bool, false)));
    QVERIFY(QTest::qWaitForWindowExposed(m_pMainWindow));
    // Read without waiting, unlike the first load: the map must be ready by the time the window is
    // exposed, with no blank moment.
    QCOMPARE(pMap->property("status").toInt(), 1);
    QCOMPARE(pMap->property("source").toUrl(), mapSource);
    QCOMPARE(pScroll->property("contentY").toReal(), 465.0);
    // The same settling time as before the first picture, so both show the scene at rest.
    QTest::qWait(300);
    QCOMPARE(m_pMainWindow->grabWindow(), before);
    // Leaves the sign-in view shown, as it was when the program started.
    QVERIFY(
        QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("accountView"))));
}

// The sign-in panel of the real scene from the keyboard alone: it takes the typing when it
// shows, Tab moves on, the length rule is told, Tab's ring shows, Enter sends.
void CMainWindowTest::signInFromTheKeyboard()
{
    QQuickItem* pRoot = m_pMainWindow->rootObject();
    // Hidden first, so that the next call really shows the view again and it takes the focus anew.
    QVERIFY(QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("diaableall"))));
    QVERIFY(
        QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("accountView"))));
    QObject* pLogin = SceneObject("accountLoginView");
    QVERIFY(pLogin);
    auto* pPhone = pLogin->findChild<QQuickItem*>(QStringLiteral("editPhone"));
    auto* pPassword = pLogin->findChild<QQuickItem*>(QStringLiteral("editPassword"));
    QVERIFY(pPhone && pPassword);
    // Earlier cases may have left text in the fields, and the typing below is compared exactly.
    pPhone->setProperty("text", QString());
    pPassword->setProperty("text", QString());
    m_pMainWindow->requestActivate();
    // Activation comes from the window system, so it is waited for. The focus sits on an item
    // inside the field, hence the test for an ancestor.
    QTRY_VERIFY(m_pMainWindow->activeFocusItem() && pPhone->isAncestorOf(m_pMainWindow->activeFocusItem()));

    // Sends the keys to the window, not to a field, so the text lands wherever the focus is; that
    // is how the Tab steps are proved.
    auto type = [this](const char* szText)
    {
        for (const char* p = szText; *p; ++p)
        {
            QTest::keyClick(m_pMainWindow, *p);
        }
    };
    type("13800000000");
    QTest::keyClick(m_pMainWindow, Qt::Key_Tab);
    // Five characters, one too few for the rule, which the sixth typed below satisfies.
    type("12345");
    QCOMPARE(pPhone->property("text").toString(), QStringLiteral("13800000000"));
    QCOMPARE(pPassword->property("text").toString(), QStringLiteral("12345"));
    QTest::keyClick(m_pMainWindow, Qt::Key_Tab);
    // Looked for after Tab has left the field, when the short password must be pointed out.
    auto* pRule = pPassword->findChild<QQuickItem*>(QStringLiteral("passwordRule"));
    QVERIFY(pRule && pRule->isVisible());
    // The sign-in button waits for a fitting password, so Tab goes on to the next button.
    auto* pForget = pLogin->findChild<QQuickItem*>(QStringLiteral("forgetButton"));
    // A disabled button is passed over by Tab.
    QVERIFY(pForget && pForget->hasActiveFocus());
    Shoot("signInPasswordRule", 300);

    // Shift is sent along, as a real keyboard does for a backward Tab.
    QTest::keyClick(m_pMainWindow, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(pPassword->isAncestorOf(m_pMainWindow->activeFocusItem()));
    type("6");
    // Six characters are enough, and the notice goes while still typing.
    QVERIFY(!pRule->isVisible());
    QTest::keyClick(m_pMainWindow, Qt::Key_Tab);
    auto* pButton = pLogin->findChild<QQuickItem*>(QStringLiteral("loginButton"));
    // With a fitting password the sign-in button is enabled and becomes the next stop, ahead of
    // the one reached before.
    QVERIFY(pButton && pButton->hasActiveFocus());
    Shoot("signInFocusRing", 300);

    // Enter sends; the button waits for the answer (the loopback service has no accounts).
    StartLog(QStringLiteral("keyboard"));
    QTest::keyClick(m_pMainWindow, Qt::Key_Return);
    // Checked before the event loop runs again, so the button must be blocked by the key press
    // itself, not by the answer.
    QVERIFY(!pButton->isEnabled());
    QVERIFY(pButton->findChild<QQuickItem*>(QStringLiteral("busyMark"))->isVisible());
    // A refused sign-in must give the button back, so that the user can try again.
    QTRY_VERIFY_WITH_TIMEOUT(pButton->isEnabled(), 10000);
    // Exactly one request for one Enter.
    QCOMPARE(ReadLog().count(QStringLiteral("CAccountManager::LogIn  start")), 1);
    // Taken only for the pictures: the two busy states are set by hand, then cleared, and the
    // login panel is brought back.
    if (!qEnvironmentVariableIsEmpty("QUILLON_SCREENSHOT_DIR"))
    {
        // The waiting buttons, held so for a look.
        pLogin->setProperty("signingIn", true);
        Shoot("signInBusy", 300);
        pLogin->setProperty("signingIn", false);
        QObject* pAccountView = SceneObject("accountView");
        QVERIFY(QMetaObject::invokeMethod(pAccountView, "changeView",
                                          Q_ARG(QVariant, QStringLiteral("accountRegeditView")),
                                          Q_ARG(QVariant, QStringLiteral("13800000000"))));
        // Fetched after changeView has asked for this panel, which is not made at start-up.
        QObject* pRegedit = SceneObject("accountRegeditView");
        pRegedit->setProperty("codeRequesting", true);
        Shoot("registrationCodeBusy", 300);
        pRegedit->setProperty("codeRequesting", false);
        QVERIFY(QMetaObject::invokeMethod(pAccountView, "changeView",
                                          Q_ARG(QVariant, QStringLiteral("accountLoginView")),
                                          Q_ARG(QVariant, QString())));
    }
    // Hides the sign-in view, so the cases that follow start from the bare scene.
    QVERIFY(QMetaObject::invokeMethod(pRoot, "showPopUpView", Q_ARG(QVariant, QStringLiteral("diaableall"))));
}

// Supplies main, which makes the application object and runs the slots. The include below is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(CMainWindowTest)

#include "MainWindowTest.moc"
