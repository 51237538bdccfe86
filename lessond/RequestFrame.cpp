/*
 * Turns the bytes of a connection into one checked, decoded request with a phase machine that can
 * stop wherever the bytes run out. Advance moves m_ePhase along as far as the buffer allows:
 * ParseHead copies the kept head lines to m_sHead, the body phases fill m_sBody, and TakeRequest
 * joins the two. Between calls m_nPos remembers the place in the buffer, so bytes may only be
 * appended until the request is done. Reset puts that place back to 0, so Consumed must be read,
 * and the used bytes removed, before the next request.
 */
#include "RequestFrame.h"

#include <algorithm>
#include <cctype>

namespace lessond
{
namespace
{
// Chunk size lines and trailer lines are short; a chunked body's framing may add this much.
constexpr size_t kMaxChunkLine = 1024;
constexpr size_t kMaxFraming = 64 * 1024;

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values, so bytes above 127 must go in as unsigned
    // char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

// Hex digits, then nothing or a ";" extension.
bool ParseChunkSize(const std::string& line, size_t* pSize)
{
    size_t i = 0;
    size_t size = 0;
    for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i)
    {
        // Fifteen hex digits fill 60 bits, so the sum below cannot overflow a 64-bit size_t; a
        // sixteenth digit is refused even after leading zeros.
        if (i >= 15)
        {
            return false;
        }
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        // For "1a": 1, then 1 * 16 + 10 = 26.
        size = size * 16 + static_cast<size_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    const std::string rest = Trim(line.substr(i));
    if (i == 0 || (!rest.empty() && rest[0] != ';'))
    {
        return false;
    }
    *pSize = size;
    return true;
}
} // namespace

CRequestFrame::CRequestFrame(size_t nMaxHead, size_t nMaxBody) : m_nMaxHead(nMaxHead), m_nMaxBody(nMaxBody) {}

void CRequestFrame::Reset()
{
    *this = CRequestFrame(m_nMaxHead, m_nMaxBody);
}

// The refused phase sticks: every later Advance returns kRefused until Reset.
CRequestFrame::EState CRequestFrame::Refuse(int status, const std::string& reason)
{
    m_ePhase = EPhase::kRefused;
    m_nStatus = status;
    m_sReason = reason;
    return EState::kRefused;
}

bool CRequestFrame::TakeContinue()
{
    const bool bContinue = m_bContinue;
    m_bContinue = false;
    return bContinue;
}

// Call once per kComplete, because it moves the head out and empties the body. ParseHead dropped
// the Transfer-Encoding line, so a decoded body gets its length here: chunks of 3 and 4 bytes give
// "Content-Length: 7". A plain body still has its own line in m_sHead.
std::string CRequestFrame::TakeRequest()
{
    std::string request = std::move(m_sHead);
    if (m_bChunked)
    {
        request += "Content-Length: " + std::to_string(m_sBody.size()) + "\r\n";
    }
    request += "\r\n";
    request += m_sBody;
    m_sBody.clear();
    return request;
}

// A line ending in CRLF from the current position; false while it has not all arrived.
bool CRequestFrame::ReadLine(const std::string& buffer, std::string* pLine)
{
    const size_t end = buffer.find("\r\n", m_nPos);
    if (end == std::string::npos)
    {
        return false;
    }
    *pLine = buffer.substr(m_nPos, end - m_nPos);
    m_nPos = end + 2;
    return true;
}

// Keeps the request line and the header lines the router needs; false when refused.
bool CRequestFrame::ParseHead(const std::string& head)
{
    size_t start = 0;
    int lengths = 0;
    int codings = 0;
    bool bFirst = true;
    while (start <= head.size())
    {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
        {
            // Advance cuts the head before its blank line, so the last line has no CRLF; start
            // then lands past the size and ends the loop.
            end = head.size();
        }
        const std::string line = head.substr(start, end - start);
        start = end + 2;
        // Lines are split at CRLF only, so a lone CR or LF left inside one could be a line end to
        // another parser.
        if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos)
        {
            Refuse(400, "bare line break in the head");
            return false;
        }
        if (bFirst)
        {
            bFirst = false;
            m_sHead = line + "\r\n";
            continue;
        }
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
        {
            Refuse(400, "folded header line");
            return false;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
        {
            Refuse(400, "header line without a colon");
            return false;
        }
        const std::string name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar))
        {
            Refuse(400, "bad header name");
            return false;
        }
        const std::string key = Lower(name);
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "content-length")
        {
            if (++lengths > 1)
            {
                Refuse(400, "more than one Content-Length");
                return false;
            }
            // At most 18 digits fit 64 bits, so std::stoull cannot throw, and the digit test keeps
            // out signs such as "+5".
            if (value.empty() || value.size() > 18 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            {
                Refuse(400, "bad Content-Length");
                return false;
            }
            m_nLength = std::stoull(value);
        }
        else if (key == "transfer-encoding")
        {
            if (++codings > 1 || Lower(value) != "chunked")
            {
                Refuse(501, "transfer coding other than chunked");
                return false;
            }
            // Left out of m_sHead, as the body is handed on decoded.
            m_bChunked = true;
            continue;
        }
        else if (key == "expect" && Lower(value) == "100-continue")
        {
            // Answered here, before the body is read; the router must not answer it again.
            m_bExpectContinue = true;
            continue;
        }
        m_sHead += line + "\r\n";
    }
    if (bFirst || m_sHead == "\r\n")
    {
        Refuse(400, "no request line");
        return false;
    }
    // The two could give different ends for the body; the test waits until after the loop since
    // the headers come in either order.
    if (m_bChunked && lengths > 0)
    {
        Refuse(400, "both chunked and Content-Length");
        return false;
    }
    if (m_nLength > m_nMaxBody)
    {
        Refuse(413, "body over the limit");
        return false;
    }
    return true;
}

