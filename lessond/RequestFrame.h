#pragma once

// One HTTP/1.1 request read from a connection's bytes as they arrive, before any request
// thread sees it: the head is checked (one Content-Length at most, every header line a
// "name: value"), the body limited however it is sent, and a chunked body decoded. What
// it hands on is the request with a plain Content-Length body.

#include <cstddef>
#include <string>

namespace lessond
{
class CRequestFrame
{
public:
    enum class EState
    {
        kIncomplete,
        kComplete,
        kRefused,
    };

    CRequestFrame(size_t nMaxHead, size_t nMaxBody);

    // Reads on in the connection's bytes (the same buffer, grown since the last call).
    EState Advance(const std::string& buffer);
    // True once, when the head asked for "100 Continue" before its body.
    bool TakeContinue();
    // kComplete: the request as the router reads it, and how many bytes of the buffer it used.
    std::string TakeRequest();
    size_t Consumed() const { return m_nPos; }
    // kRefused: the answer's status and why.
    int Status() const { return m_nStatus; }
    const std::string& Reason() const { return m_sReason; }
    // Ready for the next request on the connection.
    void Reset();

private:
    enum class EPhase
    {
        kHead,
        kBody,
        kChunkSize,
        kChunkData,
        kChunkEnd,
        kTrailer,
        kDone,
        kRefused,
    };

    EState Refuse(int status, const std::string& reason);
    bool ParseHead(const std::string& head);
    bool ReadLine(const std::string& buffer, std::string* pLine);

    size_t m_nMaxHead;
    size_t m_nMaxBody;
    EPhase m_ePhase = EPhase::kHead;
    size_t m_nPos = 0;
    size_t m_nHeadEnd = 0;
    std::string m_sHead;
    std::string m_sBody;
    size_t m_nLength = 0;
    bool m_bChunked = false;
    bool m_bExpectContinue = false;
    bool m_bContinue = false;
    int m_nStatus = 0;
    std::string m_sReason;
};
} // namespace lessond
