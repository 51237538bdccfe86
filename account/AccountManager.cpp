/*
 * Runs the account operations that the screens start: each one that needs the service becomes a
 * pool task that takes the service lock, makes its call on the shared service object and sends its
 * answer as a signal once the lock is released. The stored user information is parsed into a user
 * id and a pass token, which the automatic sign-in presents to the service; a password sign-in
 * replaces them, a refusal or a sign-out wipes them. The text of each call's result is kept under
 * a mutex of its own, so error texts can be read while a call is still running. After an outage
 * the automatic sign-in is repeated by a timer with growing pauses.
 */
#include "AccountManager.h"

#include "ConfigManager.h"
#include "JsonParse.h"
#include "JsonText.h"
#include "LogQt.h"
#include "ProgramSettings.h"
#include "ServiceFailure.h"
#include "vtHttps.h"

#include <QMutexLocker>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace
{
// Has "ret" and "val" like the replies built by ProfileReply, so a screen reads both in the same
// way.
const char kNotSignedInReply[] =
    "{\"ret\":-1,\"error\":\"\xE6\x9C\xAA\xE7\x99\xBB\xE5\xBD\x95\",\"val\":\"\"}";

// libcurl's "failed to initialise": the owner could not create its service object.
constexpr int kNoService = 2;
// The service accepted a sign-in but its user information names nobody.
constexpr int kPayloadMissing = -5003;
// The library's first rows, which the screens may ask for before any call gave them.
constexpr int kFixedErrorRows[] = {0, -5001, -5002, kPayloadMissing};
constexpr int kFirstRetryPauseMs = 5000;
constexpr int kLongestRetryPauseMs = 60000;

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The value may be of any JSON type: onGetUserInfo passes the parsed profile or its raw text,
// UpdateUserInfo an empty string.
QString ProfileReply(int code, const Json::Value& val)
{
    Json::Value reply(Json::objectValue);
    reply["ret"] = code;
    reply["val"] = val;
    return QString::fromStdString(AccountJson::StyledText(reply));
}

// "studentInfo"."isNew" of a profile; anything missing or of another type counts as false.
bool IsNewStudent(const Json::Value& profile)
{
    // Looking up a name in a value that is neither an object nor null is an error in jsoncpp, so
    // the type is tested before each lookup.
    if (!profile.isObject())
    {
        return false;
    }
    const Json::Value& student = profile["studentInfo"];
    if (!student.isObject())
    {
        return false;
    }
    // A number converts too, so 1 reads as true and 0 as false, while the string "true" does not
    // convert and reads as false.
    const Json::Value& isNew = student["isNew"];
    return isNew.isConvertibleTo(Json::booleanValue) && isNew.asBool();
}

// A member read as text, empty when it is missing or cannot be text.
std::string MemberText(const Json::Value& object, const char* pName)
{
    // The object must really be an object. Numbers convert to text, so a member 17 and a member
    // "17" both give "17".
    const Json::Value& value = object[pName];
    if (value.isNull() || !value.isConvertibleTo(Json::stringValue))
    {
        return std::string();
    }
    return value.asString();
}
} // namespace

// Restores the remembered account and caches what the screens may ask for without the service
// lock. The host must not be null, as it is used at once. A member counts as new until a profile
// says otherwise.
CAccountManager::CAccountManager(std::unique_ptr<IServiceHost> pHost)
    : m_bLogin(false), m_nUserId(0), m_bIsNew(true), m_pMainWindow(std::move(pHost)), m_bChecking(false),
      m_pRetryTimer(new QTimer(this)), m_nFirstRetryPauseMs(kFirstRetryPauseMs),
      m_nLongestRetryPauseMs(kLongestRetryPauseMs), m_nRetryPauseMs(kFirstRetryPauseMs)
{
    CConfigManager::GetInstance()->GetAccountInfo(m_sUserInfo);
    // Fails for an empty store as well as for text without a usable id or token. Clearing makes
    // the first AutoLogIn answer kNoStoredAccount without a service call.
    if (!ParseUserInfo())
    {
        ClearAccount();
    }
    {
        // Before any task runs, so nothing is waited for.
        CHttpLock lock(*m_pMainWindow);
        // Without a service object the host stays empty and the loop below keeps no texts.
        vtHttp::IVTStudentHttpInterface* pHttp = m_pMainWindow->GetStudentHttp();
        m_sServiceHost = pHttp ? QString::fromStdString(pHttp->GetHost()) : QString();
        for (int code : kFixedErrorRows)
        {
            KeepErrorText(code);
        }
    }

    // Each outage starts the timer anew with its own pause, so it must not repeat by itself.
    m_pRetryTimer->setSingleShot(true);
    connect(m_pRetryTimer, &QTimer::timeout, this,
            [this]
            {
                // A password sign-in stops the timer through a queued slot, so the timer can still
                // fire before that slot has run.
                if (!m_bLogin)
                {
                    AutoLogIn();
                }
            });
    // The answers come from pool threads; the retry timer lives on the manager's thread.
    connect(this, &CAccountManager::responseAutoLogIn, this, &CAccountManager::onAutoLogInAnswered,
            Qt::QueuedConnection);
    // Runs after a sign-in and after a sign-out alike, since the slot ignores the flag; either one
    // ends the planned retry.
    connect(this, &CAccountManager::loginStateChanged, this, &CAccountManager::StopAutoLogInRetry,
            Qt::QueuedConnection);
}

