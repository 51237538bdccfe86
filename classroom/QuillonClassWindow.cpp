#include "QuillonClassWindow.h"

#include "BrowserView.h"
#include "ClassPopupView.h"
#include "ClassWindowHost.h"
#include "TrophyWidget.h"
#include "VideoView.h"
#include "internal/ClassJson.h"

#include "ArchiveExtract.h"
#include "ClassManager.h"
#include "CommonAPI.h"
#include "ConfigManager.h"
#include "EngineEvent.h"
#include "JanusSettings.h"
#include "LogQt.h"
#include "VideoAudio.h"
#include "vtHttps.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdlib>

namespace
{

using ClassJson::BoolOf;
using ClassJson::FlagOf;
using ClassJson::IntOf;
using ClassJson::Member;
using ClassJson::ParseJson;
using ClassJson::RectOf;
using ClassJson::TextOf;

constexpr int kWindowWidth = 1440;
constexpr int kWindowHeight = 810;

class CManagerClassWindowHost : public IClassWindowHost
{
public:
    explicit CManagerClassWindowHost(CClassManager* pManager) : m_pManager(pManager) {}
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

bool IsIntegerArgument(const QVariant& v)
{
    const int type = v.userType();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
           || type == QMetaType::ULongLong;
}

bool ReadDevelopMode()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/config/interface.ini");
    if (!QFileInfo::exists(path))
    {
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    return std::strtol(settings.value(QStringLiteral("region/develop")).toString().toUtf8().constData(), nullptr,
                       10)
           != 0;
}

QString VersionText()
{
    return QSysInfo::productVersion();
}

// The media server that the class information names (lessons with live video and sound); the own
// tile's join uses it. Without it the channel keeps what the settings give.
void UseMediaServerOf(const Json::Value& info)
{
    const Json::Value& media = Member(info, "mediaServer");
    const Json::Value& room = Member(media, "room");
    if (!media.isObject() || !room.isUInt64())
    {
        return;
    }
    vtVideoAudio::MediaServerSettings settings;
    settings.url = TextOf(media, "url").toStdString();
    settings.room = room.asUInt64();
    settings.pin = TextOf(media, "pin").toStdString();
    settings.token = TextOf(media, "token").toStdString();
    settings.iceAddress = TextOf(media, "iceAddress").toStdString();
    vtVideoAudio::SetMediaServerSettings(settings);
}

} // namespace

CQuillonClassWindow::CQuillonClassWindow(CClassManager* pClassManager)
    : CQuillonClassWindow(std::make_unique<CManagerClassWindowHost>(pClassManager), nullptr)
{
}

CQuillonClassWindow::CQuillonClassWindow(std::unique_ptr<IClassWindowHost> pHost,
                                         vtVideoAudio::IvtCommunicateObject* pCommunicate)
    : QWidget(nullptr), m_pHost(std::move(pHost))
{
    m_pHttp = vtHttp::CreateStudentObject(CommonAPI::MakeClientIdString().toStdString());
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
    Construct();
}

void CQuillonClassWindow::Construct()
{
    setGeometry(0, 0, kWindowWidth, kWindowHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        const QRect available = screen->availableGeometry();
        move((available.width() - kWindowWidth) / 2, (available.height() - kWindowHeight) / 2);
    }
    // This platform's layers are children of the window and move with it.
    QLOG(5) << "CQuillonClassWindow::8-10 CQuillonClassWindow" << "\nversion " << VersionText();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose);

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
    m_pBrowser->setGeometry(0, 0, kWindowWidth, kWindowHeight);
    m_pBrowser->show();

    m_pTrophyWidget = new CTrophyWidget(this);
    m_pTrophyWidget->init(this);
    m_pPopupView = new CClassPopupView(this);
    m_pPopupView->init(this);

    connect(m_pTrophyWidget, &CTrophyWidget::signalShown, this, &CQuillonClassWindow::CoverTiles);
    connect(m_pBrowser, &CBrowserView::signalinvokeMethodNotify, this, &CQuillonClassWindow::onInvokeMethodNotify);
    connect(m_pBrowser, &CBrowserView::signalConsoleMessage, this,
            &CQuillonClassWindow::onBrowserConsoleLogMessage);
    connect(this, &CQuillonClassWindow::signalUpdateClass, this, &CQuillonClassWindow::onUpdateClass);
    connect(this, &CQuillonClassWindow::signalJoinOpen, this, &CQuillonClassWindow::JoinClass_Open);
    connect(this, &CQuillonClassWindow::signalJoinError, this, &CQuillonClassWindow::JoinClass_Error);
}

