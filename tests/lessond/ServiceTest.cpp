// lessond driven through the service library, as the program drives it, plus raw
// requests for what the library cannot send (bad parameters, the courseware queue,
// the teacher console).

#include "LessondProcess.h"

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vtHttps.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// This account exists in the service without being registered by a test; asking for a register
// code for it is answered with 400010004.
const std::string kDemoPhone = "13800138000";
const std::string kDemoPassword = "demo1234";

// Text that is not JSON fails the running test but does not stop it, because a function that
// returns a value cannot use the ASSERT macros.
Json::Value Parse(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, nullptr)) << text;
    return v;
}

// Reads the whole file into memory and returns its digest as 32 lower-case hex digits, the form in
// which the service announces a package's md5, so the two compare as plain text.
std::string Md5Hex(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr);
    std::string hex;
    // Two hex digits and the terminating zero that snprintf writes.
    char two[3];
    for (unsigned i = 0; i < n; ++i)
    {
        std::snprintf(two, sizeof two, "%02x", out[i]);
        hex += two;
    }
    return hex;
}

// Lists the entry names of a zip without unpacking it. A file that cannot be opened as a zip gives
// an empty set, so the caller's checks for names fail.
std::set<std::string> ZipEntries(const std::string& path)
{
    std::set<std::string> names;
    // The deleter frees the reader on the early return as well as at the end.
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
    {
        return names;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK)
    {
        // The entry belongs to the reader and is reused by the next header, so the name is copied
        // into the set here.
        names.insert(archive_entry_pathname(entry));
    }
    return names;
}

// Ties a library object to a scope, so a failed ASSERT that leaves the test early still frees it.
// A copy would free the same object twice, so pass it by reference, as Login() does.
struct SStudent
{
    vtHttp::IVTStudentHttpInterface* p = vtHttp::CreateStudentObject("QuillonTest/1.0");
    ~SStudent() { vtHttp::FreeStudentObject(p); }
    vtHttp::IVTStudentHttpInterface* operator->() { return p; }
};

struct STeacher
{
    vtHttp::IVTTeacherHttpInterface* p = vtHttp::CreateTeacherObject("QuillonTest/1.0");
    ~STeacher() { vtHttp::FreeTeacherObject(p); }
    vtHttp::IVTTeacherHttpInterface* operator->() { return p; }
};

// The lesson that runs now in the demo schedule.
Json::Value RunningLesson(const Json::Value& phases)
{
    // Milliseconds since the epoch, the unit of the lesson times it is compared with.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The schedule is nested: the outer course_list holds phases, and the course_list of a phase
    // holds its lessons.
    for (const auto& phase : phases["course_list"])
    {
        for (const auto& lesson : phase["course_list"])
        {
            const int64_t start = lesson["class_start_time"].asInt64();
            // A lesson without a start time reads as 0 and is skipped. Both ends count as running.
            if (start != 0 && start <= now && now <= lesson["class_end_time"].asInt64())
            {
                return lesson;
            }
        }
    }
    // Null when no lesson runs now; tests that depend on one check isObject() first.
    return Json::Value();
}

// A loopback relay to the service, one connection at a time, whose first answer is cut after
// cutAfter bytes (head included), as a broken line cuts a download.
class CCuttingRelay
{
public:
    // Binds to port 0, so the system picks a free port, and getsockname() reads back which one. If
    // a step fails the port stays 0 and no thread starts, which the test checks through Port().
    CCuttingRelay(int servicePort, size_t cutAfter)
    {
        m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_nListen, 4) != 0 ||
            getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        {
            return;
        }
        m_nPort = ntohs(addr.sin_port);
        // Started in the constructor's body, when the mutex and the list of heads, declared after
        // the thread, are already built.
        m_thread = std::thread(
            [this, servicePort, cutAfter]
            {
                int client = -1;
                // The first connection gets the cut limit and every later one SIZE_MAX, which
                // amounts to no limit. The loop ends when accept() fails, which the destructor
                // brings about.
                for (size_t limit = cutAfter; (client = accept(m_nListen, nullptr, nullptr)) >= 0;
                     limit = SIZE_MAX)
                {
                    Relay(client, servicePort, limit);
                    close(client);
                }
            });
    }
    ~CCuttingRelay()
    {
        // The shutdown wakes the thread out of accept(). The descriptor is closed after the join,
        // so its number cannot be reused by another socket while the thread still works with it.
        shutdown(m_nListen, SHUT_RDWR);
        if (m_thread.joinable())
        {
            m_thread.join();
        }
        close(m_nListen);
    }
    int Port() const { return m_nPort; }
    // Returns a copy made under the lock, because the relay thread may still be adding heads.
    std::vector<std::string> Heads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heads;
    }

private:
    // Carries one request and its answer, passing at most limit bytes back. It reads up to the
    // blank line that ends the head, which suffices for a download request without a body.
    void Relay(int client, int servicePort, size_t limit)
    {
        std::string head;
        char buffer[1 << 16];
        ssize_t n = 0;
        while (head.find("\r\n\r\n") == std::string::npos && (n = recv(client, buffer, sizeof buffer, 0)) > 0)
        {
            head.append(buffer, static_cast<size_t>(n));
        }
        {
            // Stored before the extra header goes in below, so Heads() shows the request just as
            // the client sent it. The inner scope releases the lock before any traffic to the
            // service.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heads.push_back(head);
        }
        // The service closes after its answer, so the relay knows where it ends.
        head.insert(head.find("\r\n") + 2, "Connection: close\r\n");
        const int service = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(servicePort));
        if (connect(service, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            send(service, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size()))
        {
            size_t sent = 0;
            // Asking for no more than limit - sent makes the cut exact. With a limit of 100000 and
            // the 65536-byte buffer, once 65536 bytes are through the next read takes at most
            // 34464. Without a cut, the loop ends when the service closes.
            while (sent < limit &&
                   (n = recv(service, buffer, std::min(sizeof buffer, limit - sent), 0)) > 0 &&
                   send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n)
            {
                sent += static_cast<size_t>(n);
            }
        }
        close(service);
    }

    int m_nListen = -1;
    int m_nPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_heads;
};

// Points the service library at another service for one scope.
struct SIniFor
{
    // The ini is shared by the whole process, so scopes must not overlap carelessly: whichever
    // write came last is in force. An empty caFile names no extra certificate authority.
    explicit SIniFor(const std::string& base, const std::string& caFile = "")
    {
        WriteInterfaceIni(base, caFile);
    }
    // Defined after the fixture, because it needs the address of the suite's service.
    ~SIniFor();
};

