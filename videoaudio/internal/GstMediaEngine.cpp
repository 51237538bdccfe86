/*
 * Ties the engine's parts together: devices, microphone, tests, recorder, local picture and the
 * channel's transport. Setters keep their value here and pass it to the transport if one is
 * running; JoinChannel copies the kept values into the setup of a new one, so settings made before
 * joining count as well. UpdateLocalVideo alone decides whether the local picture is drawn and is
 * called after the changes that bear on it. Device removals arrive on a watcher's thread and are
 * moved to the thread that made the engine. Shutdown takes the parts down in a fixed order.
 */
#include "GstMediaEngine.h"

#include "GstDeviceManagers.h"
#include "GstEngineParameters.h"
#include "JanusChannel.h"
#include "MediaEngineState.h"
#include "ProgramSettings.h"

#include <QString>

namespace vtVideoAudio
{

namespace
{

struct ProfileSize
{
    int profile;
    int width;
    int height;
    int frameRate;
};

// Our engine's profile numbers.
const ProfileSize VIDEO_PROFILES[] = {
    {0, 160, 120, 15},  {10, 320, 180, 15}, {20, 320, 240, 15},  {30, 640, 360, 15},
    {40, 640, 480, 15}, {50, 640, 480, 30}, {60, 1280, 720, 15},
};

} // namespace

GstMediaEngineOptions GstMediaEngineOptionsFromSettings()
{
    GstMediaEngineOptions options;
    // A switch is on unless it is missing, empty, "0" or "false" in any case.
    const QString pattern =
        QString::fromStdString(Platform::ReadProgramSetting("engine", "video_test_pattern", ""));
    // Other words are not interpreted: "FALSE" and "0" are off, while "1" and even "no" are on.
    options.videoTestPattern = !pattern.isEmpty() && pattern != QLatin1String("0") &&
                               pattern.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    return options;
}

IMediaEngine* CreateGstMediaEngine(const GstMediaEngineOptions& options)
{
    return new CGstMediaEngine(options);
}

IMediaEngine* CreateGstMediaEngine()
{
    return CreateGstMediaEngine(GstMediaEngineOptionsFromSettings());
}

CGstMediaEngine::CGstMediaEngine(const GstMediaEngineOptions& options)
    : m_options(options), m_devices(m_reporter),
      m_microphone(m_reporter, m_devices, m_volumeIndication, m_bLocalAudioMuted, options.echoDelayMs),
      m_playbackTest(m_reporter), m_recorder(m_reporter),
      m_localVideo(m_reporter, m_devices, options.videoTestPattern)
{
    // The parts above only keep references; no GStreamer object exists before this.
    if (!gst_is_initialized())
    {
        // Skipped when the host program has already initialised GStreamer.
        gst_init(nullptr, nullptr);
    }
    // This object belongs to the thread that constructs the engine, and calls queued to it run in
    // that thread's event loop.
    m_pGuiContext = std::make_unique<QObject>();
    QObject* context = m_pGuiContext.get();
    // A device pulled out: what ran on it goes on with the default one.
    m_devices.SetRemovedCallback(
        [this, context](MediaDeviceKind kind)
        {
            // The switch must not run on the watcher's thread, as it touches the transport and
            // pipelines that the engine's own calls use without a lock. Qt drops calls still
            // waiting when the context object is deleted.
            QMetaObject::invokeMethod(
                context, [this, kind] { UseChosenDevice(kind); }, Qt::QueuedConnection);
        });
}

CGstMediaEngine::~CGstMediaEngine()
{
    Shutdown();
}

void CGstMediaEngine::Shutdown()
{
    // exchange gives back the earlier value, so the first call does the work and later ones, such
    // as the destructor's after an explicit Shutdown, return at once.
    if (m_bShutDown.exchange(true))
    {
        return;
    }
    // Whatever posts to the engine thread goes first; the thread then runs what is left and ends
    // while every member its tasks use is still there.
    m_pTransport.reset();
    // Channels left earlier may still be saying goodbye to the server on the teardown's thread,
    // and their callbacks use this engine.
    m_teardown.WaitAll();
    // The watchers must end before the context is deleted, because their callback posts to it.
    m_devices.StopWatching();
    m_pGuiContext.reset();
    m_recorder.Stop();
    m_playbackTest.Stop();
    m_microphone.StopAll();
    m_localVideo.Stop();
    // Stopped after the parts that report through it, and before the log it may still write to is
    // closed.
    m_reporter.StopThread();
    Log("shut down");
    m_reporter.CloseLog();
}

int CGstMediaEngine::Initialize(const MediaEngineContext& context)
{
    // Set before the watchers start, so that a device event can find its handler from the
    // beginning.
    m_reporter.SetHandler(context.eventHandler);
    m_devices.Watch();
    // A null id counts as empty. The call then returns an error, although the handler and the
    // watchers are already in place.
    m_sAppId = context.appId != nullptr ? context.appId : "";
    Log("initialised");
    // The application id only names the account; this engine needs no service to run.
    return m_sAppId.empty() ? ENGINE_ERR_INVALID_ARGUMENT : 0;
}

// Each successful call makes a new object that refers back to this engine, so it must be released
// while the engine still exists. For an unknown id the caller's pointer is set to null.
int CGstMediaEngine::QueryInterface(int id, void** out)
{
    if (out == nullptr)
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    switch (id)
    {
    case ENGINE_INTERFACE_AUDIO_DEVICE_MANAGER:
        *out = NewGstAudioDeviceManager(*this);
        return 0;
    case ENGINE_INTERFACE_VIDEO_DEVICE_MANAGER:
        *out = NewGstVideoDeviceManager(*this);
        return 0;
    case ENGINE_INTERFACE_PARAMETERS:
        *out = NewGstEngineParameters(*this);
        return 0;
    default:
        *out = nullptr;
        return ENGINE_ERR_NOT_SUPPORTED;
    }
}

void CGstMediaEngine::Log(const std::string& line)
{
    m_reporter.Log(line);
}

std::vector<MediaDevice> CGstMediaEngine::ListDevices(MediaDeviceKind kind)
{
    return m_devices.List(kind);
}

int CGstMediaEngine::SelectDevice(MediaDeviceKind kind, const char* id)
{
    const int result = m_devices.Select(kind, id);
    // A refused choice leaves everything running on the device it had.
    if (result == 0)
    {
        UseChosenDevice(kind);
    }
    return result;
}

void CGstMediaEngine::UseChosenDevice(MediaDeviceKind kind)
{
    // A choice made after Shutdown must not start the stopped parts again.
    if (m_bShutDown.load())
    {
        return;
    }
    // Asked anew rather than taken from the caller: after a removal this yields the default
    // device, or an empty string when none is left.
    const std::string device = m_devices.SelectedOrDefault(kind);
    switch (kind)
    {
    case MediaDeviceKind::Video:
        // The picture is made anew from the camera; the senders it feeds stay attached.
        if (m_localVideo.IsShowing() && m_localVideo.Camera() != device)
        {
            // Reached only when the camera to use differs from the one drawn, so pulling out an
            // idle camera does not disturb the picture. The rebuild must be forced because the
            // window is unchanged and Show would keep the old pipeline.
            UpdateLocalVideo(true);
        }
        break;
    case MediaDeviceKind::Recording:
        m_microphone.SetMicrophone(device);
        m_recorder.SetMicrophone(device);
        if (m_pTransport != nullptr)
        {
            m_pTransport->SetMicrophone(device);
        }
        break;
    case MediaDeviceKind::Playback:
        m_playbackTest.SetSpeaker(device);
        m_microphone.SetSpeaker(device);
        if (m_pTransport != nullptr)
        {
            m_pTransport->SetSpeaker(device);
        }
        break;
    }
}

int CGstMediaEngine::CurrentDevice(MediaDeviceKind kind, std::string& id)
{
    return m_devices.Current(kind, id);
}

int CGstMediaEngine::SetDeviceVolume(MediaDeviceKind kind, int volume)
{
    return m_devices.SetVolume(kind, volume);
}

int CGstMediaEngine::GetDeviceVolume(MediaDeviceKind kind, int& volume)
{
    return m_devices.GetVolume(kind, volume);
}

int CGstMediaEngine::StartPlaybackTest(const char* path)
{
    return m_playbackTest.Start(path, m_devices.SelectedOrDefault(MediaDeviceKind::Playback));
}

int CGstMediaEngine::StopPlaybackTest()
{
    return m_playbackTest.Stop();
}

int CGstMediaEngine::StartRecordingTest(int intervalMs)
{
    return m_microphone.StartRecordingTest(intervalMs);
}

int CGstMediaEngine::StopRecordingTest()
{
    return m_microphone.StopRecordingTest();
}

int CGstMediaEngine::StartEchoTest()
{
    return m_microphone.StartEchoTest(m_volumeIndication.intervalMs.load());
}

int CGstMediaEngine::StopEchoTest()
{
    return m_microphone.StopEchoTest();
}

int CGstMediaEngine::JoinChannel(const char* token, const char* channelName, const char* info,
                                 std::uint32_t uid)
{
    if (channelName == nullptr || *channelName == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    // One channel at a time: LeaveChannel has to come before the next join.
    if (m_channel.inside)
    {
        return ENGINE_ERR_REFUSED;
    }
    auto start = std::chrono::steady_clock::now();
    // Set before UpdateLocalVideo below, which reads it to decide whether to draw.
    m_channel.inside = true;
    m_channel.name = channelName;
    m_channel.uid = uid;
    m_channel.joinedAt = start;
    m_microphone.StartChannelLevel(m_volumeIndication.intervalMs.load());
    // Has to run before the setup is filled in, because the feed's name is passed on only if the
    // local picture is showing by then.
    UpdateLocalVideo();
    // Settings given through SetMediaServer take precedence over the program's current ones. If
    // neither names a server, the join is completed locally and success is reported at once.
    MediaServerSettings server = m_bMediaServerGiven ? m_mediaServer : CurrentMediaServerSettings();
    if (server.IsSet())
    {
        // Joined is reported when the room has taken us in.
        JanusChannelSetup setup;
        setup.server = server;
        setup.channel = channelName;
        setup.uid = uid;
        setup.media.microphone = m_devices.SelectedOrDefault(MediaDeviceKind::Recording);
        setup.media.camera = m_devices.SelectedOrDefault(MediaDeviceKind::Video);
        setup.media.testPattern = m_options.videoTestPattern;
        setup.media.width = m_videoProfile.width;
        setup.media.height = m_videoProfile.height;
        setup.media.frameRate = m_videoProfile.frameRate;
        setup.media.localFeed = m_localVideo.IsShowing() ? m_localVideo.Feed() : std::string();
        setup.speaker = m_devices.SelectedOrDefault(MediaDeviceKind::Playback);
        setup.volumes = &m_volumeIndication;
        // This callback and the next one capture the engine itself, so the transport must have
        // ended before the engine's members go; Shutdown sees to that.
        setup.post = [this](std::function<void(IMediaEngineEventHandler&)> callback)
        { m_reporter.Emit(std::move(callback)); };
        setup.log = [this](const std::string& line) { Log(line); };
        // Windows and mutes set since the last leave are still in m_channel, as joining fills in
        // only inside, name, uid and joinedAt.
        setup.remoteWindows = m_channel.remoteWindows;
        setup.remoteAudioMuted = m_channel.remoteAudioMuted;
        setup.allRemoteAudioMuted = m_channel.allRemoteAudioMuted;
        setup.localAudioMuted = m_bLocalAudioMuted.load();
        setup.localVideoMuted = m_bLocalVideoMuted;
        setup.earlierChannelsEnded = m_teardown.Ended();
        m_pTransport = std::make_shared<CJanusChannel>(std::move(setup));
        Log("joining channel as " + std::to_string(uid) + " through " + server.url);
        return 0;
    }
    Log("joined channel as " + std::to_string(uid));
    std::string name = channelName;
    int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
    m_reporter.Emit([name, uid, elapsed](IMediaEngineEventHandler& handler)
                    { handler.OnJoinChannelSuccess(name.c_str(), uid, elapsed); });
    return 0;
}

int CGstMediaEngine::LeaveChannel()
{
    // Leaving while outside is no error, and it sends no event.
    if (!m_channel.inside)
    {
        return 0;
    }
    m_microphone.StopChannelLevel();
    // Without a transport the counters stay zero, and the user count is 1 for the user alone.
    EngineCallStats stats{};
    stats.userCount = 1;
    if (m_pTransport != nullptr)
    {
        stats = m_pTransport->CallStats();
        // Its events stop now; the goodbye to the server goes on in the teardown's thread.
        m_pTransport->BeginLeaving();
        m_teardown.Hand(std::move(m_pTransport));
        // The move leaves the pointer empty only if Hand really takes it over; the reset makes it
        // empty in either case, so later setters find no transport.
        m_pTransport.reset();
    }
    // Measured here whether or not there was a transport, replacing its figure, and cut to whole
    // seconds: 65.9 seconds inside are reported as 65.
    stats.duration = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                    std::chrono::steady_clock::now() - m_channel.joinedAt)
                                                    .count());
    // Forgets the remote windows and remote mutes with the channel, while the own mutes, the
    // profile and the preview stay. It must follow the duration, which needs joinedAt, and precede
    // the update below, which then stops the picture unless a preview is on.
    m_channel = Channel();
    UpdateLocalVideo();
    Log("left channel");
    m_reporter.Emit([stats](IMediaEngineEventHandler& handler) { handler.OnLeaveChannel(stats); });
    return 0;
}

