// The request frame on its own: the same request read whole or a byte at a time as it
// trickles in, pipelined requests, and the 100-continue exchange.

#include "RequestFrame.h"

#include <gtest/gtest.h>

using lessond::CRequestFrame;
using EState = CRequestFrame::EState;

namespace
{
// The "head over the limit" case pads a header value to this length, so its head is too long
// whatever number stands here.
constexpr size_t kMaxHead = 1024;
// Several cases are worked out from this number: a Content-Length of 65 is one too many, and
// chunks of hex 20 and 21 announce 32 + 33 = 65 bytes together.
constexpr size_t kMaxBody = 64;

struct SResult
{
    EState eState;
    std::string sRequest;
    size_t nConsumed;
    int nStatus;
};

// Feeds bytes to a fresh frame until it completes, refuses or the input runs out. The buffer grows
// and is passed from its start on every call.
SResult Frame(const std::string& bytes, bool bByteAtATime)
{
    CRequestFrame frame(kMaxHead, kMaxBody);
    std::string buffer;
    EState state = EState::kIncomplete;
    // In whole mode the step is bytes.size(), so the body runs once. When trickled, the first
    // state other than kIncomplete ends the loop, so a refusal can come before the later bytes are
    // fed.
    for (size_t i = 0; i < bytes.size() && state == EState::kIncomplete; i += bByteAtATime ? 1 : bytes.size())
    {
        buffer += bByteAtATime ? bytes.substr(i, 1) : bytes;
        state = frame.Advance(buffer);
    }
    return {state, state == EState::kComplete ? frame.TakeRequest() : std::string(), frame.Consumed(),
            frame.Status()};
}
} // namespace

TEST(RequestFrameTest, SameResultWholeOrTrickled)
{
    const std::string post = "POST /p HTTP/1.1\r\nHost: h\r\n";
    struct SCase
    {
        const char* what;
        std::string bytes;
        EState eState;
        std::string sRequest; // kComplete: what the routes read
        int nStatus;          // kRefused
    };
    // In the decoded case the chunk extension and the trailer are dropped and hex A means 10
    // bytes, so 3 + 10 gives the Content-Length of 13 that replaces Transfer-Encoding. A size of
    // eighteen f digits needs 72 bits and is refused as malformed (400), not as too large (413).
    const SCase cases[] = {
        {"no body", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", EState::kComplete,
         "GET / HTTP/1.1\r\nHost: h\r\n\r\n", 0},
        {"length body", post + "Content-Length: 3\r\n\r\nabc", EState::kComplete,
         post + "Content-Length: 3\r\n\r\nabc", 0},
        {"chunked, decoded",
         post + "Transfer-Encoding: Chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n",
         EState::kComplete, post + "Content-Length: 13\r\n\r\nabc0123456789", 0},
        {"body not all there", post + "Content-Length: 5\r\n\r\nabc", EState::kIncomplete, "", 0},
        {"chunked without its last chunk", post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         EState::kIncomplete, "", 0},
        {"length over the limit", post + "Content-Length: 65\r\n\r\n", EState::kRefused, "", 413},
        {"chunks over the limit together",
         post + "Transfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'a') + "\r\n21\r\n",
         EState::kRefused, "", 413},
        {"chunk data longer than its size", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         EState::kRefused, "", 400},
        {"chunk size too long for any body",
         post + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", EState::kRefused, "", 400},
        {"bare LF in the head", "GET / HTTP/1.1\nHost: h\r\n\r\n", EState::kRefused, "", 400},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", EState::kRefused, "", 400},
        {"empty request line", "\r\n\r\n", EState::kRefused, "", 400},
        {"head over the limit", "GET / HTTP/1.1\r\nX: " + std::string(kMaxHead, 'x') + "\r\n\r\n",
         EState::kRefused, "", 431},
    };
    for (const auto& c : cases)
    {
        for (const bool bTrickled : {false, true})
        {
            const SResult result = Frame(c.bytes, bTrickled);
            EXPECT_EQ(c.eState, result.eState) << c.what << (bTrickled ? " (trickled)" : "");
            EXPECT_EQ(c.sRequest, result.sRequest) << c.what << (bTrickled ? " (trickled)" : "");
            // The status counts for refusals alone; the 0 in the other rows is not compared.
            if (c.eState == EState::kRefused)
            {
                EXPECT_EQ(c.nStatus, result.nStatus) << c.what << (bTrickled ? " (trickled)" : "");
            }
        }
    }
}

TEST(RequestFrameTest, PipelinedRequestsAreTakenOneAtATime)
{
    const std::string first = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy";
    const std::string second = "GET /b HTTP/1.1\r\n\r\n";
    std::string buffer = first + second + "GET /c";
    CRequestFrame frame(kMaxHead, kMaxBody);
    ASSERT_EQ(EState::kComplete, frame.Advance(buffer));
    EXPECT_EQ(first, frame.TakeRequest());
    // Consumed() measures the raw bytes of the finished request. They must leave the buffer before
    // Reset() and the next Advance(), or the same request would be framed again.
    buffer.erase(0, frame.Consumed());
    frame.Reset();
    ASSERT_EQ(EState::kComplete, frame.Advance(buffer));
    EXPECT_EQ(second, frame.TakeRequest());
    buffer.erase(0, frame.Consumed());
    frame.Reset();
    EXPECT_EQ(EState::kIncomplete, frame.Advance(buffer));
    // The unfinished third request stays in the buffer untouched, ready for more bytes.
    EXPECT_EQ("GET /c", buffer);
}

TEST(RequestFrameTest, ContinueIsAnsweredOnceAndNotPassedOn)
{
    std::string buffer = "POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    CRequestFrame frame(kMaxHead, kMaxBody);
    EXPECT_EQ(EState::kIncomplete, frame.Advance(buffer));
    // The first call reports that the client is waiting for its go-ahead and clears the mark, so a
    // caller that asks after every Advance() answers once.
    EXPECT_TRUE(frame.TakeContinue());
    EXPECT_FALSE(frame.TakeContinue());
    buffer += "xy";
    ASSERT_EQ(EState::kComplete, frame.Advance(buffer));
    EXPECT_FALSE(frame.TakeContinue());
    // The Expect header is gone from what the routes read, since the exchange is already over by
    // then.
    EXPECT_EQ("POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy", frame.TakeRequest());

    // Refused at once when the announced body is over the limit: the client need not send it.
    CRequestFrame big(kMaxHead, kMaxBody);
    EXPECT_EQ(EState::kRefused,
              big.Advance("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1000\r\n\r\n"));
    // The announced 1000 bytes exceed the limit of 64, so the head alone decides.
    EXPECT_EQ(413, big.Status());
}
