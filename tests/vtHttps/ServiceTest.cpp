// Every operation of both interfaces against the fixture: exact requests, cookies, readings,
// statuses, redirects, release during a transfer and TLS verification.
#include "ServiceTestSupport.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace vtHttp;

namespace
{

// The payload is an object, which satisfies the calls that insist on a result. It lacks the userId
// and token a login needs, but that does not matter where only the request is compared.
const char kOkBody[] = R"({"code":0,"result":{"ok":1}})";
const char kForm[] = "application/x-www-form-urlencoded";
const char kJson[] = "application/json";
// What kUserInfo and kTeacherInfo have to turn into. The userId comes first although the JSON text
// has the token before it, and the teacher's token goes by another name.
const char kStudentCookie[] = "userId=12; passToken=tok";
const char kTeacherCookie[] = "userId=3; serviceToken=st";

// One call together with the request it has to produce. The strings are compared in full, so the
// order of the parameters counts as well as their values.
template <class TInterface> struct SRequestCase
{
    const char* operation;
    // ExpectRequests drops the returned code, so a row passes even when the call itself ends with
    // an error after sending.
    std::function<int(TInterface&)> call;
    const char* method;
    const char* path;
    // Compared in the raw form, so percent escapes stand here as they are sent.
    const char* query;
    std::string body;
    const char* contentType; // empty: not checked (GET)
    const char* cookie;
};

// Runs the rows in turn on one object: set the answer for the path, empty the log, make the call,
// compare the recorded request field by field. A fatal assertion leaves this function, so a wrong
// number of requests hides the rows after it, while a wrong field still lets them run.
template <class TInterface>
void ExpectRequests(CFixtureServer& server, TInterface& object,
                    const std::vector<SRequestCase<TInterface>>& cases)
{
    for (const auto& c : cases)
    {
        server.Answer(c.path, {200, kOkBody});
        // Emptied right before the call, so that the count of one below speaks for this row alone.
        server.Clear();
        c.call(object);
        // A copy of the log, which keeps the reference taken below valid while the row is checked.
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.operation;
        const SRecordedRequest& r = requests[0];
        EXPECT_EQ(r.method, c.method) << c.operation;
        EXPECT_EQ(r.path, c.path) << c.operation;
        EXPECT_EQ(r.query, c.query) << c.operation;
        EXPECT_EQ(r.body, c.body) << c.operation;
        if (*c.contentType)
        {
            EXPECT_EQ(r.Header("content-type"), c.contentType) << c.operation;
        }
        // Rows without an account are compared too: their empty text demands that no cookie
        // arrives.
        EXPECT_EQ(r.Header("cookie"), c.cookie) << c.operation;
        EXPECT_EQ(r.Header("user-agent"), kUserAgent) << c.operation;
        EXPECT_EQ(r.Header("referer"), VTHTTPS_EXPECTED_REFERER) << c.operation;
    }
}

} // namespace

