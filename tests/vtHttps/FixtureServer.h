// In-process HTTP/HTTPS server for the service library's tests: records every request and
// answers with any status, body, delay, missing length, throttled, stalling or broken body, and the
// rest of a body to a request for a range.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib
{
class Server;
}

struct SRecordedRequest
{
    std::string method;
    std::string path;
    std::string query; // raw, without "?"
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    std::string Header(const std::string& lowerName) const;
};

// How an answer treats a request for the rest of a file ("Range: bytes=N-").
enum class ERange
{
    Honour,        // 206 with the rest, unless If-Range names another validator than the answer's
    Ignore,        // always the whole file with 200
    HonourBlindly, // 206 with the rest whatever If-Range says
};

struct SAnswer
{
    SAnswer() = default;
    SAnswer(int status_, std::string body_, std::string contentType_ = "application/json",
            std::string location_ = std::string())
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_)),
          location(std::move(location_))
    {
    }

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string location;           // sets a Location header (redirects)
    int delayMs = 0;                // before the headers
    bool noContentLength = false;   // chunked body
    std::size_t bodySize = 0;       // when not 0: a generated body of this size instead of body
    std::size_t bytesPerSecond = 0; // throttle, 0 = as fast as possible
    std::size_t breakAfter = 0;     // when not 0: close the connection after this many body bytes
    std::size_t stallAfter = 0;     // when not 0: stop sending after this many bytes until the server stops
    std::string etag;               // sent as ETag when not empty
    std::string lastModified;       // sent as Last-Modified when not empty
    ERange range = ERange::Honour;  // breakAfter and stallAfter count the bytes of this answer's body
};

// A generated body of size bytes sent at bytesPerSecond.
SAnswer Streamed(std::size_t size, std::size_t bytesPerSecond);

// Content of the generated bodies: byte i is (i * 7 + 3) & 0xFF.
std::string GeneratedBody(std::size_t size);

class CFixtureServer
{
public:
    struct STls
    {
        std::string certFile;
        std::string keyFile;
    };

    CFixtureServer();
    explicit CFixtureServer(const STls& tls);
    ~CFixtureServer();
    CFixtureServer(const CFixtureServer&) = delete;
    CFixtureServer& operator=(const CFixtureServer&) = delete;

    int Port() const { return m_nPort; }
    // "http://127.0.0.1:<port>" (or https).
    std::string Base() const;

    // Answer for requests to path; requests to other paths get 404.
    void Answer(const std::string& path, const SAnswer& answer);
    std::vector<SRecordedRequest> Requests() const;
    SRecordedRequest LastRequest() const;
    void Clear();

private:
    void Start();

    bool m_bTls = false;
    std::unique_ptr<httplib::Server> m_pServer;
    std::thread m_thread;
    int m_nPort = 0;
    std::atomic<bool> m_bStopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, SAnswer> m_answers;
    std::vector<SRecordedRequest> m_requests;
};
