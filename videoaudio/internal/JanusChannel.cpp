#include "JanusChannel.h"

#include "IceServers.h"
#include "JanusSession.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vtVideoAudio
{
namespace
{

const char* const VIDEOROOM = "janus.plugin.videoroom";
// The engine's statistics interval.
constexpr int STATS_INTERVAL_MS = 2000;

std::uint32_t ParticipantId(const QJsonValue& value)
{
    return static_cast<std::uint32_t>(value.toDouble());
}

// A participant's display name in the room is its uid, and a word each for its microphone and
// its camera being off: the server tells everyone in the room of a display change, and a
// new-comer finds it in the list of who is there.
const QString AUDIO_OFF = QStringLiteral("audio-off");
const QString VIDEO_OFF = QStringLiteral("video-off");

QString ParticipantDisplay(std::uint32_t uid, bool audioMuted, bool videoMuted)
{
    return QString::number(uid) + (audioMuted ? " " + AUDIO_OFF : QString()) +
           (videoMuted ? " " + VIDEO_OFF : QString());
}

bool DisplaySays(const QString& display, const QString& word)
{
    return display.split(' ', Qt::SkipEmptyParts).contains(word);
}

// Whether a participant's mute changed: one first seen unmuted is the usual case and is not
// reported; first seen muted, it is.
bool SeeMute(std::map<std::uint32_t, bool>& known, std::uint32_t uid, bool muted)
{
    auto found = known.find(uid);
    bool changed = found != known.end() ? found->second != muted : muted;
    known[uid] = muted;
    return changed;
}

} // namespace

CJanusChannel::CJanusChannel(JanusChannelSetup setup)
    : m_setup(std::move(setup)), m_joinedAt(std::chrono::steady_clock::now()), m_stats(m_joinedAt)
{
    // Peers' callbacks keep copies of the post function; each copy checks the same gate, so closing
    // it stops them all.
    std::shared_ptr<PostGate> gate = m_pPostGate;
    auto post = std::move(m_setup.post);
    m_setup.post = [gate, post](std::function<void(IMediaEngineEventHandler&)> callback)
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->open && post)
        {
            post(std::move(callback));
        }
    };
    m_pWorker = std::make_unique<CEngineThread>();
    m_pWorker->Post([this] { Start(); });
    m_reporter = std::thread([this] { Report(); });
}

CJanusChannel::~CJanusChannel()
{
    BeginLeaving();
    m_reporter.join();
    m_pWorker->Post([this] { Disconnect(true); });
    m_pWorker.reset();
}

void CJanusChannel::BeginLeaving()
{
    {
        std::lock_guard<std::mutex> lock(m_leaveMutex);
        m_bLeaving = true;
        m_leaveCondition.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_pPostGate->mutex);
    m_pPostGate->open = false;
}

void CJanusChannel::Log(const std::string& line) const
{
    if (m_setup.log)
    {
        m_setup.log("media server: " + line);
    }
}

int CJanusChannel::Elapsed(std::chrono::steady_clock::time_point since) const
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count());
}

bool CJanusChannel::WaitLeaving(int ms)
{
    std::unique_lock<std::mutex> lock(m_leaveMutex);
    return m_leaveCondition.wait_for(lock, std::chrono::milliseconds(ms),
                                     [this] { return m_bLeaving.load(); });
}

QJsonObject CJanusChannel::Credentials(QJsonObject request) const
{
    request.insert("room", static_cast<double>(m_setup.server.room));
    if (!m_setup.server.pin.empty())
    {
        request.insert("pin", QString::fromStdString(m_setup.server.pin));
    }
    if (!m_setup.server.token.empty())
    {
        request.insert("token", QString::fromStdString(m_setup.server.token));
    }
    return request;
}

