/*
 * Answers the lesson clients and the teacher console over HTTP. The connection front hands each
 * whole request to CRouter, whose routes read the parameters, ask the shared CLessonStore and wrap
 * its code and result in a JSON envelope; pages and files go out without one. The constructor sets
 * up the routes, and Bind must come before Run, since it fixes the base URL that later answers
 * hand out. Teacher scripts run on threads of their own, which Stop wakes and joins.
 */
#include "LessonService.h"

#include "Crypto.h"
#include "HttpFront.h"
#include "Json.h"
#include "ServiceErrors.h"
#include "ServiceLog.h"
#include "SitePages.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>

namespace lessond
{
extern const char* const kTeacherConsolePage;

namespace
{
using httplib::Request;
using httplib::Response;

// 1,048,576 bytes. The constructor gives it both to the front and to the router's payload limit,
// so the two agree on what is too long.
constexpr size_t kMaxBodyBytes = 1 << 20;

// The routes, answering one request that the connection front has read whole.
class CRouter : public httplib::Server
{
public:
    // Streamed answers go on only while the server's socket looks open; the front holds the
    // real one, so a descriptor of its own stands for it until the service stops.
    CRouter() : m_nOpenToken(open("/dev/null", O_RDONLY | O_CLOEXEC)) { svr_sock_ = m_nOpenToken; }
    ~CRouter() override
    {
        // Turned away from the token before it is closed, so svr_sock_ does not name a number the
        // system may already have given to another file.
        svr_sock_ = INVALID_SOCKET;
        close(m_nOpenToken);
    }
    CRouter(const CRouter&) = delete;
    CRouter& operator=(const CRouter&) = delete;