// Signing in, registering and the phone and token checks send no cookie, while the calls that take
// the user information turn it into one. Sign-out is sent even for "{}", with both cookie values
// empty.
TEST_F(CServiceTest, StudentRequests)
{
    using I = IVTStudentHttpInterface;
    // Captured by reference and shared by the rows, so it has to outlive the table; the text left
    // in it is not looked at.
    std::string out;
    // Form values are percent-encoded, so "+86 138" becomes %2B86%20138 with %20 rather than "+"
    // for the blank. JSON bodies have their members in alphabetical order and end with a line
    // feed. Times such as 1700000000000 do not fit in 32 bits, and the start time -1 is passed on
    // as it is.
    const std::vector<SRequestCase<I>> cases = {
        {"login", [&](I& o) { return o.LoginByPassword("13800138000", "pw", out); }, "POST", "/id/login/pwd",
         "", "sid=&callback=&externalId=13800138000&password=pw&keepLogin=true&device=windows", kForm, ""},
        {"login with signs in the password",
         [&](I& o) { return o.LoginByPassword("+86 138", "a&b=c%", out); }, "POST", "/id/login/pwd", "",
         "sid=&callback=&externalId=%2B86%20138&password=a%26b%3Dc%25&keepLogin=true&device=windows", kForm,
         ""},
        {"logout", [&](I& o) { return o.Logout(kUserInfo); }, "GET", "/id/logout", "device=windows", "", "",
         kStudentCookie},
        {"logout signed out", [&](I& o) { return o.Logout("{}"); }, "GET", "/id/logout", "device=windows", "",
         "", "userId=; passToken="},
        {"register code", [&](I& o) { return o.GetRegisterCode("138", ""); }, "POST", "/id/register/code", "",
         "phone=138&device=windows", kForm, ""},
        {"register code with icode", [&](I& o) { return o.GetRegisterCode("138", "X1"); }, "POST",
         "/id/register/code", "", "phone=138&device=windows&icode=X1", kForm, ""},
        {"register", [&](I& o) { return o.RegisterByPhone("138", "pw", "4321", ""); }, "POST",
         "/id/register/phone", "", "phone=138&password=pw&device=windows&code=4321", kForm, ""},
        {"register with name", [&](I& o) { return o.RegisterByPhone("138", "pw", "4321", "Amy"); }, "POST",
         "/id/register/phone", "", "phone=138&password=pw&device=windows&code=4321&name=Amy", kForm, ""},
        {"reset code", [&](I& o) { return o.GetResetPwdCode("138", ""); }, "POST", "/id/resetpwd/code", "",
         "phone=138&device=windows", kForm, ""},
        {"reset", [&](I& o) { return o.ResetPassword("138", "new", "9"); }, "POST", "/id/resetpwd", "",
         "phone=138&password=new&device=windows&code=9", kForm, ""},
        {"profile", [&](I& o) { return o.GetStudentInfo(kUserInfo, out); }, "GET", "/quillon/student_info",
         "device=windows", "", "", kStudentCookie},
        {"profile update", [&](I& o) { return o.UpdateStudentInfo(kUserInfo, "Amy", 946684800000); }, "POST",
         "/quillon/student_info/update", "device=windows", "{\"birthday\":946684800000,\"name\":\"Amy\"}\n",
         kJson, kStudentCookie},
        {"token check", [&](I& o) { return o.CheckLoginToken(12, "tok"); }, "POST", "/id/login/check", "",
         "userId=12&passToken=tok&device=windows", kForm, ""},
        {"phone check", [&](I& o) { return o.CheckPhoneNumber("138"); }, "GET", "/id/phone/check",
         "sid=&phone=138&device=windows", "", "", ""},
        {"device report", [&](I& o) { return o.FacilityAdd(kUserInfo, "Debian 12", "wifi \"5G\"", 1, 0, 1); },
         "POST", "/quillon/facility/add", "",
         "{\"camera\":1,\"device\":\"windows\",\"loudspeaker\":0,\"microphone\":1,\"network\":\"wifi "
         "\\\"5G\\\"\",\"system\":\"Debian 12\"}\n",
         kJson, kStudentCookie},
        {"client version", [&](I& o) { return o.GetClientVersionInfo(out); }, "GET",
         "/quillon/file/latest_version", "device=windows&role=student", "", "", ""},
        {"course config", [&](I& o) { return o.GetUserCourseConfig(kUserInfo, out); }, "GET",
         "/api/course/server/config", "device=windows", "", "", kStudentCookie},
        {"package", [&](I& o) { return o.GetUserCoursePackageInfo(kUserInfo, 2, 5, 13, out); }, "GET",
         "/quillon/courseware/student_download", "level=2&unit=5&lesson=13&device=windows", "", "",
         kStudentCookie},
        {"course list", [&](I& o) { return o.GetUserCourseInfoList(kUserInfo, out); }, "GET",
         "/api/course/info/list", "device=windows", "", "", kStudentCookie},
        {"classroom", [&](I& o) { return o.GetUserClassRoomInfo(kUserInfo, -1, out); }, "GET",
         "/client/classroom/token", "classStartTime=-1&device=windows", "", "", kStudentCookie},
        {"classroom history",
         [&](I& o) { return o.GetUserClassRoomHistoryInfo(kUserInfo, "r 7", 1700000000000, out); }, "GET",
         "/client/classroom/status", "classroomId=r%207&classStartTime=1700000000000&device=windows", "", "",
         kStudentCookie},
    };
    ExpectRequests(m_server, *m_pStudent, cases);
}

