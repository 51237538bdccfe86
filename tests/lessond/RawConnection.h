#pragma once

// A plain loopback TCP connection to the service for requests no client library sends:
// broken framing, oversized bodies, heads trickled a line at a time.

#include <chrono>
#include <string>

class CRawConnection
{
public:
    // Connects to 127.0.0.1:port; IsOpen() is false when that failed.
    explicit CRawConnection(int port);
    ~CRawConnection();
    CRawConnection(const CRawConnection&) = delete;
    CRawConnection& operator=(const CRawConnection&) = delete;

    bool IsOpen() const { return m_nFd >= 0; }
    // Sends all of data; false once the peer stopped taking it.
    bool Send(const std::string& data);
    // Reads until the peer closes or timeout passes; returns what arrived.
    std::string ReadAll(std::chrono::milliseconds timeout);
    // True once the peer has closed its side (reads nothing more), without waiting.
    bool PeerClosed();
    void Close();

private:
    int m_nFd = -1;
};

// The status of the first answer in text ("HTTP/1.1 413 ..."), 0 when there is none.
int StatusOf(const std::string& answer);
// Raises this process's open-file limit to its hard limit (1,000 connections need more than 1,024).
void RaiseOpenFileLimit();