bool CJanusChannel::JoinRoom(std::string& error, int& errorCode, QJsonObject& joined)
{
    errorCode = ERROR_JOIN_REFUSED;
    unsigned generation = ++m_nGeneration;
    m_pSession = std::make_unique<CJanusSession>(m_setup.server.url);
    m_pSession->SetKeepAliveInterval(m_setup.server.keepAliveMs);
    // The worker itself, not the member: while the channel goes, the member is already empty but the
    // worker still runs the last tasks, which end this session.
    CEngineThread* worker = m_pWorker.get();
    m_pSession->SetEventCallback(
        [this, worker, generation](std::uint64_t sender, const QJsonObject& message)
        { worker->Post([this, generation, sender, message] { OnEvent(generation, sender, message); }); });
    m_pSession->SetLostCallback(
        [this, worker, generation](const std::string& reason)
        { worker->Post([this, generation, reason] { OnLost(generation, reason); }); });
    if (!m_pSession->Create(error))
    {
        return false;
    }
    m_nPublisherHandle = m_pSession->Attach(VIDEOROOM, error);
    if (m_nPublisherHandle == 0)
    {
        return false;
    }
    QJsonObject join = Credentials(QJsonObject{{"request", "join"},
                                               {"ptype", "publisher"},
                                               {"id", static_cast<double>(m_setup.uid)},
                                               {"display", Display()}});
    if (!m_pSession->Message(m_nPublisherHandle, join, nullptr, joined, nullptr, error))
    {
        // 433: not allowed in (pin or token).
        if (error.find(" 433 ") != std::string::npos)
        {
            errorCode = ERROR_INVALID_CREDENTIAL;
        }
        return false;
    }
    m_nPrivateId = static_cast<std::uint64_t>(joined.value("private_id").toDouble());
    return true;
}

void CJanusChannel::Start()
{
    std::vector<std::string> problems;
    m_ice = IceSettingsFor(m_setup.server, problems, ResolveHost);
    Log(DescribeIce(m_setup.server));
    for (const std::string& problem : problems)
    {
        Log(problem);
    }
    if (m_setup.earlierChannelsEnded.valid())
    {
        while (m_setup.earlierChannelsEnded.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        {
            if (WaitLeaving(20))
            {
                return;
            }
        }
    }
    if (Connect(false) == ConnectResult::Unreachable)
    {
        // The server may come (back): keep trying until the channel is left.
        m_setup.post([](IMediaEngineEventHandler& handler) { handler.OnConnectionLost(); });
        Reconnect();
    }
}

CJanusChannel::ConnectResult CJanusChannel::Connect(bool rejoin)
{
    auto start = std::chrono::steady_clock::now();
    std::string error;
    int errorCode = 0;
    QJsonObject joined;
    if (!JoinRoom(error, errorCode, joined))
    {
        Log("join failed: " + error);
        Disconnect(false);
        // The room refusing us is final; once in, only a refused credential is.
        bool refused =
            rejoin ? errorCode == ERROR_INVALID_CREDENTIAL : error.rfind("media server refused", 0) == 0;
        if (!refused)
        {
            return ConnectResult::Unreachable;
        }
        m_setup.post([errorCode, error](IMediaEngineEventHandler& handler)
                     { handler.OnError(errorCode, error.c_str()); });
        return ConnectResult::Refused;
    }
    m_bJoined = true;
    std::string channel = m_setup.channel;
    std::uint32_t uid = m_setup.uid;
    int elapsed = Elapsed(rejoin ? start : m_joinedAt);
    Log(std::string(rejoin ? "rejoined" : "joined") + " room " + std::to_string(m_setup.server.room) +
        " as " + std::to_string(uid));
    m_setup.post(
        [rejoin, channel, uid, elapsed](IMediaEngineEventHandler& handler)
        {
            if (rejoin)
            {
                handler.OnRejoinChannelSuccess(channel.c_str(), uid, elapsed);
            }
            else
            {
                handler.OnJoinChannelSuccess(channel.c_str(), uid, elapsed);
            }
        });

    // Who is there now; after a reconnection whoever went meanwhile is gone.
    std::map<std::uint32_t, QString> present;
    std::vector<std::uint32_t> publishers;
    for (const QJsonValue& each : joined.value("publishers").toArray())
    {
        std::uint32_t id = ParticipantId(each.toObject().value("id"));
        present[id] = each.toObject().value("display").toString();
        publishers.push_back(id);
    }
    for (const QJsonValue& each : joined.value("attendees").toArray())
    {
        present[ParticipantId(each.toObject().value("id"))] = each.toObject().value("display").toString();
    }
    std::set<std::uint32_t> known = m_participants;
    for (std::uint32_t id : known)
    {
        if (present.count(id) == 0)
        {
            LoseParticipant(id, OFFLINE_DROPPED);
        }
    }
    for (const auto& each : present)
    {
        SeeParticipant(each.first);
        SeeDisplay(each.first, each.second);
    }
    Publish();
    for (std::uint32_t id : publishers)
    {
        m_publishing.insert(id);
        Subscribe(id);
    }
    return ConnectResult::Joined;
}

void CJanusChannel::Publish()
{
    std::string error;
    WebrtcLocalMedia media;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        media = m_setup.media;
    }
    std::unique_ptr<CWebrtcPeer> peer = CWebrtcPeer::MakePublisher(media, m_ice, error);
    std::string offer;
    QJsonObject reply;
    QJsonObject answer;
    if (peer != nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            peer->SetSendingAudioMuted(m_setup.localAudioMuted);
            peer->SetSendingVideoMuted(m_setup.localVideoMuted);
        }
        QJsonObject jsep{{"type", "offer"}};
        if (peer->CreateOffer(offer, error))
        {
            jsep.insert("sdp", QString::fromStdString(offer));
            QJsonObject publish{{"request", "publish"}, {"display", Display()}};
            if (m_pSession->Message(m_nPublisherHandle, publish, &jsep, reply, &answer, error) &&
                peer->SetRemoteAnswer(answer.value("sdp").toString().toStdString(), error))
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pPublisher = std::move(peer);
                // Another microphone chosen, or the video muted, while the offer was on its way.
                if (m_setup.media.microphone != media.microphone)
                {
                    m_pPublisher->SetMicrophone(m_setup.media.microphone);
                }
                m_pPublisher->SetSendingVideoMuted(m_setup.localVideoMuted);
                Log("publishing");
                return;
            }
        }
    }
    Log("publishing failed: " + error);
    m_setup.post([error](IMediaEngineEventHandler& handler)
                 { handler.OnError(ERROR_PUBLISH_FAILED, error.c_str()); });
}