CRequestFrame::EState CRequestFrame::Advance(const std::string& buffer)
{
    for (;;)
    {
        switch (m_ePhase)
        {
        case EPhase::kHead:
        {
            // Starts three bytes back because the blank line may be split between reads: with 100
            // bytes ending in CR LF CR, the search resumes at 97 and finds the end once the LF
            // arrives.
            const size_t end = buffer.find("\r\n\r\n", m_nPos >= 3 ? m_nPos - 3 : 0);
            // A head that ends past the limit also enters this branch, where the buffer is then
            // over the limit too.
            if (end == std::string::npos || end + 4 > m_nMaxHead)
            {
                if (buffer.size() > m_nMaxHead)
                {
                    return Refuse(431, "head over the limit");
                }
                m_nPos = buffer.size();
                return EState::kIncomplete;
            }
            m_nHeadEnd = end + 4;
            m_nPos = m_nHeadEnd;
            if (!ParseHead(buffer.substr(0, end)))
            {
                return EState::kRefused;
            }
            const bool bBody = m_bChunked || m_nLength > 0;
            // Body bytes already in the buffer show that the client is not waiting, so no interim
            // answer is due.
            m_bContinue = m_bExpectContinue && bBody && buffer.size() == m_nHeadEnd;
            m_ePhase = m_bChunked ? EPhase::kChunkSize : bBody ? EPhase::kBody : EPhase::kDone;
            break;
        }
        case EPhase::kBody:
            if (buffer.size() - m_nPos < m_nLength)
            {
                return EState::kIncomplete;
            }
            m_sBody = buffer.substr(m_nPos, m_nLength);
            m_nPos += m_nLength;
            m_ePhase = EPhase::kDone;
            break;
        case EPhase::kChunkSize:
        case EPhase::kTrailer:
        {
            // Counts raw bytes since the head, so tiny chunks (6 bytes on the wire for 1 of body)
            // and long trailers are bounded as well.
            if (m_nPos - m_nHeadEnd > m_nMaxBody + kMaxFraming)
            {
                return Refuse(413, "body over the limit");
            }
            std::string line;
            if (!ReadLine(buffer, &line))
            {
                if (buffer.size() - m_nPos > kMaxChunkLine)
                {
                    return Refuse(400, "bad chunk");
                }
                return EState::kIncomplete;
            }
            if (m_ePhase == EPhase::kTrailer)
            {
                // Trailer fields carry nothing the service reads.
                m_ePhase = line.empty() ? EPhase::kDone : EPhase::kTrailer;
                break;
            }
            size_t size = 0;
            if (!ParseChunkSize(line, &size))
            {
                return Refuse(400, "bad chunk size");
            }
            // Written as a subtraction so a huge size cannot overflow; m_sBody never passes the
            // limit, so the difference never wraps.
            if (size > m_nMaxBody - m_sBody.size())
            {
                return Refuse(413, "body over the limit");
            }
            m_nLength = size;
            m_ePhase = size == 0 ? EPhase::kTrailer : EPhase::kChunkData;
            break;
        }
        case EPhase::kChunkData:
        {
            // A chunk may arrive in pieces: 4 of 10 bytes are appended now and m_nLength keeps the
            // 6 still due.
            const size_t take = std::min(m_nLength, buffer.size() - m_nPos);
            m_sBody.append(buffer, m_nPos, take);
            m_nPos += take;
            m_nLength -= take;
            if (m_nLength > 0)
            {
                return EState::kIncomplete;
            }
            m_ePhase = EPhase::kChunkEnd;
            break;
        }
        case EPhase::kChunkEnd:
            if (buffer.size() - m_nPos < 2)
            {
                return EState::kIncomplete;
            }
            if (buffer.compare(m_nPos, 2, "\r\n") != 0)
            {
                return Refuse(400, "bad chunk");
            }
            m_nPos += 2;
            m_ePhase = EPhase::kChunkSize;
            break;
        case EPhase::kDone:
            return EState::kComplete;
        case EPhase::kRefused:
            return EState::kRefused;
        }
    }
}
} // namespace lessond
