// lessond against requests no well-behaved client sends and against unauthenticated floods:
// broken framing is refused, bodies are limited however they are sent, and the log file stays
// within its cap.

#include "LessondProcess.h"
#include "RawConnection.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Passed to the service as --log-max-bytes and checked again for each log file. 65536 bytes is
// small enough for the flood below to fill the files several times over.
constexpr size_t kLogCap = 64 * 1024;

// A file that can't be opened reads as "", which the log polling below relies on.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// data in chunks of the given size, with the closing chunk and its trailer lines.
std::string ChunksOf(const std::string& data, size_t chunk, const std::string& trailer = "")
{
    // chunk must not be zero, or the loop would never advance. Empty data gives only the closing
    // chunk, and each trailer line has to bring its own CRLF.
    std::string body;
    char size[32];
    for (size_t sent = 0; sent < data.size(); sent += chunk)
    {
        const size_t n = std::min(chunk, data.size() - sent);
        // Chunk sizes are hexadecimal on the wire: 65536 bytes are announced as "10000", 2 MiB as
        // "200000".
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        body += size + data.substr(sent, n) + "\r\n";
    }
    return body + "0\r\n" + trailer + "\r\n";
}

// Filler for cases where only the framing or the size matters: Chunked(5, 5) is
// "5\r\naaaaa\r\n0\r\n\r\n".
std::string Chunked(size_t total, size_t chunk)
{
    return ChunksOf(std::string(total, 'a'), chunk);
}

// One service process serves all the tests here, so they share its log and whatever state earlier
// requests left in it.
class HostileTrafficTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dataDir = fs::temp_directory_path() / ("lessond-hostile-" + std::to_string(getpid()));
        // The process id keeps parallel runs apart, but ids are reused; leftovers of an earlier
        // run would otherwise count in the log checks.
        fs::remove_all(s_dataDir);
        s_pService = new CLessondProcess(s_dataDir.string(), {"--log-max-bytes", std::to_string(kLogCap)});
        ASSERT_FALSE(s_pService->Base().empty());
    }
    static void TearDownTestSuite()
    {
        // The service object goes before the directory it was given, so the files are not removed
        // from under it.
        delete s_pService;
        s_pService = nullptr;
        fs::remove_all(s_dataDir);
    }

    // Sends request on a connection of its own and returns the first answer's status.
    static int StatusFor(const std::string& request)
    {
        // With a fresh connection per request, neither unread bytes nor a close after a refusal
        // can reach the next case.
        CRawConnection connection(s_pService->Port());
        EXPECT_TRUE(connection.IsOpen());
        // A refused body may be cut off before it is all sent; the answer still comes.
        connection.Send(request);
        // StatusOf gives 0 when no status line came in time, so a connection dropped without an
        // answer fails the comparison too.
        return StatusOf(connection.ReadAll(std::chrono::seconds(20)));
    }

    static inline CLessondProcess* s_pService = nullptr;
    static inline fs::path s_dataDir;
};

