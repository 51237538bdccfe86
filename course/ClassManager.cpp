/*
 * Fetches the account's course configuration, lesson list and package records from the service,
 * hands them out as JSON text, and downloads the lesson packages to a local folder, trying failed
 * ones again after a pause. Requests and downloads block, so they run on pool threads and report
 * through signals. m_dataMutex guards the tables and the retry list, m_downloadMutex lets one
 * download loop run at a time, and m_downloadHttpMutex guards the download object's lifetime.
 * Class information has to be loaded before downloadPackage, which otherwise finds no table and
 * ends. A sign-out raises m_nPackageGeneration, and by that number a loop or retry begun earlier
 * knows to stop.
 */
#include "ClassManager.h"

#include "ClassManagerHost.h"
#include "CourseReaders.h"
#include "JsonParse.h"
#include "LogQt.h"
#include "PackageDigest.h"
#include "PackageInstall.h"
#include "PackageQueue.h"
#include "ProgramSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <json/writer.h>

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

using CourseReaders::Int64Member;
using CourseReaders::IntMember;
using CourseReaders::StringMember;

// A key of section "region" of the program's settings file; empty when it is not there.
QString ReadSetting(const char* key)
{
    return QString::fromStdString(Platform::ReadProgramSetting("region", key, std::string()));
}

// Start value of the result codes. It survives when the host has no service object, so the "code
// != 0" tests see a failure, and FetchPackageEntry uses it to tell that there is no object to ask
// for an error text.
const int kNoServiceObject = -1;
} // namespace

// The host has to be stored first, because the download object is created with its client id. The
// retry timer belongs to the thread that runs this constructor, which is why ScheduleRetry starts
// it through a queued call.
CClassManager::CClassManager(std::unique_ptr<IClassManagerHost> pHost) : QObject(nullptr)
{
    m_bDevelop = Platform::ReadDevelopMode();
    m_pHost = std::move(pHost);
    LoadClassStyles();
    m_pDownloadHttp = vtHttp::CreateStudentObject(m_pHost->ClientIdString());
    m_pDownloadHttp->SetCallback(this);
    m_pRetryTimer = new QTimer(this);
    m_pRetryTimer->setSingleShot(true);
    connect(m_pRetryTimer, &QTimer::timeout, this, &CClassManager::onRetryTimer);
    QLOG(2) << "CClassManager::CClassManager "
            << "\nDevelop " << m_bDevelop;
}

CClassManager::~CClassManager()
{
    delete m_pClassWindow;
    m_pClassWindow = nullptr;
    QMutexLocker lock(&m_downloadHttpMutex);
    // The pointer is already null when onSlotAppquit has run, so the object is not freed a second
    // time here.
    if (m_pDownloadHttp != nullptr)
    {
        QLOG(2) << "CClassManager::~CClassManager  FreeStudentObject";
        vtHttp::FreeStudentObject(m_pDownloadHttp);
        m_pDownloadHttp = nullptr;
        QLOG(2) << "CClassManager::~CClassManager  FreeStudentObject Fin";
    }
}

// Level 2, unit 1, lesson 3 give "2_1_3". The same text is the key in m_classPackage, the name in
// the signals and, with ".zip" added, the file name, so a change here orphans packages already on
// disk.
QString CClassManager::LessonKey(int nLevel, int nUnit, int nLesson)
{
    return QStringLiteral("%1_%2_%3").arg(nLevel).arg(nUnit).arg(nLesson);
}

// The result ends with a separator, and callers append a file name directly. The folder is only
// named here, not created.
QString CClassManager::CoursesFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir::toNativeSeparators(QStringLiteral("%1/%2/").arg(base, QStringLiteral("courses")));
}