CAccountManager::~CAccountManager() = default;

// Must be called on the manager's thread, because it stops the timer.
void CAccountManager::AutoLogIn()
{
    // A try started by hand takes the place of the planned one.
    m_pRetryTimer->stop();
    // The exchange returns the former value, so of two callers just one goes on; the other is
    // served by the signal of the try under way.
    if (m_bChecking.exchange(true))
    {
        return;
    }
    // Both flags are atomic, so this decision never waits for a service call that holds the lock.
    if (!m_bLogin && !m_bAccountStored)
    {
        // Nothing to ask the service: answered at once, so a first start draws the sign-in view
        // in the window's first frame instead of the waiting overlay.
        m_bChecking = false;
        // The flag is lowered before the signal, so a slot that runs directly may call AutoLogIn
        // again.
        emit responseAutoLogIn(kNoStoredAccount);
        return;
    }
    QtConcurrent::run(this, &CAccountManager::CheckUserToken);
}

void CAccountManager::LogIn(QString sPhone, QString sPassword)
{
    // The task gets copies of the arguments, so they outlive this call.
    QtConcurrent::run(this, &CAccountManager::onLogIn, sPhone, sPassword);
}

void CAccountManager::LogOut()
{
    QtConcurrent::run(this, &CAccountManager::UserLogout);
}

void CAccountManager::RegisterCode(QString sPhone)
{
    QtConcurrent::run(this, &CAccountManager::RequestCodeForRegister, sPhone);
}

void CAccountManager::RegisterPhone(QString sPhone, QString sPassword, QString sCode)
{
    QtConcurrent::run(this, &CAccountManager::Register, sPhone, sPassword, sCode);
}

void CAccountManager::ResetPwdCode(QString sPhone)
{
    QtConcurrent::run(this, &CAccountManager::RequestCodeForForgetPassword, sPhone);
}

void CAccountManager::ResetPwdPhone(QString sPhone, QString sPassword, QString sCode)
{
    QtConcurrent::run(this, &CAccountManager::onResetPwdPhone, sPhone, sPassword, sCode);
}

void CAccountManager::CheckPhone(QString sPhone)
{
    QtConcurrent::run(this, &CAccountManager::onCheckPhone, sPhone);
}

// Network failures get their plain words without a lookup: 28, libcurl's timeout, never reaches
// the map. Other codes take the kept text, and a code without one is shown by its number.
QString CAccountManager::GetLastError(int error)
{
    QString text = ServiceFailure::NetworkText(ServiceFailure::NetworkFailureOf(error));
    if (text.isEmpty())
    {
        QMutexLocker lock(&m_errorTextMutex);
        const auto kept = m_mapErrorText.find(error);
        // A code no call of this manager gave has no message of the service.
        text =
            kept != m_mapErrorText.end() ? kept->second : QString::fromUtf8("未知错误, code:[%1]").arg(error);
    }
    QLOG(2) << "CAccountManager::GetLastError errorCode: " << error << "sError: " << text;
    return text;
}

// Gives a text exactly where GetLastError uses plain words: 28 yields its code text, -5001 an
// empty string.
QString CAccountManager::GetErrorCode(int error)
{
    return ServiceFailure::NetworkFailureOf(error) == ServiceFailure::ENetworkFailure::None
               ? QString()
               : ServiceFailure::CodeText(error);
}

bool CAccountManager::IsOutage(int error)
{
    return ServiceFailure::IsOutage(error);
}

// Reads an atomic that onGetUserInfo sets, so it reflects the last profile that could be parsed.
bool CAccountManager::isNewMember()
{
    return m_bIsNew;
}

void CAccountManager::GetUserInfo()
{
    QtConcurrent::run(this, &CAccountManager::onGetUserInfo);
}

