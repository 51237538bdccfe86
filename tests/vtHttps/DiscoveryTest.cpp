// Host resolution: the settings file beside the executable, else discovery, else the built-in
// address. The objects are made with a fixture server as their built-in address.
#include "FixtureServer.h"
#include "Platform.h"
#include "StudentObject.h"
#include "TeacherObject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

using namespace vtHttp;

namespace
{

// The settings file lies beside the program, where all tests share it, and its presence changes
// how the host is found. It is therefore removed before each test as well as after, which also
// covers a file left by a run that broke off.
class DiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override { RemoveSettings(); }
    void TearDown() override { RemoveSettings(); }

    static std::string SettingsFolder() { return Platform::ProgramFolder() + "config"; }
    static std::string SettingsFile() { return SettingsFolder() + "/interface.ini"; }

    static void WriteSettings(const std::string& content)
    {
        // The folder may still exist from the previous case, so the result is not checked.
        mkdir(SettingsFolder().c_str(), 0755);
        // The temporary stream is destroyed at the end of this statement, so the content is
        // written and closed before an object reads it.
        std::ofstream(SettingsFile(), std::ios::trunc) << content;
    }

    static void RemoveSettings()
    {
        // rmdir removes only an empty folder, so the file goes first. Both calls simply fail when
        // there is nothing to remove.
        std::remove(SettingsFile().c_str());
        rmdir(SettingsFolder().c_str());
    }

    CFixtureServer m_main;
};

} // namespace

TEST_F(DiscoveryTest, AnswersDecideTheHost)
{
    const struct
    {
        const char* situation;
        SAnswer answer;
        const char* host; // empty: the built-in address stays
    } cases[] = {
        {"student host given",
         {200, R"({"code":0,"result":{"studentHost":"https://s.example","teacherHost":"x"}})"},
         "https://s.example"},
        {"code missing counts as 0",
         {200, R"({"result":{"studentHost":"https://t.example"}})"},
         "https://t.example"},
        {"empty result", {200, R"({"code":0,"result":{}})"}, ""},
        {"only the teacher's host", {200, R"({"code":0,"result":{"teacherHost":"https://t.example"}})"}, ""},
        {"service error", {200, R"({"code":3,"result":{"studentHost":"https://s.example"}})"}, ""},
        {"code not a number", {200, R"({"code":"0","result":{"studentHost":"https://s.example"}})"}, ""},
        {"not JSON", {200, "<html>maintenance</html>"}, ""},
        {"status 404", {404, R"({"code":0,"result":{"studentHost":"https://s.example"}})"}, ""},
    };
    for (const auto& c : cases)
    {
        m_main.Answer("/quillon/hosts", c.answer);
        // Clearing just before construction leaves only this object's requests to count, while the
        // answer set above stays in place.
        m_main.Clear();
        // A non-empty agent is passed so that the empty header checked below means something.
        CVTStudentObject object("agent/1", m_main.Base());
        // *c.host is the first character, so an empty text selects the built-in address.
        EXPECT_EQ(object.GetHost(), *c.host ? std::string(c.host) : m_main.Base()) << c.situation;
        const auto requests = m_main.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.situation;
        EXPECT_EQ(requests[0].method, "GET");
        // Discovery sends neither a User-Agent nor cookies.
        EXPECT_EQ(requests[0].Header("user-agent"), "") << c.situation;
        EXPECT_EQ(requests[0].Header("cookie"), "") << c.situation;
    }
}

TEST_F(DiscoveryTest, DiscoveredHostServesTheCalls)
{
    // A second server plays the discovered host, so a login that still went to the built-in
    // address would leave its request list empty.
    CFixtureServer service;
    m_main.Answer("/quillon/hosts",
                  {200, R"({"code":0,"result":{"studentHost":")" + service.Base() + R"("}})"});
    service.Answer("/id/login/pwd", {200, R"({"code":0,"result":{"userId":12,"passToken":"p"}})"});
    CVTStudentObject object("", m_main.Base());
    std::string userInfo;
    EXPECT_EQ(object.LoginByPassword("13800138000", "pw", userInfo), 0);
    ASSERT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(service.LastRequest().path, "/id/login/pwd");
}

TEST_F(DiscoveryTest, TeacherReadsTeacherHost)
{
    m_main.Answer("/quillon/hosts",
                  {200, R"({"code":0,"result":{"studentHost":"s","teacherHost":"https://t"}})"});
    // Both hosts are in the answer, so the result shows which of the two keys the teacher object
    // reads.
    CVTTeacherObject teacher("", m_main.Base());
    EXPECT_EQ(teacher.GetHost(), "https://t");
}

TEST_F(DiscoveryTest, UnreachableServiceKeepsTheBuiltInAddress)
{
    std::string closedBase;
    {
        // The server ends with this block, which leaves a well-formed address where nothing
        // answers any more.
        CFixtureServer gone;
        closedBase = gone.Base();
    }
    CVTStudentObject object("", closedBase);
    EXPECT_EQ(object.GetHost(), closedBase);
}

TEST_F(DiscoveryTest, SettingsFileWinsWithoutDiscovery)
{
    m_main.Answer("/quillon/hosts", {200, R"({"code":0,"result":{"studentHost":"https://s.example"}})"});
    const struct
    {
        const char* situation;
        std::string content;
        // An empty text is itself an expected host here, so the built-in address needs the
        // separate nullopt.
        std::optional<std::string> host; // none: the built-in address
    } cases[] = {
        {"domain set", "[region]\ndomain=http://127.0.0.1:9\n", "http://127.0.0.1:9"},
        {"names in any case", "[Region]\nDomain = http://127.0.0.1:9\n", "http://127.0.0.1:9"},
        {"empty value gives an empty host", "[region]\ndomain=\n", ""},
        {"cut to 259 units", "[region]\ndomain=" + std::string(300, 'x') + "\n", std::string(259, 'x')},
        {"no domain key", "[region]\ndevelop=1\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases)
    {
        WriteSettings(c.content);
        m_main.Clear();
        CVTStudentObject student("", m_main.Base());
        CVTTeacherObject teacher("", m_main.Base());
        const std::string expected = c.host.value_or(m_main.Base());
        EXPECT_EQ(student.GetHost(), expected) << c.situation;
        EXPECT_EQ(teacher.GetHost(), expected) << c.situation;
        // Discovery had an answer ready but must not be asked. This holds even for the empty file
        // and the one without a domain: the file's presence alone rules discovery out, and the
        // built-in address is used.
        EXPECT_TRUE(m_main.Requests().empty()) << c.situation;
    }
}