    // Runs one request through the base class's parsing, routing and reply; bLast asks for a reply
    // that closes the connection. The result is true only when processing succeeded and the base
    // did not report the connection as closing.
    bool Serve(httplib::Stream& stream, bool bLast)
    {
        bool bClosed = false;
        return process_request(stream, bLast, bClosed, nullptr) && !bClosed;
    }
    // Ends answers still being streamed, as the base then sees its socket as closed. The
    // descriptor itself stays open until the destructor.
    void Stopping() { svr_sock_ = INVALID_SOCKET; }

private:
    int m_nOpenToken;
};

// What the request log line reports after the handler ran (same thread).
thread_local int t_nLastCode = 0;
// Set by the pre-routing handler and read by the logger. A steady clock keeps the duration right
// when the wall clock is changed.
thread_local std::chrono::steady_clock::time_point t_started;

// Wraps a result in an object with "code" and "result" and notes the code for the log line. The
// HTTP status is left alone, so an application error goes out as 200 unless the caller sets
// another status.
void Answer(Response& res, int code, const Json::Value& result)
{
    Json::Value envelope(Json::objectValue);
    envelope["code"] = code;
    envelope["result"] = result;
    t_nLastCode = code;
    res.set_content(WriteJson(envelope), "application/json; charset=utf-8");
}

// The default is an empty object, so a success with nothing to report still has "result":{} and
// not null.
void Ok(Response& res, const Json::Value& result = Json::Value(Json::objectValue))
{
    Answer(res, kOk, result);
}

void Fail(Response& res, int code)
{
    Json::Value result(Json::objectValue);
    result["tips_message"] = TipsMessage(code);
    Answer(res, code, result);
}

// Either a plain result or an error envelope, from a store call's code.
void Reply(Response& res, int code, const Json::Value& result)
{
    if (code == kOk)
    {
        Ok(res, result);
    }
    else
    {
        Fail(res, code);
    }
}

// Missing and empty parameters both come back as an empty string. Where the difference matters the
// caller asks has_param itself, as IntParam and the commands route do.
std::string Param(const Request& req, const char* name)
{
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Strict decimal integer: optional "-", digits only, within range.
bool ParseInt64(const std::string& text, int64_t* pOut)
{
    // Twenty characters fit the longest value in range, "-9223372036854775808"; the limit also
    // stops long runs of leading zeros.
    if (text.empty() || text.size() > 20)
    {
        return false;
    }
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
    {
        return false;
    }
    // strtoll by itself would skip leading blanks, take a "+" and stop at the first odd character,
    // so " 7", "+7" and "7x" are refused here first.
    for (size_t k = i; k < text.size(); ++k)
    {
        if (text[k] < '0' || text[k] > '9')
        {
            return false;
        }
    }
    // strtoll clamps an out-of-range number and reports it through errno, which it does not clear
    // on success; hence the reset. "9223372036854775808", one past the maximum, passes the digit
    // check and is refused here. *pOut is written only on success, so callers keep their preset
    // value.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0')
    {
        return false;
    }
    *pOut = value;
    return true;
}

bool IntParam(const Request& req, const char* name, int64_t* pOut)
{
    return req.has_param(name) && ParseInt64(req.get_param_value(name), pOut);
}

// Accepts 0 to 9999, the range the four-digit groups of the courseware file route can carry, so a
// URL built from these numbers matches that route. "0007" gives 7 and "10000" is refused.
bool SmallIntParam(const Request& req, const char* name, int* pOut)
{
    int64_t value = 0;
    if (!IntParam(req, name, &value) || value < 0 || value > 9999)
    {
        return false;
    }
    *pOut = static_cast<int>(value);
    return true;
}

// The first cookie with the name wins, and its value is returned as sent, without unquoting or
// decoding. In "userId=12; passToken=abc" a search for passToken passes over the pair ending at 9,
// drops the blank before the next one and returns "abc". A missing cookie and an empty one both
// give an empty string.
std::string Cookie(const Request& req, const std::string& name)
{
    const std::string header = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < header.size())
    {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
        {
            end = header.size();
        }
        std::string pair = header.substr(pos, end - pos);
        const size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        const size_t eq = pair.find('=');
        // The name must fill everything before the "=", so "userId2=5" does not answer a search
        // for userId. Only the first "=" splits the pair; the value may contain more of them.
        if (eq != std::string::npos && pair.compare(0, eq, name) == 0 && eq == name.size())
        {
            return pair.substr(eq + 1);
        }
        pos = end + 1;
    }
    return {};
}

// The scheme must be spelled exactly "Bearer " with one blank. A header shorter than the prefix
// simply compares unequal, and like a missing one it gives an empty token.
std::string BearerToken(const Request& req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    return header.compare(0, prefix.size(), prefix) == 0 ? header.substr(prefix.size()) : std::string();
}

// The object check matters as much as the parse: indexing an array by name makes jsoncpp throw,
// while on an object a missing member reads as null. Handlers therefore call this before they look
// at members.
bool ParseJsonBody(const Request& req, Json::Value* pOut)
{
    return ParseJson(req.body, *pOut) && pOut->isObject();
}

// The courseware page runs from the client's own page scheme, so its requests are cross-origin.
void AllowPage(Response& res)
{
    // Browsers do not combine a "*" origin with cookies, so the page proves who it is with a token
    // in Authorization, a header that has to be allowed by name.
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
}

// A package file mapped once per request and handed to the socket in large slices.
struct SMappedFile
{
    // The starting values mark what is not held yet, so the destructor releases just what was
    // obtained if StreamFile gives up halfway. An empty file keeps MAP_FAILED, as mmap refuses a
    // length of zero.
    int fd = -1;
    void* pData = MAP_FAILED;
    size_t nSize = 0;
    ~SMappedFile()
    {
        if (pData != MAP_FAILED)
        {
            munmap(pData, nSize);
        }
        if (fd >= 0)
        {
            close(fd);
        }
    }
};

// Names one version of a file. A package's is its digest from the package table, so the tag stays
// the same across restarts that rebuild the same bytes, and a cut download can be continued after
// one; while the table's length disagrees with the file's (a rebuild under way) the file's own
// tag is used. That one changes when the file is replaced (another inode) or rewritten (another
// length or modification time, to the nanosecond).
std::string EntityTag(const struct stat& info, const SPackageRecord* pPackage)
{
    if (pPackage && !pPackage->sMd5.empty() && pPackage->nSize == static_cast<int64_t>(info.st_size))
    {
        return "\"" + pPackage->sMd5 + "\"";
    }
    // At most 62 characters: three hex numbers of up to 16 digits, nine decimal digits and five
    // marks. A 255-byte file modified at second 16 plus 5 ns, with inode 10, gives
    // "ff-10.000000005-a" inside the quotes.
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx.%09ld-%llx\"", static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec),
                  static_cast<long>(info.st_mtim.tv_nsec), static_cast<unsigned long long>(info.st_ino));
    return tag;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", whatever the locale.
std::string HttpDate(time_t when)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm t
    {
    };
    // gmtime_r fills the caller's own struct, where gmtime would share one buffer between the
    // request threads.
    gmtime_r(&when, &t);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// An If-Range naming another version asks for the whole file. A tag is compared strongly (a weak
// one never matches); anything else is a date, compared as sent.
bool IfRangeHolds(const Request& req, const std::string& etag, const std::string& date)
{
    // Without If-Range the range applies as asked. With one, the client gets its range only if the
    // version it holds is still current; otherwise StreamFile sends the whole file, so that pieces
    // of two versions are not joined.
    if (!req.has_header("If-Range"))
    {
        return true;
    }
    const std::string value = req.get_header_value("If-Range");
    if (!value.empty() && (value[0] == '"' || value.compare(0, 2, "W/") == 0))
    {
        return value == etag;
    }
    return value == date;
}

// The answers StreamFile can give: 200 with everything, 206 with one piece, 416 with no body.
enum class EPart
{
    Whole,
    Range,
    Unsatisfiable
};

// The one range of a total-byte file the request asks for, clamped to the file. Several ranges,
// or "bytes=-" that names none, are answered with the whole file.
EPart PickPart(const httplib::Ranges& ranges, size_t total, size_t* pFirst, size_t* pLength)
{
    // cpp-httplib writes a side the client left out as -1, so "bytes=500-" arrives as (500, -1)
    // and "bytes=-300" as (-1, 300). No Range header gives an empty list and so the whole file.
    if (ranges.size() != 1 || (ranges[0].first < 0 && ranges[0].second < 0))
    {
        return EPart::Whole;
    }
    const auto [first, last] = ranges[0];
    // In a 1000-byte file (-1, 300) gives 300 bytes from 700, and (-1, 5000) is cut to 1000 bytes
    // from 0.
    if (first < 0)
    {
        // The last `last` bytes.
        if (last == 0 || total == 0)
        {
            return EPart::Unsatisfiable;
        }
        *pLength = std::min(static_cast<size_t>(last), total);
        *pFirst = total - *pLength;
        return EPart::Range;
    }
    // A start of 1000 in 1000 bytes has no byte to give; the last valid start is 999. This also
    // refuses every start in an empty file.
    if (static_cast<size_t>(first) >= total)
    {
        return EPart::Unsatisfiable;
    }
    // The last position is inclusive, hence the 1 added to the length. Of 1000 bytes, (200, 299)
    // gives 100 bytes from 200, while (500, -1) and (500, 5000) both end at 999 and give 500.
    const size_t end = last < 0 || static_cast<size_t>(last) >= total ? total - 1 : static_cast<size_t>(last);
    *pFirst = static_cast<size_t>(first);
    *pLength = end - *pFirst + 1;
    return EPart::Range;
}

// Streams a file, or the one range of it asked for, from a memory map in large slices; false when
// it cannot be opened. The tag and date let a cut download ask for the rest of the same version.
bool StreamFile(const Request& req, const std::string& path, const char* type, Response& res,
                const SPackageRecord* pPackage = nullptr)
{
    // cpp-httplib would cut the body to req.ranges itself after the handler, unchecked against the
    // file's length and whatever the status; this answer chooses its part itself, so it cuts
    // nothing (an error's text included). The request object is not const, only this view of it.
    const httplib::Ranges ranges = std::move(const_cast<Request&>(req).ranges);
    // A moved-from vector is promised to be valid but not empty, so it is emptied explicitly.
    const_cast<Request&>(req).ranges.clear();
    // Shared because the body is sent after this function returns: the provider below keeps its
    // own copy of the pointer, and the map is released when the response drops it. On an early
    // return the last reference goes here and closes what was opened.
    auto file = std::make_shared<SMappedFile>();
    struct stat info
    {
    };
    // A failure to open or map returns before a header or status is set, so the caller can still
    // write an error answer of its own.
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0 || fstat(file->fd, &info) != 0)
    {
        return false;
    }
    file->nSize = static_cast<size_t>(info.st_size);
    if (file->nSize > 0)
    {
        file->pData = mmap(nullptr, file->nSize, PROT_READ, MAP_PRIVATE, file->fd, 0);
        if (file->pData == MAP_FAILED)
        {
            return false;
        }
        madvise(file->pData, file->nSize, MADV_SEQUENTIAL);
    }
    const std::string etag = EntityTag(info, pPackage);
    const std::string date = HttpDate(info.st_mtim.tv_sec);
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", date);
    res.set_header("Accept-Ranges", "bytes");