void CAccountManager::SetUserInfo(QString name, qlonglong birthday)
{
    QtConcurrent::run(this, &CAccountManager::UpdateUserInfo, name, birthday);
}

QString CAccountManager::GetWebSiteAddress()
{
    return SettingOrHost("website");
}

QString CAccountManager::GetStaticAddress()
{
    return SettingOrHost("static");
}

// Pool task of AutoLogIn. The signals are sent after the lock scope, so no slot runs while the
// service is held.
void CAccountManager::CheckUserToken()
{
    int code = kNoStoredAccount;
    {
        CHttpLock lock(*m_pMainWindow);
        if (m_bLogin)
        {
            // Signed in with the password while this try waited: nothing left to check.
            m_bChecking = false;
            return;
        }
        // The account may have been cleared by a sign-out while this task waited for the lock; the
        // code then stays kNoStoredAccount.
        if (!m_sUserInfo.isEmpty())
        {
            QLOG(2) << "CAccountManager::CheckUserToken begin uid" << m_nUserId;
            const std::string passToken = Utf8(m_sPassToken);
            code = CallService([this, &passToken](vtHttp::IVTStudentHttpInterface& http)
                               { return http.CheckLoginToken(m_nUserId, passToken); });
            QLOG(2) << "CAccountManager::CheckUserToken end retCode: " << code;
            if (code == 0)
            {
                // The flag changes only with the lock held, here, in onLogIn and in UserLogout, so
                // a task that has the lock sees a settled state.
                m_bLogin = true;
            }
            else if (ServiceFailure::IsOutage(code))
            {
                // Only the service's refusal of the token says the account is no longer good.
                QLOG(2) << "CAccountManager::CheckUserToken service not reached, the stored account is kept";
            }
            else
            {
                // Wipes the store as well, so the refused token is not presented again at the next
                // start.
                ClearAccount();
            }
        }
    }
    // Lowered before the answer goes out, so the retry it may plan finds the flag free.
    m_bChecking = false;
    // Here the answer precedes loginStateChanged; onLogIn sends the two in the opposite order.
    emit responseAutoLogIn(code);
    if (code == 0)
    {
        emit loginStateChanged(true);
    }
}

void CAccountManager::onLogIn(QString sPhone, QString sPassword)
{
    int code = 0;
    bool bUsable = false;
    {
        CHttpLock lock(*m_pMainWindow);
        QLOG(2) << "CAccountManager::LogIn  start sPhone: " << sPhone;
        std::string userInfo;
        code = CallService([&](vtHttp::IVTStudentHttpInterface& http)
                           { return http.LoginByPassword(Utf8(sPhone), Utf8(sPassword), userInfo); });
        QLOG(2) << "CAccountManager::LogIn  end retCode: " << code;
        // After any other code the stored account and the signed-in state stay as they were.
        if (code == 0)
        {
            m_sUserInfo = QString::fromStdString(userInfo);
            // Parsed before it is saved, so only usable information reaches the store. A reply
            // with "userId" 17 and a "passToken" passes; the same reply without the token takes
            // the other branch.
            bUsable = ParseUserInfo();
            if (bUsable)
            {
                m_bLogin = true;
                CConfigManager::GetInstance()->SetAccountInfo(m_sUserInfo);
            }
            else
            {
                // Answering 0 here would hide the sign-in view while nobody is signed in.
                ClearAccount();
                code = kPayloadMissing;
                QLOG(2) << "CAccountManager::LogIn  unusable user information, retCode: " << code;
            }
        }
    }
    if (bUsable)
    {
        emit loginStateChanged(true);
    }
    emit responseLogIn(code);
}

void CAccountManager::UserLogout()
{
    int code = 0;
    {
        CHttpLock lock(*m_pMainWindow);
        QLOG(2) << "CAccountManager::UserLogout start";
        const std::string userInfo = Utf8(m_sUserInfo);
        code =
            CallService([&userInfo](vtHttp::IVTStudentHttpInterface& http) { return http.Logout(userInfo); });
        QLOG(2) << "CAccountManager::UserLogout end retCode: " << code;
        // A failed call leaves the account signed in and stored, and the screen gets just the
        // code.
        if (code == 0)
        {
            m_bLogin = false;
            ClearAccount();
        }
    }
    if (code == 0)
    {
        emit loginStateChanged(false);
    }
    emit responseLogOut(code);
}

