// lessond's package files asked for in part, as a download continued after a cut asks: the
// status, Content-Range and bytes of each Range / If-Range form, over a raw loopback connection.

#include "LessondProcess.h"
#include "RawConnection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
// The file name matches the one SetUpTestSuite reads from the packages directory; change both
// together.
const char kPackagePath[] = "/quillon/courseware/file/1_2_4.zip";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One answer split at its blank line. status stays 0 when no status line was recognised.
struct SAnswer
{
    int status = 0;
    // Keeps the CRLF of its last header line; Header needs it to find where a value ends.
    std::string head;
    std::string body;

    // The value of the one header line of that name, "" when there is none.
    std::string Header(const std::string& name) const
    {
        // Only the search runs on the lowered copy. Lowering keeps every offset, so the value is
        // cut from head with its case intact, as tags and dates need.
        std::string lowerHead = head;
        std::transform(lowerHead.begin(), lowerHead.end(), lowerHead.begin(), ::tolower);
        std::string lowerName = name;
        std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);
        // The leading CRLF ties the match to the start of a line, so a name is not found inside a
        // longer one.
        const std::string key = "\r\n" + lowerName + ": ";
        const size_t at = lowerHead.find(key);
        if (at == std::string::npos)
        {
            return {};
        }
        // The CRLF that ends the first value can already begin the second match, so repeated
        // headers in adjacent lines are caught as well.
        EXPECT_EQ(lowerHead.find(key, at + 1), std::string::npos) << name << " twice";
        const size_t begin = at + key.size();
        return head.substr(begin, head.find("\r\n", begin) - begin);
    }
};

// Each header in extraHeaders must end in CRLF; the final "\r\n" added here closes the head. Every
// call opens its own connection and reads until the service closes it.
SAnswer Fetch(int port, const std::string& extraHeaders, const std::string& method = "GET",
              const std::string& path = kPackagePath)
{
    CRawConnection connection(port);
    EXPECT_TRUE(connection.IsOpen());
    connection.Send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                    extraHeaders + "\r\n");
    const std::string text = connection.ReadAll(std::chrono::seconds(20));
    SAnswer answer;
    answer.status = StatusOf(text);
    const size_t end = text.find("\r\n\r\n");
    // Without a blank line head and body stay empty, though status may be set.
    if (end != std::string::npos)
    {
        // For "HTTP/1.1 200 OK\r\nA: b\r\n\r\nxyz" the blank line is found at 21: head is the
        // first 23 bytes, body starts at 25.
        answer.head = text.substr(0, end + 2);
        answer.body = text.substr(end + 4);
    }
    return answer;
}

// The tests share one service and one reference copy of its package. Further services get sibling
// directories under s_dataDir, so one removal at the end clears them all.
class PackageRangeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dataDir = fs::temp_directory_path() / ("lessond-range-" + std::to_string(getpid()));
        fs::remove_all(s_dataDir);
        s_pService = new CLessondProcess((s_dataDir / "one").string());
        ASSERT_FALSE(s_pService->Base().empty());
        // Read only once the service is known to be up, because the directory was emptied before
        // its start. These bytes are the reference for every body compared below.
        s_file = ReadFile(s_dataDir / "one" / "packages" / "1_2_4.zip");
        // The range cases use fixed offsets up to 199 and a suffix of 50; a tiny file would turn
        // them into other cases.
        ASSERT_GT(s_file.size(), 1000u);
    }
    static void TearDownTestSuite()
    {
        delete s_pService;
        s_pService = nullptr;
        fs::remove_all(s_dataDir);
    }

    static fs::path s_dataDir;
    static CLessondProcess* s_pService;
    static std::string s_file;
};

fs::path PackageRangeTest::s_dataDir;
CLessondProcess* PackageRangeTest::s_pService = nullptr;
std::string PackageRangeTest::s_file;
} // namespace

