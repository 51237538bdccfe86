#include "ClassManager.h"

#include "ClassManagerHost.h"
#include "JsonParse.h"
#include "JsonRead.h"
#include "LogQt.h"
#include "PackageDigest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <json/writer.h>

#include <cstdlib>

namespace
{
// Empties an object or array but keeps its kind; a never-filled value stays null.
void Empty(Json::Value& value)
{
    if (value.isObject())
    {
        value = Json::Value(Json::objectValue);
    }
    else if (value.isArray())
    {
        value = Json::Value(Json::arrayValue);
    }
    else
    {
        value = Json::Value();
    }
}

int IntMember(const Json::Value& object, const char* name)
{
    return JsonRead::IntMember(object, name);
}

// Millisecond times exceed 32 bits.
qint64 Int64Member(const Json::Value& object, const char* name)
{
    return JsonRead::Int64Member(object, name);
}

std::string StringMember(const Json::Value& object, const char* name)
{
    return JsonRead::TextMember(object, name);
}

// Local clock minus the server's; a server time so far off that the difference does not fit
// counts as missing.
qint64 DifftimeTo(qint64 serverNow)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 difftime = 0;
    if (__builtin_sub_overflow(now, serverNow, &difftime))
    {
        QLOG(2) << "CClassManager::InitClassConfig current_timestamp out of range";
        return now;
    }
    return difftime;
}

// "region"/"develop" of config/interface.ini beside the program, read like a profile integer:
// the leading digits count, anything else is 0.
QString ReadSetting(const char* key)
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/config/interface.ini");
    if (!QFileInfo::exists(path))
    {
        return QString();
    }
    QSettings settings(path, QSettings::IniFormat);
    return settings.value(QStringLiteral("region/") + QLatin1String(key)).toString().trimmed();
}

bool ReadDevelopMode()
{
    return std::strtol(ReadSetting("develop").toUtf8().constData(), nullptr, 10) != 0;
}

class CHttpLock
{
public:
    explicit CHttpLock(IClassManagerHost& host) : m_host(host) { m_host.LockHttp(); }
    ~CHttpLock() { m_host.UnlockHttp(); }
    CHttpLock(const CHttpLock&) = delete;
    CHttpLock& operator=(const CHttpLock&) = delete;

private:
    IClassManagerHost& m_host;
};

const int kNoServiceObject = -1;
} // namespace

CClassManager::CClassManager(std::unique_ptr<IClassManagerHost> pHost) : QObject(nullptr)
{
    m_bDevelop = ReadDevelopMode();
    m_pHost = std::move(pHost);
    LoadClassStyles();
    m_pDownloadHttp = vtHttp::CreateStudentObject(m_pHost->ClientIdString());
    m_pDownloadHttp->SetCallback(this);
    QLOG(2) << "CClassManager::CClassManager " << "\nDevelop " << m_bDevelop;
}

CClassManager::~CClassManager()
{
    delete m_pClassWindow;
    m_pClassWindow = nullptr;
    QMutexLocker lock(&m_downloadHttpMutex);
    if (m_pDownloadHttp != nullptr)
    {
        QLOG(2) << "CClassManager::~CClassManager  FreeStudentObject";
        vtHttp::FreeStudentObject(m_pDownloadHttp);
        m_pDownloadHttp = nullptr;
        QLOG(2) << "CClassManager::~CClassManager  FreeStudentObject Fin";
    }
}

QString CClassManager::LessonKey(int nLevel, int nUnit, int nLesson)
{
    return QStringLiteral("%1_%2_%3").arg(nLevel).arg(nUnit).arg(nLesson);
}

QString CClassManager::CoursesFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir::toNativeSeparators(QStringLiteral("%1/%2/").arg(base, QStringLiteral("courses")));
}

