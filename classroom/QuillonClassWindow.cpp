/*
 * Runs one lesson at a time in a frameless window that holds a browser page, QML layers and video
 * tiles. A join stores the lesson in the bridge, clears the tiles, has a bridge worker unpack the
 * package and, back on the GUI thread, opens its page or shows a failure. The page then calls in
 * by method name, and its InitClass call replaces the loading notice with the page. Leaving goes
 * through OfflineClass, which raises the join generation so that a late unpacking report is
 * dropped. Engine events arrive in event() and are handed to the tiles.
 */
#include "QuillonClassWindow.h"

#include "ArchiveExtract.h"
#include "BrowserView.h"
#include "ClassManager.h"
#include "ClassPopupView.h"
#include "ClassWindowHost.h"
#include "CommonAPI.h"
#include "ConfigManager.h"
#include "DrawingScale.h"
#include "EngineEvent.h"
#include "LogQt.h"
#include "ProgramSettings.h"
#include "TrophyWidget.h"
#include "VideoAudio.h"
#include "VideoView.h"
#include "internal/ClassBridge.h"
#include "internal/TileBoard.h"
#include "vtHttps.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QWindow>

namespace
{

class CManagerClassWindowHost : public IClassWindowHost
{
public:
    explicit CManagerClassWindowHost(CClassManager* pManager) : m_pManager(pManager) {}
    // Without a manager the two clocks count as equal.
    qlonglong GetDifftime() override { return m_pManager != nullptr ? m_pManager->GetDifftime() : 0; }
    QString GetAccountInfo() override
    {
        QString userInfo;
        CConfigManager::GetInstance()->GetAccountInfo(userInfo);
        return userInfo;
    }

private:
    CClassManager* m_pManager;
};

const int kWarmDelayMs = 1000;

QString VersionText()
{
    return QSysInfo::productVersion();
}

} // namespace

CQuillonClassWindow::CQuillonClassWindow(CClassManager* pClassManager)
    : CQuillonClassWindow(std::make_unique<CManagerClassWindowHost>(pClassManager), nullptr)
{
}

CQuillonClassWindow::CQuillonClassWindow(std::unique_ptr<IClassWindowHost> pHost,
                                         vtVideoAudio::IvtCommunicateObject* pCommunicate)
    : QWidget(nullptr), m_pHost(std::move(pHost)), m_frameMap(DrawingScale::SceneShrink())
{
    m_pHttp = vtHttp::CreateStudentObject(CommonAPI::MakeClientIdString().toStdString());
    // A communicate object passed in is used as it is and no engine is made. Otherwise the window
    // makes its own engine, and when that has no vendor nothing is assigned here, which is why
    // PrepareChannel and OfflineClass check the pointer before they use it.
    if (pCommunicate != nullptr)
    {
        m_pCommunicate = pCommunicate;
    }
    else
    {
        m_pVideoAudio = std::make_unique<vtVideoAudio::CVTVideoAudio>(0);
        if (m_pVideoAudio->GetVendor() != nullptr)
        {
            m_pCommunicate = m_pVideoAudio->GetVendor()->GetCommunicateObject();
        }
    }
    vtVideoAudio::PrepareEngineEventDelivery();
    // Runs last because the bridge made in it is handed m_pHttp and the host.
    Construct();
}