void CJanusChannel::Subscribe(std::uint32_t uid)
{
    if (uid == m_setup.uid || !m_setup.receiveOthers)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_remotes.count(uid) != 0)
        {
            return;
        }
    }
    std::string error;
    std::uint64_t handle = m_pSession->Attach(VIDEOROOM, error);
    QJsonObject join =
        Credentials(QJsonObject{{"request", "join"},
                                {"ptype", "subscriber"},
                                {"streams", QJsonArray{QJsonObject{{"feed", static_cast<double>(uid)}}}}});
    if (m_nPrivateId != 0)
    {
        join.insert("private_id", static_cast<double>(m_nPrivateId));
    }
    QJsonObject reply;
    QJsonObject offer;
    if (handle == 0 || !m_pSession->Message(handle, join, nullptr, reply, &offer, error))
    {
        Log("subscribing to " + std::to_string(uid) + " failed: " + error);
        m_pSession->Detach(handle);
        return;
    }

    Remote remote;
    remote.handle = handle;
    std::shared_ptr<std::atomic<int>> volume = remote.volume;
    auto meter = std::make_shared<CVolumeMeter>();
    const VolumeIndication* volumes = m_setup.volumes;
    auto post = m_setup.post;
    auto joinedAt = m_joinedAt;
    auto since = [joinedAt]
    {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - joinedAt)
                .count());
    };
    WebrtcRemoteCallbacks callbacks;
    callbacks.firstFrameDecoded = [post, uid, since](int width, int height)
    {
        int elapsed = since();
        post([uid, width, height, elapsed](IMediaEngineEventHandler& handler)
             { handler.OnFirstRemoteVideoDecoded(uid, width, height, elapsed); });
    };
    callbacks.firstFrameShown = [post, uid, since](int width, int height)
    {
        int elapsed = since();
        post([uid, width, height, elapsed](IMediaEngineEventHandler& handler)
             { handler.OnFirstRemoteVideoFrame(uid, width, height, elapsed); });
    };
    callbacks.level = [volume, meter, volumes](double rmsDb)
    { volume->store(meter->Feed(rmsDb, volumes != nullptr ? volumes->smooth.load() : 3)); };
    WindowHandle window = 0;
    bool muted = false;
    std::string speaker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        speaker = m_setup.speaker;
        auto known = m_setup.remoteWindows.find(uid);
        window = known != m_setup.remoteWindows.end() ? known->second : 0;
        muted = PlaybackMuted(uid);
    }
    int interval = volumes != nullptr && volumes->intervalMs.load() > 0 ? volumes->intervalMs.load() : 200;
    remote.peer = CWebrtcPeer::MakeSubscriber(speaker, window, interval, m_ice, callbacks, error);
    std::string answer;
    if (remote.peer == nullptr ||
        !remote.peer->AnswerOffer(offer.value("sdp").toString().toStdString(), answer, error))
    {
        Log("subscribing to " + std::to_string(uid) + " failed: " + error);
        m_pSession->Detach(handle);
        return;
    }
    remote.peer->SetPlaybackMuted(muted);
    QJsonObject jsep{{"type", "answer"}, {"sdp", QString::fromStdString(answer)}};
    if (!m_pSession->Message(handle, QJsonObject{{"request", "start"}}, &jsep, reply, nullptr, error))
    {
        Log("starting " + std::to_string(uid) + " failed: " + error);
        m_pSession->Detach(handle);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remotes[uid] = std::move(remote);
    Log("receiving " + std::to_string(uid));
}

