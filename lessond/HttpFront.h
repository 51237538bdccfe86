#pragma once

// The service's connections. One thread waits on every socket (plain or TLS) and hands a
// request to the request threads only once it has arrived whole, head and body, within its
// deadline; so slow or idle clients hold no request thread, however many there are. What
// breaks the framing or the limits is answered here and the connection closed.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace httplib
{
class Stream;
}

namespace lessond
{
struct SFrontLimits
{
    size_t nMaxHeadBytes = 64 * 1024;
    size_t nMaxBodyBytes = 1 << 20;
    // A whole request, from the connection's start or from its first byte.
    int nRequestSeconds = 10;
    // A kept-alive connection waiting for its next request.
    int nIdleSeconds = 5;
    int nWriteSeconds = 10;
    size_t nRequestsPerConnection = 1000;
    int nThreads = 32;
};

class CHttpFront
{
public:
    // Answers the one whole request the stream reads; returns whether the connection stays open.
    using Handler = std::function<bool(httplib::Stream& stream, bool bLastOnConnection)>;

    CHttpFront(SFrontLimits limits, Handler handler);
    ~CHttpFront();
    CHttpFront(const CHttpFront&) = delete;
    CHttpFront& operator=(const CHttpFront&) = delete;

    // TLS on every connection with this PEM certificate (chain) and key.
    bool UseTls(const std::string& certFile, const std::string& keyFile, std::string* pError);
    // Binds and listens; port 0 takes any free port. Returns the port, 0 on failure.
    int Bind(const std::string& host, int port, std::string* pError);
    // Serves until Stop().
    void Run();
    void Stop();

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
} // namespace lessond