// Takes effect at the next join; a channel already running keeps the server it was set up with.
void CGstMediaEngine::SetMediaServer(const MediaServerSettings& settings)
{
    m_bMediaServerGiven = true;
    m_mediaServer = settings;
}

int CGstMediaEngine::EnableVideo()
{
    m_bVideoEnabled = true;
    UpdateLocalVideo();
    return 0;
}

int CGstMediaEngine::SetVideoProfile(int profile, bool swapWidthAndHeight)
{
    for (const ProfileSize& size : VIDEO_PROFILES)
    {
        if (size.profile == profile)
        {
            // Profile 30 is 640 x 360 at 15 frames; swapped it becomes 360 x 640. The values are
            // only stored, so a running picture keeps its size until it is rebuilt, and an unknown
            // number leaves the earlier profile in place.
            m_videoProfile.width = swapWidthAndHeight ? size.height : size.width;
            m_videoProfile.height = swapWidthAndHeight ? size.width : size.height;
            m_videoProfile.frameRate = size.frameRate;
            return 0;
        }
    }
    return ENGINE_ERR_INVALID_ARGUMENT;
}

int CGstMediaEngine::SetupLocalVideo(const VideoCanvas& canvas)
{
    m_localCanvas = canvas;
    UpdateLocalVideo();
    return 0;
}