TEST_F(PackageRangeTest, WholeFileNamesItsVersion)
{
    const SAnswer whole = Fetch(s_pService->Port(), "");
    ASSERT_EQ(200, whole.status);
    // Compared inside EXPECT_TRUE so that a failure does not print the whole zip.
    EXPECT_TRUE(whole.body == s_file);
    EXPECT_EQ(std::to_string(s_file.size()), whole.Header("Content-Length"));
    EXPECT_EQ("bytes", whole.Header("Accept-Ranges"));
    EXPECT_EQ("", whole.Header("Content-Range"));
    const std::string etag = whole.Header("ETag");
    // 32 characters and the two quotes.
    ASSERT_EQ(34u, etag.size()) << etag;
    EXPECT_EQ('"', etag.front());
    EXPECT_EQ('"', etag.back());
    const std::string date = whole.Header("Last-Modified");
    // The fixed-length HTTP date, as in "Sun, 06 Nov 1994 08:49:37 GMT".
    EXPECT_EQ(29u, date.size()) << date;
    EXPECT_EQ(" GMT", date.substr(date.size() - 4)) << date;

    // The head alone tells the same.
    const SAnswer head = Fetch(s_pService->Port(), "", "HEAD");
    EXPECT_EQ(200, head.status);
    EXPECT_EQ(etag, head.Header("ETag"));
    EXPECT_EQ(date, head.Header("Last-Modified"));
    // Fetch reads until the connection closes, so body bytes sent after a HEAD would show up here.
    EXPECT_EQ("", head.body);

    // Another service building the same courseware serves the same tag: a download cut by a
    // restart is continued afterwards.
    CLessondProcess other((s_dataDir / "two").string());
    ASSERT_FALSE(other.Base().empty());
    const SAnswer again = Fetch(other.Port(), "");
    EXPECT_TRUE(again.body == s_file);
    // The second service has a data directory of its own, so the tag can't depend on where the
    // package lies.
    EXPECT_EQ(etag, again.Header("ETag"));
}

