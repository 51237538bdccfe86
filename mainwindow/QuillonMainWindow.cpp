#include "QuillonMainWindow.h"

#include "AccountManager.h"
#include "ClassManager.h"
#include "ClientIdentity.h"
#include "DrawingScale.h"
#include "EngineEvent.h"
#include "EquipManager.h"
#include "ExternalImageProvider.h"
#include "JsonText.h"
#include "LogQt.h"
#include "Platform.h"
#include "QuillonUpdateWindow.h"
#include "vtHttps.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

namespace
{
const int kCameraShowDelayMs = 200;
// After the lesson map's lessons, before the lesson window (made a second after them).
const int kMediaEngineDelayMs = 400;
// What the start-up made and let go (the scene's passing allocations, pictures decoded for their
// textures) is handed back once the sign-in view has been drawn and the start has settled.
const int kSettledStartMs = 1000;
} // namespace

CQuillonMainWindow::CQuillonMainWindow() : CBaseWindow(nullptr)
{
    // Hidden only behind a lesson: its nodes, textures and context go meanwhile (with software GL
    // each texture is a second copy of its picture in memory) and are made again when it shows.
    setPersistentSceneGraph(false);
    setPersistentOpenGLContext(false);
}

void CQuillonMainWindow::PreloadSignInPictures()
{
    // The largest pictures the main scene decodes as it is made, most of its making.
    ExternalImageProvider::Preload(
        {QStringLiteral(":Res/login_bkg.png"), QStringLiteral(":Res/login_bg_shadow.png"),
         QStringLiteral(":Res/loading/sprite_loading.png"), QStringLiteral(":Res/login_view_title.png"),
         QStringLiteral(":Res/preview_popup_bg.png"), QStringLiteral(":Res/login_view_login_button.png"),
         QStringLiteral(":Res/edt_white.png")});
}

CQuillonMainWindow::~CQuillonMainWindow()
{
    delete m_classMgr;
    delete m_cameraWindow;
    delete m_equipMgr;
    delete m_accountMgr;
    if (m_studentHttp)
    {
        vtHttp::FreeStudentObject(m_studentHttp);
    }
    delete m_httpMutex;
}

void CQuillonMainWindow::init()
{
    connect(engine(), &QQmlEngine::quit, this, &QWindow::close);
    m_httpMutex = new QMutex();
    m_studentHttp = vtHttp::CreateStudentObject(ClientIdentity::ClientIdString());
    m_accountMgr = new CAccountManager(this);
    m_equipMgr = new CEquipManager(this);
    m_cameraWindow = new QWindow(this);
    // A native window: it is placed in the window's own pixels, which a shrunk scene does not have.
    const double shrink = SceneShrink();
    m_cameraWindow->setGeometry(qRound(628 * shrink), qRound(245 * shrink), qRound(340 * shrink),
                                qRound(150 * shrink));
    m_cameraShowTimer = new QTimer(this);
    m_cameraShowTimer->setSingleShot(true);
    m_cameraShowTimer->setInterval(kCameraShowDelayMs);
    connect(m_cameraShowTimer, &QTimer::timeout, this, &CQuillonMainWindow::slotShowCamera);
    m_classMgr = new CClassManager(this);
    // The media engine (every GStreamer plug-in read when its registry is empty) and the devices
    // of the last run are not needed at the sign-in view: they come once the lesson map has its
    // lessons and has drawn them, ready before any lesson. A device call before that makes them.
    connect(m_classMgr, &CClassManager::responseInitClassInfo, this,
            [this](bool bSucceeded)
            {
                if (bSucceeded)
                {
                    QTimer::singleShot(kMediaEngineDelayMs, m_equipMgr, &CEquipManager::PrepareDevices);
                }
            });
    setTitle(QStringLiteral("Vantor学生端"));

    QQmlContext* pContext = rootContext();
    pContext->setContextProperty(QStringLiteral("MainView"), this);
    pContext->setContextProperty(QStringLiteral("AccountMgr"), m_accountMgr);
    pContext->setContextProperty(QStringLiteral("EquipMgr"), m_equipMgr);
    pContext->setContextProperty(QStringLiteral("ClassMgr"), m_classMgr);

    // Loading the scene can create the native window early (a tooltip or the camera window
    // asks for it), and a created window keeps the platform's default size. Sizing the view
    // from the scene while it loads gives the window the scene's size either way.
    setResizeMode(QQuickView::SizeViewToRootObject);
    setSource(SceneUrl(QStringLiteral("MainWindow.qml")));
    setResizeMode(QQuickView::SizeRootObjectToView);
    ExternalImageProvider::DropPreloaded();
    ApplySceneShrink();
    // Whole on the screen, in its middle: the drawing scale makes the frame fit.
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
    {
        setPosition(DrawingScale::Centred(pScreen->availableGeometry(), size()));
    }
    // Queued: the frame is swapped on the scene's render thread.
    connect(this, &QQuickWindow::frameSwapped, this, &CQuillonMainWindow::onFirstFrame, Qt::QueuedConnection);
    show();
    emit initQml();
}