int CGstMediaEngine::SetupRemoteVideo(const VideoCanvas& canvas)
{
    // Kept for the channel's transport, which draws each uid's video into its window.
    if (canvas.window == 0)
    {
        m_channel.remoteWindows.erase(canvas.uid);
    }
    else
    {
        // Also kept outside a channel, so a window set before joining is there when JoinChannel
        // copies the map.
        m_channel.remoteWindows[canvas.uid] = canvas.window;
    }
    if (m_pTransport != nullptr)
    {
        m_pTransport->SetRemoteWindow(canvas.uid, canvas.window);
    }
    return 0;
}

int CGstMediaEngine::StartPreview()
{
    m_bPreviewing = true;
    UpdateLocalVideo();
    // The wish to preview stays set even when nothing can be shown yet, so a later SetupLocalVideo
    // with a window can still bring the picture up.
    return m_localVideo.IsShowing() ? 0 : ENGINE_ERR_NOT_READY;
}

int CGstMediaEngine::StopPreview()
{
    // Inside a channel with video enabled the picture goes on, since UpdateLocalVideo finds its
    // other reason to draw.
    m_bPreviewing = false;
    UpdateLocalVideo();
    return 0;
}

void CGstMediaEngine::UpdateLocalVideo(bool rebuild)
{
    // Window 0 tells Show to stop, so a missing canvas and a missing reason to draw end the same
    // way. Without rebuild, a new profile or mirroring does not reach a picture already running in
    // the same window.
    bool drawing = m_bPreviewing || (m_channel.inside && m_bVideoEnabled);
    m_localVideo.Show(drawing ? m_localCanvas.window : 0, m_videoProfile, m_bMirrorLocalView, rebuild);
}