void CQuillonClassWindow::Construct()
{
    // Whole on a screen smaller than the frame: drawn at the scenes' shrink.
    setGeometry(m_frameMap.WindowRect());
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        // Centring uses size(), so the geometry has to be set before this. Without a primary
        // screen the window stays at (0, 0).
        move(DrawingScale::Centred(screen->availableGeometry(), size()));
    }
    // This platform's layers are children of the window and move with it.
    QLOG(5) << "CQuillonClassWindow::8-10 CQuillonClassWindow"
            << "\nversion " << VersionText();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose);

    // The page's calls are looked up here by exact, case-sensitive name; a name without an entry
    // is ignored and the page gets no answer. A new client method needs its entry here as well as
    // its handler.
    m_handlers = {
        {QStringLiteral("Close"), &CQuillonClassWindow::onClose},
        {QStringLiteral("Help"), &CQuillonClassWindow::onHelp},
        {QStringLiteral("Drag"), &CQuillonClassWindow::onDrag},
        {QStringLiteral("GetClientInfo"), &CQuillonClassWindow::onGetClientInfo},
        {QStringLiteral("GetClassInfo"), &CQuillonClassWindow::onGetClassInfo},
        {QStringLiteral("GetClassState"), &CQuillonClassWindow::onGetClassState},
        {QStringLiteral("UpdateClassState"), &CQuillonClassWindow::onUpdateClassState},
        {QStringLiteral("InitClass"), &CQuillonClassWindow::onInitClass},
        {QStringLiteral("AddAllTrophy"), &CQuillonClassWindow::onAddAllTrophy},
        {QStringLiteral("SetAllAudioEnable"), &CQuillonClassWindow::onSetAllAudioEnable},
        {QStringLiteral("ResetAllVideoPos"), &CQuillonClassWindow::onResetAllVideoPos},
        {QStringLiteral("SetAllVideoHotArea"), &CQuillonClassWindow::onSetAllVideoHotArea},
        {QStringLiteral("ReceiveSingleMsg"), &CQuillonClassWindow::onReceiveSingleMsg},
    };

    // No native child window beside the page here: a native sibling would make the browser view
    // and the layers native too, and those are drawn opaque black over the page on this platform.
    m_pBrowser = new CBrowserView(QString(), this);
    m_pBrowser->setGeometry(m_frameMap.WindowRect());
    m_pBrowser->SetZoom(m_frameMap.PageZoom());
    m_pBrowser->show();

    // Of sibling widgets the later one starts on top, so the trophies are made after the browser
    // and the notices after both. The bridge and the tile board follow because they are handed the
    // browser and the trophy widget.
    m_pTrophyWidget = new CTrophyWidget(this);
    m_pTrophyWidget->init(this);
    m_pPopupView = new CClassPopupView(this);
    m_pPopupView->init(this);
    m_pBridge = std::make_unique<CClassBridge>(*this, *m_pHost, m_pHttp, m_pBrowser);
    m_pTiles = std::make_unique<CTileBoard>(this, m_pTrophyWidget);

    connect(m_pBrowser, &CBrowserView::signalinvokeMethodNotify, this,
            &CQuillonClassWindow::onInvokeMethodNotify);
    connect(m_pBrowser, &CBrowserView::signalConsoleMessage, this,
            &CQuillonClassWindow::onBrowserConsoleLogMessage);
    // The window listens to its own signals: an emit on the GUI thread runs the slot at once,
    // while one from another thread is queued to the GUI thread, where widgets may be touched.
    connect(this, &CQuillonClassWindow::signalUpdateClass, this, &CQuillonClassWindow::onUpdateClass);
    connect(this, &CQuillonClassWindow::signalJoinOpen, this, &CQuillonClassWindow::JoinClass_Open);
    connect(this, &CQuillonClassWindow::signalJoinError, this, &CQuillonClassWindow::JoinClass_Error);
}

CQuillonClassWindow::~CQuillonClassWindow()
{
    // Bridge workers still queued or running use this window; let them finish.
    m_pBridge.reset();
    // The tiles are cleared while the engine and the trophy widget still exist, and the HTTP
    // object is freed only after the bridge that was given it.
    m_pTiles->Clear();
    vtHttp::FreeStudentObject(m_pHttp);
    m_pHttp = nullptr;
    m_pVideoAudio.reset();
    // A deleted child takes itself off its parent's list, so QWidget's destructor does not delete
    // these again. Left to that destructor, they would outlive this class's own members.
    delete m_pBrowser;
    delete m_pTrophyWidget;
    delete m_pPopupView;
}

QString CQuillonClassWindow::WindowTitleFor(int nLevel, int nUnit, int nLesson)
{
    return QStringLiteral("Vantor教室 %1").arg(CClassManager::LessonKey(nLevel, nUnit, nLesson));
}