    // These start as the whole file and PickPart changes them only for a Range, so a failed
    // If-Range or an ignored list leaves them right for the 200 answer.
    size_t first = 0;
    size_t length = file->nSize;
    const EPart part =
        IfRangeHolds(req, etag, date) ? PickPart(ranges, file->nSize, &first, &length) : EPart::Whole;
    const std::string total = std::to_string(file->nSize);
    if (part == EPart::Unsatisfiable)
    {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + total);
        return true;
    }
    if (part == EPart::Range)
    {
        // Content-Range names the last byte inclusively: 300 bytes from 700 of 1000 read "bytes
        // 700-999/1000".
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(first + length - 1) + "/" + total);
    }
    else
    {
        res.status = 200;
    }
    res.set_content_provider(length, type,
                             [file, first](size_t offset, size_t left, httplib::DataSink& sink)
                             {
                                 // The offset counts from the start of the body, not of the file,
                                 // so first is added for a range. Each call hands over at most 4
                                 // MiB and cpp-httplib calls again for the rest: 10 MiB goes out
                                 // as 4, 4 and 2. A failed write returns false, which ends the
                                 // transfer.
                                 const size_t slice = std::min<size_t>(left, 4u << 20);
                                 return sink.write(static_cast<const char*>(file->pData) + first + offset,
                                                   slice);
                             });
    return true;
}

// A route pattern that matches exactly this path.
std::string LiteralPattern(const std::string& path)
{
    // Routes are regular expressions to cpp-httplib, where a bare "." matches any character.
    // "/app.js" becomes "/app\.js" and so does not accept "/appxjs".
    std::string pattern;
    for (const char c : path)
    {
        if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos)
        {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}
} // namespace

CLessonService::CLessonService(CLessonStore& store, SServiceOptions options)
    : m_store(store), m_options(std::move(options))
{
    // The raw pointer is taken before ownership moves to m_pServer. The front's handler calls
    // through it from the request threads, so the router must outlive them.
    auto pRouter = std::make_unique<CRouter>();
    CRouter* pServe = pRouter.get();
    m_pServer = std::move(pRouter);
    SFrontLimits limits;
    limits.nThreads = m_options.nThreads;
    limits.nMaxBodyBytes = kMaxBodyBytes;
    m_pFront = std::make_unique<CHttpFront>(limits, [pServe](httplib::Stream& stream, bool bLast)
                                            { return pServe->Serve(stream, bLast); });
    // What the answers' Keep-Alive header tells the client.
    m_pServer->set_keep_alive_max_count(limits.nRequestsPerConnection);
    m_pServer->set_keep_alive_timeout(limits.nIdleSeconds);
    m_pServer->set_payload_max_length(kMaxBodyBytes);
    Routes();
}

CLessonService::~CLessonService()
{
    // Script threads use this object, and destroying a std::thread that is still joinable ends the
    // program, so they are joined here even if nobody called Stop.
    Stop();
}