int CGstMediaEngine::ApplyParameter(const std::string& key, const std::string& jsonValue)
{
    return ApplyEngineParameter(*this, key, jsonValue);
}

void CGstMediaEngine::SetLocalAudioMuted(bool muted)
{
    // The microphone part was handed this same flag in the constructor, so only the transport has
    // to be told.
    m_bLocalAudioMuted.store(muted);
    if (m_pTransport != nullptr)
    {
        m_pTransport->SetLocalAudioMuted(muted);
    }
}

void CGstMediaEngine::SetLocalVideoMuted(bool muted)
{
    // The own tile says it at every redraw; only a change goes further.
    if (m_bLocalVideoMuted == muted)
    {
        return;
    }
    m_bLocalVideoMuted = muted;
    Log(muted ? "own video muted" : "own video resumed");
    if (m_pTransport != nullptr)
    {
        m_pTransport->SetLocalVideoMuted(muted);
    }
}

void CGstMediaEngine::SetAllRemoteAudioMuted(bool muted)
{
    // Kept with the channel's state: it can be set before joining and is forgotten on leaving.
    m_channel.allRemoteAudioMuted = muted;
    if (m_pTransport != nullptr)
    {
        m_pTransport->SetAllRemoteAudioMuted(muted);
    }
}

void CGstMediaEngine::SetRemoteAudioMuted(std::uint32_t uid, bool muted)
{
    // An entry is stored for unmuting too, and a uid that has not appeared yet is accepted.
    m_channel.remoteAudioMuted[uid] = muted;
    if (m_pTransport != nullptr)
    {
        m_pTransport->SetRemoteAudioMuted(uid, muted);
    }
}

void CGstMediaEngine::SetVolumeIndication(int intervalMs, int smooth)
{
    // The transport gets a pointer to these values when joining, while the channel level and the
    // echo test are started with the interval of that moment.
    m_volumeIndication.intervalMs.store(intervalMs);
    m_volumeIndication.smooth.store(smooth);
}

int CGstMediaEngine::StartRecording(const std::string& path, int quality)
{
    return m_recorder.Start(path, quality, m_devices.SelectedOrDefault(MediaDeviceKind::Recording));
}

void CGstMediaEngine::StopRecording()
{
    m_recorder.Stop();
}

bool CGstMediaEngine::SetLogFile(const std::string& path)
{
    return m_reporter.SetLogFile(path);
}

void CGstMediaEngine::SetLocalViewMirrored(bool mirrored)
{
    m_bMirrorLocalView = mirrored;
    // The flip is set only while a pipeline is being built, so a running picture has to be rebuilt
    // to change sides. With nothing to draw, the choice simply waits for the next picture.
    UpdateLocalVideo(true);
}

} // namespace vtVideoAudio