TEST_F(PackageRangeTest, RangeAndIfRange)
{
    const SAnswer whole = Fetch(s_pService->Port(), "");
    const std::string etag = whole.Header("ETag");
    const std::string date = whole.Header("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_FALSE(date.empty());
    const size_t total = s_file.size();
    // n is the first offset past the end and last the final valid one: for 5000 bytes, 5000 and
    // 4999.
    const std::string n = std::to_string(total);
    const std::string last = std::to_string(total - 1);
    // The year takes offsets 12 to 15 of the date, so this swaps it for 1999 and leaves the rest,
    // still in the form of a date.
    const std::string otherDate = date.substr(0, 12) + "1999" + date.substr(16);
    // The rows also fix which check comes first: a start past the end gives 416 while If-Range
    // matches, but 200 with the whole file when it names an old version. "bytes=-", with neither
    // start nor suffix, is answered as if no range had been asked.
    const struct
    {
        std::string headers;
        int status;
        // Where the expected body lies in s_file; both are 0 and unused for 416.
        size_t first; // of the bytes sent (206 and 200)
        size_t length;
    } cases[] = {
        {"Range: bytes=100-\r\n", 206, 100, total - 100},
        {"Range: bytes=100-199\r\n", 206, 100, 100},
        {"Range: bytes=0-0\r\n", 206, 0, 1},
        {"Range: bytes=" + last + "-\r\n", 206, total - 1, 1},
        {"Range: bytes=-50\r\n", 206, total - 50, 50},
        // Past the end is cut to the end; a suffix longer than the file is all of it.
        {"Range: bytes=100-" + std::to_string(total + 1000) + "\r\n", 206, 100, total - 100},
        {"Range: bytes=-" + std::to_string(total + 10) + "\r\n", 206, 0, total},
        {"Range: bytes=" + n + "-\r\n", 416, 0, 0},
        {"Range: bytes=" + std::to_string(total + 5) + "-" + std::to_string(total + 9) + "\r\n", 416, 0, 0},
        {"Range: bytes=-0\r\n", 416, 0, 0},
        // Several ranges get the whole file.
        {"Range: bytes=0-9,20-29\r\n", 200, 0, total},
        {"Range: bytes=-\r\n", 200, 0, total},
        // The same version: the part; another one (or a weak tag, or another date): the whole file.
        {"Range: bytes=100-\r\nIf-Range: " + etag + "\r\n", 206, 100, total - 100},
        {"Range: bytes=100-\r\nIf-Range: " + date + "\r\n", 206, 100, total - 100},
        {"Range: bytes=100-\r\nIf-Range: \"0123456789abcdef0123456789abcdef\"\r\n", 200, 0, total},
        {"Range: bytes=100-\r\nIf-Range: W/" + etag + "\r\n", 200, 0, total},
        {"Range: bytes=100-\r\nIf-Range: " + otherDate + "\r\n", 200, 0, total},
        {"Range: bytes=" + n + "-\r\nIf-Range: " + etag + "\r\n", 416, 0, 0},
        {"Range: bytes=" + n + "-\r\nIf-Range: \"old\"\r\n", 200, 0, total},
        // If-Range without Range asks for nothing less than the whole.
        {"If-Range: \"old\"\r\n", 200, 0, total},
    };
    for (const auto& c : cases)
    {
        const SAnswer a = Fetch(s_pService->Port(), c.headers);
        // Fatal, because the checks below are chosen by the expected status.
        ASSERT_EQ(c.status, a.status) << c.headers;
        EXPECT_EQ(etag, a.Header("ETag")) << c.headers;
        EXPECT_EQ(date, a.Header("Last-Modified")) << c.headers;
        // Content-Length counts the part that was sent, not the whole file.
        EXPECT_EQ(std::to_string(a.body.size()), a.Header("Content-Length")) << c.headers;
        if (c.status == 416)
        {
            // A refused range still tells the file's length, with "*" in place of the offsets.
            EXPECT_EQ("bytes */" + n, a.Header("Content-Range")) << c.headers;
            EXPECT_EQ("", a.body) << c.headers;
            continue;
        }
        // The last offset is inclusive: first 100 and length 100 give "bytes 100-199/" and the
        // total. A 200 must have no Content-Range, which Header reports as "".
        const std::string range = c.status == 206 ? "bytes " + std::to_string(c.first) + "-" +
                                                        std::to_string(c.first + c.length - 1) + "/" + n
                                                  : "";
        EXPECT_EQ(range, a.Header("Content-Range")) << c.headers;
        EXPECT_EQ(c.length, a.body.size()) << c.headers;
        EXPECT_TRUE(a.body == s_file.substr(c.first, c.length)) << c.headers;
    }
}

// A file served without a digest (the installer) is named by its length, time and inode: rewritten
// in place with the same length, its old tag asks for the whole new file.
TEST_F(PackageRangeTest, RewrittenFileIsAnotherVersion)
{
    const fs::path installer = s_dataDir / "installer.bin";
    // The temporary stream is closed at the end of the statement, so all 5000 bytes are written
    // before the service starts.
    std::ofstream(installer, std::ios::binary) << std::string(5000, 'a');
    CLessondProcess service((s_dataDir / "installer").string(), {"--installer", installer.string()});
    ASSERT_FALSE(service.Base().empty());
    const std::string path = "/quillon/file/student/Quillon-2.1.3.2";
    const SAnswer first = Fetch(service.Port(), "Range: bytes=4000-\r\n", "GET", path);
    ASSERT_EQ(206, first.status);
    // Offsets 4000 to 4999 are the last 1000 bytes.
    EXPECT_EQ("bytes 4000-4999/5000", first.Header("Content-Range"));
    EXPECT_EQ(std::string(1000, 'a'), first.body);
    const std::string etag = first.Header("ETag");
    ASSERT_FALSE(etag.empty());
    // The tag has to hold still while the file does; otherwise the difference checked below would
    // prove nothing.
    EXPECT_EQ(etag, Fetch(service.Port(), "", "GET", path).Header("ETag"));

    // Truncating keeps the inode and the new text keeps the length, which leaves the time to tell
    // the versions apart.
    std::ofstream(installer, std::ios::binary | std::ios::trunc) << std::string(5000, 'b');
    const SAnswer second =
        Fetch(service.Port(), "Range: bytes=4000-\r\nIf-Range: " + etag + "\r\n", "GET", path);
    EXPECT_EQ(200, second.status);
    EXPECT_NE(etag, second.Header("ETag"));
    // All 5000 bytes are new; a 206 would have joined 1000 of them to 4000 old ones.
    EXPECT_EQ(std::string(5000, 'b'), second.body);
}