void CClassManager::LoadClassStyles()
{
    // No lock is needed: the constructor calls this before any pool thread works on the object. A
    // missing or unreadable config.json leaves the value null.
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
        const QString name =
            QString::fromStdString(nameValue.isString() ? nameValue.asString() : std::string());
        QFile styleFile(root + name + QStringLiteral("/lessonconfig.json"));
        if (!styleFile.exists() || !styleFile.open(QIODevice::ReadOnly))
        {
            continue;
        }
        Json::Value style;
        // The parse result is not tested: a style that stays null turns into an object at the
        // first assignment below and then holds just the picture paths.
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

// Callers pass a member by reference without locking; the lock inside covers the whole conversion,
// so a pool thread cannot swap the table halfway through. A table never filled comes out as the
// text "null".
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

// Returns at once; the outcome arrives later as responseInitClassInfo.
void CClassManager::InitClassInfo()
{
    QtConcurrent::run(this, &CClassManager::onInitClassInfo);
}

// Runs the two steps in order and emits responseInitClassInfo once, whichever way it ends. The
// account text is read a single time so that both requests speak for the same account. When only
// the second step fails, the new configuration stays in place.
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
        // Set before the signal, so a slot that opens the lesson window in answer finds it true
        // and EnsureClassWindow warms the window up.
        m_bInit = true;
        emit responseInitClassInfo(true);
        // The map comes next: the lesson window readies what a join needs while the user looks.
        if (m_pClassWindow != nullptr)
        {
            // Queued because this runs on a pool thread: the call is carried over to the window's
            // own thread.
            QMetaObject::invokeMethod(m_pClassWindow, "Warm", Qt::QueuedConnection);
        }
    }
    else
    {
        emit responseInitClassInfo(false);
    }
}

// The answer is read into a local value and swapped in only when complete, so a failed request
// leaves the earlier configuration untouched. The data lock is not held during the request, which
// keeps the getters quick.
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
    if (code != 0 || !CourseReaders::ReadCourseConfig(config, QDateTime::currentMSecsSinceEpoch(), parsed))
    {
        return false;
    }
    QMutexLocker lock(&m_dataMutex);
    m_classConfig.swap(parsed);
    return true;
}

// Fails only when the lesson list itself cannot be had. A lesson whose package record fails still
// gets an entry, and the result stays true.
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
        QLOG(2) << "CClassManager::InitClassPhases GetUserCourseInfoList end userinfo: \nuserCourseInfoList:"
                << list << " retCode: " << code;
    }
    Json::Value parsed;
    std::vector<CourseReaders::LessonId> lessons;
    if (code != 0 || !CourseReaders::ReadCourseList(list, parsed, lessons))
    {
        return false;
    }
    {
        QMutexLocker lock(&m_dataMutex);
        m_classPhases = parsed;
    }
    const QString user = QString::fromStdString(userInfo);
    for (const CourseReaders::LessonId& lesson : lessons)
    {
        // One request per lesson, in turn, so the caller's success signal waits for all of them.
        // CHttpLock is taken anew for each lesson, not held across the list.
        InitClassPackage(lesson.nLevel, lesson.nUnit, lesson.nLesson, user);
    }
    return true;
}

void CClassManager::InitClassPackage(int nLevel, int nUnit, int nLesson, QString userInfo)
{
    const QString key = LessonKey(nLevel, nUnit, nLesson);
    {
        QMutexLocker lock(&m_dataMutex);
        // A known lesson is not asked for again, even if its record came from a failed request;
        // such a record is renewed by a retry or after a sign-out has emptied the table.
        if (m_classPackage.isObject() && m_classPackage.isMember(key.toStdString()))
        {
            return;
        }
    }
    const Json::Value entry = FetchPackageEntry(nLevel, nUnit, nLesson, userInfo);
    QMutexLocker lock(&m_dataMutex);
    m_classPackage[key.toStdString()] = entry;
}