// One service process and one data directory serve all tests of the suite, so accounts, codes and
// classrooms made by one test are still there in the next. Tests that register on the shared
// service therefore use different phone numbers, and those that need other options start a
// CLessondProcess of their own in a subdirectory.
class LessondTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test programs that run at the same time apart. Ids are reused, so
        // whatever an earlier run left under the same name is removed first.
        s_dataDir = fs::temp_directory_path() / ("lessond-test-" + std::to_string(getpid()));
        fs::remove_all(s_dataDir);
        s_pService = new CLessondProcess(s_dataDir.string());
        ASSERT_FALSE(s_pService->Base().empty());
        WriteInterfaceIni(s_pService->Base());
    }
    static void TearDownTestSuite()
    {
        // The service object goes first, so that its data directory is removed after it.
        delete s_pService;
        s_pService = nullptr;
        fs::remove_all(s_dataDir);
    }

    // Builds a new client for each call, so no connection or header carries over from one request
    // to the next.
    static httplib::Client Raw()
    {
        httplib::Client c("127.0.0.1", s_pService->Port());
        c.set_read_timeout(30);
        return c;
    }
    // Parses the answer whatever its HTTP status, since errors come as a JSON envelope with their
    // own code. When no answer arrives at all the result is null.
    static Json::Value Get(const std::string& path, const httplib::Headers& headers = {})
    {
        auto r = Raw().Get(path.c_str(), headers);
        return r ? Parse(r->body) : Json::Value();
    }
    static Json::Value Post(const std::string& path, const std::string& body, const std::string& type,
                            const httplib::Headers& headers = {})
    {
        auto r = Raw().Post(path.c_str(), headers, body, type.c_str());
        return r ? Parse(r->body) : Json::Value();
    }
    // The two values the service knows a signed-in user by, taken from the answer to the login.
    // asString() also turns the numeric userId into text.
    static httplib::Headers Cookies(const Json::Value& user)
    {
        return {{"Cookie",
                 "userId=" + user["userId"].asString() + "; passToken=" + user["passToken"].asString()}};
    }
    // Returns the login answer parsed. Library calls want it as JSON text, so tests that use both
    // forms write it out again with writeString().
    static Json::Value Login(SStudent& s, const std::string& phone = kDemoPhone,
                             const std::string& password = kDemoPassword)
    {
        std::string info;
        EXPECT_EQ(0, s->LoginByPassword(phone, password, info));
        return Parse(info);
    }
    // Sends a request with the console's secret. Without a body it is a GET, with one a POST of
    // JSON, so a null value cannot be posted through here.
    static Json::Value Teacher(const std::string& path, const Json::Value& body = Json::Value())
    {
        const httplib::Headers secret = {{"X-Teacher-Secret", CLessondProcess::kSecret}};
        if (body.isNull())
        {
            return Get(path, secret);
        }
        return Post(path, Json::writeString(Json::StreamWriterBuilder(), body), "application/json", secret);
    }

    // Created in SetUpTestSuite() and deleted in TearDownTestSuite(); static, because gtest builds
    // a new fixture object for each test.
    static inline CLessondProcess* s_pService = nullptr;
    static inline fs::path s_dataDir;
};

// Puts the suite's address back without a certificate authority. An SIniFor declared after its
// CLessondProcess is destroyed before it, so the ini leaves that service while its object still
// exists.
SIniFor::~SIniFor()
{
    // Back to the suite's service.
    struct SAccess : LessondTest
    {
        static std::string Base() { return s_pService->Base(); }
    };
    WriteInterfaceIni(SAccess::Base());
}