// The teacher's login sends sid=teacher and no callback, and its token travels as serviceToken.
// Asking for the teacher's information behaves like sign-out: "{}" is sent with empty cookie
// values instead of being refused.
TEST_F(CServiceTest, TeacherRequests)
{
    using I = IVTTeacherHttpInterface;
    // Created after SetUp has written the settings file, which is where the host compared below
    // comes from.
    TeacherPtr teacher(CreateTeacherObject(kUserAgent));
    EXPECT_EQ(teacher->GetHost(), m_server.Base());
    std::string out;
    // Both ends of the course list's period are passed on unchecked, even an end of -5 that lies
    // before the start.
    const std::vector<SRequestCase<I>> cases = {
        {"login", [&](I& o) { return o.LoginByPassword("t01", "pw", out); }, "POST", "/id/login/pwd", "",
         "sid=teacher&externalId=t01&password=pw&keepLogin=true&device=windows", kForm, ""},
        {"logout", [&](I& o) { return o.Logout(kTeacherInfo); }, "GET", "/id/logout", "device=windows", "",
         "", kTeacherCookie},
        {"token check", [&](I& o) { return o.CheckLoginToken(3, "st"); }, "POST", "/id/login/check", "",
         "sid=teacher&userId=3&serviceToken=st&device=windows", kForm, ""},
        {"teacher info", [&](I& o) { return o.GetTeacherInfo(kTeacherInfo, out); }, "GET",
         "/api/teacher/teacher_info", "device=windows", "", "", kTeacherCookie},
        {"teacher info signed out", [&](I& o) { return o.GetTeacherInfo("{}", out); }, "GET",
         "/api/teacher/teacher_info", "device=windows", "", "", "userId=; serviceToken="},
        {"device report", [&](I& o) { return o.FacilityAdd(kTeacherInfo, "s", "n", 0, 1, 0); }, "POST",
         "/quillon/facility/add", "",
         "{\"camera\":0,\"device\":\"windows\",\"loudspeaker\":1,\"microphone\":0,\"network\":\"n\","
         "\"system\":\"s\"}\n",
         kJson, kTeacherCookie},
        {"client version", [&](I& o) { return o.GetClientVersionInfo(out); }, "GET",
         "/quillon/file/latest_version", "device=windows&role=teacher", "", "", ""},
        {"course config", [&](I& o) { return o.GetUserCourseConfig(kTeacherInfo, out); }, "GET",
         "/api/course/server/config", "device=windows", "", "", kTeacherCookie},
        {"package", [&](I& o) { return o.GetUserCoursePackageInfo(kTeacherInfo, 2, 5, 13, out); }, "GET",
         "/quillon/courseware/teacher_download", "level=2&unit=5&lesson=13&device=windows", "", "",
         kTeacherCookie},
        {"course list", [&](I& o) { return o.GetUserCourseInfoList(kTeacherInfo, 1700000000000, -5, out); },
         "GET", "/api/course/info/list", "start_time=1700000000000&end_time=-5&device=windows", "", "",
         kTeacherCookie},
        {"classroom", [&](I& o) { return o.GetUserClassRoomInfo(kTeacherInfo, 42, out); }, "GET",
         "/client/classroom/token", "classStartTime=42&device=windows", "", "", kTeacherCookie},
        {"classroom history",
         [&](I& o) { return o.GetUserClassRoomHistoryInfo(kTeacherInfo, "c1", 42, out); }, "GET",
         "/client/classroom/status", "classroomId=c1&classStartTime=42&device=windows", "", "",
         kTeacherCookie},
    };
    ExpectRequests(m_server, *teacher, cases);
}