CQuillonClassWindow::~CQuillonClassWindow()
{
    {
        // Bridge workers still running use this window; let them finish.
        QMutexLocker lock(&m_workerMutex);
        while (m_nWorkers > 0)
        {
            m_workerChanged.wait(&m_workerMutex);
        }
    }
    ClearTiles();
    vtHttp::FreeStudentObject(m_pHttp);
    m_pHttp = nullptr;
    m_pVideoAudio.reset();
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
    if (folder.isEmpty())
    {
        return false;
    }
    QDir dir(folder);
    if (!dir.exists())
    {
        return true;
    }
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

CQuillonClassWindow::LessonFields CQuillonClassWindow::Lesson()
{
    QMutexLocker lock(&m_fieldMutex);
    return m_lesson;
}

void CQuillonClassWindow::SetLesson(int nLevel, int nUnit, int nLesson, qint64 nStartTime)
{
    QMutexLocker lock(&m_fieldMutex);
    m_lesson.nLevel = nLevel;
    m_lesson.nUnit = nUnit;
    m_lesson.nLesson = nLesson;
    m_lesson.nStartTime = nStartTime;
    ++m_lesson.nGeneration;
    m_sClassInfo.clear();
    m_sClassState.clear();
}

QString CQuillonClassWindow::ClassInfo()
{
    QMutexLocker lock(&m_fieldMutex);
    return m_sClassInfo;
}

QString CQuillonClassWindow::ClassState()
{
    QMutexLocker lock(&m_fieldMutex);
    return m_sClassState;
}

void CQuillonClassWindow::SetClassTexts(const QString& sClassInfo, const QString& sClassState)
{
    QMutexLocker lock(&m_fieldMutex);
    m_sClassInfo = sClassInfo;
    m_sClassState = sClassState;
}

void CQuillonClassWindow::ClearTiles()
{
    m_pSelfViewA = nullptr;
    m_pSelfViewB = nullptr;
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->hide();
        delete m_pTeacherView;
        m_pTeacherView = nullptr;
    }
    for (CVideoView* pView : m_listStudentA)
    {
        pView->hide();
        delete pView;
    }
    for (CVideoView* pView : m_listStudentB)
    {
        pView->hide();
        delete pView;
    }
    m_listStudentA.clear();
    m_listStudentB.clear();
}

void CQuillonClassWindow::CoverTiles(bool bCovered)
{
    m_bTilesCovered = bCovered;
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->SetCovered(bCovered);
    }
    for (const auto* list : {&m_listStudentA, &m_listStudentB})
    {
        for (CVideoView* pView : *list)
        {
            pView->SetCovered(bCovered);
        }
    }
}

void CQuillonClassWindow::PrepareChannel()
{
    if (m_pCommunicate != nullptr)
    {
        m_pCommunicate->LeaveChannel();
        m_pCommunicate->SetEventWindow(static_cast<vtVideoAudio::WindowHandle>(winId()));
        m_pCommunicate->EnableVolumeIndication();
    }
}