void CQuillonMainWindow::onFirstFrame()
{
    disconnect(this, &QQuickWindow::frameSwapped, this, &CQuillonMainWindow::onFirstFrame);
    ReturnFreedMemoryAfter(kSettledStartMs);
}

void CQuillonMainWindow::ReturnFreedMemoryAfter(int nDelayMs)
{
    QTimer::singleShot(nDelayMs, this,
                       []()
                       { QThreadPool::globalInstance()->start([]() { Platform::ReturnFreedMemory(); }); });
}

vtHttp::IVTStudentHttpInterface* CQuillonMainWindow::GetStudentHttp()
{
    return m_studentHttp;
}

void CQuillonMainWindow::LockHttp()
{
    m_httpMutex->lock();
}

void CQuillonMainWindow::UnlockHttp()
{
    m_httpMutex->unlock();
}

WId CQuillonMainWindow::GetCameraWindowId()
{
    return m_cameraWindow ? m_cameraWindow->winId() : 0;
}

int CQuillonMainWindow::VolumePercent(int nTotalVolume)
{
    return static_cast<int>(static_cast<float>(nTotalVolume) / 255.0f * 100.0f);
}

void CQuillonMainWindow::slotShowCamera()
{
    if (m_cameraWindow)
    {
        m_cameraWindow->show();
    }
}

void CQuillonMainWindow::Exit()
{
    emit signalAppQuit();
    close();
    QCoreApplication::quit();
    QLOG(2) << "CQuillonMainWindow::Exit final step";
}

QString CQuillonMainWindow::GetAppVersion()
{
    const QString sVersion = ClientIdentity::ProductVersion();
    if (sVersion.isEmpty())
    {
        return QString();
    }
    return QStringLiteral("v") + sVersion + QStringLiteral(" beta");
}

QString CQuillonMainWindow::GetNewerClient()
{
    QString sVersion;
    QString sDownloadUrl;
    CQuillonUpdateWindow::NewerClient(sVersion, sDownloadUrl);
    if (sVersion.isEmpty())
    {
        return QString();
    }
    Json::Value newer(Json::objectValue);
    newer["version"] = sVersion.toStdString();
    newer["downloadUrl"] = sDownloadUrl.toStdString();
    return QString::fromStdString(AccountJson::StyledText(newer));
}

QObject* CQuillonMainWindow::SceneObject(const QString& sObjectName)
{
    QQuickItem* pRoot = rootObject();
    if (!pRoot)
    {
        return nullptr;
    }
    QObject* pTarget = pRoot->findChild<QObject*>(sObjectName);
    if (!pTarget)
    {
        // A popup or view the scene makes at its first need or at the sign-in, asked for before.
        QMetaObject::invokeMethod(pRoot, "loadItem", Q_ARG(QVariant, QVariant(sObjectName)));
        pTarget = pRoot->findChild<QObject*>(sObjectName);
    }
    return pTarget;
}

void CQuillonMainWindow::InvokeScene(const char* szObjectName, const char* szFunction,
                                     const QVariantList& listArgs)
{
    QObject* pTarget = SceneObject(QString::fromLatin1(szObjectName));
    if (!pTarget)
    {
        return;
    }
    QVariant result;
    switch (listArgs.size())
    {
    case 0:
        QMetaObject::invokeMethod(pTarget, szFunction, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        QMetaObject::invokeMethod(pTarget, szFunction, Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, listArgs.at(0)));
        break;
    default:
        QMetaObject::invokeMethod(pTarget, szFunction, Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, listArgs.at(0)), Q_ARG(QVariant, listArgs.at(1)));
        break;
    }
}

void CQuillonMainWindow::ShowLoading(QString sText)
{
    QLOG(2) << "CQuillonMainWindow::ShowLoading: "
            << "\nText" << sText;
    InvokeScene("loadingView", "showLoading", {QVariant(sText)});
}

void CQuillonMainWindow::HideLoading()
{
    QLOG(2) << "CQuillonMainWindow::HideLoading: ";
    InvokeScene("loadingView", "hideLoading", {});
}

