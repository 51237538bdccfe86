/*
 * Accepts HTTP connections, plain or TLS, and gathers each request on one epoll thread before a
 * pool thread answers it, so slow senders do not occupy the pool. A whole request takes its
 * connection out of the epoll set and into Work, which answers, may serve quick follow-ups, and
 * then frees the connection or hands it back through m_returned and an eventfd. One thread at a
 * time owns a connection, so its fields need no lock. Call UseTls, if wanted, and Bind before Run;
 * Run blocks until Stop.
 */
#include "HttpFront.h"

#include "RequestFrame.h"
#include "ServiceLog.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lessond
{
namespace
{
using Clock = std::chrono::steady_clock;

// A refused request's connection reads on for this long before it closes, so that the
// client, still sending its body, gets the answer instead of a reset.
constexpr auto kDrainTime = std::chrono::seconds(2);
// Also the longest epoll wait, so an expired deadline is noticed about a quarter of a second late
// at most while the loop is not busy.
constexpr auto kSweepInterval = std::chrono::milliseconds(250);
// File descriptors kept for the database, packages, logs and the media server.
constexpr size_t kReservedFiles = 256;
// How long a request thread waits for a kept-alive client's next request before handing
// the connection back to the front.
constexpr auto kFollowOnWait = std::chrono::milliseconds(2);

struct SConnection
{
    SConnection(int fd, const SFrontLimits& limits)
        : nFd(fd), frame(limits.nMaxHeadBytes, limits.nMaxBodyBytes)
    {
    }

    // Also the connection's key in m_connections.
    int nFd;
    SSL* pSsl = nullptr;
    bool bHandshaken = false;
    // The mask last given to epoll, so that Want can skip needless system calls.
    uint32_t nEvents = EPOLLIN;
    // Bytes received, after decryption, and not yet taken as a request; it may already hold the
    // start of the next one.
    std::string buffer;
    CRequestFrame frame;
    // Sweep closes the connection once this passes. It is not checked while a request thread has
    // the connection.
    Clock::time_point deadline;
    // Waiting for the first byte of a kept-alive connection's next request.
    bool bIdle = false;
    bool bPeerClosed = false;
    bool bDraining = false;
    // In the front's epoll set (else a request thread has it).
    bool bWatched = true;
    size_t nServed = 0;
};

// The TLS goodbye needs the socket, so it is sent before close; SSL_free leaves a descriptor set
// with SSL_set_fd open. The caller must lower m_nOpen itself.
void FreeConnection(SConnection* pConnection)
{
    if (pConnection->pSsl)
    {
        SSL_shutdown(pConnection->pSsl);
        SSL_free(pConnection->pSsl);
    }
    close(pConnection->nFd);
    delete pConnection;
}

// True also when the socket has failed or hung up; the read or write that follows then reports it.
// An interrupted poll starts again with the full time-out.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd p{fd, events, 0};
    for (;;)
    {
        const int rc = poll(&p, 1, static_cast<int>(timeout.count()));
        if (rc < 0 && errno == EINTR)
        {
            continue;
        }
        return rc > 0;
    }
}

std::string AddressText(const sockaddr_storage& address, int* pPort)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6)
    {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        *pPort = ntohs(a.sin6_port);
    }
    else
    {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        *pPort = ntohs(a.sin_port);
    }
    return text;
}

// What the router reads and writes for one request: the request, whole already, from memory;
// the answer to the socket (or TLS), waiting for room up to the write time-out.
class CConnectionStream : public httplib::Stream
{
public:
    CConnectionStream(SConnection& connection, std::string request, int writeSeconds)
        : m_connection(connection), m_sRequest(std::move(request)), m_nWriteSeconds(writeSeconds)
    {
    }

    bool is_readable() const override { return m_nPos < m_sRequest.size(); }
    bool is_writable() const override
    {
        return WaitFor(m_connection.nFd, POLLOUT, std::chrono::seconds(m_nWriteSeconds));
    }

    // Returns 0 once the stored request is used up, which the reader sees as the end of the
    // stream.
    ssize_t read(char* ptr, size_t size) override
    {
        const size_t n = std::min(size, m_sRequest.size() - m_nPos);
        std::memcpy(ptr, m_sRequest.data() + m_nPos, n);
        m_nPos += n;
        return static_cast<ssize_t>(n);
    }