// Follows one new student through the whole path: code, registration, login, profile, schedule,
// package download, classroom, equipment report and sign-out. The steps build on each other, so
// most use ASSERT and stop the test when one fails.
TEST_F(LessondTest, RegistrationToClassroom)
{
    SStudent s;
    const std::string phone = "13900000001";
    ASSERT_EQ(0, s->CheckPhoneNumber(phone));
    ASSERT_EQ(0, s->GetRegisterCode(phone, ""));
    const std::string code = s_pService->WaitCode("register", phone);
    ASSERT_EQ(6u, code.size());
    // The guess is picked so that it cannot match: 000000, or 111111 if the real code happens to
    // be 000000. One wrong try leaves the real code usable on the next line.
    EXPECT_EQ(400010006, s->RegisterByPhone(phone, "secret12", code == "000000" ? "111111" : "000000", ""));
    ASSERT_EQ(0, s->RegisterByPhone(phone, "secret12", code, ""));
    // The same check that returned 0 before the registration now reports the number as taken.
    EXPECT_EQ(400010004, s->CheckPhoneNumber(phone));
    // A code is used once.
    EXPECT_EQ(400010004, s->RegisterByPhone(phone, "secret12", code, ""));

    std::string userInfo;
    ASSERT_EQ(0, s->LoginByPassword(phone, "secret12", userInfo));
    const Json::Value user = Parse(userInfo);
    ASSERT_TRUE(user["userId"].isInt());
    ASSERT_EQ(64u, user["passToken"].asString().size());
    EXPECT_EQ(0, s->CheckLoginToken(user["userId"].asInt(), user["passToken"].asString()));

    std::string info;
    ASSERT_EQ(0, s->GetStudentInfo(userInfo, info));
    Json::Value profile = Parse(info)["studentInfo"];
    // A birthday not yet given is the text "-1", and the account counts as new until the profile
    // is filled in.
    EXPECT_EQ("-1", profile["birthday"].asString());
    EXPECT_TRUE(profile["isNew"].asBool());
    // 946684800000 ms is the start of the year 2000 in UTC.
    ASSERT_EQ(0, s->UpdateStudentInfo(userInfo, "Amy", 946684800000));
    ASSERT_EQ(0, s->GetStudentInfo(userInfo, info));
    profile = Parse(info)["studentInfo"];
    EXPECT_EQ("Amy", profile["nickName"].asString());
    EXPECT_EQ("946684800000", profile["birthday"].asString());
    // Born at the start of 2000, she is 26 from the start of 2026 on, so the lower bound holds for
    // any later clock.
    EXPECT_GE(profile["age"].asInt(), 26);
    EXPECT_FALSE(profile["isNew"].asBool());
    for (const char* key : {"level", "mainRemain", "interestRemain"})
    {
        EXPECT_TRUE(profile[key].isInt()) << key;
    }

    ASSERT_EQ(0, s->GetUserCourseConfig(userInfo, info));
    const Json::Value config = Parse(info);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The service's clock and this process's are read at slightly different moments; a minute of
    // difference is allowed.
    EXPECT_NEAR(static_cast<double>(now), config["current_timestamp"].asDouble(), 60000.0);
    // 300000 ms are five minutes.
    EXPECT_EQ(300000, config["prepare_time_before_class_start"].asInt());

    // A new account gets the course too, scheduled from its registration.
    ASSERT_EQ(0, s->GetUserCourseInfoList(userInfo, info));
    const Json::Value phases = Parse(info);
    EXPECT_EQ(1, phases["current_level"].asInt());
    const Json::Value lesson = RunningLesson(phases);
    ASSERT_TRUE(lesson.isObject());

    ASSERT_EQ(0, s->GetUserCoursePackageInfo(userInfo, lesson["level"].asInt(), lesson["unit"].asInt(),
                                             lesson["lesson"].asInt(), info));
    const Json::Value package = Parse(info);
    const std::string md5 = package["md5"].asString();
    ASSERT_EQ(32u, md5.size());
    // Lower case matters, because the value is compared as text with the output of Md5Hex().
    EXPECT_EQ(md5.find_first_not_of("0123456789abcdef"), std::string::npos);
    const fs::path folder = s_dataDir / "client-courses";
    // Level, unit and lesson joined by underscores, as in 1_2_4, the pattern of the service's own
    // package names.
    const std::string key =
        lesson["level"].asString() + "_" + lesson["unit"].asString() + "_" + lesson["lesson"].asString();
    // The key holds digits and underscores, so widening it character by character is enough.
    ASSERT_EQ(0, s->DownloadPackage(package["download_url"].asString(), folder.wstring(),
                                    std::wstring(key.begin(), key.end()) + L".zip"));
    const std::string file = (folder / (key + ".zip")).string();
    EXPECT_EQ(md5, Md5Hex(file));
    const auto entries = ZipEntries(file);
    EXPECT_TRUE(entries.count("mainCourse/demo.html"));
    EXPECT_TRUE(entries.count("mainCourse/js/bridge.js"));
    EXPECT_TRUE(entries.count("mainCourse/lesson.json"));

    // The classroom is found by the start time of the lesson; its id field is the caller's own
    // user id, not the room's, which is classroomId.
    ASSERT_EQ(0, s->GetUserClassRoomInfo(userInfo, lesson["class_start_time"].asInt64(), info));
    const Json::Value room = Parse(info);
    EXPECT_EQ(user["userId"].asInt64(), room["id"].asInt64());
    EXPECT_TRUE(room["disconnectTime"].isInt64());
    EXPECT_EQ(lesson["topic"], room["topic"]);
    ASSERT_EQ(0, s->GetUserClassRoomHistoryInfo(userInfo, room["classroomId"].asString(),
                                                lesson["class_start_time"].asInt64(), info));
    const Json::Value state = Parse(info);
    EXPECT_TRUE(state["teacher"]["teacherId"].isInt64());
    EXPECT_TRUE(state["teacher"]["online"].asBool());
    EXPECT_EQ(1140, state["teacher"]["videoPos"]["value"]["x"].asInt());
    ASSERT_EQ(3u, state["students"].size());
    // The student herself comes first in the list; index counts from 1, so position 0 carries
    // index 1.
    const Json::Value& me = state["students"][0];
    EXPECT_EQ(user["userId"].asInt64(), me["studentId"].asInt64());
    // The name set through UpdateStudentInfo() above, not a name given at registration.
    EXPECT_EQ("Amy", me["studentName"].asString());
    EXPECT_EQ(1, me["index"].asInt());
    EXPECT_TRUE(me["online"].asBool());
    EXPECT_TRUE(me["audioEnable"]["value"].asBool());
    EXPECT_EQ(0, me["trophy"]["value"].asInt());
    EXPECT_EQ(20, me["videoPos"]["value"]["x"].asInt());
    EXPECT_EQ(644, me["videoPos"]["value"]["y"].asInt());

    // The last flag is the microphone, reported as 0 below. The system text "Debian 12" is
    // separate from the device, which is reported as "windows".
    ASSERT_EQ(0, s->FacilityAdd(userInfo, "Debian 12", "wired, 3 ms", 1, 1, 0));
    const Json::Value reports = Teacher("/teacher/api/facility")["result"]["reports"];
    ASSERT_GE(reports.size(), 1u);
    EXPECT_EQ("Amy", reports[0]["name"].asString());
    EXPECT_EQ(0, reports[0]["microphone"].asInt());
    EXPECT_EQ("windows", reports[0]["device"].asString());

    // Signing out ends the token for every later call.
    ASSERT_EQ(0, s->Logout(userInfo));
    // Token check, profile request and a second sign-out all get 400010002 from here on, even
    // though the user id is still valid.
    EXPECT_EQ(400010002, s->CheckLoginToken(user["userId"].asInt(), user["passToken"].asString()));
    EXPECT_EQ(400010002, s->GetStudentInfo(userInfo, info));
    EXPECT_EQ("登录已失效，请重新登录", s->GetErrorMsg(400010002));
    EXPECT_EQ(400010002, s->Logout(userInfo));
}

TEST_F(LessondTest, VerificationCodes)
{
    SStudent s;
    const std::string phone = "13900000002";
    ASSERT_EQ(0, s->GetRegisterCode(phone, ""));
    // One code per phone every 30 s, whatever it is for.
    EXPECT_EQ(400010007, s->GetRegisterCode(phone, ""));
    EXPECT_EQ(400010007, s->GetResetPwdCode(phone, ""));
    EXPECT_EQ("验证码发送太频繁，请稍后再试", s->GetErrorMsg(400010007));
    // Three refusals with their own codes: the number has an account, the number has none, the
    // number is malformed. Each uses a phone that was sent no code, so the interval does not come
    // into play.
    EXPECT_EQ(400010004, s->GetRegisterCode(kDemoPhone, ""));
    EXPECT_EQ(400010005, s->GetResetPwdCode("13900000099", ""));
    EXPECT_EQ(400010001, s->GetRegisterCode("12345", ""));

    // Once the code has been seen on the console, the service has issued it, so looking for it in
    // the log file afterwards means something.
    const std::string code = s_pService->WaitCode("register", phone);
    // The code goes to the console only, as a text message would; the log file never has it.
    {
        std::ifstream logFile(s_dataDir / "lessond.log");
        const std::string logText((std::istreambuf_iterator<char>(logFile)),
                                  std::istreambuf_iterator<char>());
        // Finding the request line shows that this log is being written, which gives the absence
        // of the code line in the next check its weight.
        EXPECT_NE(std::string::npos, logText.find("request POST /id/register/code"));
        EXPECT_EQ(std::string::npos, logText.find("code register " + phone)) << logText;
    }
    // The last argument is the name, which the login then returns as nickName.
    ASSERT_EQ(0, s->RegisterByPhone(phone, "first-pass", code, "Ben"));

    std::string info;
    ASSERT_EQ(0, s->LoginByPassword(phone, "first-pass", info));
    EXPECT_EQ("Ben", Parse(info)["nickName"].asString());
}

