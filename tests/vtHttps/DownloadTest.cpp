// Downloads through the shipped library: temporary file, status rules, old files kept on
// failure, progress reports, release during a running download.
#include "Platform.h"
#include "ServiceTestSupport.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace vtHttp;

namespace
{

// One call of onProgressCallback. The members stand in the order of its parameters, because
// push_back below fills them by position.
struct SReport
{
    std::string speed;
    std::string remainTime;
    std::string percent;
    double dltotal;
    double dlnow;
    double ultotal;
    double ulnow;
};

// Collects the reports so that the test can check them after the transfer. Calls may come from a
// worker thread while the test thread reads, so one mutex guards the list.
class CRecordingCallback : public IVTHttpCallback
{
public:
    void onProgressCallback(const std::string& speed, const std::string& remainTime,
                            const std::string& percent, double dltotal, double dlnow, double ultotal,
                            double ulnow) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back({speed, remainTime, percent, dltotal, dlnow, ultotal, ulnow});
        // The flag is set once the release has returned, so a report that still arrives is counted
        // here and the test expects none.
        if (m_bReleased)
        {
            ++m_nAfterRelease;
        }
    }
    // Hands out a copy made under the lock, so the caller can walk through it while further
    // reports are added.
    std::vector<SReport> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

    std::atomic<bool> m_bReleased{false};
    std::atomic<int> m_nAfterRelease{0};

private:
    std::mutex m_mutex;
    std::vector<SReport> m_reports;
};

// "1.50 MB/s": a number with two decimals, a blank and one of the units.
bool IsSpeedText(const std::string& text)
{
    // In "1.50 MB/s" the dot is at 1 and the blank at 4, which is dot + 3. A text without a blank
    // fails the same comparison, as npos is not dot + 3.
    const auto dot = text.find('.');
    const auto blank = text.find(' ');
    if (dot == std::string::npos || dot == 0 || blank != dot + 3)
    {
        return false;
    }
    // Skips only the first dot, so a second one is rejected as a non-digit. The cast is needed
    // because isdigit is undefined for negative char values.
    for (std::size_t i = 0; i < blank; ++i)
    {
        if (i != dot && !std::isdigit(static_cast<unsigned char>(text[i])))
        {
            return false;
        }
    }
    const std::string unit = text.substr(blank + 1);
    return unit == "B/s" || unit == "KB/s" || unit == "MB/s" || unit == "G/s";
}

// "hh:mm:ss"
bool IsRemainText(const std::string& text)
{
    // The size is tested first; the fixed indexes here and in the loop below rely on it.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
    {
        return false;
    }
    // The places between the colons. Only digits are required, no ranges: "99:99:99" passes.
    for (std::size_t i : {0, 1, 3, 4, 6, 7})
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
        {
            return false;
        }
    }
    return true;
}

// Widens byte by byte without decoding, so it fits ASCII paths only.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class CDownloadTest : public CServiceTest
{
protected:
    // path has to start with a slash, because Base() ends with the port number.
    std::string Url(const std::string& path) const { return m_server.Base() + path; }

    // GoogleTest builds a new fixture object for each test, so tests do not share this folder
    // object.
    CScratchFolder m_scratch;
};

} // namespace

// The test never creates data/courses itself, so the file can only be there if the download made
// both levels.
TEST_F(CDownloadTest, FileLandsInMissingFolders)
{
    SAnswer answer;
    // A size instead of a text lets the server generate the body and send it in pieces of up to 64
    // KB, here five of them.
    answer.bodySize = 300000;
    m_server.Answer("/pkg/abc.zip", answer);
    const std::string folder = m_scratch.Path() + "/data/courses";
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/pkg/abc.zip"), Wide(folder), L"2_5_13.zip"), 0);
    EXPECT_EQ(ReadFile(folder + "/2_5_13.zip"), GeneratedBody(300000));
    EXPECT_FALSE(Exists(folder + "/2_5_13.zip.tmp"));

    // The request is a plain GET with User-Agent and Referer and without cookies.
    const SRecordedRequest r = m_server.LastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.Header("user-agent"), kUserAgent);
    EXPECT_EQ(r.Header("referer"), VTHTTPS_EXPECTED_REFERER);
    // Header() gives an empty string for a header that was not sent.
    EXPECT_EQ(r.Header("cookie"), "");

    // A second download replaces the file; a trailing separator changes nothing; the URL names it.
    m_server.Answer("/pkg/abc.zip", {200, "new"});
    EXPECT_EQ(m_pStudent->DownloadFile(Url("/pkg/abc.zip"), Wide(folder + "/"), L"2_5_13.zip"), 0);
    EXPECT_EQ(ReadFile(folder + "/2_5_13.zip"), "new");
    EXPECT_EQ(m_pStudent->DownloadFile(Url("/pkg/abc.zip"), Wide(folder), L""), 0);
    EXPECT_EQ(ReadFile(folder + "/abc.zip"), "new");
}