    // Returns after the first progress, so the count can be less than size and the caller must go
    // on with the rest. The time-out runs anew for each wait, not over the whole answer.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (size == 0)
        {
            return 0;
        }
        for (;;)
        {
            short wait = POLLOUT;
            if (m_connection.pSsl)
            {
                // SSL_write takes an int, so a larger block is cut to 2^30 bytes.
                const int length = static_cast<int>(std::min<size_t>(size, 1 << 30));
                const int n = SSL_write(m_connection.pSsl, ptr, length);
                if (n > 0)
                {
                    return n;
                }
                const int error = SSL_get_error(m_connection.pSsl, n);
                if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ)
                {
                    return -1;
                }
                // TLS may have to read from the peer before it can write, so the wait follows what
                // OpenSSL asks for.
                wait = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
            }
            else
            {
                // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE
                // that could end the process.
                const ssize_t n = send(m_connection.nFd, ptr, size, MSG_NOSIGNAL);
                if (n >= 0)
                {
                    return n;
                }
                if (errno == EINTR)
                {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                {
                    return -1;
                }
            }
            if (!WaitFor(m_connection.nFd, wait, std::chrono::seconds(m_nWriteSeconds)))
            {
                return -1;
            }
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = SocketAddress(getpeername, &port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = SocketAddress(getsockname, &port);
    }

    socket_t socket() const override { return m_connection.nFd; }

private:
    // The peer's or the local end's address (getpeername, getsockname).
    std::string SocketAddress(int (*query)(int, sockaddr*, socklen_t*), int* pPort) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        *pPort = 0;
        return query(m_connection.nFd, reinterpret_cast<sockaddr*>(&address), &length) == 0
                   ? AddressText(address, pPort)
                   : std::string();
    }

    SConnection& m_connection;
    // The request is held here, apart from the connection's buffer, which Answer has already cut
    // down to the bytes that follow it.
    std::string m_sRequest;
    size_t m_nPos = 0;
    int m_nWriteSeconds;
};

const char* StatusText(int status)
{
    switch (status)
    {
    case 400:
        return "Bad Request";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Not Implemented";
    }
}

// As many connections as the open-file limit allows, raised to its hard limit first.
size_t ConnectionLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        return 512;
    }
    if (limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        // Read again because raising the limit may have failed; the value in force is what counts.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    const size_t files = limit.rlim_cur == RLIM_INFINITY ? 65536 : static_cast<size_t>(limit.rlim_cur);
    // With 1024 files this allows 768 connections, with 400 it allows 200. The upper cap is 65536.
    return files > 2 * kReservedFiles ? std::min<size_t>(files - kReservedFiles, 65536) : files / 2;
}
} // namespace

class CHttpFront::CImpl
{
public:
    CImpl(SFrontLimits limits, Handler handler)
        : m_limits(limits), m_handler(std::move(handler)), m_nMaxConnections(ConnectionLimit())
    {
        // Made in the constructor so that Stop can be called before Run; Run then ends without
        // serving.
        m_nWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }

    // Stop does not wait for Run, so Run must have returned before the front is destroyed.
    ~CImpl()
    {
        Stop();
        if (m_nListen >= 0)
        {
            close(m_nListen);
        }
        close(m_nWake);
        if (m_pTls)
        {
            SSL_CTX_free(m_pTls);
        }
    }

    bool UseTls(const std::string& certFile, const std::string& keyFile, std::string* pError)
    {
        m_pTls = SSL_CTX_new(TLS_server_method());
        if (!m_pTls || SSL_CTX_set_min_proto_version(m_pTls, TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(m_pTls, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_pTls, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(m_pTls) != 1)
        {
            *pError = "cannot load the certificate or key";
            // SSL_get_error looks at the thread's error queue, so leftovers would distort later
            // TLS calls on this thread.
            ERR_clear_error();
            return false;
        }
        // Partial writes let SSL_write report progress before a long answer is through. The moving
        // buffer lets a retry pass the same bytes at another address.
        SSL_CTX_set_mode(m_pTls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        return true;
    }

    // Returns the port really bound, so port 0 yields the one the system picked; 0 means failure.
    int Bind(const std::string& host, int port, std::string* pError)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* pList = nullptr;
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &pList) != 0)
        {
            *pError = "cannot resolve " + host;
            return 0;
        }
        // The first address that can be bound and listened on wins, so a name with several
        // addresses still gives one listening socket.
        for (addrinfo* p = pList; p && m_nListen < 0; p = p->ai_next)
        {
            const int type = p->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC;
            const int fd = socket(p->ai_family, type, p->ai_protocol);
            const int yes = 1;
            // SO_REUSEADDR lets a restarted service bind while old connections on the port are
            // still in TIME_WAIT.
            if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                bind(fd, p->ai_addr, p->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0)
            {
                m_nListen = fd;
            }
            else if (fd >= 0)
            {
                close(fd);
            }
        }
        freeaddrinfo(pList);
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int bound = 0;
        if (m_nListen < 0 || getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            *pError = "cannot bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
            return 0;
        }
        AddressText(address, &bound);
        return bound;
    }