bool CQuillonClassWindow::DeleteFolderTree(const QString& folder)
{
    // QDir reads an empty path as the current directory, so without this test an unset folder name
    // would empty the directory the program runs in. A folder that does not exist counts as
    // deleted.
    if (folder.isEmpty())
    {
        return false;
    }
    QDir dir(folder);
    if (!dir.exists())
    {
        return true;
    }
    // Hidden and system entries are listed too, since a single one left behind keeps its folder
    // from being removed.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
    {
        // A link is removed itself, never followed into what it points at.
        if (entry.isDir() && !entry.isSymLink())
        {
            DeleteFolderTree(entry.absoluteFilePath());
        }
        else
        {
            dir.remove(entry.fileName());
        }
    }
    return dir.rmpath(dir.absolutePath());
}

// The lesson and its two texts are kept by the bridge and read back through it, so none of these
// methods may be called once the destructor has reset the bridge.
void CQuillonClassWindow::SetLesson(int nLevel, int nUnit, int nLesson, qint64 nStartTime)
{
    m_pBridge->SetLesson(nLevel, nUnit, nLesson, nStartTime);
}

QString CQuillonClassWindow::ClassInfo()
{
    return m_pBridge->ClassInfo();
}

QString CQuillonClassWindow::ClassState()
{
    return m_pBridge->ClassState();
}

void CQuillonClassWindow::SetClassTexts(const QString& sClassInfo, const QString& sClassState)
{
    m_pBridge->SetClassTexts(sClassInfo, sClassState);
}

CVideoView* CQuillonClassWindow::TeacherTile() const
{
    return m_pTiles->TeacherTile();
}

const std::vector<CVideoView*>& CQuillonClassWindow::StudentTilesA() const
{
    return m_pTiles->StudentTilesA();
}

const std::vector<CVideoView*>& CQuillonClassWindow::StudentTilesB() const
{
    return m_pTiles->StudentTilesB();
}

CVideoView* CQuillonClassWindow::OwnTileA() const
{
    return m_pTiles->OwnTileA();
}

CVideoView* CQuillonClassWindow::OwnTileB() const
{
    return m_pTiles->OwnTileB();
}

QLabel* CQuillonClassWindow::ConnectionNotice() const
{
    return m_pTiles->ConnectionNotice();
}

// In C++ these array parameters are plain pointers, so the length 4 is not checked: the caller
// must provide room for four numbers in each.
void CQuillonClassWindow::FillTrophySeats(int sitPos[4], int trophyCounts[4]) const
{
    m_pTiles->FillTrophySeats(sitPos, trophyCounts);
}

void CQuillonClassWindow::PrepareChannel()
{
    if (m_pCommunicate != nullptr)
    {
        // A channel left over from an earlier lesson is left before events are directed here.
        // winId() creates the native window if there is none yet, so this works before the first
        // show().
        m_pCommunicate->LeaveChannel();
        m_pCommunicate->SetEventWindow(static_cast<vtVideoAudio::WindowHandle>(winId()));
        m_pCommunicate->EnableVolumeIndication();
    }
}