// Each case puts "old" into the target first, so the content afterwards shows whether the download
// replaced it. A refused status comes back as the result itself; a body that ends too early gives
// 18.
TEST_F(CDownloadTest, StatusRulesAndFailuresKeepTheOldFile)
{
    // The answer announces 1048576 bytes and the connection ends after 100000, so the client can
    // tell that the body is incomplete.
    SAnswer broken;
    broken.bodySize = 1 << 20;
    broken.breakAfter = 100000;
    // Without a length a chunked body still tells its end; a cut before the last chunk is an error.
    SAnswer brokenChunked = broken;
    brokenChunked.noContentLength = true;
    const struct
    {
        const char* situation;
        SAnswer answer;
        // The three download methods share this signature, so a member pointer lets one table
        // cover them and show where they differ: 226 is an error for a file or package but a
        // success for a resource.
        int (IVTStudentHttpInterface::*download)(const std::string&, const std::wstring&,
                                                 const std::wstring&);
        int result;
        std::string content; // of the target afterwards
    } cases[] = {
        {"404 page",
         {404, "<html>gone</html>", "text/html"},
         &IVTStudentHttpInterface::DownloadPackage,
         404,
         "old"},
        {"500", {500, "x"}, &IVTStudentHttpInterface::DownloadFile, 500, "old"},
        {"226 for a file", {226, "im used"}, &IVTStudentHttpInterface::DownloadFile, 226, "old"},
        {"226 for a package", {226, "im used"}, &IVTStudentHttpInterface::DownloadPackage, 226, "old"},
        {"226 for a resource", {226, "im used"}, &IVTStudentHttpInterface::DownloadResource, 0, "im used"},
        {"200 for a resource", {200, "res"}, &IVTStudentHttpInterface::DownloadResource, 0, "res"},
        {"connection lost", broken, &IVTStudentHttpInterface::DownloadPackage, 18, "old"},
        {"chunked body cut", brokenChunked, &IVTStudentHttpInterface::DownloadPackage, 18, "old"},
        {"empty body", {200, ""}, &IVTStudentHttpInterface::DownloadPackage, 0, "old"},
    };
    const std::string target = m_scratch.Path() + "/p.zip";
    for (const auto& c : cases)
    {
        // Replaces the answer of the case before, as all cases use the same path.
        m_server.Answer("/p.zip", c.answer);
        WriteFile(target, "old");
        // The inner parentheses are required: a call binds tighter than .* does.
        EXPECT_EQ(((*m_pStudent).*c.download)(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), c.result)
            << c.situation;
        EXPECT_EQ(ReadFile(target), c.content) << c.situation;
        // The broken answers carry neither ETag nor Last-Modified, so even a cut package leaves no
        // temporary file. With a validator it would stay, as the tests for continued packages
        // show.
        EXPECT_FALSE(Exists(target + ".tmp")) << c.situation;
    }

    // An empty body creates nothing where nothing was.
    m_server.Answer("/p.zip", {200, ""});
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"new.zip"), 0);
    EXPECT_FALSE(Exists(m_scratch.Path() + "/new.zip"));
    // Unreachable host.
    std::string closed;
    {
        // Started only to get a port number. The server is gone at the end of the block, so
        // nothing listens there when the download tries to connect.
        CFixtureServer gone;
        closed = gone.Base();
    }
    EXPECT_EQ(m_pStudent->DownloadPackage(closed + "/p.zip", Wide(m_scratch.Path()), L"p.zip"), 7);
    EXPECT_EQ(ReadFile(target), "old");
}