void CJanusChannel::Unsubscribe(std::uint32_t uid)
{
    Remote remote;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_remotes.find(uid);
        if (found == m_remotes.end())
        {
            return;
        }
        remote = std::move(found->second);
        m_remotes.erase(found);
    }
    remote.peer.reset();
    if (m_pSession != nullptr)
    {
        m_pSession->Detach(remote.handle);
    }
}

void CJanusChannel::SeeParticipant(std::uint32_t uid)
{
    if (uid == m_setup.uid || !m_participants.insert(uid).second)
    {
        return;
    }
    m_nOthers = static_cast<unsigned>(m_participants.size());
    int elapsed = Elapsed(m_joinedAt);
    m_setup.post([uid, elapsed](IMediaEngineEventHandler& handler) { handler.OnUserJoined(uid, elapsed); });
}

void CJanusChannel::LoseParticipant(std::uint32_t uid, int reason)
{
    Unsubscribe(uid);
    m_publishing.erase(uid);
    m_audioMutedOf.erase(uid);
    m_videoMutedOf.erase(uid);
    if (m_participants.erase(uid) == 0)
    {
        return;
    }
    m_nOthers = static_cast<unsigned>(m_participants.size());
    m_setup.post([uid, reason](IMediaEngineEventHandler& handler) { handler.OnUserOffline(uid, reason); });
}

void CJanusChannel::OnEvent(unsigned generation, std::uint64_t sender, const QJsonObject& message)
{
    if (generation != m_nGeneration || m_bLeaving.load() || m_pSession == nullptr)
    {
        return;
    }
    QString kind = message.value("janus").toString();
    if (sender != m_nPublisherHandle)
    {
        // A subscription the server ended: the participant stopped sending.
        if (kind == "hangup" || kind == "detached")
        {
            std::uint32_t gone = 0;
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const auto& remote : m_remotes)
                {
                    if (remote.second.handle == sender)
                    {
                        gone = remote.first;
                        found = true;
                    }
                }
            }
            if (found)
            {
                Unsubscribe(gone);
            }
        }
        return;
    }
    QJsonObject data = message.value("plugindata").toObject().value("data").toObject();
    if (data.contains("joining"))
    {
        QJsonObject joining = data.value("joining").toObject();
        SeeParticipant(ParticipantId(joining.value("id")));
        SeeDisplay(ParticipantId(joining.value("id")), joining.value("display").toString());
    }
    if (data.value("display").isString() && data.value("id").isDouble())
    {
        // Someone's display changed.
        SeeParticipant(ParticipantId(data.value("id")));
        SeeDisplay(ParticipantId(data.value("id")), data.value("display").toString());
    }
    for (const QJsonValue& each : data.value("publishers").toArray())
    {
        std::uint32_t uid = ParticipantId(each.toObject().value("id"));
        SeeParticipant(uid);
        SeeDisplay(uid, each.toObject().value("display").toString());
        m_publishing.insert(uid);
        Subscribe(uid);
    }
    if (data.value("unpublished").isDouble())
    {
        std::uint32_t uid = ParticipantId(data.value("unpublished"));
        Unsubscribe(uid);
        m_publishing.erase(uid);
    }
    if (data.value("leaving").isDouble())
    {
        LoseParticipant(ParticipantId(data.value("leaving")), OFFLINE_QUIT);
    }
    if (data.value("kicked").isDouble())
    {
        LoseParticipant(ParticipantId(data.value("kicked")), OFFLINE_DROPPED);
    }
}

void CJanusChannel::OnLost(unsigned generation, const std::string& reason)
{
    if (generation != m_nGeneration || m_bLeaving.load())
    {
        return;
    }
    Log("connection lost: " + reason);
    Disconnect(false);
    m_setup.post([](IMediaEngineEventHandler& handler) { handler.OnConnectionLost(); });
    Reconnect();
}

void CJanusChannel::Reconnect()
{
    for (int delay = m_setup.retryFirstMs;; delay = std::min(delay * 2, m_setup.retryMaxMs))
    {
        if (WaitLeaving(delay) || Connect(true) != ConnectResult::Unreachable)
        {
            return;
        }
    }
}

