// A request that is not answered within 60 seconds ends with the time-limit error.
#include "ServiceTestSupport.h"

#include <chrono>

TEST_F(CServiceTest, SlowAnswerHitsTheTimeLimit)
{
    SAnswer late;
    late.body = R"({"code":0,"result":{}})";
    // Held back before the headers, and 5 seconds past the limit, so the good body can never
    // arrive in time.
    late.delayMs = 65000;
    m_server.Answer("/api/course/server/config", late);
    std::string out = "kept";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_pStudent->GetUserCourseConfig(kUserInfo, out), 28);
    const auto took =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // The cast cuts off fractions, so 59.9 seconds count as 59; the range leaves room for timer
    // inaccuracy.
    EXPECT_GE(took.count(), 59);
    EXPECT_LE(took.count(), 62);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(m_pStudent->GetErrorMsg(28), "未知错误, code:[28]");
}