void CQuillonClassWindow::JoinClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime)
{
    // Develop mode opens the test page installed beside the program; no package is needed and
    // nothing is unpacked.
    if (Platform::ReadDevelopMode())
    {
        JoinTestClass(nLevel, nUnit, nLesson, nStartTime);
        return;
    }
    SetLesson(nLevel, nUnit, nLesson, nStartTime);
    m_pTiles->Clear();
    const QString key = CClassManager::LessonKey(nLevel, nUnit, nLesson);
    setWindowTitle(WindowTitleFor(nLevel, nUnit, nLesson));
    QLOG(2) << "CQuillonClassWindow::JoinClass: "
            << "\nCourseKey" << key << "\nStartTime" << static_cast<long long>(nStartTime);
    PrepareChannel();
    // Stays hidden until the page calls InitClass, so that a half-loaded page is not seen.
    m_pBrowser->hide();

    const QString courses = CClassManager::CoursesFolder();
    // The key is appended directly, so the courses folder has to end with a separator. With the
    // folder "/c/" and the key "K" the package is "/c/K.zip", it unpacks into "/c/K", and the page
    // opened is "/c/K/mainCourse/demo.html".
    m_sClassFile = courses + key + QStringLiteral(".zip");
    m_sExtractFolder = courses + key;
    m_sEntryPage = QDir::toNativeSeparators(m_sExtractFolder + QStringLiteral("/mainCourse/demo.html"));
    // A page trusted by an earlier test join is dropped, which leaves this lesson's folder as the
    // one that is served.
    m_pBrowser->SetTrustedPage(QString());
    m_pBrowser->SetTrustedFolder(m_sExtractFolder);

    show();

    // Joins and leaves both raise the counter, and the worker's report carries the value of its
    // own join. If this join makes it 5 and the user leaves, it becomes 6, and the report that
    // still carries 5 is ignored.
    const unsigned generation = ++m_nJoinGeneration;
    // In turn with the bridge workers: a join made again at once never unpacks into the folder
    // that the one before is still unpacking into. Started before the loading notice is drawn,
    // whose first showing takes far longer than the unpacking; the report comes after it.
    m_pBridge->RunInTurn(
        [this, generation, sClassFile = m_sClassFile, sFolder = m_sExtractFolder, sEntry = m_sEntryPage]()
        {
            // Works on copies of the paths, because a later join rewrites the members on the GUI
            // thread while this one may still be waiting or unpacking.
            const bool bOpen = ExtractPack(sClassFile, sFolder, sEntry);
            // Reported on the GUI thread, and only if the user has not left this join meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this, generation, bOpen]()
                {
                    if (generation != m_nJoinGeneration)
                    {
                        QLOG(2) << "CQuillonClassWindow::JoinClass_ExtractPack report of a left join ignored";
                        return;
                    }
                    if (bOpen)
                    {
                        emit signalJoinOpen();
                    }
                    else
                    {
                        emit signalJoinError();
                    }
                },
                Qt::QueuedConnection);
        });
    // The worker's report is queued, so it waits for the event loop and cannot run before this
    // call returns. Otherwise the loading notice could replace a failure notice.
    m_pPopupView->ShowLoading();
}

bool CQuillonClassWindow::ExtractPack(const QString& sClassFile, const QString& sFolder,
                                      const QString& sEntry)
{
    // The earlier unpacking is removed first. Files of an older package could otherwise mix with
    // the new ones, and an old entry page could make a failed unpacking look complete.
    DeleteFolderTree(sFolder);
    // The tests run in this order and stop at the first that fails: the package exists, it
    // unpacks, and the entry page is a file. A package that unpacks well but has no
    // mainCourse/demo.html therefore still counts as failed.
    if (QFileInfo::exists(sClassFile) &&
        ExtractArchive(sClassFile.toStdWString(), QDir::toNativeSeparators(sFolder).toStdWString()) &&
        QFileInfo(sEntry).isFile())
    {
        QLOG(2) << "CQuillonClassWindow::JoinClass_ExtractPack success: "
                << "\nm_sClassFile" << sClassFile;
        return true;
    }
    QLOG(2) << "CQuillonClassWindow::JoinClass_ExtractPack failed: "
            << "\nm_sClassFile" << sClassFile;
    return false;
}

void CQuillonClassWindow::JoinClass_ExtractPack()
{
    // Unpacks the current join's package on the calling thread and reports through the signals.
    if (ExtractPack(m_sClassFile, m_sExtractFolder, m_sEntryPage))
    {
        emit signalJoinOpen();
    }
    else
    {
        emit signalJoinError();
    }
}

void CQuillonClassWindow::JoinClass_Open()
{
    const QString uri = QDir::toNativeSeparators(m_sEntryPage);
    // The page loads while the browser is hidden and the loading notice is up; onInitClass swaps
    // the two.
    m_pBrowser->navigateToUrl(uri);
    QLOG(2) << "CQuillonClassWindow::JoinClass_Open: "
            << "\nuri" << uri;
}

void CQuillonClassWindow::JoinClass_Error()
{
    // The browser stays hidden behind this notice, and CClassPopupView::Close then leaves the join
    // through OfflineClass(0).
    m_pPopupView->ShowInitFail();
    QLOG(2) << "CQuillonClassWindow::JoinClass_Error: ";
}