// Unusable user information ends the call locally: -5001 when the text is not JSON, which includes
// an empty text, and -5002 when it is JSON but lacks the userId or the token.
TEST_F(CServiceTest, AccountIsCheckedBeforeAnyRequest)
{
    // Passed to several calls below; the check at the end shows that no refused call wrote to it.
    std::string out = "kept";
    const struct
    {
        const char* userInfo;
        int result;
    } cases[] = {{"{}", -5002}, {R"({"userId":12})", -5002}, {"not json", -5001}, {"", -5001}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(m_pStudent->GetUserCourseInfoList(c.userInfo, out), c.result) << c.userInfo;
        EXPECT_EQ(m_pStudent->UpdateStudentInfo(c.userInfo, "Amy", 1), c.result) << c.userInfo;
        EXPECT_EQ(m_pStudent->GetUserClassRoomInfo(c.userInfo, 1, out), c.result) << c.userInfo;
    }
    // Sign-out and the teacher's information do without the test for the members, but the text
    // still has to be JSON.
    EXPECT_EQ(m_pStudent->Logout("not json"), -5001);
    TeacherPtr teacher(CreateTeacherObject(""));
    EXPECT_EQ(teacher->FacilityAdd(kUserInfo, "s", "n", 1, 1, 1), -5002); // a student's token is not enough
    EXPECT_EQ(teacher->GetTeacherInfo("not json", out), -5001);
    // The fixture records requests to unknown paths too, so an empty log shows that nothing was
    // sent.
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(m_pStudent->GetErrorMsg(-5002), "用户未登录");
}

// Follows the user information round: the login hands out a text, and the caller gives that same
// text to later calls as proof of the account.
TEST_F(CServiceTest, LoginHandsOutTheUserInformation)
{
    // The members arrive in another order than in kUserInfo. The payload is written anew with
    // sorted names and a line feed at the end, which is why the texts match below.
    m_server.Answer("/id/login/pwd",
                    {200, R"({"code":0,"result":{"userId":12,"passToken":"tok","nick":"Amy"}})"});
    std::string userInfo;
    ASSERT_EQ(m_pStudent->LoginByPassword("138", "pw", userInfo), 0);
    EXPECT_EQ(userInfo, kUserInfo);

    // The text goes back unchanged and authenticates the next call.
    m_server.Answer("/api/course/info/list", {200, R"({"code":0,"result":{"course_list":[]}})"});
    std::string list;
    EXPECT_EQ(m_pStudent->GetUserCourseInfoList(userInfo, list), 0);
    EXPECT_EQ(list, "{\"course_list\":[]}\n");
    EXPECT_EQ(m_server.LastRequest().Header("cookie"), kStudentCookie);
}

// The status is judged before the body: anything but 200 is returned as the result, even 201 with
// a perfect body. With 200 the body decides: -5001 if it is no JSON, the service's own code if
// that is not 0, and -5003 if the payload is absent.
TEST_F(CServiceTest, ResultsOfAnsweredCalls)
{
    const struct
    {
        const char* situation;
        SAnswer answer;
        int result;
        // Whether the caller's text may change; it does so only in the row that succeeds.
        bool assigned;
    } cases[] = {
        {"payload", {200, R"({"code":0,"result":{"version":"2.1.3.3"}})"}, 0, true},
        {"status 500", {500, R"({"code":0,"result":{"version":"x"}})"}, 500, false},
        {"status 201", {201, R"({"code":0,"result":{"version":"x"}})"}, 201, false},
        {"status 404 page", {404, "<html>404</html>", "text/html"}, 404, false},
        {"html with 200", {200, "<html>oops</html>", "text/html"}, -5001, false},
        {"service error",
         {200, R"({"code":20001,"result":{"tips_message":"已注册|registered"}})"},
         20001,
         false},
        {"no payload", {200, R"({"code":0})"}, -5003, false},
    };
    for (const auto& c : cases)
    {
        m_server.Answer("/quillon/file/latest_version", c.answer);
        // A fresh marker for each row, so that a text assigned by an earlier row cannot be taken
        // for this one's.
        std::string info = "kept";
        EXPECT_EQ(m_pStudent->GetClientVersionInfo(info), c.result) << c.situation;
        EXPECT_EQ(info != "kept", c.assigned) << c.situation;
    }
    // Learned from the service error in the table above and still there after the later row, since
    // the object keeps its texts between calls. The student's side shows the part before the bar.
    EXPECT_EQ(m_pStudent->GetErrorMsg(20001), "已注册");
    // HTTP statuses bring no text of their own, so the general text with the number in brackets is
    // used.
    EXPECT_EQ(m_pStudent->GetErrorMsg(500), "未知错误, code:[500]");

    // A registered number answers with the service's code, a new one with 0.
    m_server.Answer("/id/phone/check", {200, R"({"code":20001})"});
    EXPECT_EQ(m_pStudent->CheckPhoneNumber("13800138000"), 20001);
    m_server.Answer("/id/phone/check", {200, R"({"code":0})"});
    EXPECT_EQ(m_pStudent->CheckPhoneNumber("13900139000"), 0);

    // The profile query is content with a missing payload and leaves the text alone.
    m_server.Answer("/quillon/student_info", {200, R"({"code":0})"});
    std::string profile = "kept";
    EXPECT_EQ(m_pStudent->GetStudentInfo(kUserInfo, profile), 0);
    EXPECT_EQ(profile, "kept");
}

