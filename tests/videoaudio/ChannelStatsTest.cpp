// The channel's statistics from the peers' counters: rates over the interval, audio quality,
// totals that survive a reconnection's fresh counters.

#include "ChannelStats.h"

#include <gtest/gtest.h>

using namespace vtVideoAudio;
using namespace std::chrono_literals;

namespace
{

WebrtcTraffic Traffic(std::uint64_t audioBytes, std::uint64_t videoBytes, std::uint64_t frames,
                      std::uint64_t audioPackets = 0, std::uint64_t lost = 0)
{
    WebrtcTraffic traffic;
    traffic.audioBytes = audioBytes;
    traffic.videoBytes = videoBytes;
    traffic.videoFrames = frames;
    traffic.audioPackets = audioPackets;
    traffic.audioPacketsLost = lost;
    traffic.width = 640;
    traffic.height = 480;
    return traffic;
}

Platform::CpuTimes Cpu(std::uint64_t process, std::uint64_t busy, std::uint64_t total)
{
    return Platform::CpuTimes{process, busy, total};
}

} // namespace

TEST(ChannelStatsTest, AudioQualityFollowsLossAndJitter)
{
    struct Case
    {
        std::uint64_t packets;
        std::uint64_t lost;
        double jitterMs;
        int quality;
    } const cases[] = {
        {100, 0, 5, AUDIO_QUALITY_EXCELLENT},  {100, 2, 5, AUDIO_QUALITY_GOOD},
        {100, 0, 30, AUDIO_QUALITY_GOOD},      {100, 5, 5, AUDIO_QUALITY_POOR},
        {100, 10, 5, AUDIO_QUALITY_BAD},       {100, 50, 5, AUDIO_QUALITY_VERY_BAD},
        {100, 0, 500, AUDIO_QUALITY_VERY_BAD}, {0, 0, 0, AUDIO_QUALITY_DOWN},
        {0, 30, 0, AUDIO_QUALITY_DOWN},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AudioQuality(c.packets, c.lost, c.jitterMs), c.quality)
            << c.packets << " packets, " << c.lost << " lost, " << c.jitterMs << " ms";
    }
}

TEST(ChannelStatsTest, RatesAreOverTheIntervalAndTotalsOutliveFreshCounters)
{
    const auto joined = CChannelStats::Clock::now();
    CChannelStats stats(joined);
    std::map<std::uint32_t, WebrtcTraffic> received;

    // Two seconds in: 50 000 bytes of video is 200 kbit/s, 30 frames 15 per second.
    WebrtcTraffic sent = Traffic(10000, 50000, 30);
    received[101] = Traffic(5000, 25000, 20, 100, 0);
    ChannelReports first = stats.Add(joined + 2s, &sent, received, 2, Cpu(50, 100, 400));
    ASSERT_TRUE(first.hasLocalVideo);
    EXPECT_EQ(first.localVideo.sentBitrate, 200);
    EXPECT_EQ(first.localVideo.sentFrameRate, 15);
    ASSERT_EQ(first.remoteVideo.size(), 1u);
    EXPECT_EQ(first.remoteVideo[0].uid, 101u);
    EXPECT_EQ(first.remoteVideo[0].receivedBitrate, 100);
    EXPECT_EQ(first.remoteVideo[0].receivedFrameRate, 10);
    EXPECT_EQ(first.remoteVideo[0].width, 640);
    ASSERT_EQ(first.audioQuality.size(), 1u);
    EXPECT_EQ(first.audioQuality[0].quality, AUDIO_QUALITY_EXCELLENT);
    EXPECT_EQ(first.call.txBytes, 60000u);
    EXPECT_EQ(first.call.rxBytes, 30000u);
    EXPECT_EQ(first.call.txKBitRate, 240u);
    EXPECT_EQ(first.call.userCount, 2u);
    EXPECT_EQ(first.call.duration, 2u);

    // Next interval: the remote lost 25 of 125 packets; CPU figures are of the interval.
    sent = Traffic(20000, 100000, 60);
    received[101] = Traffic(10000, 50000, 40, 200, 25);
    ChannelReports second = stats.Add(joined + 4s, &sent, received, 2, Cpu(70, 200, 600));
    EXPECT_EQ(second.localVideo.sentBitrate, 200);
    EXPECT_EQ(second.audioQuality[0].lost, 25);
    EXPECT_EQ(second.audioQuality[0].quality, AUDIO_QUALITY_VERY_BAD);
    EXPECT_EQ(second.call.txBytes, 120000u);
    EXPECT_EQ(second.call.cpuAppUsage, 10u);
    EXPECT_EQ(second.call.cpuTotalUsage, 50u);

    // A reconnection's new peers count from zero again: a fresh start, no wrapped rates.
    sent = Traffic(1000, 5000, 3);
    received[101] = Traffic(500, 2500, 2, 10, 0);
    ChannelReports third = stats.Add(joined + 6s, &sent, received, 2, Cpu(80, 300, 800));
    EXPECT_EQ(third.localVideo.sentBitrate, 20);
    EXPECT_EQ(third.audioQuality[0].lost, 0);
    EXPECT_EQ(third.call.txBytes, 126000u);
    EXPECT_EQ(third.call.rxBytes, 63000u);

    // The leave: totals so far and the time since joining.
    EngineCallStats totals = stats.Totals(joined + 7s);
    EXPECT_EQ(totals.duration, 7u);
    EXPECT_EQ(totals.txBytes, 126000u);
    EXPECT_EQ(totals.userCount, 2u);
}

