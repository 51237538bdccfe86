/*
 * Checks the account manager from the outside: a test puts an account in the store, prepares a
 * server's answers, calls the manager and compares the signals, the requests received and the
 * account left behind. Most cases run against a fixture server with canned answers; the last group
 * runs against a real lesson service process. Calls answer later through signals, so a test waits
 * on its signal log before it looks at results. The store outlives a single manager, which lets
 * tests imitate a restart but also means each one must set the store first.
 */
#include "LessondProcess.h"
#include "Log.h"
#include "ManagerTestSupport.h"
#include "ServiceFailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// This is also the exact text expected in the store after a sign-in, down to the key order and the
// final line break, so comparisons with it are byte for byte.
const char kUserInfo[] = "{\"nickName\":\"Amy\",\"passToken\":\"tok-7f3a\",\"userId\":7}\n";
const char kLoginOk[] = R"({"code":0,"result":{"nickName":"Amy","passToken":"tok-7f3a","userId":7}})";
const char kOk[] = R"({"code":0})";
const QString kNotSignedIn = QString::fromUtf8("{\"ret\":-1,\"error\":\"未登录\",\"val\":\"\"}");

// The request carried the account's two cookies (their order is the HTTP client's).
bool HasCredentials(const std::string& cookie)
{
    return cookie.find("userId=7") != std::string::npos &&
           cookie.find("passToken=tok-7f3a") != std::string::npos;
}

// Builds the indented reply text the manager is expected to send. The value is inserted as raw
// JSON, so an empty string has to be passed with its quotes, as "\"\"".
QString Styled(int ret, const char* valText)
{
    return QString("{\n   \"ret\" : %1,\n   \"val\" : %2\n}\n").arg(ret).arg(valText);
}

class AccountManagerTest : public ::testing::Test
{
protected:
    // The store is shared between tests, so an account left by an earlier one would change how the
    // next manager starts.
    void SetUp() override { StoreAccount(QString()); }
    // Runs before the fixture's members are destroyed, so m_server still exists while the waiting
    // goes on.
    void TearDown() override { WaitForTasks(); }

    // A manager signed in with kUserInfo through the stored account.
    std::unique_ptr<CAccountManager> SignedIn()
    {
        // The account must be in the store before the manager is made, because the manager already
        // examines it as it starts.
        StoreAccount(kUserInfo);
        m_server.Answer("/id/login/check", kOk);
        auto manager = MakeManager(m_server.Address());
        // This log ends with the function. The caller's own log therefore starts without the two
        // sign-in signals, and its counts begin at zero.
        CSignalLog log(*manager);
        manager->AutoLogIn();
        EXPECT_EQ(log.WaitFor(2), QStringList({"responseAutoLogIn(0)", "loginStateChanged(true)"}));
        return manager;
    }

    // Paths in the order the requests arrived, repeats included, so a comparison also catches an
    // extra or repeated call.
    std::vector<std::string> Paths()
    {
        std::vector<std::string> paths;
        for (const auto& request : m_server.Requests())
        {
            paths.push_back(request.path);
        }
        return paths;
    }

    CFixtureServer m_server;
};

// One stored account with the service's answer to it. The expected signals are in order, and
// storedAfter tells whether the account was kept or forgotten.
struct AutoLogInCase
{
    const char* name;
    const char* stored;
    const char* checkAnswer; // nullptr: no request may be made
    QStringList signals_;
    const char* storedAfter;
    int status = 200;
};