TEST_F(HostileTrafficTest, BrokenFramingAndOversizedBodiesAreRefused)
{
    // The shared header blocks end after a header line, not after the blank line: each case adds
    // its own framing headers and then closes the head. Connection: close lets ReadAll end with
    // the answer instead of waiting out its timeout.
    const std::string form = "Host: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string login = "sid=&externalId=13800138000&password=demo1234&device=windows";
    // A JSON body, which has no limit of its own below the service's.
    const std::string json = "Host: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n";
    // 2 << 20 is 2097152 bytes, the same size as the two oversized chunked bodies.
    const std::string bigBody(2 << 20, 'a');
    struct SCase
    {
        const char* what;
        std::string request;
        int status;
    };
    // The 2 MiB body comes in three framings, as 32 chunks of 65536, as a single chunk and with
    // Content-Length, and each has to end in 413. In the accepted chunked case "10" is hexadecimal
    // for the 16 bytes "sid=&externalId="; the other 44 bytes of the login follow in one chunk.
    const SCase cases[] = {
        {"two equal Content-Length",
         "POST /id/login/pwd HTTP/1.1\r\n" + form + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nabcde",
         400},
        {"two different Content-Length",
         "POST /id/login/pwd HTTP/1.1\r\n" + form + "Content-Length: 5\r\nContent-Length: 50\r\n\r\nabcde",
         400},
        {"Content-Length not a number",
         "POST /id/login/pwd HTTP/1.1\r\n" + form + "Content-Length: 5x\r\n\r\nabcde", 400},
        {"header line without a colon",
         "GET /quillon/hosts HTTP/1.1\r\nHost: 127.0.0.1\r\nNoColonHere\r\n"
         "Connection: close\r\n\r\n",
         400},
        {"folded header line",
         "GET /quillon/hosts HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: b\r\n c\r\n"
         "Connection: close\r\n\r\n",
         400},
        {"chunked and Content-Length",
         "POST /id/login/pwd HTTP/1.1\r\n" + form +
             "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(5, 5),
         400},
        {"unknown transfer coding",
         "POST /id/login/pwd HTTP/1.1\r\n" + form + "Transfer-Encoding: gzip\r\n\r\nabc", 501},
        {"bad chunk size",
         "POST /id/login/pwd HTTP/1.1\r\n" + form +
             "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
         400},
        {"chunked body over the limit",
         "POST /quillon/facility/add HTTP/1.1\r\n" + json + "Transfer-Encoding: chunked\r\n\r\n" +
             Chunked(2 << 20, 65536),
         413},
        {"chunked body over the limit in one chunk",
         "POST /quillon/facility/add HTTP/1.1\r\n" + json + "Transfer-Encoding: chunked\r\n\r\n" +
             Chunked(2 << 20, 2 << 20),
         413},
        {"Content-Length body over the limit",
         "POST /quillon/facility/add HTTP/1.1\r\n" + json +
             "Content-Length: " + std::to_string(bigBody.size()) + "\r\n\r\n" + bigBody,
         413},
        {"head without end",
         "GET /quillon/hosts HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(256 * 1024, 'x'), 431},
        // What well-formed clients send still gets through.
        {"small chunked body with an extension and a trailer",
         "POST /id/login/pwd HTTP/1.1\r\n" + form + "Transfer-Encoding: chunked\r\n\r\n" + "10;ext=1\r\n" +
             login.substr(0, 16) + "\r\n" + ChunksOf(login.substr(16), 1000, "X-T: t\r\n"),
         200},
        {"Content-Length body",
         "POST /id/login/pwd HTTP/1.1\r\n" + form + "Content-Length: " + std::to_string(login.size()) +
             "\r\n\r\n" + login,
         200},
        {"no body", "GET /quillon/hosts HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 200},
    };
    for (const auto& c : cases)
    {
        // EXPECT lets the remaining cases run after a failure, and what tells which one failed.
        EXPECT_EQ(c.status, StatusFor(c.request)) << c.what;
    }
    // After all the refusals an ordinary client must still be served.
    httplib::Client client("127.0.0.1", s_pService->Port());
    auto answer = client.Get("/quillon/hosts");
    ASSERT_TRUE(answer);
    EXPECT_EQ(200, answer->status);
}

// The 60-byte form goes out as eight chunks of 7 and one of 4. The first, "sid=&ex", cuts a field
// name in two, so the sign-in works only if the pieces are joined again.
TEST_F(HostileTrafficTest, SignedInChunkedPostReachesItsHandler)
{
    // The chunked form is decoded, not just let through: the sign-in answers with a token.
    const std::string login = "sid=&externalId=13800138000&password=demo1234&device=windows";
    CRawConnection connection(s_pService->Port());
    ASSERT_TRUE(connection.IsOpen());
    ASSERT_TRUE(connection.Send(
        "POST /id/login/pwd HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n" +
        ChunksOf(login, 7)));
    const std::string answer = connection.ReadAll(std::chrono::seconds(20));
    EXPECT_EQ(200, StatusOf(answer));
    EXPECT_NE(std::string::npos, answer.find("\"passToken\"")) << answer;
}

TEST_F(HostileTrafficTest, LogFileStaysWithinItsCapUnderAFlood)
{
    httplib::Client client("127.0.0.1", s_pService->Port());
    // Asks for one connection to be reused for the whole flood instead of a new one per request.
    client.set_keep_alive(true);
    // About five times what the log file and its rotated copies hold together.
    for (int i = 0; i < 15000; ++i)
    {
        // True as soon as an answer came, whatever its status; an unknown path will do.
        ASSERT_TRUE(client.Get("/no/such/path")) << i;
    }
    // A path of its own marks the last request, so finding it in the log shows that the writing
    // has caught up.
    ASSERT_TRUE(client.Get("/flood/ended"));
    const fs::path log = s_dataDir / "lessond.log";
    std::string current;
    // The log line may be written after the answer is sent, so this polls for up to 100 × 50 ms,
    // about 5 seconds. The file is reopened by name each time, which follows a rotation that
    // happens meanwhile.
    for (int i = 0; i < 100 && current.find("/flood/ended") == std::string::npos; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        current = ReadFile(log);
    }
    EXPECT_NE(std::string::npos, current.find("/flood/ended")) << "the newest line is in the current file";
    uintmax_t total = 0;
    for (const std::string name : {"lessond.log", "lessond.log.1", "lessond.log.2", "lessond.log.3"})
    {
        // Must be fatal: file_size throws for a missing file.
        ASSERT_TRUE(fs::exists(s_dataDir / name)) << name;
        const uintmax_t size = fs::file_size(s_dataDir / name);
        EXPECT_LE(size, kLogCap) << name;
        total += size;
        const std::string text = ReadFile(s_dataDir / name);
        EXPECT_EQ('\n', text.back()) << name << " ends on a whole line";
    }
    EXPECT_FALSE(fs::exists(s_dataDir / "lessond.log.4"));
    // No file may exceed 65536 bytes, so a sum above 196608 needs content in all four; a rotated
    // file left empty would fail here.
    EXPECT_GT(total, 3 * kLogCap) << "rotated files are kept, not emptied";
    // Still writing and still answering after rotating.
    auto hosts = client.Get("/quillon/hosts");
    ASSERT_TRUE(hosts);
    EXPECT_EQ(200, hosts->status);
}
} // namespace
