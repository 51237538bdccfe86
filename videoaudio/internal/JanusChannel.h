#pragma once

// The channel's transport: the classroom's room on the media server. Joining publishes the local
// microphone and camera; every other participant's stream is subscribed, its video drawn into the
// window given for its uid (whichever of window and stream comes first waits for the other) and its
// audio played and measured for the volume reports. A dropped connection is retried with backoff
// until it is back or the channel is left.
//
// Signalling runs on a worker of the channel; the engine calls in from the GUI thread and never
// waits for the server. Events go out through the engine's post function.

#include "ChannelStats.h"
#include "EngineThread.h"
#include "JanusSettings.h"
#include "MediaEngine.h"
#include "VolumeMeter.h"
#include "WebrtcPeer.h"

#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace vtVideoAudio
{

class CJanusSession;

// Engine error codes of the transport (event 0x603).
constexpr int ERROR_JOIN_REFUSED = 17;
constexpr int ERROR_INVALID_CREDENTIAL = 110;
constexpr int ERROR_PUBLISH_FAILED = 1003;

// Offline reasons (event 0x612).
constexpr int OFFLINE_QUIT = 0;
constexpr int OFFLINE_DROPPED = 1;
constexpr int OFFLINE_NOT_SENDING = 2;

struct JanusChannelSetup
{
    MediaServerSettings server;
    std::string channel;
    std::uint32_t uid = 0;
    WebrtcLocalMedia media;
    std::string speaker;
    const VolumeIndication* volumes = nullptr;
    std::function<void(std::function<void(IMediaEngineEventHandler&)>)> post;
    std::function<void(const std::string&)> log;
    // What the engine already knew before joining.
    std::map<std::uint32_t, WindowHandle> remoteWindows;
    std::map<std::uint32_t, bool> remoteAudioMuted;
    bool allRemoteAudioMuted = false;
    bool localAudioMuted = false;
    bool localVideoMuted = false;
    // Others' streams received and played; off for a participant that only sends.
    bool receiveOthers = true;
    // Off: others' sound is measured for the volume reports but not played.
    bool playOthers = true;
    // Ready when the engine's earlier channels have left the room; the join waits for it.
    std::shared_future<void> earlierChannelsEnded;
    // Backoff of reconnection attempts.
    int retryFirstMs = 500;
    int retryMaxMs = 8000;
};

class CJanusChannel
{
public:
    explicit CJanusChannel(JanusChannelSetup setup);
    // Leaves the room (unpublishes, ends the session) and stops any reconnection.
    ~CJanusChannel();
    // From now on no event goes out and retries stop; the destructor then only says goodbye.
    void BeginLeaving();
    CJanusChannel(const CJanusChannel&) = delete;
    CJanusChannel& operator=(const CJanusChannel&) = delete;

    void SetRemoteWindow(std::uint32_t uid, WindowHandle window);
    void SetLocalAudioMuted(bool muted);
    // No picture is sent while muted; the room is told, as for the microphone.
    void SetLocalVideoMuted(bool muted);
    // The published microphone and the others' playback move to the device, in the same session.
    void SetMicrophone(const std::string& microphone);
    void SetSpeaker(const std::string& speaker);
    void SetRemoteAudioMuted(std::uint32_t uid, bool muted);
    void SetAllRemoteAudioMuted(bool muted);
    // The call so far, for the leave's report.
    EngineCallStats CallStats() const;

private:
    struct Remote
    {
        std::uint64_t handle = 0;
        // Shared with the statistics reader while it reads.
        std::shared_ptr<CWebrtcPeer> peer;
        std::shared_ptr<std::atomic<int>> volume = std::make_shared<std::atomic<int>>(0);
    };

    enum class ConnectResult
    {
        Joined,
        Refused,     // reported; not tried again
        Unreachable, // worth another try
    };

    // Worker side.
    void Start();
    ConnectResult Connect(bool rejoin);
    bool JoinRoom(std::string& error, int& errorCode, QJsonObject& joined);
    void Publish();
    void Subscribe(std::uint32_t uid);
    void Unsubscribe(std::uint32_t uid);
    void OnEvent(unsigned generation, std::uint64_t sender, const QJsonObject& message);
    void OnLost(unsigned generation, const std::string& reason);
    void SeeParticipant(std::uint32_t uid);
    // Reads whether a participant's display name says its microphone is off; a change is
    // reported to the handler.
    void SeeDisplay(std::uint32_t uid, const QString& display);
    // Sends the room the local display name again, which carries the microphone's state.
    void AnnounceDisplay();
    QString Display() const;
    void LoseParticipant(std::uint32_t uid, int reason);
    void Disconnect(bool sayGoodbye);
    void Reconnect();
    // Waits up to ms unless the channel is being left; true when it is.
    bool WaitLeaving(int ms);
    void Report();
    void ReportVolumes();
    void ReportStats();
    bool RemoteMuted(std::uint32_t uid) const;
    // True when the uid's audio is muted, or when this channel plays no one's audio at all.
    bool PlaybackMuted(std::uint32_t uid) const;
    int Elapsed(std::chrono::steady_clock::time_point since) const;
    QJsonObject Credentials(QJsonObject request) const;
    void Log(const std::string& line) const;

    JanusChannelSetup m_setup;
    std::chrono::steady_clock::time_point m_joinedAt;
    std::atomic<bool> m_bLeaving{false};
    // Guards the post function: nothing goes out once leaving has begun.
    struct PostGate
    {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<PostGate> m_pPostGate = std::make_shared<PostGate>();
    std::mutex m_leaveMutex;
    std::condition_variable m_leaveCondition;

    // Worker-only state.
    WebrtcIceSettings m_ice; // carries the TURN credential: never logged
    std::unique_ptr<CJanusSession> m_pSession;
    std::uint64_t m_nPublisherHandle = 0;
    std::uint64_t m_nPrivateId = 0;
    unsigned m_nGeneration = 0;
    std::set<std::uint32_t> m_participants;
    std::set<std::uint32_t> m_publishing;
    std::map<std::uint32_t, bool> m_audioMutedOf;
    std::map<std::uint32_t, bool> m_videoMutedOf;
    bool m_bJoined = false;

    // Shared with the engine's calls and the reporter; under m_mutex.
    mutable std::mutex m_mutex;
    std::shared_ptr<CWebrtcPeer> m_pPublisher;
    std::map<std::uint32_t, Remote> m_remotes;
    // Participants known besides the local user, for the call statistics.
    std::atomic<unsigned> m_nOthers{0};

    mutable std::mutex m_statsMutex;
    CChannelStats m_stats;
    int m_nLastmileQuality = QUALITY_UNKNOWN; // the reporter's

    std::thread m_reporter;
    // Last: its tasks use everything above, and it finishes them before the rest goes.
    std::unique_ptr<CEngineThread> m_pWorker;
};

} // namespace vtVideoAudio
