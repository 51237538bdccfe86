/*
 * Turns ever-growing traffic and CPU counters into reports for one interval. Add() subtracts the
 * readings kept from its previous call, derives rates and quality grades from the growth, then
 * stores the new readings as the next baseline, so calls must come in time order. Call bytes are
 * also summed across intervals, and Totals() combines the last interval's record with the time
 * since joining. The helpers at the top saturate or return 0 where a division or narrowing would
 * otherwise go wrong.
 */
#include "ChannelStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vtVideoAudio
{
namespace
{

// Growth of a counter; a counter below its last value belongs to a peer made anew.
std::uint64_t Grown(std::uint64_t now, std::uint64_t before)
{
    // From 900 to 1000 gives 100; from 900 to 40 gives 40, where plain unsigned subtraction would
    // wrap to a huge number.
    return now >= before ? now - before : now;
}

std::uint32_t Clamp32(std::uint64_t value)
{
    // Saturates instead of wrapping: 5,000,000,000 bytes are reported as 4,294,967,295.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

std::uint16_t Clamp16(double value)
{
    // The bounds are long because std::clamp needs all three arguments of one type and lround
    // returns long.
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

// kbit/s of bytes over ms.
std::uint32_t KBitRate(std::uint64_t bytes, std::int64_t ms)
{
    // Bits per millisecond equal kbit/s: 40,000 bytes over 2,000 ms give 320,000 / 2,000 = 160.
    // Fractions are dropped, and an interval without length gives 0.
    return ms > 0 ? Clamp32(bytes * 8 / static_cast<std::uint64_t>(ms)) : 0;
}

std::int32_t FrameRate(std::uint64_t frames, std::int64_t ms)
{
    // Rounded, not truncated, so 30 frames over 1,001 ms read as 30 and not 29.
    return ms > 0 ? static_cast<std::int32_t>(std::lround(static_cast<double>(frames) * 1000.0 / ms)) : 0;
}

std::uint32_t Percent(std::uint64_t part, std::uint64_t whole)
{
    // Capping part at whole keeps the result within 100 even if the two counters were not sampled
    // at quite the same moment.
    return whole > 0 ? Clamp32(std::min<std::uint64_t>(part, whole) * 100 / whole) : 0;
}

// The first quality whose loss rate and delay bounds both hold; very bad past the last.
struct QualityBound
{
    double lossRate;
    double delayMs;
    int quality;
};

int Quality(std::uint64_t packets, std::uint64_t lost, double delayMs, const QualityBound (&bounds)[4])
{
    // Nothing received means down, whatever the loss count; returning here also keeps the division
    // below from being 0 / 0.
    if (packets == 0)
    {
        return AUDIO_QUALITY_DOWN;
    }
    const double lossRate = static_cast<double>(lost) / static_cast<double>(packets + lost);
    for (const QualityBound& bound : bounds)
    {
        // Both limits are exclusive and the worse measure decides. With the audio bounds, 95
        // packets received, 5 lost and 30 ms give a loss rate of 0.05, which fails the first two
        // rows and fits the third: poor.
        if (lossRate < bound.lossRate && delayMs < bound.delayMs)
        {
            return bound.quality;
        }
    }
    return AUDIO_QUALITY_VERY_BAD;
}

} // namespace

int AudioQuality(std::uint64_t packets, std::uint64_t lost, double jitterMs)
{
    // Rows must run from strictest to loosest, since Quality() takes the first that fits, and
    // there must be exactly four.
    static const QualityBound bounds[] = {
        {0.01, 20, AUDIO_QUALITY_EXCELLENT},
        {0.03, 50, AUDIO_QUALITY_GOOD},
        {0.08, 100, AUDIO_QUALITY_POOR},
        {0.15, 200, AUDIO_QUALITY_BAD},
    };
    return Quality(packets, lost, jitterMs, bounds);
}

int LastmileQuality(std::uint64_t packets, std::uint64_t lost, double roundTripMs)
{
    // A conversation feels the delay beyond about 150 ms one way.
    static const QualityBound bounds[] = {
        {0.01, 100, AUDIO_QUALITY_EXCELLENT},
        {0.03, 200, AUDIO_QUALITY_GOOD},
        {0.08, 400, AUDIO_QUALITY_POOR},
        {0.15, 800, AUDIO_QUALITY_BAD},
    };
    // An unmeasured round trip of 0 passes every delay bound, so the loss rate alone decides the
    // grade.
    return Quality(packets, lost, roundTripMs, bounds);
}

// Time and CPU baselines are both taken here, so the first Add() covers the span since joining.
CChannelStats::CChannelStats(Clock::time_point joinedAt)
    : m_joinedAt(joinedAt), m_lastAt(joinedAt), m_cpu(Platform::ReadCpuTimes())
{
}

ChannelReports CChannelStats::Add(Clock::time_point now, const WebrtcTraffic* sent,
                                  const std::map<std::uint32_t, WebrtcTraffic>& received,
                                  std::uint32_t userCount, const Platform::CpuTimes& cpu)
{
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastAt).count();
    ChannelReports reports;
    EngineCallStats& call = reports.call;

    // Baseline for a missing publisher or a newly seen participant. References below bind to it,
    // so it has to live as long as they do.
    const WebrtcTraffic noTraffic;
    const WebrtcTraffic& sentNow = sent != nullptr ? *sent : noTraffic;
    const std::uint64_t sentAudio = Grown(sentNow.audioBytes, m_sent.audioBytes);
    const std::uint64_t sentVideo = Grown(sentNow.videoBytes, m_sent.videoBytes);
    // The last mile counts packets of both directions: the publisher's start the sums and the loop
    // adds each participant's.
    std::uint64_t lastmilePackets = Grown(sentNow.packets, m_sent.packets);
    std::uint64_t lastmileLost = Grown(sentNow.packetsLost, m_sent.packetsLost);
    // Local video is reported only once a picture width is known.
    if (sent != nullptr && sent->width > 0)
    {
        reports.hasLocalVideo = true;
        reports.localVideo.sentBitrate = static_cast<std::int32_t>(KBitRate(sentVideo, ms));
        reports.localVideo.sentFrameRate = FrameRate(Grown(sent->videoFrames, m_sent.videoFrames), ms);
    }
    // Replaced only after every difference above is taken. While not publishing this stores an
    // empty record, so a later publisher's counters count in full.
    m_sent = sentNow;

    std::uint64_t receivedAudio = 0;
    std::uint64_t receivedVideo = 0;
    std::map<std::uint32_t, WebrtcTraffic> stillReceived;
    for (const auto& each : received)
    {
        // Inside this loop now means the participant's counters and hides the time point of the
        // same name.
        const WebrtcTraffic& now = each.second;
        auto known = m_received.find(each.first);
        const WebrtcTraffic& before = known != m_received.end() ? known->second : noTraffic;
        const std::uint64_t audio = Grown(now.audioBytes, before.audioBytes);
        const std::uint64_t video = Grown(now.videoBytes, before.videoBytes);
        receivedAudio += audio;
        receivedVideo += video;

        lastmilePackets += Grown(now.packets, before.packets);
        lastmileLost += Grown(now.packetsLost, before.packetsLost);
        const std::uint64_t packets = Grown(now.audioPackets, before.audioPackets);
        const std::uint64_t lost = Grown(now.audioPacketsLost, before.audioPacketsLost);
        // Added for every participant, with or without video; one whose audio packets did not grow
        // in the interval is graded down.
        reports.audioQuality.push_back(RemoteAudioQuality{
            each.first, AudioQuality(packets, lost, now.audioJitterMs), Clamp16(now.audioJitterMs),
            static_cast<std::uint16_t>(std::min<std::uint64_t>(lost, 65535))});
        if (now.width > 0)
        {
            EngineRemoteVideoStats remote{};
            remote.uid = each.first;
            remote.delay = static_cast<std::int32_t>(std::lround(now.videoJitterMs));
            remote.width = now.width;
            remote.height = now.height;
            remote.receivedBitrate = static_cast<std::int32_t>(KBitRate(video, ms));
            remote.receivedFrameRate = FrameRate(Grown(now.videoFrames, before.videoFrames), ms);
            reports.remoteVideo.push_back(remote);
        }
        stillReceived[each.first] = now;
    }
    // A participant gone and back starts from zero.
    m_received = std::move(stillReceived);
    // Once traffic has been seen the flag stays set, so a later silent interval reaches
    // LastmileQuality() with 0 packets and reads as down rather than unknown.
    if (lastmilePackets > 0 || m_bHadTraffic)
    {
        m_bHadTraffic = true;
        reports.lastmileQuality = LastmileQuality(lastmilePackets, lastmileLost, sentNow.roundTripMs);
        reports.lastmileRoundTripMs = sentNow.roundTripMs;
        // Loss is a share of all packets, arrived and lost: 95 and 5 give 5 percent. A silent
        // interval has neither and gives 0.
        reports.lastmileLossPercent = lastmilePackets + lastmileLost > 0
                                          ? 100.0 * static_cast<double>(lastmileLost) /
                                                static_cast<double>(lastmilePackets + lastmileLost)
                                          : 0;
    }

    // The running sums stay 64-bit and survive a peer made anew; only the reported copies are
    // clamped.
    m_nTxBytes += sentAudio + sentVideo;
    m_nRxBytes += receivedAudio + receivedVideo;
    call.txBytes = Clamp32(m_nTxBytes);
    call.rxBytes = Clamp32(m_nRxBytes);
    call.txKBitRate = KBitRate(sentAudio + sentVideo, ms);
    call.rxKBitRate = KBitRate(receivedAudio + receivedVideo, ms);
    call.txAudioKBitRate = KBitRate(sentAudio, ms);
    call.rxAudioKBitRate = KBitRate(receivedAudio, ms);
    call.txVideoKBitRate = KBitRate(sentVideo, ms);
    call.rxVideoKBitRate = KBitRate(receivedVideo, ms);
    call.userCount = userCount;
    // Process and busy time are both divided by the same growth of total machine time, so the two
    // percentages are comparable.
    const std::uint64_t machine = Grown(cpu.machineTotal, m_cpu.machineTotal);
    call.cpuAppUsage = Percent(Grown(cpu.process, m_cpu.process), machine);
    call.cpuTotalUsage = Percent(Grown(cpu.machineBusy, m_cpu.machineBusy), machine);
    m_cpu = cpu;
    m_lastAt = now;
    // Saved before the duration is filled in; Totals() works that out from the join time on each
    // call.
    m_last = call;
    call.duration = Totals(now).duration;
    return reports;
}

EngineCallStats CChannelStats::Totals(Clock::time_point now) const
{
    EngineCallStats totals = m_last;
    totals.duration = static_cast<std::uint32_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(now - m_joinedAt).count()));
    // Before the first Add() the saved record is all zeros, yet the local user is in the call.
    if (totals.userCount == 0)
    {
        totals.userCount = 1;
    }
    return totals;
}

} // namespace vtVideoAudio