// Returns an entry in every case, with success passed on to ReadPackageInfo as a flag. The three
// lesson numbers go in as well, since a later retry reads them back from the entry to repeat the
// request.
Json::Value CClassManager::FetchPackageEntry(int nLevel, int nUnit, int nLesson, const QString& userInfo)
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
    Json::Value entry = CourseReaders::ReadPackageInfo(info, code == 0, m_bDevelop, {nLevel, nUnit, nLesson});
    // The service's own refusals carry its text; transfer failures and HTTP statuses have none.
    if (code < 0 ? code != kNoServiceObject : code >= 1000)
    {
        // By the condition, -5 or 1000 gets a text, while 0, 404 and kNoServiceObject do not.
        // Excluding the last is what makes pHttp certain to be non-null here.
        entry["sMessage"] = pHttp->GetErrorMsg(code);
    }
    return entry;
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
        // Raised under the same lock that empties the tables, so a download loop sees either the
        // old number with the old table or the new number, never a mix.
        ++m_nPackageGeneration;
    }
    emit responseUnInitClassInfo(true);
}

// The generation is taken now, not when the pool gets round to the loop, so a sign-out in between
// cancels the run. The empty key list stands for every package.
void CClassManager::downloadPackage()
{
    unsigned generation = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        generation = m_nPackageGeneration;
    }
    QtConcurrent::run(this, &CClassManager::ondownloadPackage, QStringList(), generation, false);
}

// Takes effect when the next pause is worked out; a timer already running keeps its old one.
void CClassManager::SetRetryPause(int firstMs, int maxMs)
{
    QMutexLocker lock(&m_dataMutex);
    m_nRetryFirstMs = firstMs;
    m_nRetryMaxMs = maxMs;
}

// Goes through the packages in the order PackageOrder gives, limited to keys when that list is not
// empty. With bRetry set, records without download information are requested again first. Ending
// early, by quitting or sign-out, skips ScheduleRetry and leaves the waiting list as it was.
void CClassManager::ondownloadPackage(QStringList keys, unsigned generation, bool bRetry)
{
    // m_sCurrentKey, the call flags and the download object serve one transfer at a time, so a
    // second run waits here. The generation is compared after the wait, which ends a run that
    // queued across a sign-out.
    QMutexLocker runLock(&m_downloadMutex);
    // The loop works on the entries as they are now; a sign-out meanwhile ends it.
    Json::Value table;
    QStringList order;
    {
        QMutexLocker lock(&m_dataMutex);
        if (generation != m_nPackageGeneration || !m_classPackage.isObject())
        {
            return;
        }
        table = m_classPackage;
        // difftime is the local clock minus the server's, in milliseconds: a clock 5 seconds fast
        // has 5000, and subtracting it gives server time.
        const qint64 serverNow = QDateTime::currentMSecsSinceEpoch() - Int64Member(m_classConfig, "difftime");
        order = PackageOrder(table, m_classPhases, serverNow);
    }
    QStringList tried;
    QStringList failed;
    for (const QString& key : order)
    {
        if (m_bQuitting)
        {
            return;
        }
        if (!keys.isEmpty() && !keys.contains(key))
        {
            continue;
        }
        tried << key;
        Json::Value entry = table[key.toStdString()];
        const Json::Value& info = entry["bDownloadInfo"];
        // A record that already has its download information is kept, so after a plain transfer
        // failure the retry uses the same URL and digest.
        if (bRetry && (!info.isBool() || !info.asBool()))
        {
            entry = FetchPackageEntry(IntMember(entry, "nLevel"), IntMember(entry, "nUnit"),
                                      IntMember(entry, "nLesson"), m_pHost->GetAccountInfo());
        }
        {
            QMutexLocker lock(&m_dataMutex);
            // Checked again because the request above may have taken long. The write below shares
            // this lock, so a record of the old session cannot land in the next one's table.
            if (generation != m_nPackageGeneration)
            {
                QLOG(2) << "CClassManager::ondownloadPackage package table emptied, stop";
                return;
            }
            if (bRetry)
            {
                m_classPackage[key.toStdString()] = entry;
            }
        }
        const EPackageOutcome outcome = DownloadOne(key, entry);
        if (outcome == EPackageOutcome::Stop)
        {
            return;
        }
        const QString message = QString::fromStdString(StringMember(entry, "sMessage"));
        // Noted before the signal is emitted, so a slot that reads GetClassPackage in answer
        // already finds the mark and the message.
        NoteAvailability(key, outcome == EPackageOutcome::Ready, message, generation);
        if (outcome == EPackageOutcome::Failed)
        {
            failed << key;
            emit signalPackageUnavailable(key, message);
        }
    }
    ScheduleRetry(tried, failed, generation);
}