int CLessonService::Bind(std::string* pError)
{
    // TLS is set up before the port is bound, so a bad certificate fails the call with nothing
    // listening. An empty sCertFile means plain HTTP.
    if (!m_options.sCertFile.empty() && !m_pFront->UseTls(m_options.sCertFile, m_options.sKeyFile, pError))
    {
        return 0;
    }
    const int port = m_pFront->Bind(m_options.sBind, m_options.nPort, pError);
    if (port <= 0)
    {
        return 0;
    }
    const std::string scheme = m_options.sCertFile.empty() ? "http" : "https";
    auto url = [&scheme, port](const std::string& host)
    {
        const bool bIpv6 = host.find(':') != std::string::npos;
        return scheme + "://" + (bIpv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    };
    m_sListenUrl = url(m_options.sBind);
    // A wildcard address is no address to hand out; clients on this machine reach loopback.
    const bool bWildcard = m_options.sBind == "0.0.0.0" || m_options.sBind == "::";
    m_sBaseUrl = !m_options.sPublicUrl.empty() ? m_options.sPublicUrl
                 : bWildcard                   ? url(m_options.sBind == "::" ? "::1" : "127.0.0.1")
                                               : m_sListenUrl;
    return port;
}

void CLessonService::Run()
{
    m_pFront->Run();
}

void CLessonService::Stop()
{
    // Raised before the wake-up, so a script that wakes finds the flag set and leaves instead of
    // waiting on.
    m_bStopping = true;
    m_scriptWake.notify_all();
    static_cast<CRouter&>(*m_pServer).Stopping();
    m_pFront->Stop();
    std::vector<std::thread> scripts;
    {
        // The threads are taken out under the lock but joined without it: a script coming out of
        // wait_for must take m_scriptMutex again, so joining while holding it would never end. A
        // second Stop finds the list empty.
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        scripts.swap(m_scripts);
    }
    for (auto& t : scripts)
    {
        if (t.joinable())
        {
            t.join();
        }
    }
}

// Runs on a thread that may outlast the request that started it, so it takes the id and the steps
// by value.
void CLessonService::RunScript(std::string classroomId, Json::Value steps)
{
    for (const auto& step : steps)
    {
        // Each delay counts from the end of the step before: with afterMs 1000 and 500, the second
        // command starts half a second after the first returned. A missing afterMs means no delay.
        // The script route has already checked type and range, so asInt64 does not throw.
        const auto wait = std::chrono::milliseconds(step.get("afterMs", 0).asInt64());
        {
            std::unique_lock<std::mutex> lock(m_scriptMutex);
            // Sleeps with the lock released and returns true only when stopping, which drops the
            // remaining steps. The inner block gives the lock back before the command runs, so a
            // slow command holds up neither other scripts nor Stop's access to the list.
            if (m_scriptWake.wait_for(lock, wait, [this] { return m_bStopping.load(); }))
            {
                return;
            }
        }
        const Json::Value& method = step["command"]["method"];
        std::string error;
        // Starts as a failure so that a throwing ApplyCommand is logged as one. The exception has
        // to be caught, since one leaving a thread's function ends the program; the script then
        // goes on with its next step.
        int rc = kServerError;
        try
        {
            rc = m_store.ApplyCommand(classroomId, step["command"], &error);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        // The type test comes before asString, which throws for an object or array, and this line
        // stands outside the try.
        LogLine("teacher script " + classroomId + " " + (method.isString() ? method.asString() : "?") +
                (rc == kOk ? " done" : " failed: " + error));
    }
}

// Authenticated caller from the "userId" cookie plus "passToken" (student) or
// "serviceToken" (teacher).
SIdentity CLessonService::Caller(const Request& req)
{
    int64_t userId = 0;
    if (!ParseInt64(Cookie(req, "userId"), &userId))
    {
        return SIdentity();
    }
    const std::string pass = Cookie(req, "passToken");
    // The student token is tried first, but if it is not accepted the teacher token still gets its
    // turn, so a stale passToken does not shut out a caller with both cookies. The last argument
    // of CheckToken says which kind is meant. Routes for one role must still look at eRole.
    if (!pass.empty())
    {
        SIdentity who = m_store.CheckToken(userId, pass, false);
        if (who)
        {
            return who;
        }
    }
    const std::string service = Cookie(req, "serviceToken");
    return service.empty() ? SIdentity() : m_store.CheckToken(userId, service, true);
}

void CLessonService::Routes()
{
    httplib::Server& svr = *m_pServer;

    svr.set_pre_routing_handler(
        [](const Request&, Response&)
        {
            // Runs before a route is chosen; Unhandled lets routing go on. Without the reset, a
            // page or file, which bypasses Answer, would be logged with the code of this thread's
            // previous request.
            t_nLastCode = 0;
            t_started = std::chrono::steady_clock::now();
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // Only method and path: query strings and bodies may carry phone numbers or tokens.
    svr.set_logger(
        [](const Request& req, const Response& res)
        {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - t_started)
                                .count();
            LogLine("request " + req.method + " " + req.path + " status=" + std::to_string(res.status) +
                    " code=" + std::to_string(t_nLastCode) + " us=" + std::to_string(us));
        });
    svr.set_exception_handler(
        [](const Request&, Response& res, std::exception_ptr ep)
        {
            std::string what = "unknown";
            try
            {
                // An exception_ptr can only be looked into by throwing it again; what does not
                // derive from std::exception stays "unknown". The text goes to the log, while the
                // client gets the general message for kServerError. The status becomes 200
                // whatever the route had set, and the envelope's code tells the failure.
                std::rethrow_exception(ep);
            }
            catch (const std::exception& e)
            {
                what = e.what();
            }
            catch (...)
            {
            }
            LogLine("error " + what);
            res.status = 200;
            Fail(res, kServerError);
        });
    svr.set_error_handler(
        [](const Request&, Response& res)
        {
            // Gives paths that match no route the usual envelope. Routes that answer 404
            // themselves have already written a body, whose more exact code, such as
            // kLessonNotFound, must not be replaced.
            if (res.status == 404 && res.body.empty())
            {
                Fail(res, kNotFound);
                res.status = 404;
            }
        });
    // cpp-httplib takes the first matching route in the order they were added, so a site page with
    // the same path as a service route would lose to it.
    RoutesAccounts();
    RoutesCourse();
    RoutesClassrooms();
    RoutesTeacher();
    RoutesSite();
}

// One fixed route per compiled-in page: no file is ever looked up from the request path.
void CLessonService::RoutesSite()
{
    for (size_t i = 0; i < kSitePageCount; ++i)
    {
        // Refers to the table's entry and not to a loop variable, so the handler can keep it after
        // the loop has ended.
        const SSitePage& page = kSitePages[i];
        const std::string type =
            std::string(page.pType) == "text/html" ? "text/html; charset=utf-8" : page.pType;
        m_pServer->Get(LiteralPattern(page.pPath),
                       [&page, type](const Request&, Response& res)
                       {
                           res.set_header("Cache-Control", "public, max-age=3600");
                           res.set_header("X-Content-Type-Options", "nosniff");
                           // The length is passed explicitly, so a zero byte in the data does not
                           // cut the page short.
                           res.set_content(reinterpret_cast<const char*>(page.pData), page.nSize, type);
                       });
    }
}

void CLessonService::RoutesAccounts()
{
    httplib::Server& svr = *m_pServer;
    // Handlers that capture this by reference are bound to the store object itself, not to the
    // local name, so they stay valid after this method returns. The store must outlive the
    // service.
    CLessonStore& store = m_store;
    auto caller = [this](const Request& req) { return Caller(req); };
    // Anything but exactly "teacher", a missing sid included, counts as a student.
    auto isTeacher = [](const Request& req) { return Param(req, "sid") == "teacher"; };

    svr.Get("/quillon/hosts",
            [this](const Request&, Response& res)
            {
                Json::Value result(Json::objectValue);
                result["studentHost"] = m_sBaseUrl;
                result["teacherHost"] = m_sBaseUrl;
                Ok(res, result);
            });

    svr.Post("/id/login/pwd",
             [&store, isTeacher](const Request& req, Response& res)
             {
                 const bool bTeacher = isTeacher(req);
                 SSession session;
                 const int rc = store.Login(bTeacher ? ERole::kTeacher : ERole::kStudent,
                                            Param(req, "externalId"), Param(req, "password"), &session);
                 if (rc != kOk)
                 {
                     Fail(res, rc);
                     return;
                 }
                 Json::Value result(Json::objectValue);
                 result["userId"] = Json::Int64(session.nUserId);
                 result["serviceToken"] = session.sServiceToken;
                 // Students get both tokens, teachers only the service one. Caller looks for them
                 // in the same way: passToken for a student, serviceToken for a teacher.
                 if (!bTeacher)
                 {
                     result["passToken"] = session.sPassToken;
                 }
                 result["nickName"] = store.NickName(session.nUserId);
                 Ok(res, result);
             });
    svr.Get("/id/logout",
            [&store](const Request& req, Response& res)
            {
                int64_t userId = 0;
                // A missing or malformed cookie leaves userId at 0, which SIdentity treats as
                // nobody, and the store's code decides the reply. As in Caller, passToken goes
                // before serviceToken.
                ParseInt64(Cookie(req, "userId"), &userId);
                const std::string pass = Cookie(req, "passToken");
                const int rc = pass.empty() ? store.Logout(userId, Cookie(req, "serviceToken"), true)
                                            : store.Logout(userId, pass, false);
                Reply(res, rc, Json::Value(Json::objectValue));
            });
    auto requestCode = [&store](const char* purpose)
    {
        // Makes one handler per purpose. Keeping the bare pointer works because both purposes are
        // string literals, which last as long as the program.
        return [&store, purpose](const Request& req, Response& res)
        {
            const std::string phone = Param(req, "phone");
            std::string code;
            const int rc = store.RequestCode(phone, purpose, &code);
            if (rc == kOk)
            {
                // Stands in for the text message to the phone.
                ConsoleLine(std::string("code ") + purpose + " " + phone + " " + code);
            }
            // The client learns only whether the request was accepted; the code itself is not in
            // the answer.
            Reply(res, rc, Json::Value(Json::objectValue));
        };
    };
    svr.Post("/id/register/code", requestCode("register"));
    svr.Post("/id/resetpwd/code", requestCode("resetpwd"));
    svr.Post("/id/register/phone",
             [&store](const Request& req, Response& res)
             {
                 Reply(res,
                       store.Register(Param(req, "phone"), Param(req, "password"), Param(req, "code"),
                                      Param(req, "name")),
                       Json::Value(Json::objectValue));
             });
    svr.Post("/id/resetpwd",
             [&store](const Request& req, Response& res)
             {
                 Reply(res,
                       store.ResetPassword(Param(req, "phone"), Param(req, "password"), Param(req, "code")),
                       Json::Value(Json::objectValue));
             });
    svr.Post("/id/login/check",
             [&store, isTeacher](const Request& req, Response& res)
             {
                 int64_t userId = 0;
                 if (!IntParam(req, "userId", &userId))
                 {
                     Fail(res, kBadParameter);
                     return;
                 }
                 const bool bTeacher = isTeacher(req);
                 const SIdentity who =
                     store.CheckToken(userId, Param(req, bTeacher ? "serviceToken" : "passToken"), bTeacher);
                 // An accepted token is not enough: the account's role must also be the one sid
                 // asked for. A student account's token sent with sid=teacher gives kNotSignedIn.
                 Reply(res, who && (who.eRole == ERole::kTeacher) == bTeacher ? kOk : kNotSignedIn,
                       Json::Value(Json::objectValue));
             });
    svr.Get("/id/phone/check", [&store](const Request& req, Response& res)
            { Reply(res, store.CheckPhone(Param(req, "phone")), Json::Value(Json::objectValue)); });
    svr.Get("/quillon/student_info",
            [&store, caller](const Request& req, Response& res)
            {
                const SIdentity who = caller(req);
                if (!who || who.eRole != ERole::kStudent)
                {
                    Fail(res, kNotSignedIn);
                    return;
                }
                Json::Value result(Json::objectValue);
                // The arguments may be evaluated in either order, but result is passed by
                // reference, so Reply reads it as the store left it.
                Reply(res, store.StudentInfo(who.nAccountId, &result), result);
            });
    svr.Post("/quillon/student_info/update",
             [&store, caller](const Request& req, Response& res)
             {
                 const SIdentity who = caller(req);
                 if (!who || who.eRole != ERole::kStudent)
                 {
                     Fail(res, kNotSignedIn);
                     return;
                 }
                 Json::Value body;
                 // Short-circuiting keeps the member tests off a body that is no object. A missing
                 // member reads as null and fails its type test, so asString and asInt64 below get
                 // types they can convert.
                 if (!ParseJsonBody(req, &body) || !body["name"].isString() || !body["birthday"].isInt64())
                 {
                     Fail(res, kBadParameter);
                     return;
                 }
                 Reply(res,
                       store.UpdateStudentInfo(who.nAccountId, body["name"].asString(),
                                               body["birthday"].asInt64()),
                       Json::Value(Json::objectValue));
             });
    svr.Get("/api/teacher/teacher_info",
            [&store, caller](const Request& req, Response& res)
            {
                const SIdentity who = caller(req);
                if (!who || who.eRole != ERole::kTeacher)
                {
                    Fail(res, kNotSignedIn);
                    return;
                }
                Json::Value result(Json::objectValue);
                Reply(res, store.TeacherInfo(who.nAccountId, &result), result);
            });
    svr.Post("/quillon/facility/add",
             [&store, caller](const Request& req, Response& res)
             {
                 const SIdentity who = caller(req);
                 if (!who)
                 {
                     Fail(res, kNotSignedIn);
                     return;
                 }
                 Json::Value body;
                 if (!ParseJsonBody(req, &body))
                 {
                     Fail(res, kBadParameter);
                     return;
                 }
                 Reply(res, store.AddFacility(who, body), Json::Value(Json::objectValue));
             });
}

void CLessonService::RoutesCourse()
{
    httplib::Server& svr = *m_pServer;
    CLessonStore& store = m_store;
    auto caller = [this](const Request& req) { return Caller(req); };
    svr.Get("/quillon/file/latest_version",
            [this](const Request& req, Response& res)
            {
                const std::string role = Param(req, "role");
                if (role != "student" && role != "teacher")
                {
                    Fail(res, kBadParameter);
                    return;
                }
                Json::Value result(Json::objectValue);
                result["version"] = m_options.sClientVersion;
                // InstallerPath builds both this URL and the route below, so the two stay the
                // same. Without an installer file the path has no route and gets the 404 envelope.
                result["downloadUrl"] = m_sBaseUrl + InstallerPath(role);
                Ok(res, result);
            });
    // The installer the update check points at, when one was given; the path is fixed at start.
    if (!m_options.sInstallerFile.empty())
    {
        for (const char* role : {"student", "teacher"})
        {
            // The version may hold dots, hence the literal pattern. The handler ignores the role:
            // both paths deliver the same file.
            svr.Get(LiteralPattern(InstallerPath(role)),
                    [this](const Request& req, Response& res)
                    {
                        if (!StreamFile(req, m_options.sInstallerFile, "application/octet-stream", res))
                        {
                            res.status = 404;
                            Fail(res, kNotFound);
                        }
                    });
        }
    }
    svr.Get("/api/course/server/config",
            [caller](const Request& req, Response& res)
            {
                if (!caller(req))
                {
                    Fail(res, kNotSignedIn);
                    return;
                }
                Json::Value result(Json::objectValue);
                result["current_timestamp"] = Json::Int64(CLessonStore::NowMs());
                result["prepare_time_before_class_start"] = 5 * 60 * 1000;
                Ok(res, result);
            });
    svr.Get("/api/course/info/list",
            [&store, caller](const Request& req, Response& res)
            {
                const SIdentity who = caller(req);
                if (!who)
                {
                    Fail(res, kNotSignedIn);
                    return;
                }
                Json::Value result(Json::objectValue);
                // Teachers must give a time window, in which start and end may be equal; for
                // students both parameters are ignored.
                if (who.eRole == ERole::kTeacher)
                {
                    int64_t from = 0;
                    int64_t to = 0;
                    if (!IntParam(req, "start_time", &from) || !IntParam(req, "end_time", &to) || from > to)
                    {
                        Fail(res, kBadParameter);
                        return;
                    }
                    Reply(res, store.TeacherCourseList(who.nAccountId, from, to, &result), result);
                    return;
                }
                Reply(res, store.CourseList(who.nAccountId, &result), result);
            });
    // Shared by the student and teacher download routes: being signed in is enough, and the role
    // is not looked at.
    auto packageInfo = [this, &store, caller](const Request& req, Response& res)
    {
        const SIdentity who = caller(req);
        if (!who)
        {
            Fail(res, kNotSignedIn);
            return;
        }
        int level = 0;
        int unit = 0;
        int lesson = 0;
        if (!SmallIntParam(req, "level", &level) || !SmallIntParam(req, "unit", &unit) ||
            !SmallIntParam(req, "lesson", &lesson))
        {
            Fail(res, kBadParameter);
            return;
        }
        SPackageRecord package;
        if (!store.FindPackage(level, unit, lesson, &package))
        {
            Fail(res, kLessonNotFound);
            return;
        }
        // Written back from the parsed numbers, so 1, 2 and 3 give "1_2_3" and a URL of the form
        // the file route below takes apart again.
        const std::string key =
            std::to_string(level) + "_" + std::to_string(unit) + "_" + std::to_string(lesson);
        Json::Value result(Json::objectValue);
        result["download_url"] = m_sBaseUrl + "/quillon/courseware/file/" + key + ".zip";
        result["md5"] = package.sMd5;
        result["size"] = Json::Int64(package.nSize);
        result["level"] = level;
        result["unit"] = unit;
        result["lesson"] = lesson;
        Ok(res, result);
    };
    svr.Get("/quillon/courseware/student_download", packageInfo);
    svr.Get("/quillon/courseware/teacher_download", packageInfo);
    // The file comes from the package table; the request only supplies three numbers.
    svr.Get(R"(/quillon/courseware/file/(\d{1,4})_(\d{1,4})_(\d{1,4})\.zip)",
            [&store](const Request& req, Response& res)
            {
                SPackageRecord package;
                // The pattern covers the whole path and allows at most four digits a group, so
                // stoi gets no more than 9999 and cannot overflow. matches[0] is the full path, so
                // the numbers start at 1.
                if (!store.FindPackage(std::stoi(req.matches[1]), std::stoi(req.matches[2]),
                                       std::stoi(req.matches[3]), &package))
                {
                    res.status = 404;
                    Fail(res, kLessonNotFound);
                    return;
                }
                // Only StreamFile itself reads package, for the tag; the provider that sends the
                // body later does not, so a local is enough. A lesson absent from the table gives
                // 404, a listed file that cannot be opened 500.
                if (!StreamFile(req, package.sFile, "application/zip", res, &package))
                {
                    res.status = 500;
                    Fail(res, kServerError);
                }
            });
}

std::string CLessonService::InstallerPath(const std::string& role) const
{
    // Role "student" and version "1.2" give "/quillon/file/student/Quillon-1.2".
    return "/quillon/file/" + role + "/Quillon-" + m_options.sClientVersion;
}

void CLessonService::RoutesClassrooms()
{
    httplib::Server& svr = *m_pServer;
    CLessonStore& store = m_store;
    auto caller = [this](const Request& req) { return Caller(req); };
    svr.Get("/client/classroom/token",
            [this, &store, caller](const Request& req, Response& res)
            {
                const SIdentity who = caller(req);
                if (!who)
                {
                    Fail(res, kNotSignedIn);
                    return;
                }
                int64_t start = 0;
                if (!IntParam(req, "classStartTime", &start))
                {
                    Fail(res, kBadParameter);
                    return;
                }
                Json::Value result(Json::objectValue);
                const int rc = store.ClassroomInfo(who, start, &result);
                // The media server is optional, hence the test before the call. It is asked only
                // on success, because it needs the classroomId from the store's result; a null
                // answer leaves the mediaServer member out.
                if (rc == kOk && m_options.mediaServerFor)
                {
                    Json::Value media =
                        m_options.mediaServerFor(result["classroomId"].asString(), who.nAccountId);
                    if (!media.isNull())
                    {
                        result["mediaServer"] = media;
                    }
                }
                Reply(res, rc, result);
            });
    svr.Get("/client/classroom/status",
            [&store, caller](const Request& req, Response& res)
            {
                const SIdentity who = caller(req);
                if (!who)
                {
                    Fail(res, kNotSignedIn);
                    return;
                }
                int64_t start = 0;
                if (!IntParam(req, "classStartTime", &start) || Param(req, "classroomId").empty())
                {
                    Fail(res, kBadParameter);
                    return;
                }
                Json::Value result(Json::objectValue);
                Reply(res, store.ClassroomState(who, Param(req, "classroomId"), start, &result), result);
            });
    // The teacher's queued commands, fetched by the courseware page with a token of
    // its client information ("Authorization: Bearer <passToken or serviceToken>").
    svr.Options("/client/classroom/commands",
                [](const Request&, Response& res)
                {
                    // Browsers send this preflight without the token before a cross-origin request
                    // that carries Authorization, so it cannot ask for a sign-in.
                    AllowPage(res);
                    res.status = 204;
                });
    svr.Get("/client/classroom/commands",
            [&store](const Request& req, Response& res)
            {
                // Set before the checks so that error answers carry the headers too; otherwise the
                // browser would keep them from the page.
                AllowPage(res);
                const SIdentity who = store.IdentityOfToken(BearerToken(req));
                if (!who)
                {
                    Fail(res, kNotSignedIn);
                    return;
                }
                int64_t after = 0;
                // "after" may be left out and then means 0, but a malformed one is an error rather
                // than a silent start from 0.
                if (Param(req, "classroomId").empty() ||
                    (req.has_param("after") && !IntParam(req, "after", &after)))
                {
                    Fail(res, kBadParameter);
                    return;
                }
                Json::Value result(Json::objectValue);
                Reply(res, store.ClassroomCommands(who, Param(req, "classroomId"), after, &result), result);
            });
}

void CLessonService::RoutesTeacher()
{
    httplib::Server& svr = *m_pServer;
    CLessonStore& store = m_store;
    auto page = [](const Request&, Response& res)
    {
        res.set_header("Cache-Control", "no-store");
        // The console's script and styles are inline, so the policy has to allow them; connect-src
        // lets the script call this server's /teacher/api routes and no other host.
        res.set_header("Content-Security-Policy", "default-src 'self'; script-src 'unsafe-inline'; "
                                                  "style-src 'unsafe-inline'; connect-src 'self'");
        res.set_content(kTeacherConsolePage, "text/html; charset=utf-8");
    };
    // Patterns match the whole path, so the form with the trailing slash needs a route of its own.
    svr.Get("/teacher", page);
    svr.Get("/teacher/", page);
    // Each /teacher/api route calls this first. When it returns false the 403 answer is already
    // written, so the route must return without touching res.
    auto secretOk = [this](const Request& req, Response& res)
    {
        if (ConstantTimeEquals(req.get_header_value("X-Teacher-Secret"), m_options.sTeacherSecret))
        {
            return true;
        }
        res.status = 403;
        Fail(res, kNotSignedIn);
        return false;
    };
    svr.Get("/teacher/api/classrooms",
            [&store, secretOk](const Request& req, Response& res)
            {
                if (secretOk(req, res))
                {
                    Json::Value result(Json::objectValue);
                    result["classrooms"] = store.Classrooms();
                    Ok(res, result);
                }
            });
    svr.Get("/teacher/api/classroom",
            [&store, secretOk](const Request& req, Response& res)
            {
                if (secretOk(req, res))
                {
                    Json::Value result(Json::objectValue);
                    Reply(res, store.ClassroomDetail(Param(req, "classroomId"), &result), result);
                }
            });
    svr.Get("/teacher/api/facility",
            [&store, secretOk](const Request& req, Response& res)
            {
                if (secretOk(req, res))
                {
                    Json::Value result(Json::objectValue);
                    result["reports"] = store.FacilityReports();
                    Ok(res, result);
                }
            });
    svr.Post("/teacher/api/command",
             [&store, secretOk](const Request& req, Response& res)
             {
                 if (!secretOk(req, res))
                 {
                     return;
                 }
                 Json::Value body;
                 if (!ParseJsonBody(req, &body) || !body["classroomId"].isString())
                 {
                     Fail(res, kBadParameter);
                     return;
                 }
                 std::string error;
                 const int rc = store.ApplyCommand(body["classroomId"].asString(), body["command"], &error);
                 if (rc != kOk)
                 {
                     Json::Value result(Json::objectValue);
                     // Answer is called directly because Fail has no place for the store's own
                     // explanation, which follows the general message in brackets.
                     result["tips_message"] = std::string(TipsMessage(rc)) + " (" + error + ")";
                     Answer(res, rc, result);
                     return;
                 }
                 Ok(res);
             });
    svr.Post("/teacher/api/script",
             [this, secretOk](const Request& req, Response& res)
             {
                 if (!secretOk(req, res))
                 {
                     return;
                 }
                 Json::Value body;
                 // isArray is tested before size. Exactly 1000 steps still pass, and so does an
                 // empty list, whose script ends at once.
                 if (!ParseJsonBody(req, &body) || !body["classroomId"].isString() ||
                     !body["steps"].isArray() || body["steps"].size() > 1000)
                 {
                     Fail(res, kBadParameter);
                     return;
                 }
                 // All steps are checked before the thread starts, so a bad one refuses the whole
                 // script instead of upsetting it halfway, and RunScript can read the members
                 // without checks. A delay may be 0 to 3,600,000 ms, one hour; a string such as
                 // "5" is refused.
                 for (const auto& step : body["steps"])
                 {
                     if (!step.isObject() || !step["command"].isObject() ||
                         (step.isMember("afterMs") &&
                          (!step["afterMs"].isInt64() || step["afterMs"].asInt64() < 0 ||
                           step["afterMs"].asInt64() > 3600 * 1000)))
                     {
                         Fail(res, kBadParameter);
                         return;
                     }
                 }
                 // Guards the list against other request threads adding to it and against Stop
                 // taking it.
                 std::lock_guard<std::mutex> lock(m_scriptMutex);
                 // std::thread copies its arguments, so the script does not depend on body, which
                 // goes when the handler returns. The reply means only that the script was
                 // started; how each step went is told in the log.
                 m_scripts.emplace_back(&CLessonService::RunScript, this, body["classroomId"].asString(),
                                        body["steps"]);
                 Ok(res);
             });
}

} // namespace lessond