void CQuillonClassWindow::JoinTestClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime)
{
    const QString key = CClassManager::LessonKey(nLevel, nUnit, nLesson);
    QLOG(2) << "CQuillonClassWindow::JoinTestClass: "
            << "\nCourseKey" << key << "\nStartTime" << static_cast<long long>(nStartTime);
    // Raised here too, so that an unpacking still running for an earlier join cannot open its page
    // in place of the test page.
    ++m_nJoinGeneration;
    SetLesson(nLevel, nUnit, nLesson, nStartTime);
    m_pTiles->Clear();
    PrepareChannel();
    const QString page =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/web/demo.html"));
    m_pBrowser->SetTrustedFolder(QString());
    // Trust is set before navigating: the address that navigateToUrl loads depends on the folder
    // served at that moment, and only a page loaded from its served address may call the client.
    m_pBrowser->SetTrustedPage(page);
    m_pBrowser->navigateToUrl(page);
    m_pBrowser->hide();
    show();
    m_pPopupView->ShowLoading();
}

// Ends the lesson first and then looks at nModel: 2, 3 and 4 keep the window up with one notice
// each, while any other value, such as the 0 passed by event() and the popup's Close, hides both
// notice and window. It may be called with no lesson open.
void CQuillonClassWindow::OfflineClass(int nModel)
{
    QLOG(2) << "CQuillonClassWindow::OfflineClass: "
            << "\nnModel" << nModel;
    // From here on the report of a package still being unpacked is out of date and opens nothing.
    ++m_nJoinGeneration;
    SetLesson(0, 0, 0, 0);
    m_pTiles->Clear();
    if (m_pCommunicate != nullptr)
    {
        m_pCommunicate->LeaveChannel();
        m_pCommunicate->SetEventWindow(0);
    }
    // No lesson, no page that may call: the reloaded page of the lesson just left would otherwise
    // start it over (its "InitClass" would take the notice away, its "Close" leave again).
    m_pBrowser->SetTrustedFolder(QString());
    m_pBrowser->SetTrustedPage(QString());
    m_pBrowser->browserReload();
    m_pBrowser->hide();
    switch (nModel)
    {
    case 2:
        m_pPopupView->ShowShotout();
        break;
    case 3:
        m_pPopupView->ShowInitFail();
        break;
    case 4:
        m_pPopupView->ShowWsError();
        break;
    default:
        m_pPopupView->showView(false);
        // Hiding the window sends signalClassVisible(false) through hideEvent. The cases above
        // send nothing until their notice is confirmed, because the window is still on screen.
        hide();
        break;
    }
}

void CQuillonClassWindow::Warm()
{
    // A moment after the map is up, when its own drawing and downloads have started.
    QTimer::singleShot(kWarmDelayMs, this,
                       [this]()
                       {
                           // The counter leaves 0 at the first join or leave, so a join made
                           // during the delay is not disturbed by the warming, and a window
                           // already used is not warmed again.
                           if (isVisible() || m_nJoinGeneration != 0)
                           {
                               return;
                           }
                           // Called for its effect: it creates the native window now, so that the
                           // first join does not have to.
                           winId();
                           m_pBrowser->Warm();
                           m_pPopupView->DrawLoadingUnseen();
                       });
}

vtVideoAudio::IvtCommunicateObject* CQuillonClassWindow::GetVideoObject()
{
    return m_pCommunicate;
}

// ------------------------------------------------------------------------------------------ bridge

void CQuillonClassWindow::onInvokeMethodNotify(int, int, const QString& method, const QVariantList& arguments)
{
    if (m_pBrowser == nullptr)
    {
        return;
    }
    for (const auto& entry : m_handlers)
    {
        if (entry.first == method)
        {
            (this->*entry.second)(arguments);
            return;
        }
    }
}

// Console messages from the page are received and dropped.
void CQuillonClassWindow::onBrowserConsoleLogMessage(const QString&, const QString&, int) {}

void CQuillonClassWindow::onClose(const QVariantList& arguments)
{
    // The bridge derives from the page's arguments the number by which OfflineClass picks its
    // notice.
    OfflineClass(m_pBridge->CloseModel(arguments));
}

void CQuillonClassWindow::onHelp(const QVariantList&)
{
    QLOG(5) << "onHelp";
}

void CQuillonClassWindow::onDrag(const QVariantList&)
{
    QLOG(5) << "onDrag";
    // The handle is null until the native window exists. The window system carries out the move
    // from here, so the page need not report further pointer steps.
    if (QWindow* pWindow = window()->windowHandle())
    {
        pWindow->startSystemMove();
    }
}

void CQuillonClassWindow::onGetClientInfo(const QVariantList& arguments)
{
    m_pBridge->GetClientInfo(arguments);
}