// Marks go only into the table of the run's own generation. Success also clears the message, so
// the text of an earlier failure does not linger.
void CClassManager::NoteAvailability(const QString& key, bool bReady, const QString& message,
                                     unsigned generation)
{
    QMutexLocker lock(&m_dataMutex);
    Json::Value* entry = m_classPackage.isObject() ? &m_classPackage[key.toStdString()] : nullptr;
    if (generation != m_nPackageGeneration || entry == nullptr)
    {
        return;
    }
    (*entry)["bUnavailable"] = !bReady;
    (*entry)["sMessage"] = bReady ? std::string() : message.toStdString();
}

// Waits behind a loop in progress. The other packages awaiting a retry keep their place and their
// timer.
void CClassManager::retryPackage(QString key)
{
    unsigned generation = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        generation = m_nPackageGeneration;
    }
    QLOG(2) << "CClassManager::retryPackage " << key;
    QtConcurrent::run(this, &CClassManager::ondownloadPackage, QStringList{key}, generation, true);
}

// Merges one run's result into the waiting list. With A and B waiting, a run over A that fails
// leaves B, A and starts a longer-numbered round; if A succeeds instead, B alone stays and no new
// timer is set. Once the list is empty, the round count starts over.
void CClassManager::ScheduleRetry(const QStringList& tried, const QStringList& failed, unsigned generation)
{
    int pause = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        if (generation != m_nPackageGeneration || m_bQuitting)
        {
            return;
        }
        // First result after a sign-out: keys and rounds of the previous session no longer apply.
        if (m_nRetryGeneration != generation)
        {
            m_nRetryGeneration = generation;
            m_nRetryRound = 0;
            m_retryKeys.clear();
        }
        // A run over some packages leaves the others waiting as they were.
        for (const QString& key : tried)
        {
            m_retryKeys.removeAll(key);
        }
        m_retryKeys << failed;
        if (m_retryKeys.isEmpty())
        {
            m_nRetryRound = 0;
            return;
        }
        // The keys still waiting come from earlier runs, which have already asked for the timer
        // themselves.
        if (failed.isEmpty())
        {
            return;
        }
        ++m_nRetryRound;
        pause = RetryPauseMs(m_nRetryRound, m_nRetryFirstMs, m_nRetryMaxMs);
    }
    QLOG(2) << "CClassManager::ondownloadPackage " << failed.size() << " package(s) tried again in " << pause
            << " ms";
    // A QTimer may be started only from its own thread, and this runs on a pool thread. Starting
    // it while it is running restarts it, so the newest failure sets the pause for all waiting
    // keys.
    QMetaObject::invokeMethod(
        m_pRetryTimer, [this, pause] { m_pRetryTimer->start(pause); }, Qt::QueuedConnection);
}

void CClassManager::onRetryTimer()
{
    QStringList keys;
    unsigned generation = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        keys = m_retryKeys;
        // The generation of the keys, not the current one: if a sign-out came in between, the new
        // run sees the difference and ends. The keys stay listed until ScheduleRetry removes them
        // as tried.
        generation = m_nRetryGeneration;
    }
    if (!keys.isEmpty() && !m_bQuitting)
    {
        QtConcurrent::run(this, &CClassManager::ondownloadPackage, keys, generation, true);
    }
}

