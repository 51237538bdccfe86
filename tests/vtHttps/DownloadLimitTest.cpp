// Downloads have no limit for the whole transfer, only for a stall; service calls keep theirs. Both
// limits are lowered here so that the cases take seconds, not minutes.
#include "Download.h"
#include "FixtureServer.h"
#include "Transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace vtHttp;

namespace
{

// Drops every progress report, so the tests judge a transfer only by its return code, its files
// and the time it took.
class CSilentSink : public IVTProgressSink
{
public:
    bool HasReceiver() override { return false; }
    void Report(const SProgressTexts&, double, double, double, double) override {}
};

// A file that can't be opened reads as an empty string, so callers can't tell a missing file from
// an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class CDownloadLimitTest : public ::testing::Test
{
protected:
    CDownloadLimitTest()
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array; the result
        // is copied into a string because the array ends with the constructor.
        char pattern[] = "/tmp/vthttps-limit.XXXXXX";
        const char* made = mkdtemp(pattern);
        m_sFolder = made != nullptr ? made : "";
        m_paths.target = m_sFolder + "/p.zip";
        m_paths.temporary = m_paths.target + ".tmp";
        m_paths.resumeInfo = m_paths.temporary + ".resume";
        m_settings.requestSeconds = 1;
        m_settings.stallSeconds = 2;
    }
    ~CDownloadLimitTest() override
    {
        // The folder comes last because std::remove deletes a directory only once it is empty.
        // Files a test never created just fail to be removed, which is ignored.
        for (const std::string& path : {m_paths.target, m_paths.temporary, m_paths.resumeInfo, m_sFolder})
        {
            std::remove(path.c_str());
        }
    }

    int Download(const SAnswer& answer, bool resumable = false)
    {
        m_server.Answer("/p.zip", answer);
        SDownloadRules rules;
        rules.resumable = resumable;
        return PerformDownload(m_server.Base() + "/p.zip", m_paths, m_settings, m_closing, m_sink, rules);
    }

    // The steady clock keeps the measured time unaffected by changes to the system time.
    static double SecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    CFixtureServer m_server;
    std::string m_sFolder;
    SDownloadPaths m_paths;
    STransferSettings m_settings;
    std::atomic<bool> m_closing{false};
    CSilentSink m_sink;
};

} // namespace

TEST_F(CDownloadLimitTest, SlowDownloadOutlastsTheRequestLimit)
{
    // About three seconds at a steady 20 KB/s: three times the service call's limit.
    const SAnswer slow = Streamed(60000, 20000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Download(slow), 0);
    // 60000 bytes at 20000 per second take about 3 s. Requiring more than 2 s proves the body
    // really was slow and outlasted the 1 s request limit.
    EXPECT_GT(SecondsSince(start), 2.0);
    EXPECT_TRUE(ReadFile(m_paths.target) == GeneratedBody(60000));

    // The same answer to a service call ends at its limit.
    SRequest request;
    // The server still holds the slow answer that Download() set for this path.
    request.url = m_server.Base() + "/p.zip";
    std::string response;
    EXPECT_EQ(PerformRequest(request, m_settings, m_closing, response), 28);
}

TEST_F(CDownloadLimitTest, StallEndsTheDownloadWithTheTimeLimitError)
{
    SAnswer stalled;
    stalled.bodySize = 200000;
    stalled.stallAfter = 50000;
    stalled.etag = "\"v1\"";
    SAnswer silent = stalled;
    // Longer than the 6 s upper bound below, so a download that waited for the answer would fail
    // the case.
    silent.delayMs = 8000; // nothing at all, not even the headers
    const struct
    {
        const char* situation;
        SAnswer answer;
        std::string partial; // kept to continue
    } cases[] = {
        {"body stops", stalled, GeneratedBody(50000)},
        {"no answer", silent, ""},
    };
    for (const auto& c : cases)
    {
        // Otherwise the 50000 bytes kept by the first case would still be there when the second
        // expects nothing.
        std::remove(m_paths.temporary.c_str());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Download(c.answer, true), 28) << c.situation;
        const double took = SecondsSince(start);
        // Slightly under the 2 s stall limit, to allow for timer inaccuracy.
        EXPECT_GE(took, 1.9) << c.situation;
        EXPECT_LT(took, 6.0) << c.situation;
        EXPECT_TRUE(ReadFile(m_paths.temporary) == c.partial) << c.situation;
    }
}
