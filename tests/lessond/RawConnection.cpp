/*
 * Sends bytes exactly as given over a blocking loopback TCP connection and collects the raw
 * answer, so tests can send requests an HTTP library would not form. The constructor connects, and
 * a non-negative m_nFd is the one sign of an open connection that the other methods go by.
 * Failures show in return values, not exceptions. StatusOf then picks the status out of the text
 * ReadAll returned.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

CRawConnection::CRawConnection(int port)
{
    m_nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nFd < 0)
    {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_nFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        Close();
    }
}

CRawConnection::~CRawConnection()
{
    Close();
}

bool CRawConnection::Send(const std::string& data)
{
    size_t sent = 0;
    while (m_nFd >= 0 && sent < data.size())
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would end the test
        // process.
        const ssize_t n = send(m_nFd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return m_nFd >= 0;
}

std::string CRawConnection::ReadAll(std::chrono::milliseconds timeout)
{
    std::string answer;
    // One deadline covers the whole read, so a trickling peer can't extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_nFd >= 0)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd p{m_nFd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
        {
            break;
        }
        char buffer[16384];
        const ssize_t n = recv(m_nFd, buffer, sizeof buffer, 0);
        // A close or an error ends the read; what came before is kept.
        if (n <= 0)
        {
            break;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

bool CRawConnection::PeerClosed()
{
    pollfd p{m_nFd, POLLIN, 0};
    if (m_nFd < 0 || poll(&p, 1, 0) <= 0)
    {
        return m_nFd < 0;
    }
    char byte = 0;
    // Peeking leaves the byte for a later ReadAll.
    return recv(m_nFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

void CRawConnection::Close()
{
    if (m_nFd >= 0)
    {
        close(m_nFd);
        m_nFd = -1;
    }
}

int StatusOf(const std::string& answer)
{
    const std::string prefix = "HTTP/1.1 ";
    if (answer.compare(0, prefix.size(), prefix) != 0 || answer.size() < prefix.size() + 3)
    {
        // 0 is no valid status, so it can't match an expected one.
        return 0;
    }
    return std::atoi(answer.substr(prefix.size(), 3).c_str());
}

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        // A process may raise its soft limit to the hard one without privileges.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