void CClassManager::LoadClassStyles()
{
    m_classStyle = Json::Value();
    const QString root = QStringLiteral(":/Res/ClassStyle/");
    QFile config(root + QStringLiteral("config.json"));
    if (!config.exists() || !config.open(QIODevice::ReadOnly))
    {
        return;
    }
    Json::Value names;
    if (!CommonJson::Parse(config.readAll().toStdString(), names) || !names.isArray())
    {
        return;
    }
    for (const Json::Value& nameValue : names)
    {
        const QString name = QString::fromStdString(nameValue.isString() ? nameValue.asString() : std::string());
        QFile styleFile(root + name + QStringLiteral("/lessonconfig.json"));
        if (!styleFile.exists() || !styleFile.open(QIODevice::ReadOnly))
        {
            continue;
        }
        Json::Value style;
        CommonJson::Parse(styleFile.readAll().toStdString(), style);
        const std::string base = "image://external/:Res/ClassStyle/" + name.toStdString() + "/";
        for (const char* picture : {"lessonicon", "lessonmap", "lessonborder", "lessonbtn", "lessonlock",
                                    "lessoncontent1", "lessoncontent2", "lessoncontent3", "lessonenterbtn"})
        {
            style[picture] = base + picture + ".png";
        }
        style["lessonbase"] = base;
        m_classStyle[name.toStdString()] = style;
    }
}

QString CClassManager::StyledOf(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    QMutexLocker lock(&m_dataMutex);
    return QString::fromUtf8(writer.write(value).c_str());
}

QString CClassManager::GetClassConfig()
{
    return StyledOf(m_classConfig);
}

QString CClassManager::GetClassPhases()
{
    return StyledOf(m_classPhases);
}

QString CClassManager::GetClassStyle()
{
    return StyledOf(m_classStyle);
}

QString CClassManager::GetClassPackage()
{
    return StyledOf(m_classPackage);
}

qlonglong CClassManager::GetDifftime()
{
    qlonglong difftime = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        difftime = Int64Member(m_classConfig, "difftime");
    }
    QLOG(2) << "CClassManager::GetDifftime  difftime:" << difftime;
    return difftime;
}

void CClassManager::InitClassInfo()
{
    QtConcurrent::run(this, &CClassManager::onInitClassInfo);
}

void CClassManager::onInitClassInfo()
{
    const std::string userInfo = m_pHost->GetAccountInfo().toStdString();
    if (!InitClassConfig(userInfo))
    {
        emit responseInitClassInfo(false);
        return;
    }
    if (InitClassPhases(userInfo))
    {
        m_bInit = true;
        emit responseInitClassInfo(true);
    }
    else
    {
        emit responseInitClassInfo(false);
    }
}

bool CClassManager::InitClassConfig(const std::string& userInfo)
{
    std::string config;
    int code = kNoServiceObject;
    {
        CHttpLock lock(*m_pHost);
        QLOG(2) << "CClassManager::InitClassConfig GetUserCourseConfig start userinfo:";
        vtHttp::IVTStudentHttpInterface* pHttp = m_pHost->GetStudentHttp();
        if (pHttp != nullptr)
        {
            code = pHttp->GetUserCourseConfig(userInfo, config);
        }
        QLOG(2) << "CClassManager::InitClassConfig GetUserCourseConfig end sConfig:" << config
                << " retCode: " << code;
    }
    Json::Value parsed;
    if (code != 0 || !CommonJson::Parse(config, parsed))
    {
        return false;
    }
    const qint64 serverNow = Int64Member(parsed, "current_timestamp");
    if (!parsed.isObject())
    {
        parsed = Json::Value(Json::objectValue);
    }
    parsed["difftime"] = Json::Int64(DifftimeTo(serverNow));
    QMutexLocker lock(&m_dataMutex);
    m_classConfig.swap(parsed);
    return true;
}