TEST_F(AccountManagerTest, AutoLogInFromTheStore)
{
    // The first four accounts are unusable and end in 10086 without a request. Of the rest, only
    // the service's own refusal clears the store; a 503 or a foreign page leaves it alone.
    const AutoLogInCase cases[] = {
        {"first start", "", nullptr, {"responseAutoLogIn(10086)"}, ""},
        {"no passToken", "{\"userId\":7}\n", nullptr, {"responseAutoLogIn(10086)"}, ""},
        {"userId 0", "{\"passToken\":\"t\",\"userId\":0}\n", nullptr, {"responseAutoLogIn(10086)"}, ""},
        {"not JSON", "garbage", nullptr, {"responseAutoLogIn(10086)"}, ""},
        {"token rejected",
         kUserInfo,
         R"({"code":400010007,"result":{"tips_message":"登录已过期|expired"}})",
         {"responseAutoLogIn(400010007)"},
         ""},
        {"token accepted", kUserInfo, kOk, {"responseAutoLogIn(0)", "loginStateChanged(true)"}, kUserInfo},
        // No answer of the service says nothing about the token: the account stays for the retry.
        {"service busy", kUserInfo, "busy", {"responseAutoLogIn(503)"}, kUserInfo, 503},
        {"not the service's answer",
         kUserInfo,
         "<html>sign in to the hotel wifi</html>",
         {"responseAutoLogIn(-5001)"},
         kUserInfo},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A server for each case keeps the request list at zero, so the count of one below
        // concerns this case alone.
        CFixtureServer server;
        if (c.checkAnswer)
        {
            server.Answer("/id/login/check", c.checkAnswer, c.status);
        }
        StoreAccount(c.stored);
        auto manager = MakeManager(server.Address());
        if (!c.checkAnswer)
        {
            // An unusable stored account is forgotten as the manager starts.
            EXPECT_EQ(StoredAccount(), QString());
        }
        CSignalLog log(*manager);
        manager->AutoLogIn();
        if (!c.checkAnswer)
        {
            // Nothing to check: the answer is there before the call returns.
            EXPECT_EQ(log.events, c.signals_);
        }
        // In the cases without a request this returns the signals already seen; in the others it
        // waits for as many as the case expects.
        EXPECT_EQ(log.WaitFor(c.signals_.size()), c.signals_);
        EXPECT_EQ(StoredAccount(), QString::fromUtf8(c.storedAfter));
        const auto requests = server.Requests();
        if (c.checkAnswer)
        {
            ASSERT_EQ(requests.size(), 1u);
            // The identity sent is the stored one, taken from userId and passToken; the nickname
            // is not part of the request.
            EXPECT_EQ(requests[0].body, "userId=7&passToken=tok-7f3a&device=windows");
        }
        else
        {
            EXPECT_TRUE(requests.empty());
        }
        WaitForTasks();
    }
}

// One answer to a password sign-in. In storedAfter the word "kept" is a marker for an unchanged
// store, not a text to be found there.
struct LogInCase
{
    const char* name;
    const char* answer;
    QStringList signals_;
    const char* storedAfter;
};