// A code is good for its lifetime and for four wrong tries; the fifth wrong one ends it.
TEST_F(LessondTest, CodesExpireAndEndAfterWrongTries)
{
    // No interval, so codes can follow each other, and a lifetime of 1.5 s, short enough to wait
    // out. Everything below that is expected to succeed must use its code within that time.
    CLessondProcess fast((s_dataDir / "codes").string(),
                         {"--code-interval-ms", "0", "--code-lifetime-ms", "1500"});
    ASSERT_FALSE(fast.Base().empty());
    SIniFor ini(fast.Base());
    SStudent f;
    // Gives a code that is sure to differ from the real one.
    auto wrong = [](const std::string& code) { return code == "000000" ? std::string("111111") : "000000"; };

    const std::string late = "13900000004";
    ASSERT_EQ(0, f->GetRegisterCode(late, ""));
    const std::string lateCode = fast.WaitCode("register", late);
    // 1700 ms is past the lifetime of 1500 ms, so even the right code is refused, with the same
    // answer as a wrong one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    EXPECT_EQ(400010006, f->RegisterByPhone(late, "late-pass", lateCode, ""));

    // After four wrong tries the right code still registers the phone; after five it is refused
    // like a wrong one.
    const struct
    {
        int nWrong;
        int nExpected;
    } cases[] = {{4, 0}, {5, 400010006}};
    for (const auto& c : cases)
    {
        // Phone numbers 13900000014 and 13900000015, so neither case inherits the other's tries.
        const std::string phone = "1390000001" + std::to_string(c.nWrong);
        ASSERT_EQ(0, f->GetRegisterCode(phone, ""));
        const std::string code = fast.WaitCode("register", phone);
        for (int i = 0; i < c.nWrong; ++i)
        {
            ASSERT_EQ(400010006, f->RegisterByPhone(phone, "guess-pass", wrong(code), "")) << i;
        }
        EXPECT_EQ(c.nExpected, f->RegisterByPhone(phone, "guess-pass", code, "")) << c.nWrong;
    }
    // A new code starts the count again.
    const std::string phone = "13900000020";
    ASSERT_EQ(0, f->GetRegisterCode(phone, ""));
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(400010006,
                  f->RegisterByPhone(phone, "guess-pass", wrong(fast.WaitCode("register", phone)), ""));
    }
    ASSERT_EQ(0, f->GetRegisterCode(phone, ""));
    // The second code line may still be on its way from the service's output.
    const std::string prefix = "lessond code register " + phone + " ";
    std::vector<std::string> codes;
    // Polls for up to 100 x 50 ms, about 5 s.
    for (int i = 0; i < 100 && codes.size() < 2; ++i)
    {
        // Lines() is read from the start in each round, so the codes found before are dropped to
        // avoid counting them twice.
        codes.clear();
        for (const auto& line : fast.Lines())
        {
            // The prefix ends with a space after the phone, so what follows it is exactly the
            // code.
            if (line.rfind(prefix, 0) == 0)
            {
                codes.push_back(line.substr(prefix.size()));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(2u, codes.size());
    const std::string fresh = codes[1];
    // Four wrong tries were spent on the first code. If they still counted, this one would be the
    // fifth and end the fresh code; the registration that follows shows they do not.
    ASSERT_EQ(400010006, f->RegisterByPhone(phone, "guess-pass", wrong(fresh), ""));
    EXPECT_EQ(0, f->RegisterByPhone(phone, "guess-pass", fresh, ""));
}

TEST_F(LessondTest, PasswordReset)
{
    // A service of its own without the 30 s interval, so the reset code can follow at once.
    const std::string phone = "13900000003";
    std::string oldInfo;
    CLessondProcess fast((s_dataDir / "fast").string(), {"--code-interval-ms", "0"});
    ASSERT_FALSE(fast.Base().empty());
    SIniFor ini(fast.Base());
    SStudent f;
    ASSERT_EQ(0, f->GetRegisterCode(phone, ""));
    ASSERT_EQ(0, f->RegisterByPhone(phone, "first-pass", fast.WaitCode("register", phone), ""));
    ASSERT_EQ(0, f->LoginByPassword(phone, "first-pass", oldInfo));
    ASSERT_EQ(0, f->GetResetPwdCode(phone, ""));
    const std::string code = fast.WaitCode("resetpwd", phone);
    // The password is refused as too short without using up the code, which works on the next
    // line.
    EXPECT_EQ(400010008, f->ResetPassword(phone, "short", code));
    ASSERT_EQ(0, f->ResetPassword(phone, "second-pass", code));
    std::string info;
    EXPECT_EQ(400010003, f->LoginByPassword(phone, "first-pass", info));
    EXPECT_EQ(0, f->LoginByPassword(phone, "second-pass", info));
    // Signing in from before the reset no longer counts: the new password ends the tokens given
    // out under the old one.
    EXPECT_EQ(400010002, f->GetStudentInfo(oldInfo, info));
    // The successful reset used the code up.
    EXPECT_EQ(400010006, f->ResetPassword(phone, "third-pass", code));
}

TEST_F(LessondTest, HttpsWithTestCertificate)
{
    CLessondProcess tls((s_dataDir / "tls").string(),
                        {"--cert", LESSOND_TEST_CERT, "--key", LESSOND_TEST_KEY});
    // rfind() with position 0 tests for a prefix. An empty address, from a service that did not
    // start, fails it too.
    ASSERT_EQ(0u, tls.Base().rfind("https://127.0.0.1:", 0)) << tls.Base();
    std::string info;
    {
        // Verification stays on: without the test authority the service is not trusted.
        SIniFor ini(tls.Base());
        SStudent untrusted;
        // The number the library returns when it refuses the certificate.
        EXPECT_EQ(60, untrusted->LoginByPassword(kDemoPhone, kDemoPassword, info));
    }
    // The service's certificate serves as its own authority here. This object has to come after
    // the inner scope, whose end writes the suite's address into the ini.
    SIniFor ini(tls.Base(), LESSOND_TEST_CERT);
    SStudent s;
    const Json::Value user = Login(s);
    const std::string userInfo = Json::writeString(Json::StreamWriterBuilder(), user);
    ASSERT_EQ(0, s->GetUserCoursePackageInfo(userInfo, 1, 2, 5, info));
    const Json::Value package = Parse(info);
    // The download address is built on the service's own address, so the package travels over
    // https as well.
    EXPECT_EQ(0u, package["download_url"].asString().rfind(tls.Base(), 0));
    const fs::path folder = s_dataDir / "tls-courses";
    ASSERT_EQ(0, s->DownloadPackage(package["download_url"].asString(), folder.wstring(), L"1_2_5.zip"));
    EXPECT_EQ(package["md5"].asString(), Md5Hex((folder / "1_2_5.zip").string()));
    // Packages are the same bytes whichever service instance built them.
    EXPECT_EQ(package["md5"].asString(), Md5Hex((s_dataDir / "packages" / "1_2_5.zip").string()));
}

// The update check's download address gives the installer the service was started with;
// without one that address is not found.
TEST_F(LessondTest, UpdateCheckPointsAtTheInstaller)
{
    const fs::path installer = s_dataDir / "Quillon-setup.bin";
    {
        std::ofstream out(installer, std::ios::binary);
        // The pattern repeats every 251 bytes, which divides no power of two, so blocks of a usual
        // buffer size delivered twice or in the wrong order would change the digest.
        for (int i = 0; i < 300000; ++i)
        {
            out << static_cast<char>(i * 31 % 251);
        }
    }
    // The inner scope above closed the file, so all its bytes are on disk before a service is
    // started with it.
    const fs::path folder = s_dataDir / "installer-download";
    {
        // The suite's service runs without an installer. It still names a download address, but
        // the address answers 404, which the library passes on as its result.
        SStudent s;
        std::string info;
        ASSERT_EQ(0, s->GetClientVersionInfo(info));
        EXPECT_EQ(404, s->DownloadFile(Parse(info)["downloadUrl"].asString(), folder.wstring(), L"none.bin"));
    }

    CLessondProcess svc((s_dataDir / "update").string(),
                        {"--client-version", "2.2.0.1", "--installer", installer.string()});
    ASSERT_FALSE(svc.Base().empty());
    SIniFor ini(svc.Base());
    SStudent s;
    STeacher t;
    std::string studentInfo;
    std::string teacherInfo;
    ASSERT_EQ(0, s->GetClientVersionInfo(studentInfo));
    ASSERT_EQ(0, t->GetClientVersionInfo(teacherInfo));
    EXPECT_EQ("2.2.0.1", Parse(studentInfo)["version"].asString());
    const std::string studentUrl = Parse(studentInfo)["downloadUrl"].asString();
    const std::string teacherUrl = Parse(teacherInfo)["downloadUrl"].asString();
    // Student and teacher get different addresses, and both lead to the same installer.
    EXPECT_NE(studentUrl, teacherUrl);
    ASSERT_EQ(0, s->DownloadFile(studentUrl, folder.wstring(), L"student.bin"));
    ASSERT_EQ(0, t->DownloadFile(teacherUrl, folder.wstring(), L"teacher.bin"));
    EXPECT_EQ(Md5Hex(installer.string()), Md5Hex((folder / "student.bin").string()));
    EXPECT_EQ(Md5Hex(installer.string()), Md5Hex((folder / "teacher.bin").string()));
    // One more character and the address is unknown, so the match is exact.
    EXPECT_EQ(404, s->DownloadFile(studentUrl + "x", folder.wstring(), L"other.bin"));
}

// Sends requests the library would not produce and checks the error code in the envelope, then
// that the service still answers.
TEST_F(LessondTest, BadParametersGetErrorEnvelopes)
{
    SStudent s;
    const Json::Value user = Login(s);
    const httplib::Headers cookies = Cookies(user);
    const std::string form = "application/x-www-form-urlencoded";
    struct SCase
    {
        const char* method;
        std::string path;
        std::string body;
        bool bCookies;
        int code;
    };
    // The rows tell apart malformed values (400010001), a wrong password (400010003), a missing
    // sign-in (400010002), a lesson that does not exist (400020001) and an unknown path
    // (400040004). The 23-digit userId does not fit a 64-bit integer and must be refused as
    // malformed. Rows with cookies get past the sign-in check, so that the parameter itself is
    // judged.
    const SCase cases[] = {
        {"POST", "/id/login/pwd", "sid=&externalId=&password=x&device=windows", false, 400010001},
        {"POST", "/id/login/pwd", "sid=&externalId=13800138000&password=wrong-one&device=windows", false,
         400010003},
        {"POST", "/id/register/phone", "phone=123&password=secret12&code=123456&device=windows", false,
         400010001},
        {"POST", "/id/register/phone", "phone=13900000009&password=12&code=123456&device=windows", false,
         400010008},
        {"POST", "/id/login/check", "userId=abc&passToken=x&device=windows", false, 400010001},
        {"POST", "/id/login/check", "userId=99999999999999999999999&passToken=x&device=windows", false,
         400010001},
        {"GET", "/id/phone/check?sid=&phone=&device=windows", "", false, 400010001},
        {"GET", "/quillon/student_info?device=windows", "", false, 400010002},
        {"GET", "/api/course/info/list?device=windows", "", false, 400010002},
        {"POST", "/quillon/student_info/update?device=windows", "not json", true, 400010001},
        {"POST", "/quillon/student_info/update?device=windows", R"({"birthday":"x","name":"A"})", true,
         400010001},
        {"POST", "/quillon/student_info/update?device=windows", R"({"birthday":-1,"name":""})", true,
         400010001},
        {"POST", "/quillon/facility/add",
         R"({"camera":"on","loudspeaker":1,"microphone":1,"network":"","system":""})", true, 400010001},
        {"GET", "/quillon/courseware/student_download?level=1&unit=x&lesson=1&device=windows", "", true,
         400010001},
        {"GET", "/quillon/courseware/student_download?level=1&unit=2&device=windows", "", true, 400010001},
        {"GET", "/quillon/courseware/student_download?level=9&unit=9&lesson=9&device=windows", "", true,
         400020001},
        {"GET", "/client/classroom/token?classStartTime=soon&device=windows", "", true, 400010001},
        {"GET", "/client/classroom/token?classStartTime=-1&device=windows", "", true, 400020001},
        {"GET", "/client/classroom/status?classroomId=room-none&classStartTime=1&device=windows", "", true,
         400020002},
        {"GET", "/quillon/file/latest_version?device=windows&role=guest", "", false, 400010001},
        {"GET", "/client/classroom/commands?classroomId=x", "", false, 400010002},
        {"GET", "/no/such/path", "", false, 400040004},
    };
    for (const auto& c : cases)
    {
        const httplib::Headers headers = c.bCookies ? cookies : httplib::Headers();
        const Json::Value answer =
            std::string(c.method) == "GET"
                ? Get(c.path, headers)
                : Post(c.path, c.body,
                       c.body.rfind('{', 0) == 0 || c.body == "not json" ? "application/json" : form,
                       headers);
        EXPECT_EQ(c.code, answer["code"].asInt()) << c.method << " " << c.path << " " << c.body;
        // Every error carries a message for the user that contains a '|', the unknown path
        // included.
        const std::string tips = answer["result"]["tips_message"].asString();
        EXPECT_NE(std::string::npos, tips.find('|')) << c.path << ": " << tips;
    }
    // Still serving after all of them.
    EXPECT_EQ(0, Get("/quillon/hosts")["code"].asInt());
}

TEST_F(LessondTest, HostsVersionAndPackageFile)
{
    const Json::Value hosts = Get("/quillon/hosts")["result"];
    // One service plays both roles, so both hosts are its own address.
    EXPECT_EQ(s_pService->Base(), hosts["studentHost"].asString());
    EXPECT_EQ(s_pService->Base(), hosts["teacherHost"].asString());

    SStudent s;
    std::string info;
    ASSERT_EQ(0, s->GetClientVersionInfo(info));
    // The version announced when the service is started without --client-version.
    EXPECT_EQ("2.1.3.2", Parse(info)["version"].asString());
    EXPECT_FALSE(Parse(info)["downloadUrl"].asString().empty());

    // Package files are named by the lesson only; anything else is not a file of ours.
    auto r = Raw().Get("/quillon/courseware/file/1_2_4.zip");
    ASSERT_TRUE(r);
    EXPECT_EQ(200, r->status);
    EXPECT_EQ(std::to_string(r->body.size()), r->get_header_value("Content-Length"));
    // A lesson that does not exist, a climb out of the directory with encoded slashes, and a real
    // name with a suffix added: all must be plain 404s.
    for (const char* path :
         {"/quillon/courseware/file/9_9_9.zip", "/quillon/courseware/file/..%2f..%2flessond.db",
          "/quillon/courseware/file/1_2_4.zip.tmp"})
    {
        r = Raw().Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(404, r->status) << path;
    }
}

// A package download cut part way is continued where it stopped and ends whole.
TEST_F(LessondTest, CutPackageDownloadIsContinued)
{
    const std::string package = (s_dataDir / "packages" / "1_2_4.zip").string();
    // file_size() throws when the file is missing, so the package has to be there before anyone
    // asks for it.
    const size_t size = fs::file_size(package);
    const std::string etag = Raw().Head("/quillon/courseware/file/1_2_4.zip")->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    // The limit counts the answer's head too, so less than half of the package itself arrives; the
    // check on kept below relies on this.
    CCuttingRelay relay(s_pService->Port(), size / 2);
    ASSERT_NE(0, relay.Port());
    const std::string url =
        "http://127.0.0.1:" + std::to_string(relay.Port()) + "/quillon/courseware/file/1_2_4.zip";
    const fs::path folder = s_dataDir / "resumed";
    SStudent s;
    // The library reports the cut with 18, leaves no file under the final name and keeps what
    // arrived under .tmp.
    EXPECT_EQ(18, s->DownloadPackage(url, folder.wstring(), L"1_2_4.zip"));
    EXPECT_FALSE(fs::exists(folder / "1_2_4.zip"));
    // Taken before the second download, which goes on from this file.
    const size_t kept = fs::file_size(folder / "1_2_4.zip.tmp");
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, size / 2);

    // The relay's second connection has no limit, so this attempt can finish.
    ASSERT_EQ(0, s->DownloadPackage(url, folder.wstring(), L"1_2_4.zip"));
    EXPECT_EQ(Md5Hex(package), Md5Hex((folder / "1_2_4.zip").string()));
    const auto heads = relay.Heads();
    ASSERT_EQ(2u, heads.size());
    EXPECT_EQ(std::string::npos, heads[0].find("Range:"));
    // With 1000 bytes kept the header would read "Range: bytes=1000-", the first byte still
    // wanted.
    EXPECT_NE(std::string::npos, heads[1].find("Range: bytes=" + std::to_string(kept) + "-\r\n")) << heads[1];
    // If-Range ties the rest to the version the first half came from; were the package to change
    // in between, the service would send it whole rather than a part that does not fit.
    EXPECT_NE(std::string::npos, heads[1].find("If-Range: " + etag + "\r\n")) << heads[1];
}

// The student who stops asking (she closed the lesson window) shows offline after the
// disconnect time, and a question from her brings her back.
TEST_F(LessondTest, StudentUnheardShowsOffline)
{
    // A disconnect time of 1.5 s makes the waits below short. The service has its own data
    // directory, so the classroom is not the one other tests use.
    CLessondProcess svc((s_dataDir / "presence").string(), {"--disconnect-ms", "1500"});
    ASSERT_FALSE(svc.Base().empty());
    SIniFor ini(svc.Base());
    SStudent s;
    std::string userInfo;
    ASSERT_EQ(0, s->LoginByPassword(kDemoPhone, kDemoPassword, userInfo));
    std::string info;
    ASSERT_EQ(0, s->GetUserCourseInfoList(userInfo, info));
    const int64_t start = RunningLesson(Parse(info))["class_start_time"].asInt64();
    ASSERT_EQ(0, s->GetUserClassRoomInfo(userInfo, start, info));
    const Json::Value room = Parse(info);
    // The client learns the limit from the classroom answer, so it can pace its requests.
    EXPECT_EQ(1500, room["disconnectTime"].asInt64());
    const std::string roomId = room["classroomId"].asString();

    STeacher t;
    std::string teacherInfo;
    ASSERT_EQ(0, t->LoginByPassword("teacher", "teach1234", teacherInfo));
    // Asks as the teacher, which does not count as hearing from the student, so looking does not
    // alter what is being measured.
    auto seenByTeacher = [&]
    {
        std::string state;
        EXPECT_EQ(0, t->GetUserClassRoomHistoryInfo(teacherInfo, roomId, start, state));
        return Parse(state)["students"][0]["online"].asBool();
    };
    // Uses a client of its own, because Raw() is bound to the suite's service.
    auto pageQueue = [&]
    {
        httplib::Client c("127.0.0.1", svc.Port());
        auto r = c.Get(("/client/classroom/commands?classroomId=" + roomId).c_str(),
                       {{"Authorization", "Bearer " + Parse(userInfo)["passToken"].asString()}});
        return r ? Parse(r->body)["result"]["commands"] : Json::Value();
    };

    EXPECT_TRUE(seenByTeacher());
    // The state request comes 1.0 s after the start and the first look 0.7 s after that. At 1.7 s
    // she would be past the limit of 1.5 s if the request did not count.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(0, s->GetUserClassRoomHistoryInfo(userInfo, roomId, start, info));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(seenByTeacher()) << "her state request 0.7 s ago keeps her in";
    // Now 0.7 + 1.5 = 2.2 s have passed since her last request, which is over the limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(seenByTeacher());

    // The page's queue fetch counts as hearing from her; the page is told to refresh.
    const Json::Value commands = pageQueue();
    ASSERT_GE(commands.size(), 1u);
    // The newest command is the refresh, caused by her coming back.
    EXPECT_EQ("UpdateClassState", commands[commands.size() - 1]["method"].asString());
    EXPECT_TRUE(seenByTeacher());

    // Taken out by the teacher, she stays out while she keeps asking.
    Json::Value off;
    // Built by hand and sent to this service's port, since the Teacher() helper talks to the
    // suite's service.
    off["classroomId"] = roomId;
    off["command"] = Parse(R"({"method":"SetOnline","online":false})");
    off["command"]["target"] = Parse(userInfo)["userId"];
    httplib::Client console("127.0.0.1", svc.Port());
    auto r = console.Post("/teacher/api/command", {{"X-Teacher-Secret", CLessondProcess::kSecret}},
                          Json::writeString(Json::StreamWriterBuilder(), off), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(0, Parse(r->body)["code"].asInt());
    // The kind of request that kept her online earlier; after SetOnline false it no longer does.
    ASSERT_EQ(0, s->GetUserClassRoomHistoryInfo(userInfo, roomId, start, info));
    EXPECT_FALSE(Parse(info)["students"][0]["online"].asBool());
}

// What the account and course screens load from the service host: the agreement page
// (opened at its "protocol" part) and the purchase and booking QR pictures.
TEST_F(LessondTest, WebSiteAndStaticPictures)
{
    SStudent s;
    ASSERT_EQ(s_pService->Base(), s->GetHost());
    // The picture rows start with the signature bytes of JPEG and PNG, so a page or an error sent
    // under an image type would be noticed.
    const struct
    {
        const char* pPath;
        const char* pType;
        std::string sStart;
    } cases[] = {
        {"/static/about_us/about_us.html", "text/html; charset=utf-8", "<!DOCTYPE html>"},
        {"/mp/images/qr_buy_course.jpg", "image/jpeg", "\xff\xd8\xff"},
        {"/static/booking/qrcode.png", "image/png", "\x89PNG\r\n\x1a\n"},
    };
    for (const auto& c : cases)
    {
        auto r = Raw().Get(c.pPath);
        ASSERT_TRUE(r) << c.pPath;
        EXPECT_EQ(200, r->status) << c.pPath;
        EXPECT_EQ(c.pType, r->get_header_value("Content-Type")) << c.pPath;
        EXPECT_EQ(0u, r->body.rfind(c.sStart, 0)) << c.pPath;
        // Guards against an answer that has the right start but hardly any content.
        EXPECT_GT(r->body.size(), 400u) << c.pPath;
    }
    const std::string page = Raw().Get("/static/about_us/about_us.html")->body;
    EXPECT_NE(std::string::npos, page.find("id=\"protocol\""));
    EXPECT_NE(std::string::npos, page.find("用户协议"));
    EXPECT_NE(std::string::npos, page.find("User agreement"));

    // Only those exact files: no look-alike or neighbour of them.
    for (const char* path : {"/static/about_us/about_usXhtml", "/static/about_us/",
                             "/mp/images/qr_buy_course.jpg/x", "/static/about_us/../../lessond.db"})
    {
        auto r = Raw().Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(404, r->status) << path;
    }
}

// Sends console commands to a running lesson and follows them to both places they show up: the
// classroom state the library reads and the command queue the courseware page fetches.
TEST_F(LessondTest, TeacherCommandsReachTheCoursewareQueue)
{
    SStudent s;
    const Json::Value user = Login(s);
    const std::string userInfo = Json::writeString(Json::StreamWriterBuilder(), user);
    std::string info;
    ASSERT_EQ(0, s->GetUserCourseInfoList(userInfo, info));
    const Json::Value lesson = RunningLesson(Parse(info));
    ASSERT_TRUE(lesson.isObject());
    const int64_t start = lesson["class_start_time"].asInt64();
    ASSERT_EQ(0, s->GetUserClassRoomInfo(userInfo, start, info));
    // Taken before any command is sent; its lastCommand is the starting point for the queue
    // request further down.
    const Json::Value room = Parse(info);
    const std::string roomId = room["classroomId"].asString();
    const int64_t me = user["userId"].asInt64();

    // The teacher client sees the same lesson and classroom.
    STeacher t;
    std::string teacherInfo;
    ASSERT_EQ(0, t->LoginByPassword("teacher", "teach1234", teacherInfo));
    const Json::Value teacher = Parse(teacherInfo);
    ASSERT_TRUE(teacher["serviceToken"].isString());
    EXPECT_EQ(0, t->CheckLoginToken(teacher["userId"].asInt(), teacher["serviceToken"].asString()));
    ASSERT_EQ(0, t->GetTeacherInfo(teacherInfo, info));
    EXPECT_EQ("Ms. Rose", Parse(info)["teacherInfo"]["teacherName"].asString());
    // The same moment as both ends of the range still finds the lesson, so the ends are inclusive.
    ASSERT_EQ(0, t->GetUserCourseInfoList(teacherInfo, start, start, info));
    const Json::Value taught = Parse(info)["course_list"];
    ASSERT_GE(taught.size(), 1u);
    EXPECT_EQ(lesson["topic"], taught[0]["topic"]);
    ASSERT_EQ(0, t->GetUserClassRoomInfo(teacherInfo, start, info));
    // For the teacher the id field is the teacher's own, while classroomId is the one the student
    // got.
    EXPECT_EQ(teacher["userId"].asInt64(), Parse(info)["id"].asInt64());
    EXPECT_EQ(roomId, Parse(info)["classroomId"].asString());
    ASSERT_EQ(0, t->GetUserClassRoomHistoryInfo(teacherInfo, roomId, start, info));
    EXPECT_EQ(teacher["userId"].asInt64(), Parse(info)["teacher"]["teacherId"].asInt64());
    ASSERT_EQ(0, t->GetUserCoursePackageInfo(teacherInfo, 1, 2, 4, info));
    EXPECT_EQ(0, t->GetClientVersionInfo(info));
    EXPECT_EQ(0, t->GetUserCourseConfig(teacherInfo, info));
    EXPECT_EQ(0, t->FacilityAdd(teacherInfo, "Debian 12", "wired", 1, 1, 1));

    // The console needs its secret.
    auto denied =
        Raw().Post("/teacher/api/command", R"({"classroomId":"x","command":{"method":"AddAllTrophy"}})",
                   "application/json");
    ASSERT_TRUE(denied);
    // The classroom "x" does not exist either, yet the answer is the 403 for the missing secret.
    EXPECT_EQ(403, denied->status);

    // Sends one command to this classroom and returns the service's code, 0 when it was taken.
    auto command = [&roomId](const Json::Value& c)
    {
        Json::Value body;
        body["classroomId"] = roomId;
        body["command"] = c;
        return Teacher("/teacher/api/command", body)["code"].asInt();
    };
    Json::Value move = Parse(
        R"({"method":"ReceiveSingleMsg","msg":{"type":"SetVideoPos","x":400,"y":200,"width":260,"height":146}})");
    // The target is added after parsing, because the student's id is known only at run time.
    move["msg"]["target"] = Json::Int64(me);
    EXPECT_EQ(0, command(move));
    Json::Value trophy = Parse(R"({"method":"ReceiveSingleMsg","msg":{"type":"AddTrophy"}})");
    trophy["msg"]["target"] = Json::Int64(me);
    EXPECT_EQ(0, command(trophy));
    EXPECT_EQ(0, command(Parse(R"({"method":"AddAllTrophy"})")));
    EXPECT_EQ(0, command(Parse(R"({"method":"SetAllAudioEnable","value":true})")));
    // This and the next three are refused: a value of the wrong type, a student not in the room,
    // an unknown method and a model that is no number. None of them may enter the queue, whose
    // length is checked below.
    EXPECT_EQ(400010001, command(Parse(R"({"method":"SetAllAudioEnable","value":"yes"})")));
    EXPECT_EQ(400010001,
              command(Parse(R"({"method":"ReceiveSingleMsg","msg":{"type":"AddTrophy","target":424242}})")));
    EXPECT_EQ(400010001, command(Parse(R"({"method":"Explode"})")));
    EXPECT_EQ(400010001, command(Parse(R"({"method":"Close","model":"soon"})")));

    ASSERT_EQ(0, s->GetUserClassRoomHistoryInfo(userInfo, roomId, start, info));
    Json::Value state = Parse(info);
    const Json::Value& mine = state["students"][0];
    EXPECT_EQ(400, mine["videoPos"]["value"]["x"].asInt());
    // One trophy from AddTrophy to her alone and one from AddAllTrophy.
    EXPECT_EQ(2, mine["trophy"]["value"].asInt());
    // SetAllAudioEnable with true leaves audioEnable at false, so the command's value is not the
    // state's value.
    EXPECT_FALSE(mine["audioEnable"]["value"].asBool());
    // The offline classmate gets no trophy from "AddAllTrophy".
    EXPECT_EQ(0, state["students"][2]["trophy"]["value"].asInt());

    // The page fetches the queue with a token of its client information.
    const httplib::Headers bearer = {{"Authorization", "Bearer " + user["serviceToken"].asString()}};
    // Asking for what came after lastCommand leaves out anything queued before this test's
    // commands.
    const Json::Value queue =
        Get("/client/classroom/commands?classroomId=" + roomId + "&after=" + room["lastCommand"].asString(),
            bearer);
    ASSERT_EQ(0, queue["code"].asInt());
    const Json::Value& commands = queue["result"]["commands"];
    // The four accepted commands, in the order they were sent.
    ASSERT_EQ(4u, commands.size());
    EXPECT_EQ("ReceiveSingleMsg", commands[0]["method"].asString());
    // The argument of ReceiveSingleMsg is the message as JSON text inside the JSON answer, so it
    // is parsed a second time.
    const Json::Value sent = Parse(commands[0]["args"][0].asString());
    EXPECT_EQ("SetVideoPos", sent["type"].asString());
    EXPECT_EQ(me, sent["target"].asInt64());
    EXPECT_EQ("AddAllTrophy", commands[2]["method"].asString());
    EXPECT_EQ(0u, commands[2]["args"].size());
    EXPECT_TRUE(commands[3]["args"][0].asBool());
    // Asking again from the last number received gives nothing, so a page that remembers it sees
    // no command twice.
    const Json::Value rest = Get("/client/classroom/commands?classroomId=" + roomId +
                                     "&after=" + queue["result"]["last"].asString(),
                                 bearer);
    EXPECT_EQ(0u, rest["result"]["commands"].size());

    // Somebody else's token does not open this classroom.
    SStudent stranger;
    const std::string phone = "13900000004";
    ASSERT_EQ(0, stranger->GetRegisterCode(phone, ""));
    ASSERT_EQ(0, stranger->RegisterByPhone(phone, "stranger1", s_pService->WaitCode("register", phone), ""));
    const Json::Value other = Login(stranger, phone, "stranger1");
    // The token is valid but belongs to a student outside this room, hence a code of its own
    // rather than the one for a missing sign-in. The library's state request below gets the same.
    EXPECT_EQ(400020003, Get("/client/classroom/commands?classroomId=" + roomId,
                             {{"Authorization", "Bearer " + other["passToken"].asString()}})["code"]
                             .asInt());
    EXPECT_EQ(400020003, stranger->GetUserClassRoomHistoryInfo(
                             Json::writeString(Json::StreamWriterBuilder(), other), roomId, start, info));

    // A scripted step the store refuses is logged; the service keeps running.
    Json::Value script;
    script["classroomId"] = roomId;
    // The first step's method is an object instead of text; the second is an ordinary command.
    script["steps"] =
        Parse(R"([{"command":{"method":{"not":"text"}}},{"command":{"method":"AddAllTrophy"}}])");
    EXPECT_EQ(0, Teacher("/teacher/api/script", script)["code"].asInt());
    // The script is answered before its steps have run, so they get a moment to do so.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(0, s->GetUserClassRoomHistoryInfo(userInfo, roomId, start, info));
    // Two trophies from before and one from the second step, which ran although the first was
    // refused.
    EXPECT_EQ(3, Parse(info)["students"][0]["trophy"]["value"].asInt());

    // Close ends the classroom for good: later commands get 400020004 and the state reads "ended".
    // It stays so in the suite's service, which matters to any test added after this one.
    EXPECT_EQ(0, command(Parse(R"({"method":"Close","model":2})")));
    EXPECT_EQ(400020004, command(Parse(R"({"method":"AddAllTrophy"})")));
    ASSERT_EQ(0, s->GetUserClassRoomHistoryInfo(userInfo, roomId, start, info));
    EXPECT_EQ("ended", Parse(info)["status"].asString());
    EXPECT_EQ(0, t->Logout(teacherInfo));
    EXPECT_NE(0, t->CheckLoginToken(teacher["userId"].asInt(), teacher["serviceToken"].asString()));
}

TEST_F(LessondTest, LogKeepsSecretsOut)
{
    SStudent s;
    const Json::Value user = Login(s);
    const std::string userInfo = Json::writeString(Json::StreamWriterBuilder(), user);
    std::string info;
    ASSERT_EQ(0, s->GetStudentInfo(userInfo, info));
    const std::string pass = user["passToken"].asString();
    const std::string service = user["serviceToken"].asString();
    // The service's output since the suite began, so requests of earlier tests are searched too
    // when they ran in the same process.
    for (const auto& line : s_pService->Lines())
    {
        EXPECT_EQ(std::string::npos, line.find(pass)) << line;
        EXPECT_EQ(std::string::npos, line.find(service)) << line;
        // The line that announces the demo account shows its password on purpose and is left out
        // of this check.
        if (line.rfind("lessond demo ", 0) != 0)
        {
            EXPECT_EQ(std::string::npos, line.find(kDemoPassword)) << line;
        }
        if (line.rfind("lessond request ", 0) == 0)
        {
            // Query strings can carry tokens and phone numbers, so a request line ends its path
            // before the '?'.
            EXPECT_EQ(std::string::npos, line.find('?')) << line;
        }
    }
    // The stored tokens are digests, so the database file holds no token either.
    for (const char* name : {"lessond.db", "lessond.db-wal"})
    {
        std::ifstream db(s_dataDir / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::string::npos, bytes.find(pass)) << name;
    }
}
} // namespace