bool CClassManager::InitClassPhases(const std::string& userInfo)
{
    std::string list;
    int code = kNoServiceObject;
    {
        CHttpLock lock(*m_pHost);
        QLOG(2) << "CClassManager::InitClassPhases GetUserCourseInfoList start userinfo:";
        vtHttp::IVTStudentHttpInterface* pHttp = m_pHost->GetStudentHttp();
        if (pHttp != nullptr)
        {
            code = pHttp->GetUserCourseInfoList(userInfo, list);
        }
        QLOG(2) << "CClassManager::InitClassPhases GetUserCourseInfoList end userinfo: \nuserCourseInfoList:" << list
                << " retCode: " << code;
    }
    Json::Value parsed;
    if (code != 0 || !CommonJson::Parse(list, parsed))
    {
        return false;
    }
    {
        QMutexLocker lock(&m_dataMutex);
        m_classPhases = parsed;
    }
    const QString user = QString::fromStdString(userInfo);
    const Json::Value& phases = parsed.isObject() ? parsed["course_list"] : Json::Value::nullSingleton();
    for (const Json::Value& phase : phases)
    {
        const Json::Value& lessons = phase.isObject() ? phase["course_list"] : Json::Value::nullSingleton();
        for (const Json::Value& lesson : lessons)
        {
            InitClassPackage(IntMember(lesson, "level"), IntMember(lesson, "unit"), IntMember(lesson, "lesson"), user);
        }
    }
    return true;
}

void CClassManager::InitClassPackage(int nLevel, int nUnit, int nLesson, QString userInfo)
{
    const QString key = LessonKey(nLevel, nUnit, nLesson);
    {
        QMutexLocker lock(&m_dataMutex);
        if (m_classPackage.isObject() && m_classPackage.isMember(key.toStdString()))
        {
            return;
        }
    }
    Json::Value entry(Json::objectValue);
    {
        CHttpLock lock(*m_pHost);
        QLOG(2) << "CClassManager::InitClassPackage GetUserCoursePackageInfo start userinfo:"
                << "\nusernLevel-nUnit-nLesson:" << nLevel << "-" << nUnit << "-" << nLesson;
        std::string info;
        int code = kNoServiceObject;
        vtHttp::IVTStudentHttpInterface* pHttp = m_pHost->GetStudentHttp();
        if (pHttp != nullptr)
        {
            code = pHttp->GetUserCoursePackageInfo(userInfo.toStdString(), nLevel, nUnit, nLesson, info);
        }
        QLOG(2) << "CClassManager::InitClassPackage GetUserCoursePackageInfo end \nPackageInfo:" << info
                << "\nnRet:" << code;
        bool parsed = false;
        if (code == 0)
        {
            Json::Value value;
            parsed = CommonJson::Parse(info, value) && value.isObject();
            if (parsed)
            {
                entry = value;
            }
        }
        entry["bDownloadInfo"] = parsed || m_bDevelop;
        entry["nLevel"] = Json::UInt(nLevel);
        entry["nUnit"] = Json::UInt(nUnit);
        entry["nLesson"] = Json::UInt(nLesson);
        entry["speed"] = 0;
        entry["time"] = 0;
        entry["percent"] = 0;
        entry["succ"] = false;
    }
    QMutexLocker lock(&m_dataMutex);
    m_classPackage[key.toStdString()] = entry;
}

void CClassManager::UnInitClassInfo()
{
    QtConcurrent::run(this, &CClassManager::onUnInitClassInfo);
}

void CClassManager::onUnInitClassInfo()
{
    QLOG(2) << "CClassManager::onUnInitClassInfo";
    m_bInit = false;
    {
        // Only the short data lock: a download loop in progress never delays a sign-out.
        QMutexLocker lock(&m_dataMutex);
        Empty(m_classConfig);
        Empty(m_classPhases);
        Empty(m_classPackage);
        ++m_nPackageGeneration;
    }
    emit responseUnInitClassInfo(true);
}

void CClassManager::downloadPackage()
{
    QtConcurrent::run(this, &CClassManager::ondownloadPackage);
}

