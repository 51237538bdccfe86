#pragma once

// A session on the media server over its HTTP API: requests are plain POSTs answered at once
// ("success", "error") or acknowledged and answered later by an event carrying the request's
// transaction, which a long-poll thread of the session reads. Events without a waiting request
// go to the event callback on that poll thread. The session is kept alive while it exists.
// No request is ever made on the GUI thread: every call here blocks.

#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vtVideoAudio
{

class CJanusSession
{
public:
    // sender is the plugin handle the event is about (0 for the session itself).
    using EventCallback = std::function<void(std::uint64_t sender, const QJsonObject& message)>;
    // The server stopped answering or dropped the session; called once, on the poll thread.
    using LostCallback = std::function<void(const std::string& reason)>;

    explicit CJanusSession(std::string url);
    ~CJanusSession();
    CJanusSession(const CJanusSession&) = delete;
    CJanusSession& operator=(const CJanusSession&) = delete;

    void SetEventCallback(EventCallback callback) { m_onEvent = std::move(callback); }
    void SetLostCallback(LostCallback callback) { m_onLost = std::move(callback); }
    void SetKeepAliveInterval(int ms) { m_nKeepAliveMs = ms; }

    bool Create(std::string& error);
    std::uint64_t Id() const { return m_nSession; }
    // 0 on failure.
    std::uint64_t Attach(const char* plugin, std::string& error);
    bool Detach(std::uint64_t handle);
    // Plugin request; reply is the plugin's data of the answer (synchronous or the event that
    // carried this transaction), jsep the session description that came with it if any.
    bool Message(std::uint64_t handle, const QJsonObject& body, const QJsonObject* offerOrAnswer,
                 QJsonObject& reply, QJsonObject* jsep, std::string& error, int timeoutMs = 10000);
    // Destroys the session on the server and stops polling. Also done by the destructor.
    void Destroy();

    // Keepalives sent so far (the poll thread sends them while the session exists).
    int KeepAlivesSent() const { return m_nKeepAlives.load(); }

private:
    struct Pending
    {
        bool done = false;
        QJsonObject message;
    };

    bool Post(const std::string& url, QJsonObject request, QJsonObject& reply, std::string& error,
              int timeoutMs = 10000);
    void Poll();
    void KeepAlive();
    void Dispatch(const QJsonObject& message);
    std::string NewTransaction();

    std::string m_sUrl;
    std::uint64_t m_nSession = 0;
    EventCallback m_onEvent;
    LostCallback m_onLost;
    int m_nKeepAliveMs = 25000;
    std::atomic<int> m_nKeepAlives{0};
    std::atomic<bool> m_bStopping{false};
    std::atomic<std::uint64_t> m_nTransaction{0};
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<std::string, Pending> m_pending;
    bool m_bPollEnded = false; // under m_mutex
    std::thread m_poller;
    std::thread m_keeper;
};

// Plain HTTP exchange with the media server (no proxy, HTTP(S) only). abort, when given, is
// checked while waiting. Status 200 and the body in reply, or false with the reason.
bool JanusHttp(const std::string& url, const std::string* postBody, std::string& reply, std::string& error,
               int timeoutMs, const std::atomic<bool>* abort = nullptr);

} // namespace vtVideoAudio