TEST_F(CDownloadTest, RedirectToAnotherHostIsFollowed)
{
    CFixtureServer other;
    m_server.Answer("/p.zip",
                    {302, "", "text/plain", "http://localhost:" + std::to_string(other.Port()) + "/p.zip"});
    other.Answer("/p.zip", {200, "moved package"});
    EXPECT_EQ(0, m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"));
    EXPECT_EQ("moved package", ReadFile(m_scratch.Path() + "/p.zip"));
    // Has to stop the test on failure: without a request LastRequest() is empty and the cookie
    // check below would pass for nothing.
    ASSERT_EQ(1u, other.Requests().size());
    EXPECT_EQ("", other.LastRequest().Header("cookie"));
}

// Takes three failures in turn: the folder cannot be made, the finished file cannot be moved into
// place, and the path is too long.
TEST_F(CDownloadTest, DiskFailuresAreReported)
{
    m_server.Answer("/p.zip", {200, "data"});
    // The folder cannot be made: a file stands in its place.
    WriteFile(m_scratch.Path() + "/blocker", "x");
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path() + "/blocker/sub"), L"p.zip"),
              23);

    // The final move cannot replace the target (a folder with content): the target stays.
    const std::string target = m_scratch.Path() + "/busy.zip";
    // A directory that holds a file cannot be replaced by a rename, which makes the last step fail
    // after a complete transfer.
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    WriteFile(target + "/inside", "keep");
    // Only a result other than 0 is required here, not a certain code.
    EXPECT_NE(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"busy.zip"), 0);
    EXPECT_EQ(ReadFile(target + "/inside"), "keep");
    EXPECT_FALSE(Exists(target + ".tmp"));

    // A path over the limit is refused before any request.
    m_server.Clear();
    // Clear() dropped the recorded requests but not the answer for /p.zip, so a request would
    // still be served and recorded. The empty list below therefore proves that none was sent.
    EXPECT_NE(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path() + "/" + std::string(260, 'd')),
                                          L"p.zip"),
              0);
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(CDownloadTest, EmptyFolderMeansTheProgramsDownloadFolder)
{
    m_server.Answer("/pkg/p.zip", {200, "zip"});
    // With folder and name both empty, the last part of the URL serves twice: as a folder below
    // download and as the file in it.
    const std::string folder = Platform::ProgramFolder() + "download/p.zip";
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/pkg/p.zip"), L"", L""), 0);
    EXPECT_EQ(ReadFile(folder + "/p.zip"), "zip");
    // This folder lies outside the scratch folder, so the test clears it itself, from the inside
    // out. rmdir removes only empty directories, so a download folder with other content stays.
    std::remove((folder + "/p.zip").c_str());
    rmdir(folder.c_str());
    rmdir((Platform::ProgramFolder() + "download").c_str());
}

// The transfer takes about three seconds, long enough for several reports. Each report is checked
// by itself and the percentages also against the one before.
TEST_F(CDownloadTest, ProgressOncePerSecond)
{
    // 3 MB at 1 MB/s.
    SAnswer steady = Streamed(3 << 20, 1 << 20);
    m_server.Answer("/p.zip", steady);
    CRecordingCallback callback;
    m_pStudent->SetCallback(&callback);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // At most one report per change of the clock's second.
    const auto reports = callback.Reports();
    // About three seconds contain at least two changes of the clock's second.
    EXPECT_GE(reports.size(), 2u);
    // A span of 3.2 s can touch four changes of the second; the limit is then 3 + 2 = 5, which
    // leaves one to spare.
    EXPECT_LE(reports.size(), static_cast<std::size_t>(took) + 2);
    // Below any valid value, so a first report of 0 percent passes the comparison.
    int lastPercent = -1;
    for (const SReport& r : reports)
    {
        EXPECT_TRUE(IsSpeedText(r.speed)) << r.speed;
        EXPECT_EQ(r.dltotal, 3 << 20);
        EXPECT_EQ(r.ultotal, 0);
        EXPECT_EQ(r.ulnow, 0);
        if (r.speed == "0.00 B/s")
        {
            // No average speed yet: no estimate either.
            EXPECT_EQ(r.percent, "");
            EXPECT_EQ(r.remainTime, "");
            continue;
        }
        EXPECT_TRUE(IsRemainText(r.remainTime)) << r.remainTime;
        const int percent = std::stoi(r.percent);
        // Converting back shows that the text is a bare number: stoi alone would also take "45%"
        // or "07".
        EXPECT_EQ(std::to_string(percent), r.percent);
        EXPECT_GE(percent, lastPercent);
        EXPECT_LE(percent, 100);
        // The percentage is cut off, not rounded: 2 MB of 3 MB is 66.
        EXPECT_EQ(percent, static_cast<int>(r.dlnow / r.dltotal * 100));
        lastPercent = percent;
    }

    // Without a length announced there is nothing to report; without a receiver neither.
    steady.noContentLength = true;
    // Same size and rate as before, so the transfer lasts long enough for reports and their
    // absence means something.
    m_server.Answer("/q.zip", steady);
    CRecordingCallback unannounced;
    m_pStudent->SetCallback(&unannounced);
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/q.zip"), Wide(m_scratch.Path()), L"q.zip"), 0);
    EXPECT_TRUE(unannounced.Reports().empty());
    EXPECT_EQ(ReadFile(m_scratch.Path() + "/q.zip"), GeneratedBody(3 << 20));
    // The recording callbacks are locals of this test while m_pStudent belongs to the fixture, so
    // the pointer must not stay behind.
    m_pStudent->SetCallback(nullptr);
}