void CClassManager::ondownloadPackage()
{
    QMutexLocker runLock(&m_downloadMutex);
    // The loop works on the entries as they are now; a sign-out meanwhile ends it.
    Json::Value table;
    unsigned generation = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        table = m_classPackage;
        generation = m_nPackageGeneration;
    }
    if (!table.isObject())
    {
        return;
    }
    for (const std::string& name : table.getMemberNames())
    {
        if (m_bQuitting)
        {
            break;
        }
        {
            QMutexLocker lock(&m_dataMutex);
            if (generation != m_nPackageGeneration)
            {
                QLOG(2) << "CClassManager::ondownloadPackage package table emptied, stop";
                break;
            }
        }
        if (!DownloadOne(QString::fromStdString(name), table[name]))
        {
            break;
        }
    }
}

bool CClassManager::DownloadOne(const QString& key, const Json::Value& entry)
{
    m_sCurrentKey = key;
    const int level = IntMember(entry, "nLevel");
    const int unit = IntMember(entry, "nUnit");
    const int lesson = IntMember(entry, "nLesson");
    const Json::Value& info = entry["bDownloadInfo"];
    if (!info.isBool() || !info.asBool())
    {
        return true;
    }
    const std::string url = StringMember(entry, "download_url");
    const QString md5 = QString::fromStdString(StringMember(entry, "md5"));
    if (!isClassPackageNeedDownload(level, unit, lesson, md5))
    {
        QLOG(2) << "CClassManager::ondownloadPackage no need download: " << "CoursesWare " << key;
        emit signalDownloadFinish(key, true);
        return true;
    }
    QLOG(2) << "CClassManager::ondownloadPackage starting download: " << "CoursesWare " << key;
    vtHttp::IVTStudentHttpInterface* pHttp = nullptr;
    {
        QMutexLocker lock(&m_downloadHttpMutex);
        if (m_bQuitting || m_pDownloadHttp == nullptr)
        {
            return false;
        }
        pHttp = m_pDownloadHttp;
        m_bDownloadCalling = true;
        m_bTransferEntered = false;
    }
    const QString folder = CoursesFolder();
    const QString fileName = key + QStringLiteral(".zip");
    const int code = pHttp->DownloadPackage(url, folder.toStdWString(), fileName.toStdWString());
    vtHttp::IVTStudentHttpInterface* pRelease = nullptr;
    {
        QMutexLocker lock(&m_downloadHttpMutex);
        m_bDownloadCalling = false;
        std::swap(pRelease, m_pReleaseAfterCall);
    }
    vtHttp::FreeStudentObject(pRelease);
    QLOG(2) << "CClassManager::ondownloadPackage finish download: " << "CoursesWare " << key
            << "SavePath: " << folder + fileName << "\nnRet:" << code;
    // A transfer whose connection drops before the end looks complete when no length was
    // announced: only the digest tells a whole package from a part of one. The case of the
    // service's digest does not matter here, so a package matched only case-blind is still ready.
    // Without a digest there is nothing to tell them apart, and the transfer's result stands.
    const bool bWhole = code == 0 && (md5.isEmpty() || isPackageFileMatchedMD5(folder + fileName, md5));
    if (code == 0 && !bWhole)
    {
        QLOG(2) << "CClassManager::ondownloadPackage digest differs: " << "CoursesWare " << key;
    }
    emit signalDownloadFinish(key, bWhole);
    return true;
}

bool CClassManager::isClassPackageNeedDownload(int nLevel, int nUnit, int nLesson, QString md5)
{
    if (m_bDevelop)
    {
        QLOG(2) << "CClassManager::isClassPackageNeedDownload Develop mode didn't download package! return false";
        return false;
    }
    QLOG(2) << "CClassManager::isClassPackageNeedDownload start";
    const QString key = LessonKey(nLevel, nUnit, nLesson);
    const QString path = CoursesFolder() + QStringLiteral("%1.zip").arg(key);
    const bool exists = QFileInfo::exists(path);
    const bool matched = isPackageFileMatchedMD5(path, md5);
    QLOG(2) << "CClassManager::isClassPackageNeedDownload :" << "\nusernLevel-nUnit-nLesson:" << key
            << "\nCoursesFile:" << path << "\nnCoursesFileExist:" << exists << "\nnCoursesFileMatchedMd5:" << matched;
    if (exists && matched)
    {
        QLOG(2) << "CClassManager::isClassPackageNeedDownload end " << "CoursesWare " << key
                << " [do not need] download or update!";
        return false;
    }
    QLOG(2) << "CClassManager::isClassPackageNeedDownload end " << "CoursesWare " << key
            << " [need] download or update!";
    return true;
}