    void Run()
    {
        m_nEpoll = epoll_create1(EPOLL_CLOEXEC);
        m_pPool = std::make_unique<httplib::ThreadPool>(static_cast<size_t>(m_limits.nThreads));
        Watch(m_nListen, EPOLL_CTL_ADD, EPOLLIN);
        Watch(m_nWake, EPOLL_CTL_ADD, EPOLLIN);
        auto nextSweep = Clock::now() + kSweepInterval;
        epoll_event events[256];
        while (!m_bStopping)
        {
            // An interrupted wait returns -1, which skips the event loop and still reaches the
            // sweep.
            const int n = epoll_wait(m_nEpoll, events, 256, static_cast<int>(kSweepInterval.count()));
            for (int i = 0; i < n && !m_bStopping; ++i)
            {
                const int fd = events[i].data.fd;
                if (fd == m_nListen)
                {
                    Accept();
                }
                else if (fd == m_nWake)
                {
                    // Reading resets the counter, so several wake-ups count as one. It must come
                    // before TakeReturned: a connection queued after the list is taken then leaves
                    // a fresh wake-up behind.
                    uint64_t count = 0;
                    (void)!::read(m_nWake, &count, sizeof count);
                    TakeReturned();
                }
                else if (m_connections.count(fd) != 0)
                {
                    // The lookup above is needed because an earlier event of the same batch may
                    // have closed this connection or handed it to a request thread.
                    Progress(fd);
                }
            }
            const auto now = Clock::now();
            if (now >= nextSweep)
            {
                Sweep(now);
                nextSweep = now + kSweepInterval;
            }
        }
        // Requests being answered finish; then every connection closes.
        m_pPool->shutdown();
        // The pool's threads have ended, so nothing more can be queued. Connections that came back
        // meanwhile are closed by this call because m_bStopping is set.
        TakeReturned();
        // The keys are copied first because Close erases from the map being walked.
        std::vector<int> open;
        for (const auto& entry : m_connections)
        {
            open.push_back(entry.first);
        }
        for (int fd : open)
        {
            Close(fd);
        }
        close(m_nEpoll);
        m_nEpoll = -1;
    }

    void Stop()
    {
        // Set before the wake-up is written, so the woken loop finds the flag. Both steps work
        // from another thread.
        m_bStopping = true;
        const uint64_t one = 1;
        (void)!::write(m_nWake, &one, sizeof one);
    }

private:
    // The masks used here are level-triggered: bytes left unread in a socket are reported again by
    // the next wait.
    void Watch(int fd, int op, uint32_t events)
    {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        epoll_ctl(m_nEpoll, op, fd, &event);
    }