void CQuillonClassWindow::onGetClassInfo(const QVariantList& arguments)
{
    m_pBridge->GetClassInfo(arguments);
}

void CQuillonClassWindow::onGetClassState(const QVariantList& arguments)
{
    m_pBridge->GetClassState(arguments);
}

void CQuillonClassWindow::onUpdateClassState(const QVariantList& arguments)
{
    m_pBridge->UpdateClassState(arguments);
}

void CQuillonClassWindow::onInitClass(const QVariantList&)
{
    QLOG(5) << "onInitClass";
    // The notice goes before the browser shows, and the tiles are then laid out from the texts the
    // bridge holds at this moment.
    m_pPopupView->showView(false);
    m_pBrowser->show();
    onUpdateClass();
}

void CQuillonClassWindow::SendSingleMsg(QString msg)
{
    m_pBridge->SendSingleMsg(msg);
}

// ------------------------------------------------------------------------------------------- tiles

void CQuillonClassWindow::onUpdateClass()
{
    // Both texts are read anew at each call, so the tiles follow whatever the bridge stored last.
    m_pTiles->ApplyClassState(ClassInfo(), ClassState());
}

void CQuillonClassWindow::onAddAllTrophy(const QVariantList&)
{
    m_pTiles->AddAllTrophy();
}

void CQuillonClassWindow::onSetAllAudioEnable(const QVariantList& arguments)
{
    m_pTiles->SetAllAudioEnable(arguments);
}

void CQuillonClassWindow::onResetAllVideoPos(const QVariantList&)
{
    m_pTiles->ResetAllVideoPos();
}

void CQuillonClassWindow::onSetAllVideoHotArea(const QVariantList& arguments)
{
    m_pTiles->SetAllVideoHotArea(arguments);
}

void CQuillonClassWindow::onReceiveSingleMsg(const QVariantList& arguments)
{
    m_pTiles->ReceiveSingleMsg(arguments);
}

// ------------------------------------------------------------------------------------------ events

bool CQuillonClassWindow::event(QEvent* e)
{
    // A close from the window system leaves the lesson just as the page's own Close call can. The
    // event does not reach QWidget::event, so a closeEvent override would not run.
    if (e->type() == QEvent::Close)
    {
        OfflineClass(0);
        e->accept();
        return true;
    }
    // The result is null for events that do not come from the engine; those go on to QWidget
    // below.
    if (vtVideoAudio::CEngineEvent* engineEvent = vtVideoAudio::AsEngineEvent(e))
    {
        switch (engineEvent->Code())
        {
        case vtVideoAudio::WM_AUDIO_VOLUME:
            m_pTiles->ApplyVolume(engineEvent->Payload());
            break;
        // Whatever its name suggests, this code is handled as a lost connection, and the tiles
        // stay in that state until the rejoin event below or until they are changed elsewhere.
        case vtVideoAudio::ENGINE_EVENT_VIDEO_CHANGED:
            QLOG(2) << "CQuillonClassWindow::event: "
                    << "\nconnection lost";
            m_pTiles->SetConnectionLost(true);
            break;
        case vtVideoAudio::ENGINE_EVENT_REJOIN_CHANNEL:
            QLOG(2) << "CQuillonClassWindow::event: "
                    << "\nconnection restored";
            m_pTiles->SetConnectionLost(false);
            break;
        case vtVideoAudio::ENGINE_EVENT_LASTMILE_QUALITY:
            m_pTiles->ApplyLastmileQuality(engineEvent->Payload());
            break;
        default:
            break;
        }
        // Freed once for every code, handled or not. A case must therefore not return early, and
        // the tiles must not keep the payload pointer after their call.
        engineEvent->FreePayload();
        return true;
    }
    return QWidget::event(e);
}

void CQuillonClassWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Qt also sends show and hide events when the window is restored or minimised, so this signal
    // reports visibility and not the start or end of a lesson.
    emit signalClassVisible(true);
}

void CQuillonClassWindow::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    emit signalClassVisible(false);
}

void CQuillonClassWindow::moveEvent(QMoveEvent* e)
{
    QLOG(5) << "CQuillonClassWindow::8-10 moveEvent";
    QWidget::moveEvent(e);
}