// The same answer goes to both kinds of object. Each keeps its own half of the message under code
// 400, which also shows that the two do not share a table.
TEST_F(CServiceTest, TeacherShowsTheTextAfterTheBar)
{
    TeacherPtr teacher(CreateTeacherObject(""));
    m_server.Answer("/api/course/server/config", {200, R"({"code":400,"result":{"tips_message":"A|B"}})"});
    std::string out;
    EXPECT_EQ(teacher->GetUserCourseConfig(kTeacherInfo, out), 400);
    EXPECT_EQ(teacher->GetErrorMsg(400), "B");
    EXPECT_EQ(m_pStudent->GetUserCourseConfig(kUserInfo, out), 400);
    EXPECT_EQ(m_pStudent->GetErrorMsg(400), "A");

    // A student's token in the answer does not complete a teacher's login: without serviceToken
    // the payload counts as incomplete.
    m_server.Answer("/id/login/pwd", {200, R"({"code":0,"result":{"userId":3,"passToken":"p"}})"});
    EXPECT_EQ(teacher->LoginByPassword("t01", "pw", out), -5003);
}

// A redirect to another origin is followed only if the next leg would carry neither cookies nor
// the form. Otherwise the call ends with 47, and the other server must not have seen a request.
TEST_F(CServiceTest, RedirectsTakeCredentialsOnlyToTheOrigin)
{
    // Another port is another origin.
    CFixtureServer other;
    const std::string here = m_server.Base();
    const std::string there = other.Base();
    // One payload for all three calls: an object for the list and the version, and a userId with a
    // passToken for the login.
    const char kLogin[] = R"({"code":0,"result":{"passToken":"p","userId":3}})";
    // The body of the login below. It hides the content type of the same name from the top of the
    // file.
    const char kForm[] = "sid=&callback=&externalId=p1&password=pw&keepLogin=true&device=windows";
    using Call = std::function<int(IVTStudentHttpInterface&)>;
    const Call list = [](IVTStudentHttpInterface& s)
    {
        std::string out;
        return s.GetUserCourseInfoList(kUserInfo, out);
    };
    const Call login = [](IVTStudentHttpInterface& s)
    {
        std::string out;
        return s.LoginByPassword("p1", "pw", out);
    };
    const Call version = [](IVTStudentHttpInterface& s)
    {
        std::string out;
        return s.GetClientVersionInfo(out);
    };
    // The status decides what the next leg carries. 307 and 308 repeat the POST with its form, so
    // the other origin is refused; 303 turns it into a GET without a body, so the other origin is
    // allowed. A redirect to itself also ends with 47, so that code alone does not tell a refusal
    // from a loop.
    const struct
    {
        const char* situation;
        const char* path; // asked of this server, answered with the redirect
        int status;
        std::string location;
        Call call;
        int result;
        bool reachesOther;  // the last leg went to the other server
        const char* method; // of the last leg
        std::string body;   // of the last leg
        const char* cookie; // of the last leg
    } cases[] = {
        {"cookies, same origin", "/api/course/info/list", 302, here + "/moved", list, 0, false, "GET", "",
         kStudentCookie},
        {"cookies, other origin", "/api/course/info/list", 302, there + "/moved", list, 47, false, "GET", "",
         kStudentCookie},
        {"form kept, other origin", "/id/login/pwd", 307, there + "/moved", login, 47, false, "POST", kForm,
         ""},
        {"form kept, same origin", "/id/login/pwd", 308, here + "/moved", login, 0, false, "POST", kForm, ""},
        {"form dropped, other origin", "/id/login/pwd", 303, there + "/moved", login, 0, true, "GET", "", ""},
        {"nothing to carry, other origin", "/quillon/file/latest_version", 302, there + "/moved", version, 0,
         true, "GET", "", ""},
        {"endless", "/quillon/file/latest_version", 302, here + "/quillon/file/latest_version", version, 47,
         false, "GET", "", ""},
    };
    for (const auto& c : cases)
    {
        // Both servers have a good answer ready at /moved, so a wrongly followed redirect shows up
        // as result 0 and a request at the other server instead of as a 404.
        m_server.Answer(c.path, {c.status, "redirect page", "text/plain", c.location});
        m_server.Answer("/moved", {200, kLogin});
        other.Answer("/moved", {200, kLogin});
        m_server.Clear();
        other.Clear();
        EXPECT_EQ(c.result, c.call(*m_pStudent)) << c.situation;
        // Counts the requests at the other server: exactly one if the redirect may leave the
        // origin, otherwise none.
        EXPECT_EQ(c.reachesOther ? 1u : 0u, other.Requests().size()) << c.situation;
        // After a refusal the last request of this server is the first leg, which rightly still
        // has its cookie or form.
        const SRecordedRequest last = c.reachesOther ? other.LastRequest() : m_server.LastRequest();
        EXPECT_EQ(c.method, last.method) << c.situation;
        EXPECT_EQ(c.body, last.body) << c.situation;
        EXPECT_EQ(c.cookie, last.Header("cookie")) << c.situation;
    }
    // The answer read is the last leg's, not the redirect page.
    m_server.Answer("/api/course/info/list", {302, "redirect page", "text/plain", here + "/moved"});
    m_server.Answer("/moved", {200, R"({"code":0,"result":{"course_list":[1]}})"});
    std::string out;
    EXPECT_EQ(0, m_pStudent->GetUserCourseInfoList(kUserInfo, out));
    EXPECT_EQ("{\"course_list\":[1]}\n", out);

    // Nothing is carried over to the next request: a call without account sends no cookie.
    m_server.Answer("/quillon/file/latest_version", {200, kOkBody});
    // Made by the object that has just sent cookies through a redirect, which is when leftovers
    // would show.
    EXPECT_EQ(m_pStudent->GetClientVersionInfo(out), 0);
    EXPECT_EQ(m_server.LastRequest().Header("cookie"), "");
}