// DownloadPackage blocks, so it runs in a worker while the test thread releases the object under
// it. The release has to end the transfer, return soon and let no report through afterwards.
TEST_F(CDownloadTest, ReleaseDuringADownload)
{
    SAnswer stalled;
    stalled.bodySize = 1 << 20;
    // After 100000 bytes the server sends nothing more but keeps the connection open, so no
    // arriving data can wake the client.
    stalled.stallAfter = 100000;
    const struct
    {
        const char* situation;
        SAnswer answer;
    } cases[] = {
        {"body arriving (40 s in all)", Streamed(10 << 20, 256 << 10)},
        {"body stalled", stalled},
    };
    for (const auto& c : cases)
    {
        m_server.Answer("/p.zip", c.answer);
        CRecordingCallback callback;
        // An object of its own, since it is released in the loop; the fixture's m_pStudent is not
        // touched.
        IVTStudentHttpInterface* object = CreateStudentObject(kUserAgent);
        object->SetCallback(&callback);
        const std::string target = m_scratch.Path() + "/p.zip";
        int result = -1;
        // The lambda refers to locals of this loop pass, so the thread must be joined before the
        // pass ends.
        std::thread worker(
            [&] { result = object->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"); });
        // Long enough for at least two changes of the clock's second, so a report is due by now,
        // and far too short for either transfer to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_FALSE(callback.Reports().empty()) << c.situation;
        // While it runs the data go to the temporary file only.
        EXPECT_TRUE(Exists(target + ".tmp")) << c.situation;
        EXPECT_FALSE(Exists(target)) << c.situation;
        const auto start = std::chrono::steady_clock::now();
        FreeStudentObject(object);
        // Set only after the release has returned; reports during the release are still allowed.
        callback.m_bReleased = true;
        // Taken before join(), so it measures the release alone.
        const auto took = std::chrono::steady_clock::now() - start;
        worker.join();
        // Read after join(), which makes the worker's write visible here. Either code is accepted
        // for the aborted transfer.
        EXPECT_TRUE(result == 23 || result == 42) << c.situation << ": " << result;
        EXPECT_LT(took, std::chrono::seconds(3)) << c.situation;
        // The callback dies at the end of this pass, so a later report would reach a destroyed
        // object.
        EXPECT_EQ(callback.m_nAfterRelease, 0) << c.situation;
        EXPECT_FALSE(Exists(target)) << c.situation;
        EXPECT_FALSE(Exists(target + ".tmp")) << c.situation;
    }
}

namespace
{

// A package download whose body is cut after 100000 of its 300000 bytes.
SAnswer CutPackage(const SAnswer& validators)
{
    // Works on a copy, so the same validators can be used again for the answer that follows.
    SAnswer cut = validators;
    cut.bodySize = 300000;
    cut.breakAfter = 100000;
    return cut;
}

// etag goes out as given, so the caller includes the quotes, and W/ for a weak one.
SAnswer WithEtag(const std::string& etag)
{
    SAnswer answer;
    answer.etag = etag;
    return answer;
}

SAnswer WithDate(const std::string& date)
{
    SAnswer answer;
    answer.lastModified = date;
    return answer;
}

// The fixture server compares this date with If-Range as text and never parses it.
const char kDate[] = "Wed, 21 Oct 2026 07:28:00 GMT";

} // namespace

// Each case has two transfers: the first ends after 100000 of 300000 bytes and leaves a temporary
// file, the second must ask for the rest only and complete it. The validator from the first answer
// comes back as If-Range.
TEST_F(CDownloadTest, CutPackageIsContinuedWhereItStopped)
{
    const struct
    {
        const char* situation;
        SAnswer validators;
        // The value expected in the second request's If-Range header.
        std::string ifRange;
        bool cutByRelease; // the object is released during the transfer instead of the line breaking
    } cases[] = {
        {"ETag, connection lost", WithEtag("\"v1\""), "\"v1\"", false},
        {"Last-Modified, connection lost", WithDate(kDate), kDate, false},
        // A weak ETag cannot be sent as If-Range: the date is.
        {"weak ETag and Last-Modified",
         []
         {
             SAnswer a = WithDate(kDate);
             a.etag = "W/\"v1\"";
             return a;
         }(),
         kDate, false},
        {"ETag, object released", WithEtag("\"v1\""), "\"v1\"", true},
    };
    const std::string folder = m_scratch.Path() + "/courses";
    const std::string target = folder + "/2_5_13.zip";
    for (const auto& c : cases)
    {
        m_server.Clear();
        if (c.cutByRelease)
        {
            SAnswer stalled = c.validators;
            stalled.bodySize = 300000;
            // Stalling at a fixed byte makes the size of the partial file known although the
            // release comes at an arbitrary moment.
            stalled.stallAfter = 100000;
            m_server.Answer("/p.zip", stalled);
            IVTStudentHttpInterface* object = CreateStudentObject(kUserAgent);
            int result = -1;
            std::thread worker(
                [&] { result = object->DownloadPackage(Url("/p.zip"), Wide(folder), L"2_5_13.zip"); });
            // Gives the first 100000 bytes time to arrive; the server then waits, so a longer
            // sleep would change nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            FreeStudentObject(object);
            worker.join();
            EXPECT_TRUE(result == 23 || result == 42) << c.situation << ": " << result;
        }
        else
        {
            m_server.Answer("/p.zip", CutPackage(c.validators));
            EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(folder), L"2_5_13.zip"), 18)
                << c.situation;
        }
        EXPECT_FALSE(Exists(target)) << c.situation;
        // Each generated byte depends only on its index, so the shorter body equals the first
        // 100000 bytes of the full one.
        EXPECT_EQ(ReadFile(target + ".tmp"), GeneratedBody(100000)) << c.situation;

        // The rest at 100 KB/s, so that progress is reported on the way.
        SAnswer rest = c.validators;
        // bodySize is that of the whole file; the server itself skips the part before the
        // requested start. The remaining 200000 bytes take about two seconds.
        rest.bodySize = 300000;
        rest.bytesPerSecond = 100000;
        m_server.Answer("/p.zip", rest);
        CRecordingCallback callback;
        m_pStudent->SetCallback(&callback);
        EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(folder), L"2_5_13.zip"), 0) << c.situation;
        m_pStudent->SetCallback(nullptr);
        const SRecordedRequest resumed = m_server.LastRequest();
        EXPECT_EQ(resumed.Header("range"), "bytes=100000-") << c.situation;
        EXPECT_EQ(resumed.Header("if-range"), c.ifRange) << c.situation;
        // Compares inside EXPECT_TRUE, so a failure does not print both bodies of 300000 bytes.
        EXPECT_TRUE(ReadFile(target) == GeneratedBody(300000)) << c.situation;
        EXPECT_FALSE(Exists(target + ".tmp")) << c.situation;
        EXPECT_FALSE(Exists(target + ".tmp.resume")) << c.situation;
        // Progress goes on from the third that was there.
        const auto reports = callback.Reports();
        ASSERT_FALSE(reports.empty()) << c.situation;
        for (const SReport& r : reports)
        {
            // The total is that of the whole file, although the 206 answer announces only the
            // 200000 bytes still to come.
            EXPECT_EQ(r.dltotal, 300000) << c.situation;
            EXPECT_GE(r.dlnow, 100000) << c.situation;
            if (!r.percent.empty())
            {
                // 100000 of 300000 is 33.3 percent, cut off to 33.
                EXPECT_GE(std::stoi(r.percent), 33) << c.situation;
            }
        }
        // The next case expects no target after its first transfer, so the finished file has to
        // go.
        std::remove(target.c_str());
    }
}