void CAccountManager::RequestCodeForRegister(QString sPhone)
{
    // RunPhoneCall returns, and so releases the lock, before the signal is sent. It runs the call
    // before returning, so capturing by reference is enough.
    emit responseRegisterCode(RunPhoneCall("CAccountManager::RequestCodeForRegister  start sPhone: ",
                                           "CAccountManager::RequestCodeForRegister  end retCode: ", sPhone,
                                           [&sPhone](vtHttp::IVTStudentHttpInterface& http)
                                           { return http.GetRegisterCode(Utf8(sPhone), std::string()); }));
}

void CAccountManager::Register(QString sPhone, QString sPassword, QString sCode)
{
    emit responseRegisterPhone(RunPhoneCall(
        "CAccountManager::Register start sPhone: ", "CAccountManager::Register end retCode: ", sPhone,
        [&](vtHttp::IVTStudentHttpInterface& http)
        { return http.RegisterByPhone(Utf8(sPhone), Utf8(sPassword), Utf8(sCode), std::string()); }));
}

void CAccountManager::RequestCodeForForgetPassword(QString sPhone)
{
    emit responseResetPwdCode(
        RunPhoneCall("CAccountManager::RequestCodeForForgetPassword start sPhone: ",
                     "CAccountManager::RequestCodeForForgetPassword end retCode: ", sPhone,
                     [&sPhone](vtHttp::IVTStudentHttpInterface& http)
                     { return http.GetResetPwdCode(Utf8(sPhone), std::string()); }));
}

void CAccountManager::onResetPwdPhone(QString sPhone, QString sPassword, QString sCode)
{
    emit responseResetPwdPhone(
        RunPhoneCall("CAccountManager::onResetPwdPhone start sPhone: ",
                     "CAccountManager::onResetPwdPhone end retCode: ", sPhone,
                     [&](vtHttp::IVTStudentHttpInterface& http)
                     { return http.ResetPassword(Utf8(sPhone), Utf8(sPassword), Utf8(sCode)); }));
}

void CAccountManager::onCheckPhone(QString sPhone)
{
    emit responseCheckPhone(RunPhoneCall(
        "CAccountManager::onCheckPhone start sPhone: ", "CAccountManager::onCheckPhone end retCode: ", sPhone,
        [&sPhone](vtHttp::IVTStudentHttpInterface& http) { return http.CheckPhoneNumber(Utf8(sPhone)); }));
}

void CAccountManager::onGetUserInfo()
{
    // The screens drop replies whose "ret" is not 0, so the query still runs.
    if (!m_bLogin)
    {
        emit responseGetUserInfo(QString::fromUtf8(kNotSignedInReply));
    }
    QString reply;
    {
        CHttpLock lock(*m_pMainWindow);
        QLOG(2) << "CAccountManager::GetUserInfo with start info:\n" << m_nUserId;
        const std::string userInfo = Utf8(m_sUserInfo);
        std::string profile;
        const int code = CallService([&](vtHttp::IVTStudentHttpInterface& http)
                                     { return http.GetStudentInfo(userInfo, profile); });
        QLOG(2) << "CAccountManager::GetUserInfo with end sInfo: " << profile << "\nretCode: " << code;
        Json::Value val;
        // Text that does not parse is passed on as a JSON string, and the new-member flag keeps
        // its former value.
        if (CommonJson::Parse(profile, val))
        {
            m_bIsNew = IsNewStudent(val);
        }
        else
        {
            val = profile;
        }
        reply = ProfileReply(code, val);
    }
    emit responseGetUserInfo(reply);
}

void CAccountManager::UpdateUserInfo(QString name, qlonglong birthday)
{
    if (!m_bLogin)
    {
        emit responseSetUserInfo(QString::fromUtf8(kNotSignedInReply));
    }
    int code = 0;
    {
        CHttpLock lock(*m_pMainWindow);
        QLOG(2) << "CAccountManager::UpdateUserInfo start with info:\n"
                << m_nUserId << "\nname: " << name << "\nbirthday: " << birthday;
        const std::string userInfo = Utf8(m_sUserInfo);
        code = CallService([&](vtHttp::IVTStudentHttpInterface& http)
                           { return http.UpdateStudentInfo(userInfo, Utf8(name), birthday); });
        QLOG(2) << "CAccountManager::UpdateUserInfo end \nretCode: " << code;
    }
    if (code == 0)
    {
        // Sent before the answer, and only when the service took the change.
        emit userInfoChanged();
    }
    emit responseSetUserInfo(ProfileReply(code, Json::Value("")));
}