// The step down to http ends with 1, with or without credentials, and differs from the 47 for a
// foreign origin. It applies to downloads as well, although these may change to another https
// server.
TEST(ServiceTls, HttpsNeverRedirectsToHttp)
{
    const CFixtureServer::STls tls{VTHTTPS_TEST_CERT, VTHTTPS_TEST_KEY};
    CFixtureServer server(tls);
    CFixtureServer otherTls(tls);
    CFixtureServer plain;
    // The test certificate serves as its own bundle, so both TLS servers pass verification and
    // only the redirect decides the results.
    WriteSettings("[region]\ndomain=" + server.Base() + "\ncafile=" VTHTTPS_TEST_CERT "\n");
    StudentPtr student(CreateStudentObject(""));
    CScratchFolder scratch;
    // Widens byte by byte, which is right only for ASCII; the scratch path consists of nothing
    // else.
    const std::wstring folder(scratch.Path().begin(), scratch.Path().end());
    const std::string target = scratch.Path() + "/p.zip";
    // The plain server would answer every target properly, so a call that did follow would succeed
    // and be noticed.
    plain.Answer("/moved", {200, R"({"code":0,"result":{"course_list":[]}})"});
    otherTls.Answer("/p.zip", {200, "new"});
    plain.Answer("/p.zip", {200, "new"});

    std::string out;
    server.Answer("/api/course/info/list", {302, "", "text/plain", plain.Base() + "/moved"});
    EXPECT_EQ(1, student->GetUserCourseInfoList(kUserInfo, out));
    server.Answer("/quillon/file/latest_version", {301, "", "text/plain", plain.Base() + "/moved"});
    EXPECT_EQ(1, student->GetClientVersionInfo(out));
    // Downloads may go to another host, but not down to http.
    WriteFile(target, "old");
    server.Answer("/p.zip", {302, "", "text/plain", plain.Base() + "/p.zip"});
    EXPECT_EQ(1, student->DownloadPackage(server.Base() + "/p.zip", folder, L"p.zip"));
    // A refused download leaves the earlier file at the target as it was.
    EXPECT_EQ("old", ReadFile(target));
    // Covers all three attempts above: none of them reached the plain server.
    EXPECT_TRUE(plain.Requests().empty());

    // Same path and status as before, but the target speaks https: now the file is fetched and
    // replaces the old one.
    server.Answer("/p.zip", {302, "", "text/plain", otherTls.Base() + "/p.zip"});
    EXPECT_EQ(0, student->DownloadPackage(server.Base() + "/p.zip", folder, L"p.zip"));
    EXPECT_EQ("new", ReadFile(target));
    ASSERT_EQ(1u, otherTls.Requests().size());
    EXPECT_EQ("", otherTls.LastRequest().Header("cookie"));
    student.reset();
    RemoveSettings();
}

