#pragma once

// The program's source of course data: course configuration, lesson schedule and lesson-map
// styles for the course screens (as styled JSON text), and the courseware packages with their
// download. Published to QML as "ClassMgr".

#include "vtHttps.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>

class CQuillonMainWindow;
class IClassManagerHost;
class QTimer;

class CClassManager : public QObject, public vtHttp::IVTHttpCallback
{
    Q_OBJECT

public:
    explicit CClassManager(CQuillonMainWindow* pMainWindow);
    // The owner behind an interface; the window constructor above wraps the main window in one.
    explicit CClassManager(std::unique_ptr<IClassManagerHost> pHost);
    ~CClassManager() override;

    // The configuration's "difftime" (local minus server clock, ms), 0 when absent.
    qlonglong GetDifftime();

    void onProgressCallback(const std::string& speed, const std::string& remainTime,
                            const std::string& percent, double dltotal, double dlnow, double ultotal,
                            double ulnow) override;

    // Builds the package table entry of one lesson; run by the init task.
    void InitClassPackage(int nLevel, int nUnit, int nLesson, QString userInfo);
    bool isClassPackageNeedDownload(int nLevel, int nUnit, int nLesson, QString md5);
    static bool isPackageFileMatchedMD5(QString filePath, QString md5);

    // "%1_%2_%3" of level, unit and lesson.
    static QString LessonKey(int nLevel, int nUnit, int nLesson);
    // The writable configuration location + "/courses/", native separators, ending in one.
    static QString CoursesFolder();
    bool IsDevelopMode() const { return m_bDevelop; }
    // The pause before a failed package is tried again: firstMs after the first failure, doubling up
    // to maxMs (5 s and 5 minutes unless set).
    void SetRetryPause(int firstMs, int maxMs);

signals:
    void responseInitClassInfo(bool res);
    void responseUnInitClassInfo(bool res);
    void signalDownloadSpeed(QString key, QString speed, QString time, QString percent);
    void signalDownloadFinish(QString key, bool bSucc);
    // The package of lesson key cannot be had for now: its download failed, or its information could
    // not be read (message: the service's text, where it sent one). It is tried again after a pause.
    void signalPackageUnavailable(QString key, QString message);

public slots:
    void onClassVisible(bool bVisible);
    // Makes the lesson window unless it is there; a join does so at the latest.
    void EnsureClassWindow();
    void onSlotAppquit();

public:
    Q_INVOKABLE void InitClassInfo();
    Q_INVOKABLE void UnInitClassInfo();
    Q_INVOKABLE QString GetClassConfig();
    Q_INVOKABLE QString GetClassPhases();
    Q_INVOKABLE QString GetClassStyle();
    Q_INVOKABLE QString GetClassPackage();
    Q_INVOKABLE void downloadPackage();
    // Tries the package of lesson key again now (asking again for its information where it is missing).
    Q_INVOKABLE void retryPackage(QString key);
    Q_INVOKABLE void JoinClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime);
    // Address of the booking QR picture: "region"/"booking_qr" of the settings file, else
    // "/static/booking/qrcode.png" on the static-content host ("region"/"static", else the service host).
    Q_INVOKABLE QString GetBookingQrUrl();

private:
    enum class EPackageOutcome
    {
        Ready,
        Failed, // no information or no whole package: tried again after a pause
        Stop,   // quitting: the run ends
    };

    void onInitClassInfo();
    void onUnInitClassInfo();
    // One run over the packages of keys (all when empty), next lesson first, while the table is the
    // one of generation. A retry run asks again for missing package information.
    void ondownloadPackage(QStringList keys, unsigned generation, bool bRetry);
    void ScheduleRetry(const QStringList& tried, const QStringList& failed, unsigned generation);
    // Notes in the table entry whether the package can be had ("bUnavailable", "sMessage").
    void NoteAvailability(const QString& key, bool bReady, const QString& message, unsigned generation);
    void onRetryTimer();
    // The package table entry of one lesson as the service describes it now.
    Json::Value FetchPackageEntry(int nLevel, int nUnit, int nLesson, const QString& userInfo);
    bool InitClassConfig(const std::string& userInfo);
    bool InitClassPhases(const std::string& userInfo);
    void LoadClassStyles();
    // Emits the finish signal of one package.
    EPackageOutcome DownloadOne(const QString& key, const Json::Value& entry);
    QString StyledOf(const Json::Value& value);

    std::unique_ptr<IClassManagerHost> m_pHost;
    std::atomic<bool> m_bInit{false};
    bool m_bDevelop = false;
    std::atomic<bool> m_bQuitting{false};
    // Course configuration, phase list and package table: written by the init and uninit tasks,
    // read by QML and the download loop, each access under m_dataMutex (held only briefly).
    Json::Value m_classConfig;
    Json::Value m_classPhases;
    Json::Value m_classStyle;
    Json::Value m_classPackage;
    QMutex m_dataMutex;
    // Counts the emptyings of the table, so a running download loop notices a sign-out.
    unsigned m_nPackageGeneration = 0;
    vtHttp::IVTStudentHttpInterface* m_pDownloadHttp = nullptr;
    // Held by the download loop for its whole run.
    QMutex m_downloadMutex;
    // Guards m_pDownloadHttp against its release while the loop is about to call it.
    QMutex m_downloadHttpMutex;
    bool m_bDownloadCalling = false;
    std::atomic<bool> m_bTransferEntered{false};
    vtHttp::IVTStudentHttpInterface* m_pReleaseAfterCall = nullptr;
    QString m_sCurrentKey;
    // Failed packages waiting for their next try, under m_dataMutex; the timer lives on the
    // manager's thread.
    QTimer* m_pRetryTimer = nullptr;
    QStringList m_retryKeys;
    unsigned m_nRetryGeneration = 0;
    int m_nRetryRound = 0;
    int m_nRetryFirstMs = 5000;
    int m_nRetryMaxMs = 300000;
    // The lesson window, made once with the manager where the program has one; owned.
    QObject* m_pClassWindow = nullptr;
};
