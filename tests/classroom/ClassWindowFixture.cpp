/*
 * Builds a lesson window on a test host and a channel object, and gives the tests short ways to
 * act on it and read it back. A test normally sets the host's account, joins through JoinLesson,
 * calls methods with Call and collects the answers with Events, which reads a spy on the browser
 * view. The notice and the loading display are read from the popup's QML items by object name.
 * DemoUserInfo and RunningDemoLesson ask the lesson service for real data through student objects
 * of their own.
 */
#include "ClassWindowFixture.h"

#include "ClassManager.h"
#include "vtHttps.h"

#include <QQuickItem>
#include <QWebEngineView>

#include <json/value.h>

#include <chrono>
#include <memory>

void ClassWindowFixture::SetUp()
{
    auto host = std::make_unique<CTestClassHost>();
    m_pHost = host.get();
    // The window takes over the host; m_pHost is just a view of it for setting the account, and
    // must not be used once the window is gone.
    m_pWindow = std::make_unique<CQuillonClassWindow>(std::move(host), Communicate());
    m_pEvents = std::make_unique<QSignalSpy>(m_pWindow->BrowserView(), &CBrowserView::signalEventDelivered);
}

void ClassWindowFixture::TearDown()
{
    // The spy goes first, while the browser view it listens to still exists.
    m_pEvents.reset();
    m_pWindow.reset();
}

void ClassWindowFixture::Call(const QString& method, const QVariantList& args)
{
    // Enters at the slot directly, so a test needs no script in the page to make a call.
    m_pWindow->onInvokeMethodNotify(0, 0, method, args);
}

bool ClassWindowFixture::JoinLesson(int nLevel, int nUnit, int nLesson, qlonglong nStartTime,
                                    const QString& pageHtml, const PackageFiles& files)
{
    if (!MakePackage(CClassManager::LessonKey(nLevel, nUnit, nLesson), pageHtml, files))
    {
        return false;
    }
    // The spy is set up before JoinClass so that no load can be missed.
    QSignalSpy loaded(m_pWindow->BrowserView()->WebView(), &QWebEngineView::loadFinished);
    m_pWindow->JoinClass(nLevel, nUnit, nLesson, nStartTime);
    return WaitFor(
        [&]()
        {
            const CBrowserView* view = m_pWindow->BrowserView();
            // All three conditions are needed: a finished load may belong to the page shown
            // before, and an address may already be set while its page is still loading or has
            // failed.
            return view->WebView()->url() == view->AddressToUrl(m_pWindow->EntryPage()) &&
                   !loaded.isEmpty() && loaded.last().first().toBool();
        },
        30000);
}

std::vector<SEvent> ClassWindowFixture::Events(int n, int timeoutMs)
{
    // The result of the wait is ignored: after a timeout the list is simply shorter, so callers
    // check its size before indexing. It starts at SetUp, so earlier answers come first.
    WaitFor([&]() { return m_pEvents->count() >= n; }, timeoutMs);
    std::vector<SEvent> out;
    for (const QList<QVariant>& args : *m_pEvents)
    {
        const QVariantMap event = args.at(1).toMap();
        out.push_back(
            {args.at(0).toString(), event.value("success").toBool(), event.value("value").toString()});
    }
    return out;
}

QString ClassWindowFixture::DialogText()
{
    QQuickItem* root = m_pWindow->PopupView()->rootObject();
    auto* dialog = root != nullptr ? root->findChild<QQuickItem*>("classDialog") : nullptr;
    auto* text = root != nullptr ? root->findChild<QObject*>("dialogText") : nullptr;
    // The dialog's own flag is not enough, because the popup window around it may be hidden.
    if (dialog == nullptr || text == nullptr || !dialog->isVisible() || !m_pWindow->PopupView()->isVisible())
    {
        return QString();
    }
    return text->property("text").toString();
}

bool ClassWindowFixture::LoadingShown()
{
    QQuickItem* root = m_pWindow->PopupView()->rootObject();
    auto* loading = root != nullptr ? root->findChild<QQuickItem*>("classLoading") : nullptr;
    return loading != nullptr && loading->isVisible() && m_pWindow->PopupView()->isVisible();
}

QString DemoUserInfo()
{
    static QString s_userInfo;
    // Only a successful sign-in is kept. After a failure the text stays empty and the next call
    // tries again.
    if (s_userInfo.isEmpty())
    {
        vtHttp::IVTStudentHttpInterface* p = vtHttp::CreateStudentObject("QuillonClassroomTest/1.0");
        std::string userInfo;
        if (p->LoginByPassword("13800138000", "demo1234", userInfo) == 0)
        {
            s_userInfo = QString::fromStdString(userInfo);
        }
        vtHttp::FreeStudentObject(p);
    }
    return s_userInfo;
}

SLesson RunningDemoLesson()
{
    SLesson out;
    vtHttp::IVTStudentHttpInterface* p = vtHttp::CreateStudentObject("QuillonClassroomTest/1.0");
    std::string info;
    if (p->GetUserCourseInfoList(DemoUserInfo().toStdString(), info) == 0)
    {
        // Milliseconds since the epoch, to be compared directly with the start and end times in
        // the course list.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const Json::Value phases = ParseJsonText(info);
        for (const auto& phase : phases["course_list"])
        {
            for (const auto& lesson : phase["course_list"])
            {
                const qlonglong start = lesson["class_start_time"].asInt64();
                // A missing start time reads as 0 and is skipped. Both ends count as running, and
                // if several lessons overlap the last one listed is returned.
                if (start != 0 && start <= now && now <= lesson["class_end_time"].asInt64())
                {
                    out = {lesson["level"].asInt(), lesson["unit"].asInt(), lesson["lesson"].asInt(), start};
                }
            }
        }
    }
    vtHttp::FreeStudentObject(p);
    return out;
}