void CJanusChannel::Disconnect(bool sayGoodbye)
{
    ++m_nGeneration;
    std::shared_ptr<CWebrtcPeer> publisher;
    std::map<std::uint32_t, Remote> remotes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        publisher = std::move(m_pPublisher);
        remotes = std::move(m_remotes);
        m_remotes.clear();
    }
    publisher.reset();
    remotes.clear();
    if (m_pSession != nullptr && sayGoodbye && m_bJoined)
    {
        QJsonObject reply;
        std::string error;
        m_pSession->Message(m_nPublisherHandle, QJsonObject{{"request", "leave"}}, nullptr, reply, nullptr,
                            error, 2000);
    }
    m_pSession.reset();
    m_nPublisherHandle = 0;
    m_nPrivateId = 0;
    m_bJoined = false;
    m_publishing.clear();
}

void CJanusChannel::Report()
{
    // Others' levels at the volume reports' interval, the statistics every STATS_INTERVAL_MS.
    auto nextStats = std::chrono::steady_clock::now() + std::chrono::milliseconds(STATS_INTERVAL_MS);
    for (;;)
    {
        int interval = m_setup.volumes != nullptr ? m_setup.volumes->intervalMs.load() : 0;
        if (WaitLeaving(interval > 0 ? std::min(interval, STATS_INTERVAL_MS) : 200))
        {
            return;
        }
        if (std::chrono::steady_clock::now() >= nextStats)
        {
            ReportStats();
            nextStats = std::chrono::steady_clock::now() + std::chrono::milliseconds(STATS_INTERVAL_MS);
        }
        if (interval > 0)
        {
            ReportVolumes();
        }
    }
}

void CJanusChannel::ReportVolumes()
{
    // Loudest first; the local level is the engine's own report, uid 0.
    std::vector<EngineSpeakerVolume> speakers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_remotes.empty())
        {
            return;
        }
        for (const auto& remote : m_remotes)
        {
            int volume = remote.second.volume->load();
            if (volume > 0 && !RemoteMuted(remote.first))
            {
                speakers.push_back({remote.first, static_cast<std::uint32_t>(volume)});
            }
        }
    }
    std::stable_sort(speakers.begin(), speakers.end(),
                     [](const EngineSpeakerVolume& a, const EngineSpeakerVolume& b)
                     { return a.volume > b.volume; });
    int total = speakers.empty() ? 0 : static_cast<int>(speakers.front().volume);
    m_setup.post(
        [speakers, total](IMediaEngineEventHandler& handler)
        {
            handler.OnAudioVolumeIndication(speakers.empty() ? nullptr : speakers.data(),
                                            static_cast<unsigned int>(speakers.size()), total);
        });
}

void CJanusChannel::ReportStats()
{
    // The peers are read outside the lock: reading waits for webrtcbin.
    std::shared_ptr<CWebrtcPeer> publisher;
    std::map<std::uint32_t, std::shared_ptr<CWebrtcPeer>> remotes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        publisher = m_pPublisher;
        for (const auto& remote : m_remotes)
        {
            remotes[remote.first] = remote.second.peer;
        }
    }
    WebrtcTraffic sent;
    bool sending = publisher != nullptr && publisher->ReadTraffic(sent);
    std::map<std::uint32_t, WebrtcTraffic> received;
    for (const auto& remote : remotes)
    {
        WebrtcTraffic traffic;
        if (remote.second->ReadTraffic(traffic))
        {
            received[remote.first] = traffic;
        }
    }
    ChannelReports reports;
    {
        std::lock_guard<std::mutex> lock(m_statsMutex);
        reports = m_stats.Add(std::chrono::steady_clock::now(), sending ? &sent : nullptr, received,
                              1 + m_nOthers.load());
    }
    // The way to the media server in the log whenever its quality changes.
    if (reports.lastmileQuality != m_nLastmileQuality)
    {
        m_nLastmileQuality = reports.lastmileQuality;
        char line[96];
        std::snprintf(line, sizeof line, "last mile: quality %d, round trip %.0f ms, loss %.1f %%",
                      reports.lastmileQuality, reports.lastmileRoundTripMs, reports.lastmileLossPercent);
        Log(line);
    }
    m_setup.post(
        [reports](IMediaEngineEventHandler& handler)
        {
            handler.OnRtcStats(reports.call);
            if (reports.hasLocalVideo)
            {
                handler.OnLocalVideoStats(reports.localVideo);
            }
            for (const EngineRemoteVideoStats& video : reports.remoteVideo)
            {
                handler.OnRemoteVideoStats(video);
            }
            for (const RemoteAudioQuality& audio : reports.audioQuality)
            {
                handler.OnAudioQuality(audio.uid, audio.quality, audio.delay, audio.lost);
            }
            if (reports.lastmileQuality != QUALITY_UNKNOWN)
            {
                handler.OnLastmileQuality(reports.lastmileQuality);
            }
        });
}