    void Accept()
    {
        // Accepts until nothing is waiting, so one event can bring in many connections.
        for (;;)
        {
            const int fd = accept4(m_nListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
            {
                if (errno == EINTR || errno == ECONNABORTED)
                {
                    continue;
                }
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                {
                    // Out of descriptors: stop listening until the next sweep rather than spin.
                    Watch(m_nListen, EPOLL_CTL_MOD, 0);
                    m_bListenPaused = true;
                }
                return;
            }
            // The count includes connections held by request threads, which the size of the map
            // would miss. One over the limit is closed without an answer.
            if (m_nOpen >= m_nMaxConnections)
            {
                close(fd);
                continue;
            }
            const int yes = 1;
            // Head and body go out in separate writes; without this each answer waits on a delayed ACK.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto pConnection = std::make_unique<SConnection>(fd, m_limits);
            // This one deadline covers the TLS handshake and the whole first request; bytes
            // trickling in do not extend it.
            pConnection->deadline = Clock::now() + std::chrono::seconds(m_limits.nRequestSeconds);
            if (m_pTls)
            {
                pConnection->pSsl = SSL_new(m_pTls);
                SSL_set_fd(pConnection->pSsl, fd);
                // Sets the server side without any I/O; the handshake itself runs in ReadAvailable
                // as data arrives.
                SSL_set_accept_state(pConnection->pSsl);
            }
            Watch(fd, EPOLL_CTL_ADD, EPOLLIN);
            ++m_nOpen;
            m_connections[fd] = std::move(pConnection);
        }
    }

    void Want(SConnection& c, uint32_t events)
    {
        // A connection on a request thread is not in the epoll set, so there is nothing to modify;
        // TakeReturned registers it again.
        if (c.bWatched && c.nEvents != events)
        {
            c.nEvents = events;
            Watch(c.nFd, EPOLL_CTL_MOD, events);
        }
    }

    // Reads what has arrived; false once the connection is over (closed by the peer or failed).
    bool ReadAvailable(SConnection& c)
    {
        if (c.pSsl && !c.bHandshaken)
        {
            const int rc = SSL_do_handshake(c.pSsl);
            if (rc != 1)
            {
                const int error = SSL_get_error(c.pSsl, rc);
                // Cleared at once, because the next SSL_get_error on this thread may be for
                // another connection.
                ERR_clear_error();
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                {
                    // An unfinished handshake counts as alive. The epoll mask switches to the
                    // direction TLS waits for, otherwise the connection would stall.
                    Want(c, error == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT);
                    return true;
                }
                return false;
            }
            // Goes on to read at once, since the client's first request may already have arrived
            // with the end of the handshake.
            c.bHandshaken = true;
        }
        // Enough for the largest request plus the start of the next; the frame refuses more.
        const size_t most = m_limits.nMaxHeadBytes + m_limits.nMaxBodyBytes * 2 + 65536;
        char chunk[16384];
        // With a head limit of 8192 and a body limit of 1000000, reading stops once 2073728 bytes
        // are held. The last chunk may overshoot that by less than 16384.
        while (c.buffer.size() < most)
        {
            ssize_t n = 0;
            if (c.pSsl)
            {
                n = SSL_read(c.pSsl, chunk, sizeof chunk);
                if (n <= 0)
                {
                    const int error = SSL_get_error(c.pSsl, static_cast<int>(n));
                    ERR_clear_error();
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                    {
                        Want(c, error == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT);
                        return true;
                    }
                    return false;
                }
            }
            else
            {
                n = recv(c.nFd, chunk, sizeof chunk, 0);
                if (n < 0 && errno == EINTR)
                {
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                {
                    return true;
                }
                // Zero means the peer has finished sending. What came before it stays in the
                // buffer and can still form a request.
                if (n <= 0)
                {
                    return false;
                }
            }
            // A refused request's remaining bytes are read and dropped, so the buffer stays empty.
            if (c.bDraining)
            {
                continue;
            }
            if (c.bIdle)
            {
                // The first byte of the next request ends the idle wait and starts the request
                // time-out.
                c.bIdle = false;
                c.deadline = Clock::now() + std::chrono::seconds(m_limits.nRequestSeconds);
            }
            c.buffer.append(chunk, static_cast<size_t>(n));
        }
        Want(c, EPOLLIN);
        return true;
    }

    void Progress(int fd)
    {
        // The fd must be in the map, since operator[] would otherwise add an empty entry.
        // Dispatch, Refuse and Close can end this thread's hold on c, so each path returns right
        // after them.
        SConnection& c = *m_connections[fd];
        // The buffer is examined even after the peer has closed its side, so a request sent whole
        // before that is still answered.
        c.bPeerClosed = !ReadAvailable(c);
        if (c.bDraining)
        {
            if (c.bPeerClosed)
            {
                Close(fd);
            }
            return;
        }
        switch (c.frame.Advance(c.buffer))
        {
        case CRequestFrame::EState::kComplete:
            Dispatch(fd);
            return;
        case CRequestFrame::EState::kRefused:
            Refuse(c);
            return;
        case CRequestFrame::EState::kIncomplete:
            if (c.frame.TakeContinue())
            {
                // A client that sent Expect: 100-continue holds its body back until it sees this
                // line.
                WriteNow(c, "HTTP/1.1 100 Continue\r\n\r\n");
            }
            if (c.bPeerClosed)
            {
                // The missing part can no longer arrive, so waiting for the deadline would be
                // pointless.
                Close(fd);
            }
            return;
        }
    }

    // A short answer written only as far as the socket takes it at once.
    void WriteNow(SConnection& c, const std::string& text)
    {
        // The front's thread must not wait on one client, so whatever does not fit the socket's
        // buffer is dropped. That suits short texts like these two answers.
        if (c.pSsl)
        {
            SSL_write(c.pSsl, text.data(), static_cast<int>(text.size()));
            ERR_clear_error();
        }
        else
        {
            (void)!send(c.nFd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    void Refuse(SConnection& c)
    {
        const int status = c.frame.Status();
        LogLine("request refused status=" + std::to_string(status) + ": " + c.frame.Reason());
        const std::string body = c.frame.Reason() + "\n";
        WriteNow(c, "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Draining is for plain connections whose peer is still sending; TLS ones and those
        // already ended close at once.
        if (c.pSsl || c.bPeerClosed)
        {
            Close(c.nFd);
            return;
        }
        // Only the sending side ends, which marks the answer as complete. Closing with unread
        // input could make the kernel reset the connection and lose the answer.
        shutdown(c.nFd, SHUT_WR);
        c.bDraining = true;
        // An empty buffer keeps ReadAvailable's loop running to discard input. A full one would
        // stop it, and the level-triggered event would fire without end.
        c.buffer.clear();
        c.deadline = Clock::now() + kDrainTime;
    }

    void Dispatch(int fd)
    {
        // Removed before the hand-over, so that the two threads cannot read the same connection.
        epoll_ctl(m_nEpoll, EPOLL_CTL_DEL, fd, nullptr);
        // The request thread now owns the object. m_nOpen stays as it is, because the descriptor
        // is still in use.
        SConnection* pConnection = m_connections[fd].release();
        pConnection->bWatched = false;
        m_connections.erase(fd);
        m_pPool->enqueue([this, pConnection] { Work(pConnection); });
    }

    // On a request thread: answers the request, and the next ones as long as the client sends
    // them at once; waiting so briefly lets no slow client hold the thread.
    void Work(SConnection* p)
    {
        for (;;)
        {
            if (!Answer(*p))
            {
                // The connection is not in the map here, so Close would not find it; the count and
                // the memory are handled directly.
                --m_nOpen;
                FreeConnection(p);
                return;
            }
            // poll cannot see bytes already in the buffer or already decrypted by TLS, so both are
            // checked before the short wait.
            const bool bReady = !p->buffer.empty() || (p->pSsl && SSL_pending(p->pSsl) > 0) ||
                                WaitFor(p->nFd, POLLIN, kFollowOnWait);
            if (m_bStopping || !bReady)
            {
                break;
            }
            p->bPeerClosed = !ReadAvailable(*p);
            if (p->frame.Advance(p->buffer) != CRequestFrame::EState::kComplete)
            {
                // Partial or refused: the front's thread goes on with it.
                break;
            }
        }
        // Nothing buffered means the long idle wait; a partial request gets the request time-out,
        // counted from now.
        p->bIdle = p->buffer.empty();
        p->deadline =
            Clock::now() + std::chrono::seconds(p->bIdle ? m_limits.nIdleSeconds : m_limits.nRequestSeconds);
        {
            std::lock_guard<std::mutex> lock(m_returnedMutex);
            // From here on p belongs to the front's thread, which may free it, so it must not be
            // touched again.
            m_returned.push_back(p);
        }
        // Written after the connection is queued, so the woken thread finds it in the list.
        const uint64_t one = 1;
        (void)!::write(m_nWake, &one, sizeof one);
    }

    // Answers the connection's complete request; returns whether the connection stays open.
    bool Answer(SConnection& c)
    {
        std::string request = c.frame.TakeRequest();
        // Consumed must be read before Reset clears the frame. If 140 bytes are buffered and the
        // request took 100, the other 40 stay as the start of the next one.
        c.buffer.erase(0, c.frame.Consumed());
        c.frame.Reset();
        ++c.nServed;
        // The handler is told in advance that this is the last answer. With a limit of 100
        // requests, the hundredth closes the connection.
        const bool bLast = c.bPeerClosed || c.nServed >= m_limits.nRequestsPerConnection || m_bStopping;
        CConnectionStream stream(c, std::move(request), m_limits.nWriteSeconds);
        try
        {
            return m_handler(stream, bLast) && !bLast;
        }
        catch (const std::exception& e)
        {
            // An answer may be half written when the handler throws, so the connection is given up
            // instead of being reused.
            LogLine(std::string("error ") + e.what());
        }
        return false;
    }

    // Connections back from the request threads wait for their next request here.
    void TakeReturned()
    {
        std::vector<SConnection*> returned;
        {
            std::lock_guard<std::mutex> lock(m_returnedMutex);
            // The swap keeps the lock short; Progress then runs without it, while request threads
            // can queue more.
            returned.swap(m_returned);
        }
        for (SConnection* p : returned)
        {
            const int fd = p->nFd;
            // Dispatch removed the old registration, so the mask starts again at EPOLLIN to match
            // the ADD below.
            p->nEvents = EPOLLIN;
            p->bWatched = true;
            m_connections[fd].reset(p);
            Watch(fd, EPOLL_CTL_ADD, EPOLLIN);
            if (m_bStopping)
            {
                Close(fd);
            }
            else
            {
                // A pipelined request, or TLS data already decrypted, wakes no epoll.
                Progress(fd);
            }
        }
    }

    void Sweep(Clock::time_point now)
    {
        if (m_bListenPaused)
        {
            m_bListenPaused = false;
            Watch(m_nListen, EPOLL_CTL_MOD, EPOLLIN);
        }
        // Collected first because Close changes the map. The same test serves the request, idle
        // and drain deadlines.
        std::vector<int> expired;
        for (const auto& entry : m_connections)
        {
            if (entry.second->deadline <= now)
            {
                expired.push_back(entry.first);
            }
        }
        for (int fd : expired)
        {
            Close(fd);
        }
    }

    void Close(int fd)
    {
        auto it = m_connections.find(fd);
        if (it == m_connections.end())
        {
            return;
        }
        FreeConnection(it->second.release());
        // The entry goes together with the descriptor, since the system may give the same number
        // to the next connection accepted.
        m_connections.erase(it);
        --m_nOpen;
    }

    SFrontLimits m_limits;
    // Called from several request threads, possibly at the same time.
    Handler m_handler;
    size_t m_nMaxConnections;
    // Null means plain HTTP. Accept reads it for each new connection, so it must be set before
    // Run.
    SSL_CTX* m_pTls = nullptr;
    int m_nListen = -1;
    int m_nEpoll = -1;
    int m_nWake = -1;
    bool m_bListenPaused = false;
    std::atomic<bool> m_bStopping{false};
    // Raised by the front's thread and lowered by it or by a request thread, hence atomic.
    std::atomic<size_t> m_nOpen{0};
    std::unique_ptr<httplib::ThreadPool> m_pPool;
    // Owned by the front's thread; a connection being answered belongs to its request thread.
    std::unordered_map<int, std::unique_ptr<SConnection>> m_connections;
    std::mutex m_returnedMutex;
    // Guarded by m_returnedMutex. Its raw pointers own their connections until TakeReturned puts
    // them back into the map.
    std::vector<SConnection*> m_returned;
};

CHttpFront::CHttpFront(SFrontLimits limits, Handler handler)
    : m_pImpl(std::make_unique<CImpl>(limits, std::move(handler)))
{
}

// Defined here because destroying the unique_ptr needs the complete CImpl.
CHttpFront::~CHttpFront() = default;

bool CHttpFront::UseTls(const std::string& certFile, const std::string& keyFile, std::string* pError)
{
    return m_pImpl->UseTls(certFile, keyFile, pError);
}

int CHttpFront::Bind(const std::string& host, int port, std::string* pError)
{
    return m_pImpl->Bind(host, port, pError);
}

// Serves on the calling thread and returns after Stop, once running answers are finished and the
// connections are closed.
void CHttpFront::Run()
{
    m_pImpl->Run();
}

void CHttpFront::Stop()
{
    // Returns at once, without waiting for Run to end.
    m_pImpl->Stop();
}
} // namespace lessond