// Starts each case from a cut package, then lets the server answer the request for the rest with
// something that must not be appended. The result has to be the second answer's body alone.
TEST_F(CDownloadTest, PartialPackageIsDroppedWhenTheServerCannotContinueIt)
{
    // The second answer's body differs from the first, so a file pieced together would show.
    const std::string changed(300000, 'x');
    SAnswer ignoring = WithEtag("\"v1\"");
    ignoring.range = ERange::Ignore;
    // The server honours Range here, but If-Range still names "v1", so it sends the whole new file
    // with 200.
    SAnswer newVersion = WithEtag("\"v2\"");
    SAnswer newDate = WithDate("Thu, 22 Oct 2026 07:28:00 GMT");
    // A server that sends the rest whatever If-Range says: the client sees the other ETag itself.
    SAnswer blind = WithEtag("\"v2\"");
    blind.range = ERange::HonourBlindly;
    const struct
    {
        const char* situation;
        SAnswer first;
        SAnswer second;
        std::string body; // of the second answer
        // Two when the second request already brings the whole file with 200. Three when a 206
        // with another ETag has to be discarded and the file requested once more.
        std::size_t requests;
    } cases[] = {
        {"server ignores Range", WithEtag("\"v1\""), ignoring, GeneratedBody(300000), 2},
        {"ETag changed", WithEtag("\"v1\""), newVersion, changed, 2},
        {"Last-Modified changed", WithDate(kDate), newDate, changed, 2},
        {"ETag changed, server honours Range blindly", WithEtag("\"v1\""), blind, changed, 3},
    };
    const std::string target = m_scratch.Path() + "/p.zip";
    for (const auto& c : cases)
    {
        m_server.Clear();
        m_server.Answer("/p.zip", CutPackage(c.first));
        EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), 18)
            << c.situation;
        SAnswer second = c.second;
        // bodySize stays 0 in these answers, so the server sends this text instead of a generated
        // body.
        second.body = c.body;
        m_server.Answer("/p.zip", second);
        EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), 0)
            << c.situation;
        const auto requests = m_server.Requests();
        // Has to stop the test on failure, because requests[1] is read next.
        ASSERT_EQ(requests.size(), c.requests) << c.situation;
        EXPECT_EQ(requests[1].Header("range"), "bytes=100000-") << c.situation;
        // The third request must come without Range, or the server would send only the rest again.
        EXPECT_EQ(requests.back().Header("range"), c.requests == 3 ? "" : "bytes=100000-") << c.situation;
        EXPECT_TRUE(ReadFile(target) == c.body) << c.situation;
        EXPECT_FALSE(Exists(target + ".tmp")) << c.situation;
        EXPECT_FALSE(Exists(target + ".tmp.resume")) << c.situation;
        // Three cases end with the same content, so a file left from one could hide a failure in
        // the next.
        std::remove(target.c_str());
    }

    // Without a validator, and for files other than packages, nothing is kept to continue.
    const struct
    {
        const char* situation;
        SAnswer validators;
        int (IVTStudentHttpInterface::*download)(const std::string&, const std::wstring&,
                                                 const std::wstring&);
    } dropped[] = {
        {"no validator", SAnswer(), &IVTStudentHttpInterface::DownloadPackage},
        {"weak ETag only", WithEtag("W/\"v1\""), &IVTStudentHttpInterface::DownloadPackage},
        {"a file, not a package", WithEtag("\"v1\""), &IVTStudentHttpInterface::DownloadFile},
    };
    // All three transfers break like those above, with 18; the difference is that no temporary
    // file may remain.
    for (const auto& c : dropped)
    {
        m_server.Clear();
        m_server.Answer("/p.zip", CutPackage(c.validators));
        EXPECT_EQ(((*m_pStudent).*c.download)(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), 18)
            << c.situation;
        EXPECT_FALSE(Exists(target + ".tmp")) << c.situation;
        EXPECT_FALSE(Exists(target + ".tmp.resume")) << c.situation;
    }

    // An error answer to the request for the rest leaves the partial file to continue later.
    m_server.Answer("/p.zip", CutPackage(WithEtag("\"v1\"")));
    // First of three steps on one partial file: cut at 100000 bytes, refused with 503, then
    // completed.
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), 18);
    m_server.Answer("/p.zip", {503, "<html>busy</html>", "text/html"});
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), 503);
    // The 503 page must not get into the partial file, neither appended nor in its place.
    EXPECT_EQ(ReadFile(target + ".tmp"), GeneratedBody(100000));
    SAnswer whole = WithEtag("\"v1\"");
    whole.bodySize = 300000;
    m_server.Answer("/p.zip", whole);
    EXPECT_EQ(m_pStudent->DownloadPackage(Url("/p.zip"), Wide(m_scratch.Path()), L"p.zip"), 0);
    // The request still starts at 100000, so the refused attempt has cost nothing of what was
    // loaded.
    EXPECT_EQ(m_server.LastRequest().Header("range"), "bytes=100000-");
    EXPECT_TRUE(ReadFile(target) == GeneratedBody(300000));
}