// Ready means the package can be used, whether just installed or already there; Failed puts it on
// the retry list; Stop means the program is quitting and ends the loop.
CClassManager::EPackageOutcome CClassManager::DownloadOne(const QString& key, const Json::Value& entry)
{
    // Progress reports do not say which package they belong to, so onProgressCallback takes the
    // key from here.
    m_sCurrentKey = key;
    const int level = IntMember(entry, "nLevel");
    const int unit = IntMember(entry, "nUnit");
    const int lesson = IntMember(entry, "nLesson");
    const Json::Value& info = entry["bDownloadInfo"];
    if (!info.isBool() || !info.asBool())
    {
        // No signalDownloadFinish in this case, as no transfer was tried; the caller announces it
        // with signalPackageUnavailable.
        return EPackageOutcome::Failed;
    }
    const std::string url = StringMember(entry, "download_url");
    const QString md5 = QString::fromStdString(StringMember(entry, "md5"));
    if (!isClassPackageNeedDownload(level, unit, lesson, md5))
    {
        QLOG(2) << "CClassManager::ondownloadPackage no need download: "
                << "CoursesWare " << key;
        // Sent although nothing was transferred, so listeners learn of packages already present in
        // the same way as of new ones.
        emit signalDownloadFinish(key, true);
        return EPackageOutcome::Ready;
    }
    QLOG(2) << "CClassManager::ondownloadPackage starting download: "
            << "CoursesWare " << key;
    vtHttp::IVTStudentHttpInterface* pHttp = nullptr;
    {
        QMutexLocker lock(&m_downloadHttpMutex);
        // Testing for quit, taking the pointer and marking the call happen under one lock.
        // onSlotAppquit therefore either comes first and leads to Stop, or finds
        // m_bDownloadCalling set and knows the object is in use.
        if (m_bQuitting || m_pDownloadHttp == nullptr)
        {
            return EPackageOutcome::Stop;
        }
        pHttp = m_pDownloadHttp;
        m_bDownloadCalling = true;
        m_bTransferEntered = false;
    }
    const QString folder = CoursesFolder();
    const QString fileName = key + QStringLiteral(".zip");
    // The package in use stays until the new one is known whole; a cut download of it stays beside
    // it too, and the library continues that.
    const QString staged = StagedPackagePath(folder + fileName);
    QFile::remove(staged);
    // Neither the data lock nor m_downloadHttpMutex is held during this long call, so a sign-out
    // or a quit can go ahead meanwhile.
    const int code =
        pHttp->DownloadPackage(url, folder.toStdWString(), QFileInfo(staged).fileName().toStdWString());
    vtHttp::IVTStudentHttpInterface* pRelease = nullptr;
    {
        QMutexLocker lock(&m_downloadHttpMutex);
        m_bDownloadCalling = false;
        // Holds an object only when the quit came after the call was marked but before its first
        // progress report; it then falls to this thread to free it.
        std::swap(pRelease, m_pReleaseAfterCall);
    }
    vtHttp::FreeStudentObject(pRelease);
    QLOG(2) << "CClassManager::ondownloadPackage finish download: "
            << "CoursesWare " << key << "SavePath: " << folder + fileName << "\nnRet:" << code;
    // Without a digest there is nothing to tell a whole package from a cut one: the transfer's
    // result stands.
    const bool bWhole = code == 0 && InstallStagedPackage(folder + fileName, md5);
    // A transfer that returned 0 still counts as failed when InstallStagedPackage refuses the
    // file; after a failed transfer the install is not attempted.
    emit signalDownloadFinish(key, bWhole);
    return bWhole ? EPackageOutcome::Ready : EPackageOutcome::Failed;
}