void CQuillonClassWindow::JoinClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime)
{
    if (ReadDevelopMode())
    {
        JoinTestClass(nLevel, nUnit, nLesson, nStartTime);
        return;
    }
    SetLesson(nLevel, nUnit, nLesson, nStartTime);
    ClearTiles();
    const QString key = CClassManager::LessonKey(nLevel, nUnit, nLesson);
    setWindowTitle(WindowTitleFor(nLevel, nUnit, nLesson));
    QLOG(2) << "CQuillonClassWindow::JoinClass: " << "\nCourseKey" << key << "\nStartTime"
            << static_cast<long long>(nStartTime);
    PrepareChannel();
    m_pBrowser->hide();

    const QString courses = CClassManager::CoursesFolder();
    m_sClassFile = courses + key + QStringLiteral(".zip");
    m_sExtractFolder = courses + key;
    m_sEntryPage = QDir::toNativeSeparators(m_sExtractFolder + QStringLiteral("/mainCourse/demo.html"));
    m_pBrowser->SetTrustedPage(QString());
    m_pBrowser->SetTrustedFolder(m_sExtractFolder);

    show();
    m_pPopupView->ShowLoading();

    const unsigned generation = ++m_nJoinGeneration;
    // In turn with the bridge workers: a join made again at once never unpacks into the folder
    // that the one before is still unpacking into.
    RunWorker([this, generation, sClassFile = m_sClassFile, sFolder = m_sExtractFolder, sEntry = m_sEntryPage]() {
        const bool bOpen = ExtractPack(sClassFile, sFolder, sEntry);
        // Reported on the GUI thread, and only if the user has not left this join meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, generation, bOpen]() {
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
}

bool CQuillonClassWindow::ExtractPack(const QString& sClassFile, const QString& sFolder, const QString& sEntry)
{
    DeleteFolderTree(sFolder);
    if (QFileInfo::exists(sClassFile)
        && ExtractArchive(sClassFile.toStdWString(), QDir::toNativeSeparators(sFolder).toStdWString())
        && QFileInfo(sEntry).isFile())
    {
        QLOG(2) << "CQuillonClassWindow::JoinClass_ExtractPack success: " << "\nm_sClassFile" << sClassFile;
        return true;
    }
    QLOG(2) << "CQuillonClassWindow::JoinClass_ExtractPack failed: " << "\nm_sClassFile" << sClassFile;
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
    m_pBrowser->navigateToUrl(uri);
    QLOG(2) << "CQuillonClassWindow::JoinClass_Open: " << "\nuri" << uri;
}

void CQuillonClassWindow::JoinClass_Error()
{
    m_pPopupView->ShowInitFail();
    QLOG(2) << "CQuillonClassWindow::JoinClass_Error: ";
}

void CQuillonClassWindow::JoinTestClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime)
{
    const QString key = CClassManager::LessonKey(nLevel, nUnit, nLesson);
    QLOG(2) << "CQuillonClassWindow::JoinTestClass: " << "\nCourseKey" << key << "\nStartTime"
            << static_cast<long long>(nStartTime);
    ++m_nJoinGeneration;
    SetLesson(nLevel, nUnit, nLesson, nStartTime);
    ClearTiles();
    PrepareChannel();
    const QString page =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/web/demo.html"));
    m_pBrowser->SetTrustedFolder(QString());
    m_pBrowser->SetTrustedPage(page);
    m_pBrowser->navigateToUrl(page);
    m_pBrowser->hide();
    show();
    m_pPopupView->ShowLoading();
}

void CQuillonClassWindow::OfflineClass(int nModel)
{
    QLOG(2) << "CQuillonClassWindow::OfflineClass: " << "\nnModel" << nModel;
    ++m_nJoinGeneration;
    SetLesson(0, 0, 0, 0);
    ClearTiles();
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
        hide();
        break;
    }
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

void CQuillonClassWindow::onBrowserConsoleLogMessage(const QString&, const QString&, int) {}

void CQuillonClassWindow::onClose(const QVariantList& arguments)
{
    QLOG(5) << "onClose argc:" << arguments.size();
    if (arguments.size() == 1 && IsIntegerArgument(arguments.front()))
    {
        OfflineClass(arguments.front().toInt());
        return;
    }
    QLOG(5) << "onClose arguments.size != 1 or arguments[0].type != int:";
    OfflineClass(0);
}

void CQuillonClassWindow::onHelp(const QVariantList&)
{
    QLOG(5) << "onHelp";
}

void CQuillonClassWindow::onDrag(const QVariantList&)
{
    QLOG(5) << "onDrag";
    if (QWindow* pWindow = window()->windowHandle())
    {
        pWindow->startSystemMove();
    }
}

void CQuillonClassWindow::onGetClientInfo(const QVariantList& arguments)
{
    QLOG(5) << "onGetClientInfo";
    RunWorker([this, arguments]() { onGetClientInfoImpl(arguments); });
}

void CQuillonClassWindow::onGetClassInfo(const QVariantList& arguments)
{
    QLOG(5) << "onGetClassInfo";
    RunWorker([this, arguments]() { onGetClassInfoImpl(arguments); });
}

void CQuillonClassWindow::onGetClassState(const QVariantList& arguments)
{
    QLOG(5) << "onGetClassState";
    RunWorker([this, arguments]() { onGetClassStateImpl(arguments); });
}

void CQuillonClassWindow::onUpdateClassState(const QVariantList& arguments)
{
    QLOG(5) << "onUpdateClassState";
    RunWorker([this, arguments]() { onUpdateClassStateImpl(arguments); });
}

void CQuillonClassWindow::RunWorker(std::function<void()> task)
{
    unsigned ticket = 0;
    {
        QMutexLocker lock(&m_workerMutex);
        ++m_nWorkers;
        ticket = m_nNextTicket++;
    }
    // Pool threads may take the tasks in any order; the page's calls are served in its order.
    QtConcurrent::run([this, ticket, task = std::move(task)]() {
        {
            QMutexLocker lock(&m_workerMutex);
            while (m_nServing != ticket)
            {
                m_workerChanged.wait(&m_workerMutex);
            }
        }
        task();
        QMutexLocker lock(&m_workerMutex);
        ++m_nServing;
        --m_nWorkers;
        m_workerChanged.wakeAll();
    });
}

void CQuillonClassWindow::Answer(const QString& name, bool bSuccess, const QString& value)
{
    QVariantMap event;
    event.insert(QStringLiteral("success"), bSuccess);
    event.insert(QStringLiteral("value"), value);
    m_pBrowser->broadcastEvent(name, event);
}

void CQuillonClassWindow::onGetClientInfoImpl(QVariantList)
{
    QMutexLocker bridge(&m_bridgeMutex);
    bool bSuccess = false;
    QString value = QStringLiteral("{}");
    Json::Value userInfo;
    if (ParseJson(m_pHost->GetAccountInfo(), userInfo))
    {
        Json::Value info(Json::objectValue);
        info["difftime"] = Json::Int64(m_pHost->GetDifftime());
        info["domain"] = m_pHttp->GetHost();
        for (const char* key : {"passToken", "serviceToken"})
        {
            if (userInfo.isMember(key))
            {
                info[key] = userInfo[key];
            }
        }
        Json::StyledWriter writer;
        bSuccess = true;
        value = QString::fromStdString(writer.write(info));
    }
    Answer(QStringLiteral("GetClientInfo"), bSuccess, value);
}

void CQuillonClassWindow::onGetClassInfoImpl(QVariantList)
{
    QMutexLocker bridge(&m_bridgeMutex);
    bool bSuccess = false;
    QString value = QStringLiteral("{}");
    const LessonFields lesson = Lesson();
    if (lesson.Running())
    {
        const std::string userInfo = m_pHost->GetAccountInfo().toStdString();
        QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetUserClassRoomInfo start:" << "\nsUserInfo:"
                << "\nm_nStartTime:" << static_cast<long long>(lesson.nStartTime);
        std::string result;
        const int code = m_pHttp->GetUserClassRoomInfo(userInfo, lesson.nStartTime, result);
        QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetUserClassRoomInfo end:" << "\nnRet:" << code;
        bSuccess = code == 0;
        value = QString::fromStdString(result);
        QMutexLocker lock(&m_fieldMutex);
        // An answer for a lesson the user has left since does not become the next lesson's.
        if (m_lesson.nGeneration == lesson.nGeneration)
        {
            m_sClassInfo = value;
        }
    }
    Answer(QStringLiteral("GetClassInfo"), bSuccess, value);
}

bool CQuillonClassWindow::FetchClassState(bool bUpdate, bool& bSuccess, QString& value)
{
    LessonFields lesson;
    QString classInfo;
    {
        QMutexLocker lock(&m_fieldMutex);
        lesson = m_lesson;
        classInfo = m_sClassInfo;
    }
    if (!lesson.Running())
    {
        return false;
    }
    Json::Value info;
    if (ParseJson(classInfo, info))
    {
        const QString classroom = TextOf(info, "classroomId");
        const std::string userInfo = m_pHost->GetAccountInfo().toStdString();
        if (!bUpdate)
        {
            QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetTeacherClassRoomHistoryInfo:" << "\nsUserInfo:"
                    << "\nsClassRoom:" << classroom << "\nm_nStartTime:" << static_cast<long long>(lesson.nStartTime);
        }
        std::string result;
        const int code =
            m_pHttp->GetUserClassRoomHistoryInfo(userInfo, classroom.toStdString(), lesson.nStartTime, result);
        if (bUpdate)
        {
            QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetUserClassRoomHistoryInfo:" << "\nsUserInfo:"
                    << "\nsClassRoom:" << classroom << "\nm_nStartTime:" << static_cast<long long>(lesson.nStartTime)
                    << "\nnRet:" << code;
        }
        else
        {
            QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetTeacherClassRoomHistoryInfo:" << "\nnRet:"
                    << code;
        }
        bSuccess = code == 0;
        value = QString::fromStdString(result);
        QMutexLocker lock(&m_fieldMutex);
        if (m_lesson.nGeneration == lesson.nGeneration)
        {
            m_sClassState = value;
        }
    }
    return true;
}

void CQuillonClassWindow::onGetClassStateImpl(QVariantList)
{
    QMutexLocker bridge(&m_bridgeMutex);
    bool bSuccess = false;
    QString value = QStringLiteral("{}");
    if (FetchClassState(false, bSuccess, value))
    {
        emit signalUpdateClass();
    }
    Answer(QStringLiteral("GetClassState"), bSuccess, value);
}

void CQuillonClassWindow::onUpdateClassStateImpl(QVariantList)
{
    bool bRan = false;
    {
        QMutexLocker bridge(&m_bridgeMutex);
        bool bSuccess = false;
        QString value = QStringLiteral("{}");
        bRan = FetchClassState(true, bSuccess, value);
        Answer(QStringLiteral("UpdateClassState"), bSuccess, value);
    }
    if (bRan)
    {
        emit signalUpdateClass();
    }
}

void CQuillonClassWindow::onInitClass(const QVariantList&)
{
    QLOG(5) << "onInitClass";
    m_pPopupView->showView(false);
    m_pBrowser->show();
    onUpdateClass();
}

void CQuillonClassWindow::SendSingleMsg(QString msg)
{
    Answer(QStringLiteral("SendSingleMsg"), true, msg);
}

// ------------------------------------------------------------------------------------------- tiles

void CQuillonClassWindow::onUpdateClass()
{
    Json::Value info;
    Json::Value state;
    if (!ParseJson(ClassInfo(), info) || !ParseJson(ClassState(), state))
    {
        return;
    }
    // Before any own tile joins the channel.
    UseMediaServerOf(info);
    const int localId = IntOf(info, "id");
    const QString classroom = TextOf(info, "classroomId");
    const Json::Value& teacher = Member(state, "teacher");
    const int teacherId = IntOf(teacher, "teacherId");
    const bool bLocalTeacher = localId == teacherId;
    const int clientType = bLocalTeacher ? 0 : 1;

    if (teacher.isObject())
    {
        const int index = IntOf(teacher, "index");
        const bool bOnline = BoolOf(teacher, "online");
        if (m_pTeacherView != nullptr)
        {
            m_pTeacherView->UpdateVideoInfo(index, bOnline, true, true, true, 0);
        }
        else
        {
            m_pTeacherView = new CVideoView(this, clientType, 0, 0, teacherId, TextOf(teacher, "teacherName"),
                                            bLocalTeacher, classroom, index, bOnline, true, true, true, 0);
            if (bLocalTeacher)
            {
                m_pSelfViewA = m_pTeacherView;
            }
            m_pTeacherView->SetCovered(m_bTilesCovered);
        }
        m_pTeacherView->setGeometry(RectOf(Member(Member(teacher, "videoPos"), "value")));
        m_pTeacherView->raise();
    }

    const Json::Value& students = Member(state, "students");
    if (!students.isArray())
    {
        return;
    }
    for (const Json::Value& student : students)
    {
        const int id = IntOf(student, "studentId");
        const int index = IntOf(student, "index");
        const bool bOnline = BoolOf(student, "online");
        const bool bAudio = FlagOf(student, "audioEnable");
        const bool bVideo = FlagOf(student, "videoEnable");
        const bool bPen = FlagOf(student, "penEnable");
        const int trophy = IntOf(Member(student, "trophy"), "value");
        CVideoView* pMovable = FindStudentTile(m_listStudentA, id);
        CVideoView* pSeat = FindStudentTile(m_listStudentB, id);
        if (pMovable != nullptr && pSeat != nullptr)
        {
            pMovable->UpdateVideoInfo(index, bOnline, bAudio, bVideo, bPen, trophy);
            pSeat->UpdateVideoInfo(index, bOnline, bAudio, bVideo, bPen, trophy);
        }
        else
        {
            const bool bSelf = id == localId;
            const QString name = TextOf(student, "studentName");
            pSeat = new CVideoView(this, clientType, 1, 1, id, name, bSelf, classroom, index, bOnline, bAudio, bVideo,
                                   bPen, trophy);
            pMovable = new CVideoView(this, clientType, 1, 0, id, name, bSelf, classroom, index, bOnline, bAudio,
                                      bVideo, bPen, trophy);
            pSeat->SetCovered(m_bTilesCovered);
            pMovable->SetCovered(m_bTilesCovered);
            m_listStudentB.push_back(pSeat);
            m_listStudentA.push_back(pMovable);
            if (bSelf)
            {
                m_pSelfViewB = pSeat;
                m_pSelfViewA = pMovable;
            }
        }
        pMovable->setGeometry(RectOf(Member(Member(student, "videoPos"), "value")));
        pSeat->ResetVideoPos();
        pSeat->raise();
        pMovable->raise();
    }
}

CVideoView* CQuillonClassWindow::FindStudentTile(const std::vector<CVideoView*>& list, int nId)
{
    for (CVideoView* pView : list)
    {
        if (pView->GetId() == nId)
        {
            return pView;
        }
    }
    return nullptr;
}

void CQuillonClassWindow::FillTrophySeats(int sitPos[4], int trophyCounts[4]) const
{
    for (int i = 0; i < 4; ++i)
    {
        sitPos[i] = 0;
        trophyCounts[i] = 0;
    }
    if (m_listStudentA.size() > 4)
    {
        return;
    }
    for (const CVideoView* pView : m_listStudentA)
    {
        const int index = pView->GetIndex();
        if (index >= 1 && index <= 4)
        {
            sitPos[index - 1] = 1;
            trophyCounts[index - 1] = pView->GetTrophy();
        }
    }
}

void CQuillonClassWindow::onAddAllTrophy(const QVariantList&)
{
    QLOG(5) << "onAddAllTrophy";
    int sitPos[4];
    int counts[4];
    int targets[4] = {0, 0, 0, 0};
    FillTrophySeats(sitPos, counts);
    if (m_listStudentA.size() <= 4)
    {
        for (const CVideoView* pView : m_listStudentA)
        {
            const int index = pView->GetIndex();
            if (index >= 1 && index <= 4)
            {
                targets[index - 1] = pView->GetOnline() ? 1 : 0;
            }
        }
    }
    m_pTrophyWidget->setTrophyData(sitPos, counts, targets);
    for (size_t i = 0; i < m_listStudentA.size(); ++i)
    {
        if (m_listStudentA[i]->GetOnline())
        {
            m_listStudentA[i]->AddTrophy();
            if (i < m_listStudentB.size())
            {
                m_listStudentB[i]->AddTrophy();
            }
        }
    }
}

void CQuillonClassWindow::AwardSeat(CVideoView* pMovable)
{
    const int index = pMovable->GetIndex();
    if (index < 1 || index > 4)
    {
        return;
    }
    int sitPos[4];
    int counts[4];
    int targets[4] = {0, 0, 0, 0};
    FillTrophySeats(sitPos, counts);
    targets[index - 1] = 1;
    m_pTrophyWidget->setTrophyData(sitPos, counts, targets);
}

void CQuillonClassWindow::onSetAllAudioEnable(const QVariantList& arguments)
{
    if (arguments.size() != 1 || arguments.front().userType() != QMetaType::Bool)
    {
        return;
    }
    const bool bMute = arguments.front().toBool();
    for (size_t i = 0; i < m_listStudentA.size() && i < m_listStudentB.size(); ++i)
    {
        m_listStudentA[i]->SetAudioEnable(!bMute);
        m_listStudentB[i]->SetAudioEnable(!bMute);
    }
}

void CQuillonClassWindow::onResetAllVideoPos(const QVariantList&)
{
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->ResetVideoPos();
    }
    for (CVideoView* pView : m_listStudentA)
    {
        pView->ResetVideoPos();
    }
}

