#include "FixtureServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace
{

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Where the body starts for a request that asks for the rest of it: 0 for the whole body (200),
// else the first byte (206); size for a start beyond the end (416).
std::size_t RangeStart(const SRecordedRequest& request, const SAnswer& answer, std::size_t size)
{
    const std::string range = request.Header("range");
    // The prefix test comes before back(), so an empty header never reaches it. A range with an
    // end such as "bytes=0-499" gets the whole body.
    if (answer.status != 200 || answer.range == ERange::Ignore || range.compare(0, 6, "bytes=") != 0 ||
        range.back() != '-')
    {
        return 0;
    }
    const std::string ifRange = request.Header("if-range");
    // An entity tag is quoted; anything else is a date.
    const bool tag = !ifRange.empty() && (ifRange.front() == '"' || ifRange.compare(0, 2, "W/") == 0);
    const std::string& validator = tag ? answer.etag : answer.lastModified;
    // If-Range "v1" against an answer with ETag "v2" means the file has changed: the whole body is
    // sent. HonourBlindly skips this test.
    if (answer.range == ERange::Honour && !ifRange.empty() && ifRange != validator)
    {
        return 0;
    }
    // For "bytes=100000-" stoul reads 100000 and stops at the dash.
    const std::size_t start = std::stoul(range.substr(6));
    return std::min(start, size);
}

// Sleeps in steps of 5 ms, so that a stopping server does not have to wait for a long delay to
// pass.
void Pause(const std::atomic<bool>& stopping, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

std::string SRecordedRequest::Header(const std::string& lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

SAnswer Streamed(std::size_t size, std::size_t bytesPerSecond)
{
    SAnswer answer;
    answer.bodySize = size;
    answer.bytesPerSecond = bytesPerSecond;
    return answer;
}

std::string GeneratedBody(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
    {
        // The value depends on the index alone, so a shorter body is always the beginning of a
        // longer one.
        body[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return body;
}

CFixtureServer::CFixtureServer() : m_pServer(new httplib::Server())
{
    Start();
}

CFixtureServer::CFixtureServer(const STls& tls)
    : m_bTls(true), m_pServer(new httplib::SSLServer(tls.certFile.c_str(), tls.keyFile.c_str()))
{
    Start();
}

CFixtureServer::~CFixtureServer()
{
    m_bStopping = true;
    m_pServer->stop();
    if (m_thread.joinable())
    {
        // The thread uses m_pServer, so it has to end before the members are destroyed.
        m_thread.join();
    }
}

std::string CFixtureServer::Base() const
{
    return std::string(m_bTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_nPort);
}

void CFixtureServer::Answer(const std::string& path, const SAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Takes effect for later requests; an answer already under way keeps its own copy.
    m_answers[path] = answer;
}

std::vector<SRecordedRequest> CFixtureServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

SRecordedRequest CFixtureServer::LastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? SRecordedRequest() : m_requests.back();
}

void CFixtureServer::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Forgets the requests only; the answers stay in place.
    m_requests.clear();
}

void CFixtureServer::Start()
{
    auto handler = [this](const httplib::Request& req, httplib::Response& res)
    {
        SRecordedRequest recorded;
        recorded.method = req.method;
        recorded.path = req.path;
        // The raw target still contains the query, which path does not.
        const auto mark = req.target.find('?');
        recorded.query = mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
        recorded.body = req.body;
        for (const auto& header : req.headers)
        {
            recorded.headers[Lower(header.first)] = header.second;
        }
        // Stands for paths without an entry in the table.
        SAnswer answer;
        answer.status = 404;
        answer.body = "<html>not found</html>";
        answer.contentType = "text/html";
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(recorded);
            const auto it = m_answers.find(req.path);
            if (it != m_answers.end())
            {
                answer = it->second;
            }
        }
        Pause(m_bStopping, answer.delayMs);
        res.status = answer.status;
        if (!answer.location.empty())
        {
            res.set_header("Location", answer.location);
        }
        if (!answer.etag.empty())
        {
            res.set_header("ETag", answer.etag);
        }
        if (!answer.lastModified.empty())
        {
            res.set_header("Last-Modified", answer.lastModified);
        }
        const std::string whole = answer.bodySize != 0 ? GeneratedBody(answer.bodySize) : answer.body;
        // The library would cut every answer to the requested range by itself (keeping its status):
        // here the answer decides.
        const_cast<httplib::Request&>(req).ranges.clear();
        const std::size_t start = RangeStart(recorded, answer, whole.size());
        // A start of 0 is excluded, because an empty body also has size 0 and is a normal answer,
        // not a 416.
        if (start == whole.size() && start != 0)
        {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(whole.size()));
            return;
        }
        if (start != 0)
        {
            // For a start of 100000 in 300000 bytes the header reads "bytes 100000-299999/300000".
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                std::to_string(whole.size() - 1) + "/" +
                                                std::to_string(whole.size()));
        }
        // A rest has to go through the provider too, as set_content below sends the body from its
        // first byte.
        const bool streamed = answer.noContentLength || answer.bodySize != 0 || answer.bytesPerSecond != 0 ||
                              answer.breakAfter != 0 || answer.stallAfter != 0 || start != 0;
        if (!streamed)
        {
            res.set_content(answer.body, answer.contentType.c_str());
            return;
        }
        // The provider runs after this handler has returned, so it shares ownership of the bytes.
        auto content = std::make_shared<std::string>(whole.substr(start));
        // Twenty pieces a second: 100000 bytes per second gives 5000 bytes every 50 ms. The
        // minimum of 1 keeps rates below 20 from giving empty pieces.
        const std::size_t chunk =
            answer.bytesPerSecond != 0 ? std::max<std::size_t>(answer.bytesPerSecond / 20, 1) : 64 * 1024;
        auto provide = [this, content, answer, chunk](std::size_t offset, httplib::DataSink& sink)
        {
            // Returning false makes the library give up the connection in the middle of the body.
            if (answer.breakAfter != 0 && offset >= answer.breakAfter)
            {
                return false;
            }
            // Writes nothing and returns true, so the library calls again until the server stops.
            if (answer.stallAfter != 0 && offset >= answer.stallAfter)
            {
                Pause(m_bStopping, 100);
                return !m_bStopping.load();
            }
            if (offset >= content->size())
            {
                sink.done();
                return true;
            }
            std::size_t n = std::min(chunk, content->size() - offset);
            // Shortens the piece so that it ends exactly at the limit: with 100000 and pieces of
            // 65536 the second one has 34464 bytes.
            for (std::size_t limit : {answer.breakAfter, answer.stallAfter})
            {
                if (limit != 0 && offset < limit)
                {
                    n = std::min(n, limit - offset);
                }
            }
            if (answer.bytesPerSecond != 0)
            {
                Pause(m_bStopping, static_cast<int>(n * 1000 / answer.bytesPerSecond));
            }
            return !m_bStopping.load() && sink.write(content->data() + offset, n);
        };
        if (answer.noContentLength)
        {
            res.set_chunked_content_provider(answer.contentType.c_str(),
                                             [provide](std::size_t offset, httplib::DataSink& sink)
                                             { return provide(offset, sink); });
        }
        else
        {
            // The full length is announced even if breakAfter cuts the body, which is how the
            // client notices the loss.
            res.set_content_provider(content->size(), answer.contentType.c_str(),
                                     [provide](std::size_t offset, std::size_t, httplib::DataSink& sink)
                                     { return provide(offset, sink); });
        }
    };
    m_pServer->Get(".*", handler);
    m_pServer->Post(".*", handler);
    // Binding here, before the thread starts, makes the port known when the constructor returns;
    // listen_after_bind blocks and therefore needs the thread.
    m_nPort = m_pServer->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_pServer->listen_after_bind(); });
    // stop() is only heard once the accept loop runs.
    while (!m_pServer->is_running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