EngineCallStats CJanusChannel::CallStats() const
{
    std::lock_guard<std::mutex> lock(m_statsMutex);
    return m_stats.Totals(std::chrono::steady_clock::now());
}

bool CJanusChannel::PlaybackMuted(std::uint32_t uid) const
{
    return RemoteMuted(uid) || !m_setup.playOthers;
}

bool CJanusChannel::RemoteMuted(std::uint32_t uid) const
{
    auto muted = m_setup.remoteAudioMuted.find(uid);
    return m_setup.allRemoteAudioMuted || (muted != m_setup.remoteAudioMuted.end() && muted->second);
}

void CJanusChannel::SetRemoteWindow(std::uint32_t uid, WindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup.remoteWindows[uid] = window;
    auto remote = m_remotes.find(uid);
    if (remote != m_remotes.end())
    {
        remote->second.peer->SetWindow(window);
    }
}

void CJanusChannel::SetLocalAudioMuted(bool muted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup.localAudioMuted = muted;
    if (m_pPublisher != nullptr)
    {
        m_pPublisher->SetSendingAudioMuted(muted);
    }
    m_pWorker->Post([this] { AnnounceDisplay(); });
}

void CJanusChannel::SetLocalVideoMuted(bool muted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup.localVideoMuted = muted;
    if (m_pPublisher != nullptr)
    {
        m_pPublisher->SetSendingVideoMuted(muted);
    }
    m_pWorker->Post([this] { AnnounceDisplay(); });
}

void CJanusChannel::SetMicrophone(const std::string& microphone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup.media.microphone = microphone;
    if (m_pPublisher != nullptr)
    {
        m_pPublisher->SetMicrophone(microphone);
    }
}

void CJanusChannel::SetSpeaker(const std::string& speaker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup.speaker = speaker;
    for (auto& remote : m_remotes)
    {
        remote.second.peer->SetSpeaker(speaker);
    }
}

QString CJanusChannel::Display() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ParticipantDisplay(m_setup.uid, m_setup.localAudioMuted, m_setup.localVideoMuted);
}

void CJanusChannel::AnnounceDisplay()
{
    // Not in the room: the display name sent with the next join carries the state.
    if (m_bLeaving.load() || m_pSession == nullptr || !m_bJoined)
    {
        return;
    }
    QJsonObject reply;
    std::string error;
    if (!m_pSession->Message(m_nPublisherHandle,
                             QJsonObject{{"request", "configure"}, {"display", Display()}}, nullptr, reply,
                             nullptr, error))
    {
        Log("telling the room of the microphone failed: " + error);
    }
}

void CJanusChannel::SeeDisplay(std::uint32_t uid, const QString& display)
{
    if (uid == m_setup.uid || display.isEmpty())
    {
        return;
    }
    bool audioMuted = DisplaySays(display, AUDIO_OFF);
    if (SeeMute(m_audioMutedOf, uid, audioMuted))
    {
        m_setup.post([uid, audioMuted](IMediaEngineEventHandler& handler)
                     { handler.OnUserMuteAudio(uid, audioMuted); });
    }
    bool videoMuted = DisplaySays(display, VIDEO_OFF);
    if (SeeMute(m_videoMutedOf, uid, videoMuted))
    {
        m_setup.post([uid, videoMuted](IMediaEngineEventHandler& handler)
                     { handler.OnUserMuteVideo(uid, videoMuted); });
    }
}

void CJanusChannel::SetRemoteAudioMuted(std::uint32_t uid, bool muted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup.remoteAudioMuted[uid] = muted;
    auto remote = m_remotes.find(uid);
    if (remote != m_remotes.end())
    {
        remote->second.peer->SetPlaybackMuted(PlaybackMuted(uid));
    }
}

void CJanusChannel::SetAllRemoteAudioMuted(bool muted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_setup.allRemoteAudioMuted = muted;
    for (auto& remote : m_remotes)
    {
        remote.second.peer->SetPlaybackMuted(PlaybackMuted(remote.first));
    }
}

} // namespace vtVideoAudio