void CQuillonClassWindow::onSetAllVideoHotArea(const QVariantList& arguments)
{
    if (arguments.size() != 1 || arguments.front().userType() != QMetaType::QString)
    {
        return;
    }
    Json::Value message;
    if (!ParseJson(arguments.front().toString(), message))
    {
        return;
    }
    std::vector<QRect> areas;
    const Json::Value& list = Member(message, "hotarea");
    if (list.isArray())
    {
        for (const Json::Value& rect : list)
        {
            areas.push_back(RectOf(rect));
        }
    }
    const bool b1v1 = BoolOf(message, "1v1");
    if (m_pTeacherView != nullptr)
    {
        m_pTeacherView->SetVideoHotArea(areas, b1v1);
    }
    for (CVideoView* pView : m_listStudentA)
    {
        pView->SetVideoHotArea(areas, b1v1);
    }
}

void CQuillonClassWindow::onReceiveSingleMsg(const QVariantList& arguments)
{
    if (arguments.size() != 1 || arguments.front().userType() != QMetaType::QString)
    {
        return;
    }
    const QString text = arguments.front().toString();
    Json::Value message;
    if (!ParseJson(text, message))
    {
        return;
    }
    const std::string type = JsonRead::TextMember(message, "type");
    // A message without a usable target addresses no one (a tile may have the id 0).
    const std::optional<int> wanted = JsonRead::WholeNumber<int>(Member(message, "target"));
    if (!wanted)
    {
        QLOG(2) << "CQuillonClassWindow::onReceiveSingleMsg " << "\nno usable target";
        return;
    }
    const int target = *wanted;
    if (m_pTeacherView != nullptr && target == m_pTeacherView->GetId())
    {
        if (type == "SetVideoPos")
        {
            m_pTeacherView->ReceiveSingleMsg(text);
        }
        return;
    }
    CVideoView* pMovable = FindStudentTile(m_listStudentA, target);
    CVideoView* pSeat = FindStudentTile(m_listStudentB, target);
    if (pMovable == nullptr || pSeat == nullptr)
    {
        return;
    }
    if (type == "AddTrophy")
    {
        AwardSeat(pMovable);
    }
    pMovable->ReceiveSingleMsg(text);
    pSeat->ReceiveSingleMsg(text);
}