TEST_F(CServiceTest, EmptyUserAgentSendsNone)
{
    // The fixture's own object has a user agent, so a second one is needed; it reads the same
    // settings.
    StudentPtr anonymous(CreateStudentObject(""));
    m_server.Answer("/id/phone/check", {200, R"({"code":0})"});
    EXPECT_EQ(anonymous->CheckPhoneNumber("1"), 0);
    EXPECT_EQ(m_server.LastRequest().Header("user-agent"), "");
}

// One thread is in the middle of a call when another releases the object. The call has to end
// early with 23, and the release must not last as long as the transfer would have.
TEST_F(CServiceTest, ReleaseStopsARequestWhileTheBodyArrives)
{
    // 1 MB at 64 KB/s would take 16 seconds.
    m_server.Answer("/api/course/info/list", Streamed(1 << 20, 64 << 10));
    // Gives up the smart pointer's ownership, because the object is freed by hand below and
    // TearDown would otherwise free it again.
    IVTStudentHttpInterface* object = m_pStudent.release();
    // Written by the worker and read only after the join, so it needs no lock.
    int result = -1;
    std::thread worker(
        [&]
        {
            std::string out;
            result = object->GetUserCourseInfoList(kUserInfo, out);
        });
    // Lets the transfer get going: at 64 KB/s about 45 KB of the 1 MB have gone out by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto start = std::chrono::steady_clock::now();
    FreeStudentObject(object);
    const auto took = std::chrono::steady_clock::now() - start;
    worker.join();
    EXPECT_EQ(result, 23);
    // Far below the 15 seconds or so that the rest of the body would still take.
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(ServiceExports, ReleaseOfNothingDoesNothing)
{
    FreeStudentObject(nullptr);
    FreeTeacherObject(nullptr);
}

// Three settings against one server, each with a new object made after the file is written. A
// failed verification gives 60.
TEST(ServiceTls, CertificateIsVerified)
{
    CFixtureServer server(CFixtureServer::STls{VTHTTPS_TEST_CERT, VTHTTPS_TEST_KEY});
    server.Answer("/id/phone/check", {200, R"({"code":0})"});
    server.Answer("/quillon/courseware/student_download", {200, R"({"code":0,"result":{"md5":"x"}})"});

    // Not signed by an authority the system trusts.
    WriteSettings("[region]\ndomain=" + server.Base() + "\n");
    {
        StudentPtr student(CreateStudentObject(""));
        EXPECT_EQ(student->CheckPhoneNumber("1"), 60);
    }
    // The settings file names the bundle that holds it.
    WriteSettings("[region]\ndomain=" + server.Base() + "\ncafile=" VTHTTPS_TEST_CERT "\n");
    {
        StudentPtr student(CreateStudentObject(""));
        EXPECT_EQ(student->CheckPhoneNumber("1"), 0);
        std::string info;
        // A call with an account also succeeds over TLS, and the server receives its cookie.
        EXPECT_EQ(student->GetUserCoursePackageInfo(kUserInfo, 1, 1, 1, info), 0);
        EXPECT_EQ(server.LastRequest().Header("cookie"), kStudentCookie);
    }
    // The name is the server's: another name for the same address fails verification.
    WriteSettings("[region]\ndomain=https://localhost:" + std::to_string(server.Port()) +
                  "\ncafile=" VTHTTPS_TEST_CERT "\n");
    {
        StudentPtr student(CreateStudentObject(""));
        // The bundle is the one that passed before, so only the host name can be the cause.
        EXPECT_EQ(student->CheckPhoneNumber("1"), 60);
    }
    RemoveSettings();
}