TEST_F(AccountManagerTest, PasswordSignIn)
{
    const LogInCase cases[] = {
        {"accepted", kLoginOk, {"loginStateChanged(true)", "responseLogIn(0)"}, kUserInfo},
        // Accepted by the service but naming nobody: the screens must keep the sign-in view.
        {"userId 0", R"({"code":0,"result":{"passToken":"tok","userId":0}})", {"responseLogIn(-5003)"}, ""},
        {"payload incomplete", R"({"code":0,"result":{"userId":7}})", {"responseLogIn(-5003)"}, "kept"},
        {"wrong password",
         R"({"code":400010002,"result":{"tips_message":"密码错误|wrong"}})",
         {"responseLogIn(400010002)"},
         "kept"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The earlier account differs from kUserInfo in both user and token, so an untouched store
        // can be told from a rewritten one.
        const QString before = "{\"passToken\":\"old\",\"userId\":3}\n";
        StoreAccount(before);
        m_server.Answer("/id/login/pwd", c.answer);
        auto manager = MakeManager(m_server.Address());
        CSignalLog log(*manager);
        manager->LogIn("13800000001", "secret-1");
        // On success the state change comes before the reply, the reverse of the automatic
        // sign-in, where responseAutoLogIn is first.
        EXPECT_EQ(log.WaitFor(c.signals_.size()), c.signals_);
        // The two -5003 cases differ here: a complete payload with userId 0 empties the store,
        // while one without a passToken leaves the earlier account in it.
        EXPECT_EQ(StoredAccount(),
                  QString(c.storedAfter) == "kept" ? before : QString::fromUtf8(c.storedAfter));
        WaitForTasks();
    }
    // Each case sends the same name and password, so looking at the last request is enough. The
    // empty sid and callback fields are still sent.
    EXPECT_EQ(m_server.Requests().back().body,
              "sid=&callback=&externalId=13800000001&password=secret-1&keepLogin=true&device=windows");
}

TEST_F(AccountManagerTest, SignOutFailingThenSucceeding)
{
    auto manager = SignedIn();
    CSignalLog log(*manager);

    m_server.Answer("/id/logout", "busy", 503);
    manager->LogOut();
    // Only the reply arrives: no loginStateChanged may accompany a refused sign-out.
    EXPECT_EQ(log.WaitFor(1), QStringList({"responseLogOut(503)"}));
    EXPECT_EQ(StoredAccount(), QString(kUserInfo)) << "a failed sign-out leaves the student signed in";
    // The sign-out request itself must identify the student, so the cookies have to be sent before
    // the account is dropped.
    EXPECT_TRUE(HasCredentials(m_server.Requests().back().cookie));

    log.events.clear();
    m_server.Answer("/id/logout", kOk);
    manager->LogOut();
    // Listeners learn of the new state before the reply to the call, as with a password sign-in.
    EXPECT_EQ(log.WaitFor(2), QStringList({"loginStateChanged(false)", "responseLogOut(0)"}));
    EXPECT_EQ(StoredAccount(), QString());

    // Signed out now: the profile query answers "not signed in" first.
    log.events.clear();
    manager->GetUserInfo();
    // Only the first reply is compared here; the next test checks both of them.
    EXPECT_EQ(log.WaitFor(2).value(0), "responseGetUserInfo:" + kNotSignedIn);
}

TEST_F(AccountManagerTest, ProfileQueryWhileSignedOutGivesTwoReplies)
{
    auto manager = MakeManager(m_server.Address());
    CSignalLog log(*manager);
    manager->GetUserInfo();
    // Without user information the library refuses before sending (-5001 for the empty text).
    EXPECT_EQ(log.WaitFor(2), QStringList({"responseGetUserInfo:" + kNotSignedIn,
                                           "responseGetUserInfo:" + Styled(-5001, "\"\"")}));
    // Both replies are made on this side, so the server must have seen nothing at all.
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(AccountManagerTest, ProfileQueryAndNewMemberFlag)
{
    auto manager = SignedIn();
    EXPECT_TRUE(manager->isNewMember()) << "a new manager counts the student as new";
    CSignalLog log(*manager);

    m_server.Answer(
        "/quillon/student_info",
        R"({"code":0,"result":{"studentInfo":{"age":"8","birthday":"-1","isNew":false,"nickName":"Amy"}}})");
    manager->GetUserInfo();
    // The service's result object comes back under "val", indented afresh, with values such as
    // "-1" still text and isNew still a boolean.
    EXPECT_EQ(log.WaitFor(1),
              QStringList({"responseGetUserInfo:" + Styled(0, "{\n      \"studentInfo\" : {\n"
                                                              "         \"age\" : \"8\",\n"
                                                              "         \"birthday\" : \"-1\",\n"
                                                              "         \"isNew\" : false,\n"
                                                              "         \"nickName\" : \"Amy\"\n"
                                                              "      }\n   }")}));
    // The flag started as true, so this shows that the reply's false was taken over.
    EXPECT_FALSE(manager->isNewMember());
    EXPECT_TRUE(HasCredentials(m_server.Requests().back().cookie));

    // A failed query keeps the flag.
    log.events.clear();
    // The flag is first brought back to true. The 500 that follows must leave it there, which a
    // fallback to false would not.
    m_server.Answer("/quillon/student_info", R"({"code":0,"result":{"studentInfo":{"isNew":true}}})");
    manager->GetUserInfo();
    log.WaitFor(1);
    EXPECT_TRUE(manager->isNewMember());
    log.events.clear();
    m_server.Answer("/quillon/student_info", "", 500);
    manager->GetUserInfo();
    EXPECT_EQ(log.WaitFor(1), QStringList({"responseGetUserInfo:" + Styled(500, "\"\"")}));
    EXPECT_TRUE(manager->isNewMember());

    // A profile without "isNew" counts as an existing member.
    log.events.clear();
    // Since the flag is true before this query, false afterwards can only come from the reply that
    // lacks the field.
    m_server.Answer("/quillon/student_info", R"({"code":0,"result":{"studentInfo":{"nickName":"Amy"}}})");
    manager->GetUserInfo();
    log.WaitFor(1);
    EXPECT_FALSE(manager->isNewMember());
}

TEST_F(AccountManagerTest, ProfileUpdate)
{
    auto manager = SignedIn();
    CSignalLog log(*manager);
    m_server.Answer("/quillon/student_info/update", kOk);
    // The birthday is larger than 32 bits can hold; the body compared below shows that it travels
    // whole and as a number.
    manager->SetUserInfo("Amy", 946684800000LL);
    EXPECT_EQ(log.WaitFor(2), QStringList({"userInfoChanged()", "responseSetUserInfo:" + Styled(0, "\"\"")}));
    const auto request = m_server.Requests().back();
    EXPECT_EQ(request.body, "{\"birthday\":946684800000,\"name\":\"Amy\"}\n");
    // The body is JSON here, so the device goes into the query string instead of a form field as
    // in the sign-in calls.
    EXPECT_EQ(request.query, "device=windows");

    log.events.clear();
    m_server.Answer("/quillon/student_info/update", R"({"code":400010020,"result":{}})");
    manager->SetUserInfo("Amy", 0);
    // A refused update gives the reply alone, without userInfoChanged, so listeners are not told
    // of a change that did not happen.
    EXPECT_EQ(log.WaitFor(1), QStringList({"responseSetUserInfo:" + Styled(400010020, "\"\"")}));
}

TEST_F(AccountManagerTest, ProfileUpdateWhileSignedOutRepliesNotSignedInFirst)
{
    auto manager = MakeManager(m_server.Address());
    CSignalLog log(*manager);
    manager->SetUserInfo("Amy", 0);
    // As with the profile query, two replies come: the fixed "not signed in" text first, then the
    // one with -5001.
    EXPECT_EQ(log.WaitFor(2), QStringList({"responseSetUserInfo:" + kNotSignedIn,
                                           "responseSetUserInfo:" + Styled(-5001, "\"\"")}));
}

// One manager call with the request it must produce. The signal is the bare name; the loop appends
// the code in parentheses, giving for example "responseRegisterCode(0)".
struct PhoneCallCase
{
    const char* name;
    std::function<void(CAccountManager&)> call;
    const char* path;
    const char* body;
    const char* signal;
};

TEST_F(AccountManagerTest, CodeRegistrationResetAndPhoneCheckChangeNoState)
{
    // The calls differ only in data, so one loop covers them. The phone check has an empty body,
    // which means that its case does not check how the number is sent.
    const PhoneCallCase cases[] = {
        {"register code", [](CAccountManager& m) { m.RegisterCode("13800000002"); }, "/id/register/code",
         "phone=13800000002&device=windows", "responseRegisterCode"},
        {"register", [](CAccountManager& m) { m.RegisterPhone("13800000002", "pw1234", "123456"); },
         "/id/register/phone", "phone=13800000002&password=pw1234&device=windows&code=123456",
         "responseRegisterPhone"},
        {"reset code", [](CAccountManager& m) { m.ResetPwdCode("13800000002"); }, "/id/resetpwd/code",
         "phone=13800000002&device=windows", "responseResetPwdCode"},
        {"reset", [](CAccountManager& m) { m.ResetPwdPhone("13800000002", "pw5678", "654321"); },
         "/id/resetpwd", "phone=13800000002&password=pw5678&device=windows&code=654321",
         "responseResetPwdPhone"},
        {"phone check", [](CAccountManager& m) { m.CheckPhone("13800000002"); }, "/id/phone/check", "",
         "responseCheckPhone"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_server.Answer(c.path, kOk);
        auto manager = MakeManager(m_server.Address());
        CSignalLog log(*manager);
        c.call(*manager);
        EXPECT_EQ(log.WaitFor(1), QStringList({QString("%1(0)").arg(c.signal)}));
        EXPECT_EQ(m_server.Requests().back().path, c.path);
        EXPECT_EQ(m_server.Requests().back().body, c.body);
        // Registration and password reset handle a password too, yet neither may leave an account
        // in the store.
        EXPECT_EQ(StoredAccount(), QString()) << "nobody is signed in by it";

        // The same call refused by the service reports the service's code.
        log.events.clear();
        // Preparing the same path again replaces the earlier answer, and the same manager must now
        // pass on the service's code unchanged.
        m_server.Answer(c.path, R"({"code":400010001,"result":{"tips_message":"手机号已注册"}})");
        c.call(*manager);
        EXPECT_EQ(log.WaitFor(1), QStringList({QString("%1(400010001)").arg(c.signal)}));
        WaitForTasks();
    }
}

TEST_F(AccountManagerTest, LastErrorTexts)
{
    m_server.Answer("/id/login/pwd",
                    R"({"code":400010002,"result":{"tips_message":"密码错误|wrong password"}})");
    auto manager = MakeManager(m_server.Address());
    CSignalLog log(*manager);
    manager->LogIn("13800000001", "bad-pass");
    // The service's message arrives with the reply, so its text can be asked for only after the
    // signal.
    log.WaitFor(1);
    // The service sends "first|second"; the part before the bar is the text shown.
    EXPECT_EQ(manager->GetLastError(400010002), QString::fromUtf8("密码错误"));
    EXPECT_EQ(manager->GetLastError(-5002), QString::fromUtf8("用户未登录"));
    EXPECT_EQ(manager->GetLastError(-5003), QString::fromUtf8("未知错误：登录接口返回信息不完整"));
    // A code with no text of its own gets the general sentence with the number inside it.
    // GetErrorCode is therefore empty for 503, while the network texts leave the number to it.
    EXPECT_EQ(manager->GetLastError(503), QString::fromUtf8("未知错误, code:[503]"));
    EXPECT_EQ(manager->GetErrorCode(400010002), QString());
    EXPECT_EQ(manager->GetErrorCode(503), QString());
    // Failures of the network in plain words, the code beside them for support.
    EXPECT_EQ(manager->GetLastError(7), QString::fromUtf8("无法连接学校，请检查网络"));
    EXPECT_EQ(manager->GetErrorCode(7), QString::fromUtf8("错误码：7"));
    EXPECT_EQ(manager->GetLastError(28), QString::fromUtf8("连接学校超时，请检查网络"));
    EXPECT_EQ(manager->GetLastError(60), QString::fromUtf8("无法安全连接学校，请检查网络"));
    EXPECT_EQ(manager->GetErrorCode(60), QString::fromUtf8("错误码：60"));
}

// A code with its two separate classifications: which network text fits it, and whether it counts
// as an outage.
struct FailureCase
{
    int code;
    ServiceFailure::ENetworkFailure failure;
    bool outage;
};

TEST(ServiceFailure, CodesAndTheirKindOfText)
{
    using F = ServiceFailure::ENetworkFailure;
    // The two answers are independent: 503 has no network text but is an outage. The codes that
    // are not outages are 0, -5002 and the service's refusal 400010002.
    const FailureCase cases[] = {
        {5, F::Unreachable, true},   // proxy name not resolved
        {6, F::Unreachable, true},   // host name not resolved
        {7, F::Unreachable, true},   // refused, no route
        {52, F::Unreachable, true},  // connection closed without an answer
        {55, F::Unreachable, true},  // sending failed
        {56, F::Unreachable, true},  // connection reset while receiving
        {28, F::TimedOut, true},     //
        {35, F::Insecure, true},     // handshake failed
        {51, F::Insecure, true},     // peer certificate, older libcurl
        {58, F::Insecure, true},     // local certificate
        {60, F::Insecure, true},     // peer certificate not trusted
        {77, F::Insecure, true},     // CA bundle unreadable
        {2, F::None, true},          // no service object
        {3, F::None, true},          // malformed address
        {23, F::None, true},         // writing the answer failed
        {42, F::None, true},         // stopped by the program
        {404, F::None, true},        //
        {503, F::None, true},        //
        {-5001, F::None, true},      // a page that is not the service's
        {0, F::None, false},         //
        {-5002, F::None, false},     // not signed in
        {400010002, F::None, false}, // the service's own refusal
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ServiceFailure::NetworkFailureOf(c.code), c.failure);
        EXPECT_EQ(ServiceFailure::IsOutage(c.code), c.outage);
        // Both sides are booleans: the text must be empty for None and present for the three
        // network kinds.
        EXPECT_EQ(ServiceFailure::NetworkText(c.failure).isEmpty(), c.failure == F::None);
    }
}

// Started with the service away, the stored account stays and is tried again after a pause, so it
// signs in without typing once the service is back.
TEST_F(AccountManagerTest, StoredAccountSignsInWhenTheServiceComesBack)
{
    // The manager gets its address once, at construction, so the port is chosen now and a server
    // is started on that same port later.
    const int port = FreeLoopbackPort();
    StoreAccount(kUserInfo);
    auto manager = MakeManager(LoopbackAddress(port));
    // Short pauses keep the test quick; the wait after the sign-in further down is measured
    // against the 300.
    manager->SetAutoLogInRetryPause(100, 300);
    CSignalLog log(*manager);
    manager->AutoLogIn();
    // Only the first entry is compared, because a quick retry may already have added another.
    EXPECT_EQ(log.WaitFor(1).value(0), "responseAutoLogIn(7)");
    EXPECT_EQ(StoredAccount(), QString(kUserInfo));
    EXPECT_TRUE(manager->IsOutage(7));
    // Tried again while nobody listens, and still kept.
    EXPECT_TRUE(QTest::qWaitFor([&log] { return log.events.size() >= 3; }, 10000))
        << log.events.join(" ").toStdString();
    EXPECT_EQ(StoredAccount(), QString(kUserInfo));

    CFixtureServer service(port);
    // If the port was taken in the meantime the server is not where the manager knocks, and the
    // waits below could only time out.
    ASSERT_EQ(service.Address(), LoopbackAddress(port));
    service.Answer("/id/login/check", kOk);
    EXPECT_TRUE(QTest::qWaitFor([&log] { return log.events.contains("loginStateChanged(true)"); }, 10000));
    QTest::qWait(1000); // several of the longest pauses: no try after the sign-in
    const QStringList events = log.events;
    ASSERT_GE(events.size(), 3);
    // How many attempts failed depends on timing, so the list is checked from its end: the last
    // two signals are the success, and what precedes them must be failures with code 7.
    EXPECT_EQ(events.mid(events.size() - 2),
              QStringList({"responseAutoLogIn(0)", "loginStateChanged(true)"}));
    for (const QString& event : events.mid(0, events.size() - 2))
    {
        EXPECT_EQ(event, "responseAutoLogIn(7)");
    }
    // Attempts made before the server existed never reached it. One request therefore means one
    // successful check and none after it.
    EXPECT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(StoredAccount(), QString(kUserInfo));
}

// A try of the stored account that comes after a password sign-in asks nothing and says nothing.
TEST_F(AccountManagerTest, AutoLogInOnceSignedInDoesNothing)
{
    m_server.Answer("/id/login/pwd", kLoginOk);
    auto manager = MakeManager(m_server.Address());
    CSignalLog log(*manager);
    manager->LogIn("13800000001", "secret-1");
    ASSERT_EQ(log.WaitFor(2), QStringList({"loginStateChanged(true)", "responseLogIn(0)"}));
    manager->AutoLogIn();
    // The call is expected to stay silent, so there is no signal to wait for. Waiting for the
    // tasks gives a wrongly started request time to show up.
    WaitForTasks();
    EXPECT_EQ(log.events.size(), 2);
    // The single path proves that no token check was sent, which the signal count alone would not
    // show.
    EXPECT_EQ(Paths(), std::vector<std::string>({"/id/login/pwd"}));
}

// The screens ask for failure texts while another call hangs on a service that does not answer:
// they get them at once, not when the call gives up.
TEST_F(AccountManagerTest, FailureTextsNeverWaitForAHangingCall)
{
    auto manager = SignedIn();
    CSignalLog log(*manager);
    m_server.Answer("/id/login/pwd",
                    R"({"code":400010002,"result":{"tips_message":"密码错误|wrong password"}})");
    // A refused sign-in first gives the manager a service message to remember, so the lookup
    // during the hanging call covers a learned text as well as the built-in ones.
    manager->LogIn("13800000001", "bad-pass");
    ASSERT_EQ(log.WaitFor(1), QStringList({"responseLogIn(400010002)"}));

    log.events.clear();
    m_server.Hold("/quillon/student_info");
    manager->GetUserInfo();
    // The texts may be asked for only once the request has reached the server; earlier, the call
    // might not be hanging yet and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.Held() == 1; }, 10000));
    EXPECT_EQ(manager->GetLastError(400010002), QString::fromUtf8("密码错误"));
    EXPECT_EQ(manager->GetLastError(-5002), QString::fromUtf8("用户未登录"));
    EXPECT_EQ(manager->GetLastError(7), QString::fromUtf8("无法连接学校，请检查网络"));
    // The request must still be held after the three lookups; if one of them had waited for the
    // call, the count would have dropped.
    EXPECT_EQ(m_server.Held(), 1) << "the texts came only after the call ended";
    EXPECT_TRUE(log.events.isEmpty());

    // Lets the held call finish, so that its reply arrives and the wait at the end of the test is
    // not left with a blocked request.
    m_server.Release();
    EXPECT_EQ(log.WaitFor(1).size(), 1);
}

TEST_F(AccountManagerTest, AddressesFallBackToTheServiceHost)
{
    auto manager = MakeManager(m_server.Address());
    // With neither address in the settings, both fall back to the address the manager was made
    // with.
    EXPECT_EQ(manager->GetWebSiteAddress().toStdString(), m_server.Address());
    EXPECT_EQ(manager->GetStaticAddress().toStdString(), m_server.Address());
    QFile ini(QCoreApplication::applicationDirPath() + "/config/interface.ini");
    // The lines are appended without a header, so they belong to whichever section the file ends
    // with.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("website=https://www.example.test\nstatic=https://static.example.test\n");
    ini.close();
    // The same manager gives the new addresses, so the settings are read when asked for and not
    // only at construction.
    EXPECT_EQ(manager->GetWebSiteAddress(), "https://www.example.test");
    EXPECT_EQ(manager->GetStaticAddress(), "https://static.example.test");
}

// No password, code, token or user information reaches the log, while the lines themselves do.
TEST_F(AccountManagerTest, LogCarriesNoSecret)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath("account.log");
    LogSetFile(QFile::encodeName(logPath).constData());
    {
        // The block ends the manager and its signal log before the log file is let go and read.
        auto manager = SignedIn();
        CSignalLog log(*manager);
        m_server.Answer("/id/login/pwd", kLoginOk);
        m_server.Answer("/id/register/phone", kOk);
        m_server.Answer("/id/resetpwd", kOk);
        m_server.Answer("/quillon/student_info/update", kOk);
        manager->LogIn("13800000001", "Pw-secret-77");
        manager->RegisterPhone("13800000002", "Pw-secret-88", "918273");
        manager->ResetPwdPhone("13800000002", "Pw-secret-99", "564738");
        manager->SetUserInfo("Amy", 1);
        // Counts two signals for the sign-in, one each for registration and reset, and two for the
        // profile update, as the earlier tests see them. The count is not asserted; the log lines
        // below show whether the calls ran.
        log.WaitFor(6);
        manager->GetLastError(0);
    }
    // Has to happen before the file is read and before dir goes out of scope, which deletes the
    // folder.
    LogSetFile("");
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Besides the passwords, codes and token, the key "nickName" stands for the user information
    // as a whole: if its JSON were logged, the key would appear.
    for (const char* secret :
         {"Pw-secret-77", "Pw-secret-88", "Pw-secret-99", "918273", "564738", "tok-7f3a", "nickName"})
    {
        EXPECT_FALSE(text.contains(secret)) << secret << "\n" << text.constData();
    }
    // Without these lines an empty log would pass the checks above. They also show that phone
    // numbers and the user id may be logged.
    for (const char* line :
         {"CAccountManager::CheckUserToken begin uid7", "CAccountManager::CheckUserToken end retCode: 0",
          "CAccountManager::LogIn  start sPhone: 13800000001", "CAccountManager::LogIn  end retCode: 0",
          "CAccountManager::Register start sPhone: 13800000002",
          "CAccountManager::onResetPwdPhone end retCode: 0",
          "CAccountManager::UpdateUserInfo end \nretCode: 0", "CConfigManager::GetAccountInfo  sUserInfo:\n"})
    {
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();
    }
}
// The lesson service on a data folder of its own; its codes come without a pause, so a test can
// ask for several in a row.
class CLessonService
{
public:
    CLessonService() : m_process(m_data.path().toStdString(), {"--code-interval-ms", "0"})
    {
        // An empty base address is the sign of a failed start. A constructor cannot stop the test,
        // so the failure is recorded and the test runs on.
        EXPECT_FALSE(m_process.Base().empty()) << "the lesson service did not start";
    }
    std::string Base() const { return m_process.Base(); }
    QString WaitCode(const char* purpose, const QString& phone)
    {
        return QString::fromStdString(m_process.WaitCode(purpose, phone.toStdString()));
    }

private:
    // The order matters: the process is started with this folder's path, so the folder must be
    // built first. Destruction runs the other way round, and the folder is deleted only after the
    // process object is gone.
    QTemporaryDir m_data;
    CLessondProcess m_process;
};

// Cuts at the first colon only, so "responseGetUserInfo:{...}" leaves the JSON whole with its own
// colons. A reply that is not JSON or lacks a level gives an empty object, and the comparisons
// then fail without a crash.
QJsonObject StudentInfo(const QString& reply)
{
    return QJsonDocument::fromJson(reply.section(':', 1).toUtf8())
        .object()["val"]
        .toObject()["studentInfo"]
        .toObject();
}

// A new student registers, resets the password, signs in, edits the profile, stays signed in across a
// restart and signs out, all against the lesson service.
TEST(AccountManagerLessonService, NewStudentFromRegistrationToSignOut)
{
    CLessonService service;
    // There is no fixture here, so the test clears the store itself and waits for the tasks at the
    // end of each block.
    StoreAccount(QString());
    const QString phone = "13911112222";
    {
        // Each block stands for one run of the program. The manager goes away at its end, while
        // the service and the stored account last into the next.
        auto manager = MakeManager(service.Base());
        CSignalLog log(*manager);
        manager->CheckPhone(phone);
        EXPECT_EQ(log.WaitFor(1), QStringList({"responseCheckPhone(0)"})) << "not registered yet";

        log.events.clear();
        manager->RegisterCode(phone);
        ASSERT_EQ(log.WaitFor(1), QStringList({"responseRegisterCode(0)"}));
        const QString registerCode = service.WaitCode("register", phone);
        log.events.clear();
        // The wrong code must really be wrong: if the service happened to issue "000000", "111111"
        // is sent instead.
        manager->RegisterPhone(phone, "wrong-code1", "000000" == registerCode ? "111111" : "000000");
        // The refusal's exact code is the service's choice, so only its number of signals and its
        // not being 0 are checked. The size assertion also guards the access to events[0].
        ASSERT_EQ(log.WaitFor(1).size(), 1);
        EXPECT_NE(log.events[0], "responseRegisterPhone(0)");
        log.events.clear();
        manager->RegisterPhone(phone, "first-pass1", registerCode);
        ASSERT_EQ(log.WaitFor(1), QStringList({"responseRegisterPhone(0)"}));
        EXPECT_EQ(StoredAccount(), QString()) << "registering signs nobody in";

        log.events.clear();
        manager->CheckPhone(phone);
        ASSERT_EQ(log.WaitFor(1).size(), 1);
        // The same check gave 0 before the registration, so 0 here means "free to register" and
        // not "known".
        EXPECT_NE(log.events[0], "responseCheckPhone(0)") << "registered now";

        log.events.clear();
        manager->ResetPwdCode(phone);
        ASSERT_EQ(log.WaitFor(1), QStringList({"responseResetPwdCode(0)"}));
        const QString resetCode = service.WaitCode("resetpwd", phone);
        log.events.clear();
        manager->ResetPwdPhone(phone, "second-pass2", resetCode);
        ASSERT_EQ(log.WaitFor(1), QStringList({"responseResetPwdPhone(0)"}));

        // The old password is gone; the service's own message explains why.
        log.events.clear();
        manager->LogIn(phone, "first-pass1");
        ASSERT_EQ(log.WaitFor(1).size(), 1);
        // Takes the number out of the signal text: "responseLogIn(400010002)" becomes "400010002)"
        // after the parenthesis, and chopping the last character leaves the digits.
        const int refused = log.events[0].section('(', 1).chopped(1).toInt();
        EXPECT_NE(refused, 0);
        // The general sentence for a code without its own text begins with these words, so another
        // beginning shows that the service's message was used.
        EXPECT_FALSE(manager->GetLastError(refused).startsWith(QString::fromUtf8("未知错误")));

        log.events.clear();
        manager->LogIn(phone, "second-pass2");
        ASSERT_EQ(log.WaitFor(2), QStringList({"loginStateChanged(true)", "responseLogIn(0)"}));
        EXPECT_FALSE(StoredAccount().isEmpty());

        log.events.clear();
        manager->SetUserInfo("Amy", 946684800000LL);
        // Waiting for two signals also takes in the reply to the update. Otherwise it could arrive
        // after the clearing below and be mistaken for the profile.
        EXPECT_EQ(log.WaitFor(2).value(0), "userInfoChanged()");
        log.events.clear();
        manager->GetUserInfo();
        ASSERT_EQ(log.WaitFor(1).size(), 1);
        const QJsonObject info = StudentInfo(log.events[0]);
        EXPECT_EQ(info["nickName"].toString(), "Amy");
        // The birthday was sent as a number but comes back from the service as text.
        EXPECT_EQ(info["birthday"].toString(), "946684800000");
        EXPECT_FALSE(manager->isNewMember());
        // Waits while the manager still exists, before the end of the block destroys it.
        WaitForTasks();
    }
    {
        // The next start signs in with the stored account.
        auto manager = MakeManager(service.Base());
        CSignalLog log(*manager);
        manager->AutoLogIn();
        // No password is given in this block: the account stored by the previous manager is
        // enough, and the service still accepts its token.
        ASSERT_EQ(log.WaitFor(2), QStringList({"responseAutoLogIn(0)", "loginStateChanged(true)"}));
        log.events.clear();
        manager->LogOut();
        ASSERT_EQ(log.WaitFor(2), QStringList({"loginStateChanged(false)", "responseLogOut(0)"}));
        EXPECT_EQ(StoredAccount(), QString());
        WaitForTasks();
    }
    {
        auto manager = MakeManager(service.Base());
        CSignalLog log(*manager);
        manager->AutoLogIn();
        // After the sign-out the third run finds no account and answers like a first start.
        EXPECT_EQ(log.WaitFor(1), QStringList({"responseAutoLogIn(10086)"}));
        WaitForTasks();
    }
}

// A stored account whose token the service no longer knows is forgotten at the automatic sign-in.
TEST(AccountManagerLessonService, StaleStoredTokenIsForgotten)
{
    CLessonService service;
    StoreAccount("{\"passToken\":\"stale-token\",\"userId\":1}\n");
    auto manager = MakeManager(service.Base());
    CSignalLog log(*manager);
    manager->AutoLogIn();
    ASSERT_EQ(log.WaitFor(1).size(), 1);
    // The service chooses the refusal's number, so the test asks only for the right signal with a
    // code other than 0.
    EXPECT_NE(log.events[0], "responseAutoLogIn(0)");
    EXPECT_TRUE(log.events[0].startsWith("responseAutoLogIn("));
    EXPECT_EQ(StoredAccount(), QString());

    // The demo account signs in with its password.
    log.events.clear();
    // The same manager must still accept a password after it has dropped the stale account.
    manager->LogIn("13800138000", "demo1234");
    EXPECT_EQ(log.WaitFor(2), QStringList({"loginStateChanged(true)", "responseLogIn(0)"}));
    WaitForTasks();
}
} // namespace

int main(int argc, char** argv)
{
    // Must exist before the tests run: they wait for signals in its event loop and ask it for the
    // program's folder.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
