#pragma once

// Signed-in state and every account operation of the screens ("AccountMgr" in QML). Each
// operation that talks to the service runs as a pool task under the main window's service lock
// and answers with a signal.

#include "ServiceHost.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CQuillonMainWindow;
class QTimer;

class CAccountManager : public QObject
{
    Q_OBJECT

public:
    explicit CAccountManager(CQuillonMainWindow* pMainWindow);
    // Any owner of a service object and its lock; the main window's constructor above uses it.
    explicit CAccountManager(std::unique_ptr<IServiceHost> pHost);
    ~CAccountManager() override;

signals:
    void loginStateChanged(bool bLogin);
    void responseAutoLogIn(int res);
    void responseLogIn(int res);
    void responseLogOut(int res);
    void responseRegisterCode(int res);
    void responseRegisterPhone(int res);
    void responseResetPwdCode(int res);
    void responseResetPwdPhone(int res);
    void responseCheckPhone(int res);
    void userInfoChanged();
    void responseGetUserInfo(QString res);
    void responseSetUserInfo(QString res);

public:
    Q_INVOKABLE void AutoLogIn();
    Q_INVOKABLE void LogIn(QString sPhone, QString sPassword);
    Q_INVOKABLE void LogOut();
    Q_INVOKABLE void RegisterCode(QString sPhone);
    Q_INVOKABLE void RegisterPhone(QString sPhone, QString sPassword, QString sCode);
    Q_INVOKABLE void ResetPwdCode(QString sPhone);
    Q_INVOKABLE void ResetPwdPhone(QString sPhone, QString sPassword, QString sCode);
    Q_INVOKABLE void CheckPhone(QString sPhone);
    // The text of a failure, in plain words where the network failed. Never waits for the
    // service: the texts are those kept with the calls' results.
    Q_INVOKABLE QString GetLastError(int error);
    // The code in small type beside the plain words of a network failure; empty otherwise.
    Q_INVOKABLE QString GetErrorCode(int error);
    // The call got no answer of the service (network, status, unreadable body): an automatic
    // sign-in failing so keeps the stored account and is tried again after a pause.
    Q_INVOKABLE bool IsOutage(int error);
    Q_INVOKABLE bool isNewMember();
    Q_INVOKABLE void GetUserInfo();
    Q_INVOKABLE void SetUserInfo(QString name, qlonglong birthday);
    // The service's web site (user agreement page) and its static content host (purchase
    // picture): keys "website" and "static" of section "region" in config/interface.ini,
    // otherwise the service host.
    Q_INVOKABLE QString GetWebSiteAddress();
    Q_INVOKABLE QString GetStaticAddress();

    // The result of AutoLogIn when no account is stored.
    static constexpr int kNoStoredAccount = 10086;

    // The pause before the automatic sign-in is tried again after an outage; it doubles with
    // each failed try up to the longest.
    void SetAutoLogInRetryPause(int nFirstMs, int nLongestMs);

private:
    void CheckUserToken();
    void onLogIn(QString sPhone, QString sPassword);
    void UserLogout();
    void RequestCodeForRegister(QString sPhone);
    void Register(QString sPhone, QString sPassword, QString sCode);
    void RequestCodeForForgetPassword(QString sPhone);
    void onResetPwdPhone(QString sPhone, QString sPassword, QString sCode);
    void onCheckPhone(QString sPhone);
    void onGetUserInfo();
    void UpdateUserInfo(QString name, qlonglong birthday);

    // Runs a service call under the lock with its start and end log lines; no state changes.
    int RunPhoneCall(const char* pStartLine, const char* pEndLine, const QString& sPhone,
                     const std::function<int(vtHttp::IVTStudentHttpInterface&)>& call);
    // The call on the shared service object, keeping the text of its result; the lock must be
    // held.
    int CallService(const std::function<int(vtHttp::IVTStudentHttpInterface&)>& call);
    // Keeps the library's text of the code for GetLastError; the lock must be held.
    void KeepErrorText(int code);
    // On the manager's thread: plans the next automatic sign-in after an outage, or stops it.
    void onAutoLogInAnswered(int code);
    void StopAutoLogInRetry();

    bool ParseUserInfo();
    void ClearAccount();
    QString SettingOrHost(const char* pKey);

    std::atomic<bool> m_bLogin;
    QString m_sUserInfo;
    // Whether m_sUserInfo holds an account, readable without the service lock.
    std::atomic<bool> m_bAccountStored{false};
    int m_nUserId;
    std::atomic<bool> m_bIsNew;
    QString m_sPassToken;
    std::unique_ptr<IServiceHost> m_pMainWindow;
    // Read once at construction: the host never changes, and the screens must not wait for the
    // service lock to build an address.
    QString m_sServiceHost;

    // The automatic sign-in under way; a second one waits for its answer.
    std::atomic<bool> m_bChecking;
    QTimer* m_pRetryTimer;
    int m_nFirstRetryPauseMs;
    int m_nLongestRetryPauseMs;
    int m_nRetryPauseMs;
    // Library texts of the codes the calls gave, read by GetLastError without the service lock.
    QMutex m_errorTextMutex;
    std::map<int, QString> m_mapErrorText;
};