void CQuillonMainWindow::DelayShowLoading(QString sText, int nDelay)
{
    QLOG(2) << "CQuillonMainWindow::DelayShowLoading: "
            << "\nText" << sText << "\nDelay" << nDelay;
    InvokeScene("loadingView", "delayshowLoading", {QVariant(sText), QVariant(nDelay)});
}

void CQuillonMainWindow::ShowCamera(bool bShow)
{
    if (!m_cameraShowTimer)
    {
        return;
    }
    // A hide also stops a show still waiting for its delay: the preview stopped, so its window
    // must not come up over the scene afterwards.
    if (bShow)
    {
        m_cameraShowTimer->start();
    }
    else
    {
        m_cameraShowTimer->stop();
        m_cameraWindow->hide();
    }
}

void CQuillonMainWindow::ShowEquipClosePopup(bool bShow)
{
    const bool isNew = m_accountMgr && m_accountMgr->isNewMember();
    QLOG(2) << "CQuillonMainWindow::ShowEquipClosePopup: "
            << "\nShow" << bShow << "\nisNew" << isNew;
    InvokeScene(isNew ? "equipCheckNoticePopupNew" : "equipCheckNoticePopupOld", "showPopupView",
                {QVariant(bShow)});
}

void CQuillonMainWindow::ShowLogoutPopup(bool bShow)
{
    QLOG(2) << "CQuillonMainWindow::ShowLogoutPopup: "
            << "\nShow" << bShow;
    InvokeScene("logoutPopup", "showPopupView", {QVariant(bShow)});
}

void CQuillonMainWindow::ShowBookingView(bool bShow)
{
    QLOG(2) << "CQuillonMainWindow::ShowBookingView: "
            << "\nShow" << bShow;
    InvokeScene("bookClassView", "showBookingView", {QVariant(bShow)});
}

void CQuillonMainWindow::ShowPhoneUnregPopup(bool bShow, QString sPhone)
{
    QLOG(2) << "CQuillonMainWindow::ShowPhoneUnregPopup: "
            << "\nShow" << bShow << "\nsPhone" << sPhone;
    InvokeScene("phoneUnregPopup", "showPopupView", {QVariant(bShow), QVariant(sPhone)});
}

void CQuillonMainWindow::ShowPhoneRegedPopup(bool bShow, QString sPhone)
{
    QLOG(2) << "CQuillonMainWindow::ShowPhoneRegedPopup: "
            << "\nShow" << bShow << "\nsPhone" << sPhone;
    InvokeScene("phoneRegedPopup", "showPopupView", {QVariant(bShow), QVariant(sPhone)});
}

void CQuillonMainWindow::ShowAutoClosePopup(bool bShow, QString sMessage)
{
    QLOG(2) << "CQuillonMainWindow::ShowAutoClosePopup: "
            << "\nShow" << bShow << "\nMessage" << sMessage;
    // This popup takes its text first.
    InvokeScene("autoClosePopup", "showPopupView", {QVariant(sMessage), QVariant(bShow)});
}

void CQuillonMainWindow::ShowLoginView(QString sPhone, QString sPass)
{
    QLOG(2) << "CQuillonMainWindow::ShowLoginView: "
            << "\nsPhone" << sPhone;
    emit signalAutoLoginWithPhoneCode(sPhone, sPass);
}

void CQuillonMainWindow::closeEquipNoticePopup()
{
    QLOG(2) << "CQuillonMainWindow::closeEquipNoticePopup: ";
    emit signalCloseEquipNoticePopup();
}

void CQuillonMainWindow::resizeEvent(QResizeEvent* event)
{
    // The mask picture is fixed, so its region is read once.
    static const QRegion region = MaskRegion(QStringLiteral(":/Res/main_windowmask.png"), SceneShrink());
    if (!region.isEmpty())
    {
        setMask(region);
    }
    QQuickView::resizeEvent(event);
    FitSceneToView();
}

bool CQuillonMainWindow::event(QEvent* event)
{
    // Volume notices of the microphone test; every other engine event is not ours.
    vtVideoAudio::CEngineEvent* pEngineEvent = vtVideoAudio::AsEngineEvent(event);
    if (pEngineEvent && pEngineEvent->Code() == vtVideoAudio::WM_AUDIO_VOLUME)
    {
        const auto* pVolume = pEngineEvent->PayloadAs<vtVideoAudio::EngineVolumePayload>();
        const int nPercent = pVolume ? VolumePercent(pVolume->totalVolume) : 0;
        pEngineEvent->FreePayload();
        emit signalNotifyAudioVal(nPercent);
        return true;
    }
    return CBaseWindow::event(event);
}