TEST(ChannelStatsTest, NothingSentOrReceivedGivesNoVideoReports)
{
    const auto joined = CChannelStats::Clock::now();
    CChannelStats stats(joined);
    // Not publishing, nobody there yet; a remote without video yet has no video report.
    ChannelReports alone = stats.Add(joined + 2s, nullptr, {}, 1, Cpu(0, 0, 0));
    EXPECT_FALSE(alone.hasLocalVideo);
    EXPECT_TRUE(alone.remoteVideo.empty());
    EXPECT_TRUE(alone.audioQuality.empty());
    EXPECT_EQ(alone.call.userCount, 1u);
    EXPECT_EQ(alone.call.cpuAppUsage, 0u);

    WebrtcTraffic audioOnly;
    ChannelReports silent = stats.Add(joined + 4s, nullptr, {{101, audioOnly}}, 2, Cpu(0, 0, 0));
    EXPECT_TRUE(silent.remoteVideo.empty());
    ASSERT_EQ(silent.audioQuality.size(), 1u);
    EXPECT_EQ(silent.audioQuality[0].quality, AUDIO_QUALITY_DOWN);
}

TEST(ChannelStatsTest, LastmileQualityFollowsLossAndRoundTrip)
{
    struct Case
    {
        std::uint64_t packets;
        std::uint64_t lost;
        double roundTripMs;
        int quality;
    } const cases[] = {
        {100, 0, 0, AUDIO_QUALITY_EXCELLENT},  {100, 0, 60, AUDIO_QUALITY_EXCELLENT},
        {100, 0, 150, AUDIO_QUALITY_GOOD},     {100, 2, 20, AUDIO_QUALITY_GOOD},
        {100, 0, 300, AUDIO_QUALITY_POOR},     {100, 5, 20, AUDIO_QUALITY_POOR},
        {100, 10, 20, AUDIO_QUALITY_BAD},      {100, 0, 600, AUDIO_QUALITY_BAD},
        {100, 50, 20, AUDIO_QUALITY_VERY_BAD}, {100, 0, 900, AUDIO_QUALITY_VERY_BAD},
        {0, 0, 0, AUDIO_QUALITY_DOWN},         {0, 30, 40, AUDIO_QUALITY_DOWN},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LastmileQuality(c.packets, c.lost, c.roundTripMs), c.quality)
            << c.packets << " packets, " << c.lost << " lost, " << c.roundTripMs << " ms";
    }
}

TEST(ChannelStatsTest, TheLastMileCountsBothWaysOfTheInterval)
{
    const auto joined = CChannelStats::Clock::now();
    CChannelStats stats(joined);
    // Nothing has gone either way yet: not known.
    EXPECT_EQ(stats.Add(joined + 2s, nullptr, {}, 1, Cpu(0, 0, 0)).lastmileQuality, QUALITY_UNKNOWN);

    // Sent 100 packets, the server lost none, 40 ms there and back; 100 received, none lost.
    WebrtcTraffic sent = Traffic(1000, 5000, 10);
    sent.packets = 100;
    sent.roundTripMs = 40;
    std::map<std::uint32_t, WebrtcTraffic> received = {{101, Traffic(1000, 5000, 10)}};
    received[101].packets = 100;
    EXPECT_EQ(stats.Add(joined + 4s, &sent, received, 2, Cpu(0, 0, 0)).lastmileQuality,
              AUDIO_QUALITY_EXCELLENT);

    // Next interval: 100 more out, 90 in and 10 lost on the way: 10 of the interval's 200 is
    // poor (the counters since the start would say 10 of 400, good).
    sent.packets = 200;
    received[101].packets = 190;
    received[101].packetsLost = 10;
    const ChannelReports lossy = stats.Add(joined + 6s, &sent, received, 2, Cpu(0, 0, 0));
    EXPECT_EQ(lossy.lastmileQuality, AUDIO_QUALITY_POOR);
    EXPECT_DOUBLE_EQ(lossy.lastmileLossPercent, 5.0);
    EXPECT_DOUBLE_EQ(lossy.lastmileRoundTripMs, 40.0);

    // The server's reports now tell of a slow way there: the round trip decides.
    sent.packets = 300;
    sent.roundTripMs = 500;
    received[101].packets = 290;
    EXPECT_EQ(stats.Add(joined + 8s, &sent, received, 2, Cpu(0, 0, 0)).lastmileQuality, AUDIO_QUALITY_BAD);

    // Nothing goes any more: down, not unknown.
    EXPECT_EQ(stats.Add(joined + 10s, &sent, received, 2, Cpu(0, 0, 0)).lastmileQuality, AUDIO_QUALITY_DOWN);
}