// A download is needed unless the file exists and matches the digest. In develop mode the answer
// is no without a look at the disk, so DownloadOne then reports the package as ready even if there
// is no file.
bool CClassManager::isClassPackageNeedDownload(int nLevel, int nUnit, int nLesson, QString md5)
{
    if (m_bDevelop)
    {
        QLOG(2)
            << "CClassManager::isClassPackageNeedDownload Develop mode didn't download package! return false";
        return false;
    }
    QLOG(2) << "CClassManager::isClassPackageNeedDownload start";
    const QString key = LessonKey(nLevel, nUnit, nLesson);
    const QString path = CoursesFolder() + QStringLiteral("%1.zip").arg(key);
    const bool exists = QFileInfo::exists(path);
    const bool matched = isPackageFileMatchedMD5(path, md5);
    QLOG(2) << "CClassManager::isClassPackageNeedDownload :"
            << "\nusernLevel-nUnit-nLesson:" << key << "\nCoursesFile:" << path
            << "\nnCoursesFileExist:" << exists << "\nnCoursesFileMatchedMd5:" << matched;
    if (exists && matched)
    {
        QLOG(2) << "CClassManager::isClassPackageNeedDownload end "
                << "CoursesWare " << key << " [do not need] download or update!";
        return false;
    }
    QLOG(2) << "CClassManager::isClassPackageNeedDownload end "
            << "CoursesWare " << key << " [need] download or update!";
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
    QLOG(2) << "CClassManager::onProgressCallback: "
            << "\nCoursesWare: " << m_sCurrentKey << "\nSpeed: " << speed << "\nRemainTime: " << remainTime
            << "\nPercent: " << percent;
    // The library's texts are taken as being in the system's local 8-bit encoding.
    emit signalDownloadSpeed(m_sCurrentKey, QString::fromLocal8Bit(speed.c_str()),
                             QString::fromLocal8Bit(remainTime.c_str()),
                             QString::fromLocal8Bit(percent.c_str()));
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
    // A start queued by ScheduleRetry can still arrive after this; onRetryTimer then sees
    // m_bQuitting and begins nothing.
    m_pRetryTimer->stop();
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
        // Cleared in both cases: DownloadOne then answers Stop, and the destructor finds nothing
        // to free.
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

// The first source with a value wins: the complete address in "booking_qr", then the host in
// "static", then the download object's host. The last two get the fixed path appended.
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
        // After onSlotAppquit the object is gone and the host stays empty, which leaves just the
        // path. The lock keeps the object alive while its host is read.
        host = m_pDownloadHttp != nullptr ? QString::fromStdString(m_pDownloadHttp->GetHost()) : QString();
    }
    return host + QStringLiteral("/static/booking/qrcode.png");
}

void CClassManager::EnsureClassWindow()
{
    if (m_pClassWindow == nullptr)
    {
        m_pClassWindow = m_pHost->CreateClassWindow();
        // Made once the map has its class information: it readies what a join needs (the warm-up
        // asked for as the information came found no window yet).
        if (m_pClassWindow != nullptr && m_bInit)
        {
            // Queued, so when JoinClass is what creates the window, its direct call runs first and
            // the warm-up follows later.
            QMetaObject::invokeMethod(m_pClassWindow, "Warm", Qt::QueuedConnection);
        }
    }
}

void CClassManager::JoinClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime)
{
    QLOG(2) << "CClassManager::JoinClass "
            << "\nnLevel " << nLevel << "\nnUnit " << nUnit << "\nnLesson " << nLesson << "\nnStartTime "
            << static_cast<long long>(nStartTime);
    EnsureClassWindow();
    if (m_pClassWindow != nullptr)
    {
        // The slot is found by name at run time, so its name and the parameter types int, int,
        // int, qlonglong must match exactly; the compiler does not check them. The direct
        // connection runs it on the calling thread before JoinClass returns, so call this from the
        // window's thread.
        QMetaObject::invokeMethod(m_pClassWindow, "JoinClass", Qt::DirectConnection, Q_ARG(int, nLevel),
                                  Q_ARG(int, nUnit), Q_ARG(int, nLesson), Q_ARG(qlonglong, nStartTime));
    }
}