bool CClassManager::isPackageFileMatchedMD5(QString filePath, QString md5)
{
    return IsPackageFileMatchedMD5(filePath, md5);
}

void CClassManager::onProgressCallback(const std::string& speed, const std::string& remainTime,
                                       const std::string& percent, double, double, double, double)
{
    // A report comes from inside the transfer: from now on a release can stop it.
    m_bTransferEntered = true;
    if (m_bQuitting)
    {
        return;
    }
    QLOG(2) << "CClassManager::onProgressCallback: " << "\nCoursesWare: " << m_sCurrentKey << "\nSpeed: " << speed
            << "\nRemainTime: " << remainTime << "\nPercent: " << percent;
    emit signalDownloadSpeed(m_sCurrentKey, QString::fromLocal8Bit(speed.c_str()),
                             QString::fromLocal8Bit(remainTime.c_str()), QString::fromLocal8Bit(percent.c_str()));
}

void CClassManager::onClassVisible(bool bVisible)
{
    // The lesson window and the main window are never on screen together.
    m_pHost->SetOwnerVisible(!bVisible);
}

void CClassManager::onSlotAppquit()
{
    QLOG(2) << "CClassManager::onSlotAppquit begin";
    vtHttp::IVTStudentHttpInterface* pRelease = nullptr;
    bool bHadObject = false;
    {
        QMutexLocker lock(&m_downloadHttpMutex);
        m_bQuitting = true;
        bHadObject = m_pDownloadHttp != nullptr;
        if (m_bDownloadCalling && !m_bTransferEntered)
        {
            // The loop may not have entered the call yet, so the object cannot go now: the loop
            // releases it as soon as the call returns, and starts no further package.
            m_pReleaseAfterCall = m_pDownloadHttp;
        }
        else
        {
            pRelease = m_pDownloadHttp;
        }
        m_pDownloadHttp = nullptr;
    }
    if (bHadObject)
    {
        QLOG(2) << "CClassManager::onSlotAppquit  FreeStudentObject";
        // Outside the lock: the release waits for a running transfer, whose progress report may be
        // on its way into this object.
        vtHttp::FreeStudentObject(pRelease);
        QLOG(2) << "CClassManager::onSlotAppquit  FreeStudentObject end";
    }
    QLOG(2) << "CClassManager::onSlotAppquit end";
}

QString CClassManager::GetBookingQrUrl()
{
    const QString url = ReadSetting("booking_qr");
    if (!url.isEmpty())
    {
        return url;
    }
    // The picture lies on the static-content host, which is the service host unless set apart.
    QString host = ReadSetting("static");
    if (host.isEmpty())
    {
        QMutexLocker lock(&m_downloadHttpMutex);
        host = m_pDownloadHttp != nullptr ? QString::fromStdString(m_pDownloadHttp->GetHost()) : QString();
    }
    return host + QStringLiteral("/static/booking/qrcode.png");
}

void CClassManager::JoinClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime)
{
    QLOG(2) << "CClassManager::JoinClass " << "\nnLevel " << nLevel << "\nnUnit " << nUnit << "\nnLesson " << nLesson
            << "\nnStartTime " << static_cast<long long>(nStartTime);
    if (m_pClassWindow != nullptr)
    {
        QMetaObject::invokeMethod(m_pClassWindow, "JoinClass", Qt::DirectConnection, Q_ARG(int, nLevel),
                                  Q_ARG(int, nUnit), Q_ARG(int, nLesson), Q_ARG(qlonglong, nStartTime));
    }
}