// The lock covers both log lines, so the lines of two such calls never interleave.
int CAccountManager::RunPhoneCall(const char* pStartLine, const char* pEndLine, const QString& sPhone,
                                  const std::function<int(vtHttp::IVTStudentHttpInterface&)>& call)
{
    CHttpLock lock(*m_pMainWindow);
    QLOG(2) << pStartLine << sPhone;
    const int code = CallService(call);
    QLOG(2) << pEndLine << code;
    return code;
}

// A missing service object gives 2, which lies in the range IsOutage accepts, so an automatic
// sign-in then keeps the account and tries again later.
int CAccountManager::CallService(const std::function<int(vtHttp::IVTStudentHttpInterface&)>& call)
{
    vtHttp::IVTStudentHttpInterface* pHttp = m_pMainWindow->GetStudentHttp();
    const int code = pHttp ? call(*pHttp) : kNoService;
    KeepErrorText(code);
    return code;
}

// The library is asked under the service lock, and the mutex is taken only to store the text.
// GetLastError thus waits for a map assignment at most, not for a network call.
void CAccountManager::KeepErrorText(int code)
{
    vtHttp::IVTStudentHttpInterface* pHttp = m_pMainWindow->GetStudentHttp();
    if (!pHttp)
    {
        return;
    }
    const QString text = QString::fromStdString(pHttp->GetErrorMsg(code));
    QMutexLocker lock(&m_errorTextMutex);
    m_mapErrorText[code] = text;
}

// A longest pause below the first is raised to it: 5000 and 1000 give 5000 for both. A timer
// already running keeps its pause. The fields have no lock, so call this on the manager's thread.
void CAccountManager::SetAutoLogInRetryPause(int nFirstMs, int nLongestMs)
{
    m_nFirstRetryPauseMs = nFirstMs;
    m_nLongestRetryPauseMs = std::max(nFirstMs, nLongestMs);
    m_nRetryPauseMs = nFirstMs;
}

void CAccountManager::onAutoLogInAnswered(int code)
{
    // A refusal ends the retries, and so does kNoStoredAccount, since 10086 lies above the outage
    // range. The signed-in flag catches a password sign-in that succeeded while this answer was
    // queued.
    if (code == 0 || !ServiceFailure::IsOutage(code) || m_bLogin)
    {
        StopAutoLogInRetry();
        return;
    }
    QLOG(2) << "CAccountManager::AutoLogIn again in ms: " << m_nRetryPauseMs;
    m_pRetryTimer->start(m_nRetryPauseMs);
    // With the default values the pauses run 5000, 10000, 20000, 40000 and then 60000, where 80000
    // is capped.
    m_nRetryPauseMs = std::min(m_nRetryPauseMs * 2, m_nLongestRetryPauseMs);
}

// Resetting the pause lets the next outage begin with the short one again.
void CAccountManager::StopAutoLogInRetry()
{
    m_pRetryTimer->stop();
    m_nRetryPauseMs = m_nFirstRetryPauseMs;
}

// Derives id and token from m_sUserInfo and returns whether both are usable. They are reset first,
// so a failure leaves no remains of a former account. Outside the constructor the service lock
// must be held.
bool CAccountManager::ParseUserInfo()
{
    m_nUserId = 0;
    m_sPassToken.clear();
    Json::Value userInfo;
    if (CommonJson::Parse(Utf8(m_sUserInfo), userInfo) && userInfo.isObject())
    {
        bool bNumber = false;
        const int userId = QString::fromStdString(MemberText(userInfo, "userId")).toInt(&bNumber, 10);
        // Text such as "12a" or a number too large for int fails to convert and gives 0, which
        // counts as no id.
        m_nUserId = bNumber ? userId : 0;
        m_sPassToken = QString::fromStdString(MemberText(userInfo, "passToken"));
    }
    // Says only that text is present, not that it is usable; both callers follow a false result
    // with ClearAccount, which lowers the flag.
    m_bAccountStored = !m_sUserInfo.isEmpty();
    return m_nUserId != 0 && !m_sPassToken.isEmpty();
}

// Forgets the account in memory and in the store file. The signed-in flag is left to the caller.
void CAccountManager::ClearAccount()
{
    m_sUserInfo.clear();
    m_bAccountStored = false;
    m_nUserId = 0;
    m_sPassToken.clear();
    CConfigManager::GetInstance()->SetAccountInfo(m_sUserInfo);
}

// The setting is read at each call and wins over the cached host, so no service lock is needed
// here.
QString CAccountManager::SettingOrHost(const char* pKey)
{
    const QString value = QString::fromStdString(Platform::ReadProgramSetting("region", pKey, std::string()));
    return value.isEmpty() ? m_sServiceHost : value;
}
