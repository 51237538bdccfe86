/*
 * Talks to a Janus media server over its HTTP interface: requests are posted as JSON, while events
 * and late answers come back through a long poll. Creating a session obtains its id and starts two
 * threads, one that polls and one that keeps the session alive. A plugin request is registered
 * under its transaction id before it is posted, so the poll thread can hand the matching event to
 * the waiting caller; anything unmatched goes to the event handler. One mutex and one condition
 * variable serve the waiting callers and the keepalive timer, and the stop flag also cuts short
 * HTTP transfers in progress.
 */
#include "JanusSession.h"

#include "CurlHolder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

namespace vtVideoAudio
{
namespace
{

// curl may deliver a body in several pieces, so each is appended. Returning any other count than
// the bytes received would make curl fail the transfer.
size_t AppendReply(char* data, size_t size, size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

// A nonzero result makes curl abandon the transfer. A null flag means the request can end only by
// itself or by its timeout.
int CheckAbort(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return abort != nullptr && static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

QJsonDocument ParseReply(const std::string& reply)
{
    return QJsonDocument::fromJson(QByteArray(reply.data(), static_cast<int>(reply.size())));
}

// Code 458 with reason "No such session" gives "media server error 458: No such session"; missing
// fields read as 0 and empty text.
std::string ErrorText(const QJsonObject& message)
{
    QJsonObject error = message.value("error").toObject();
    return "media server error " + std::to_string(error.value("code").toInt()) + ": " +
           error.value("reason").toString().toStdString();
}

} // namespace

// Posts the body if there is one, otherwise does a GET. True means a complete answer with HTTP
// status 200; on failure the error is set and the reply may hold part of a body.
bool JanusHttp(const std::string& url, const std::string* postBody, std::string& reply, std::string& error,
               int timeoutMs, const std::atomic<bool>* abort)
{
    Platform::CCurlHolder holder;
    CURL* curl = holder.Handle();
    if (curl == nullptr)
    {
        error = "no HTTP client";
        return false;
    }
    reply.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Media goes only to the server named: never through a proxy from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Requests run on several threads, so curl must not use signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // curl calls the progress function, and with it the abort check, only when progress is
    // switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbort);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort));
    if (postBody != nullptr)
    {
        holder.AddHeader("Content-Type: application/json");
        // curl keeps the pointer without copying, so the body must stay alive until the transfer
        // has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK)
    {
        error = std::string("media server not reachable: ") + curl_easy_strerror(result);
        return false;
    }
    if (status != 200)
    {
        error = "media server answered HTTP " + std::to_string(status);
        return false;
    }
    return true;
}

// Paths are appended with their own slash, so trailing ones go: "base//" becomes "base".
CJanusSession::CJanusSession(std::string url) : m_sUrl(std::move(url))
{
    while (!m_sUrl.empty() && m_sUrl.back() == '/')
    {
        m_sUrl.pop_back();
    }
}

CJanusSession::~CJanusSession()
{
    Destroy();
}

std::string CJanusSession::NewTransaction()
{
    return "q" + std::to_string(++m_nTransaction);
}

bool CJanusSession::Post(const std::string& url, QJsonObject request, QJsonObject& reply, std::string& error,
                         int timeoutMs)
{
    // Message brings its own transaction because it must recognise the answer; other requests get
    // a fresh one here.
    if (!request.contains("transaction"))
    {
        request.insert("transaction", QString::fromStdString(NewTransaction()));
    }
    std::string body = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
    std::string text;
    if (!JanusHttp(url, &body, text, error, timeoutMs, &m_bStopping))
    {
        return false;
    }
    QJsonDocument document = ParseReply(text);
    if (!document.isObject())
    {
        error = "media server sent no JSON object";
        return false;
    }
    reply = document.object();
    // The server's own errors arrive with HTTP status 200, so they show only in the JSON.
    if (reply.value("janus").toString() == "error")
    {
        error = ErrorText(reply);
        return false;
    }
    return true;
}

bool CJanusSession::Create(std::string& error)
{
    QJsonObject reply;
    if (!Post(m_sUrl, QJsonObject{{"janus", "create"}}, reply, error))
    {
        return false;
    }
    // Ids are 53-bit integers: exact in a double.
    m_nSession = static_cast<std::uint64_t>(reply.value("data").toObject().value("id").toDouble());
    if (m_nSession == 0)
    {
        error = "media server gave no session id";
        return false;
    }
    // Both flags are set before the threads start, since the threads read them; the threads also
    // need the session id stored above.
    m_bStopping = false;
    m_bPollEnded = false;
    m_poller = std::thread([this] { Poll(); });
    m_keeper = std::thread([this] { KeepAlive(); });
    return true;
}

// Returns 0 on failure, a handle that Message and Detach refuse.
std::uint64_t CJanusSession::Attach(const char* plugin, std::string& error)
{
    QJsonObject reply;
    if (m_nSession == 0 || !Post(m_sUrl + "/" + std::to_string(m_nSession),
                                 QJsonObject{{"janus", "attach"}, {"plugin", plugin}}, reply, error))
    {
        return 0;
    }
    return static_cast<std::uint64_t>(reply.value("data").toObject().value("id").toDouble());
}

bool CJanusSession::Detach(std::uint64_t handle)
{
    QJsonObject reply;
    std::string error;
    return m_nSession != 0 && handle != 0 &&
           Post(m_sUrl + "/" + std::to_string(m_nSession) + "/" + std::to_string(handle),
                QJsonObject{{"janus", "detach"}}, reply, error, 3000);
}

// Sends a request to a plugin handle and waits for its result, which comes either directly in the
// HTTP reply or, after an "ack", through the poll. The timeout applies to each stage, so 5000 ms
// can take nearly 10 seconds. Called on the poll thread, it would wait for an event that only this
// thread can fetch.
bool CJanusSession::Message(std::uint64_t handle, const QJsonObject& body, const QJsonObject* offerOrAnswer,
                            QJsonObject& reply, QJsonObject* jsep, std::string& error, int timeoutMs)
{
    if (m_nSession == 0 || handle == 0)
    {
        error = "no media server session";
        return false;
    }
    std::string transaction = NewTransaction();
    QJsonObject request{
        {"janus", "message"}, {"transaction", QString::fromStdString(transaction)}, {"body", body}};
    if (offerOrAnswer != nullptr)
    {
        request.insert("jsep", *offerOrAnswer);
    }
    {
        // Registered before sending, because the poll thread may receive the answer before the
        // post has returned.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending[transaction] = Pending();
    }
    QJsonObject answer;
    bool sent = Post(m_sUrl + "/" + std::to_string(m_nSession) + "/" + std::to_string(handle), request,
                     answer, error, timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (sent && answer.value("janus").toString() == "ack")
    {
        // The answer comes as an event of this transaction.
        // A session whose poll has ended gets no answer any more.
        bool answered = m_answered.wait_for(
            lock, std::chrono::milliseconds(timeoutMs),
            [&] { return m_pending[transaction].done || m_bStopping.load() || m_bPollEnded; });
        // The wait also ends when the session stops or the poll has ended; without an answer, that
        // counts as failure too.
        if (!answered || !m_pending[transaction].done)
        {
            error = "media server did not answer in time";
            sent = false;
        }
        answer = m_pending[transaction].message;
    }
    // Removed on success and failure alike; an answer arriving later finds no entry and goes to
    // the event handler.
    m_pending.erase(transaction);
    lock.unlock();
    if (!sent)
    {
        return false;
    }
    reply = answer.value("plugindata").toObject().value("data").toObject();
    if (jsep != nullptr)
    {
        *jsep = answer.value("jsep").toObject();
    }
    // A plugin's refusal comes inside an otherwise successful answer. The reply is already filled,
    // so the caller can read the error code from it.
    if (reply.contains("error_code"))
    {
        error = "media server refused: " + std::to_string(reply.value("error_code").toInt()) + " " +
                reply.value("error").toString().toStdString();
        return false;
    }
    return true;
}

// Runs on the poll thread. An answer someone waits for is consumed here; the event handler is
// called without the mutex held.
void CJanusSession::Dispatch(const QJsonObject& message)
{
    std::string transaction = message.value("transaction").toString().toStdString();
    if (!transaction.empty())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto pending = m_pending.find(transaction);
        if (pending != m_pending.end())
        {
            pending->second.done = true;
            pending->second.message = message;
            m_answered.notify_all();
            return;
        }
    }
    if (m_onEvent)
    {
        m_onEvent(static_cast<std::uint64_t>(message.value("sender").toDouble()), message);
    }
}

void CJanusSession::Poll()
{
    std::string url = m_sUrl + "/" + std::to_string(m_nSession);
    std::string lost;
    while (!m_bStopping.load())
    {
        std::string text;
        std::string error;
        // The server holds a poll up to 30 s before answering with a keepalive of its own.
        if (!JanusHttp(url + "?maxev=10", nullptr, text, error, 40000, &m_bStopping))
        {
            lost = error;
            break;
        }
        QJsonDocument document = ParseReply(text);
        QJsonArray messages = document.isArray() ? document.array() : QJsonArray{document.object()};
        for (const QJsonValue& each : messages)
        {
            QJsonObject message = each.toObject();
            QString kind = message.value("janus").toString();
            if (kind == "error" || kind == "timeout")
            {
                lost = kind == "timeout" ? "media server session timed out" : ErrorText(message);
                // Leaves only the batch; the check after it ends the poll. Messages earlier in the
                // batch have been dispatched, later ones are dropped.
                break;
            }
            if (kind != "keepalive")
            {
                Dispatch(message);
            }
        }
        if (!lost.empty())
        {
            break;
        }
    }
    {
        // Wakes callers still waiting for an answer, so they fail now instead of sitting out their
        // timeout.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPollEnded = true;
        m_answered.notify_all();
    }
    // A poll cut short by Destroy also ends with an error, but is no loss to report. The handler
    // runs on this thread, so it must not destroy the session itself: Destroy joins this thread.
    if (!m_bStopping.load() && m_onLost)
    {
        m_onLost(lost);
    }
}

void CJanusSession::KeepAlive()
{
    std::string url = m_sUrl + "/" + std::to_string(m_nSession);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Answers notify the same condition, but only the stop flag ends the wait early; otherwise it
    // runs the full interval and returns false.
    while (!m_answered.wait_for(lock, std::chrono::milliseconds(m_nKeepAliveMs),
                                [this] { return m_bStopping.load(); }))
    {
        // Released during the request, or the poll thread could not deliver answers meanwhile.
        lock.unlock();
        QJsonObject reply;
        std::string error;
        // A failure is the poll's to notice and report.
        if (Post(url, QJsonObject{{"janus", "keepalive"}}, reply, error, 5000))
        {
            ++m_nKeepAlives;
        }
        lock.lock();
    }
}

void CJanusSession::Destroy()
{
    if (m_nSession == 0)
    {
        return;
    }
    std::uint64_t session = m_nSession;
    {
        // Setting the flag under the mutex keeps a thread from missing the wake-up between testing
        // its condition and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        m_answered.notify_all();
    }
    for (std::thread* worker : {&m_poller, &m_keeper})
    {
        if (worker->joinable())
        {
            worker->join();
        }
    }
    // The poll thread is gone: ask once more without the stop flag cutting the request short.
    m_bStopping = false;
    QJsonObject reply;
    std::string error;
    Post(m_sUrl + "/" + std::to_string(session), QJsonObject{{"janus", "destroy"}}, reply, error, 2000);
    m_bStopping = true;
    // With the id at zero a second call, such as the destructor's after an explicit one, returns
    // at once.
    m_nSession = 0;
}

} // namespace vtVideoAudio