void CQuillonClassWindow::ApplyVolume(const void* payload)
{
    const auto* volume = static_cast<const vtVideoAudio::EngineVolumePayload*>(payload);
    if (volume == nullptr || volume->speakerCount == 0 || volume->speakers == nullptr)
    {
        return;
    }
    const unsigned uid = volume->speakers[0].uid;
    const int level = static_cast<int>(volume->speakers[0].volume);
    if (uid != 0 || m_pSelfViewA == nullptr)
    {
        if (m_pTeacherView != nullptr && static_cast<unsigned>(m_pTeacherView->GetId()) == uid)
        {
            m_pTeacherView->SetAudioLevel(level);
            return;
        }
        CVideoView* pMovable = FindStudentTile(m_listStudentA, static_cast<int>(uid));
        CVideoView* pSeat = FindStudentTile(m_listStudentB, static_cast<int>(uid));
        if (pMovable != nullptr && pSeat != nullptr)
        {
            pMovable->SetAudioLevel(level);
            pSeat->SetAudioLevel(level);
        }
        return;
    }
    m_pSelfViewA->SetAudioLevel(level);
    if (m_pSelfViewB != nullptr)
    {
        m_pSelfViewB->SetAudioLevel(level);
    }
}

// ------------------------------------------------------------------------------------------ events

bool CQuillonClassWindow::event(QEvent* e)
{
    if (e->type() == QEvent::Close)
    {
        OfflineClass(0);
        e->accept();
        return true;
    }
    if (vtVideoAudio::CEngineEvent* engineEvent = vtVideoAudio::AsEngineEvent(e))
    {
        if (engineEvent->Code() == vtVideoAudio::WM_AUDIO_VOLUME)
        {
            ApplyVolume(engineEvent->Payload());
            engineEvent->FreePayload();
            return true;
        }
    }
    return QWidget::event(e);
}

void CQuillonClassWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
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
