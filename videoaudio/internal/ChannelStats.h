#pragma once

// The channel's statistics. Every interval the peers' counters, read afresh, become that
// interval's reports: the local video's, each remote's video and audio quality, the last mile's
// and the call's.
// The call's totals so far are reported with the leave. A peer made anew (a reconnection) starts its
// counters from zero; that is counted as a fresh start, never as a loss.

#include "EngineEvent.h"
#include "Platform.h"
#include "WebrtcPeer.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace vtVideoAudio
{

// One interval's audio quality from its packets received and lost and the jitter.
int AudioQuality(std::uint64_t packets, std::uint64_t lost, double jitterMs);

// One interval's last-mile quality from the packets that went to and came from the media server,
// those lost either way, and the round trip to the server (0 = not measured).
int LastmileQuality(std::uint64_t packets, std::uint64_t lost, double roundTripMs);

struct RemoteAudioQuality
{
    std::uint32_t uid = 0;
    int quality = AUDIO_QUALITY_DOWN;
    std::uint16_t delay = 0; // ms
    std::uint16_t lost = 0;  // packets in the interval
};

struct ChannelReports
{
    bool hasLocalVideo = false;
    EngineLocalVideoStats localVideo{};
    std::vector<EngineRemoteVideoStats> remoteVideo;
    std::vector<RemoteAudioQuality> audioQuality;
    // Unknown until media has gone either way; down once none goes any more.
    int lastmileQuality = QUALITY_UNKNOWN;
    double lastmileRoundTripMs = 0;
    double lastmileLossPercent = 0;
    EngineCallStats call{};
};

class CChannelStats
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CChannelStats(Clock::time_point joinedAt);

    // The counters read at `now`: the publisher's (null while not publishing) and each received
    // participant's; userCount counts the local user too.
    ChannelReports Add(Clock::time_point now, const WebrtcTraffic* sent,
                       const std::map<std::uint32_t, WebrtcTraffic>& received, std::uint32_t userCount,
                       const Platform::CpuTimes& cpu = Platform::ReadCpuTimes());

    // The call so far as the leave reports it: duration up to `now`, the last interval's rates.
    EngineCallStats Totals(Clock::time_point now) const;

private:
    Clock::time_point m_joinedAt;
    Clock::time_point m_lastAt;
    WebrtcTraffic m_sent;
    std::map<std::uint32_t, WebrtcTraffic> m_received;
    std::uint64_t m_nTxBytes = 0;
    std::uint64_t m_nRxBytes = 0;
    Platform::CpuTimes m_cpu;
    EngineCallStats m_last{};
    bool m_bHadTraffic = false;
};

} // namespace vtVideoAudio
