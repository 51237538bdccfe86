#pragma once

// The media engine of this build, over GStreamer: microphones and speakers are the sound
// server's sources and sinks, cameras come from the device monitor, levels from the level
// element, and video is drawn into native windows through the video-overlay interface. Its
// callbacks run on one engine thread of its own.
//
// A channel here is the local side of a call: own microphone level and own camera picture while
// inside, remote canvases and remote mutes kept per uid (Channel). The multi-party transport
// joins the room, publishes the local capture and draws into those canvases.

#include "ChannelTeardown.h"
#include "EngineReporter.h"
#include "GstDevices.h"
#include "GstLocalVideo.h"
#include "GstMicrophone.h"
#include "GstPlaybackTest.h"
#include "GstRecorder.h"
#include "JanusSettings.h"
#include "MediaEngine.h"
#include "VolumeMeter.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vtVideoAudio
{

class CJanusChannel;

struct GstMediaEngineOptions
{
    // Draws a test pattern where a camera picture would go when no camera is present.
    bool videoTestPattern = false;
    // How far behind the microphone the echo test plays it back.
    int echoDelayMs = 2000;
};

// Options from config/interface.ini beside the program: [engine] video_test_pattern.
GstMediaEngineOptions GstMediaEngineOptionsFromSettings();

IMediaEngine* CreateGstMediaEngine(const GstMediaEngineOptions& options);

class CGstMediaEngine : public IMediaEngine
{
public:
    explicit CGstMediaEngine(const GstMediaEngineOptions& options);
    ~CGstMediaEngine() override;

    int Initialize(const MediaEngineContext& context) override;
    int QueryInterface(int id, void** out) override;
    int JoinChannel(const char* token, const char* channelName, const char* info, std::uint32_t uid) override;
    int LeaveChannel() override;
    int EnableVideo() override;
    int SetVideoProfile(int profile, bool swapWidthAndHeight) override;
    int SetupLocalVideo(const VideoCanvas& canvas) override;
    int SetupRemoteVideo(const VideoCanvas& canvas) override;
    int StartPreview() override;
    int StopPreview() override;
    int StartEchoTest() override;
    int StopEchoTest() override;
    void Shutdown() override;

    // Device managers' side (GUI thread).
    std::vector<MediaDevice> ListDevices(MediaDeviceKind kind);
    int SelectDevice(MediaDeviceKind kind, const char* id);
    int CurrentDevice(MediaDeviceKind kind, std::string& id);
    int SetDeviceVolume(MediaDeviceKind kind, int volume);
    int GetDeviceVolume(MediaDeviceKind kind, int& volume);
    int StartPlaybackTest(const char* path);
    int StopPlaybackTest();
    int StartRecordingTest(int intervalMs);
    int StopRecordingTest();

    // Parameter channel's side (GUI thread): one setting by key, its value as JSON text.
    int ApplyParameter(const std::string& key, const std::string& jsonValue);
    void SetLocalAudioMuted(bool muted);
    void SetLocalVideoMuted(bool muted);
    void SetAllRemoteAudioMuted(bool muted);
    void SetRemoteAudioMuted(std::uint32_t uid, bool muted);
    void SetVolumeIndication(int intervalMs, int smooth);
    int StartRecording(const std::string& path, int quality);
    void StopRecording();
    bool SetLogFile(const std::string& path);
    void SetLocalViewMirrored(bool mirrored);

    // Engine log lines (the file named by rtc.log_file).
    void Log(const std::string& line);

    // The name under which the local picture is handed to its senders (LocalVideoFeed.h).
    std::string LocalVideoFeed() const { return m_localVideo.Feed(); }

    // The media server of the channels joined from now on, in place of CurrentMediaServerSettings().
    void SetMediaServer(const MediaServerSettings& settings);

private:
    struct Channel
    {
        bool inside = false;
        std::string name;
        std::uint32_t uid = 0;
        std::chrono::steady_clock::time_point joinedAt;
        std::map<std::uint32_t, WindowHandle> remoteWindows;
        std::map<std::uint32_t, bool> remoteAudioMuted;
        bool allRemoteAudioMuted = false;
    };

    // Moves whatever runs on a device of the kind to the chosen one (or the default in its place).
    void UseChosenDevice(MediaDeviceKind kind);

    // Draws the local picture while previewing or inside a channel with video, into the local canvas.
    void UpdateLocalVideo(bool rebuild = false);

    GstMediaEngineOptions m_options;
    // Its thread runs the events; everything below posts to it, so it goes last.
    CEngineReporter m_reporter;
    std::string m_sAppId;
    CGstDevices m_devices;

    VolumeIndication m_volumeIndication;
    std::atomic<bool> m_bLocalAudioMuted{false};
    bool m_bLocalVideoMuted = false;
    CGstMicrophone m_microphone;
    CGstPlaybackTest m_playbackTest;
    CGstRecorder m_recorder;

    bool m_bMirrorLocalView = true;
    bool m_bVideoEnabled = false;
    VideoProfile m_videoProfile;
    VideoCanvas m_localCanvas;
    bool m_bPreviewing = false;
    CGstLocalVideo m_localVideo;
    Channel m_channel;

    std::atomic<bool> m_bShutDown{false};
    // Device changes seen on the watchers' threads are handled on the GUI thread through it.
    std::unique_ptr<QObject> m_pGuiContext;

    // The channel's transport while inside with a media server; gone before everything it uses.
    bool m_bMediaServerGiven = false;
    MediaServerSettings m_mediaServer;
    std::shared_ptr<CJanusChannel> m_pTransport;
    // Left transports end there, never on the caller's thread.
    CChannelTeardown m_teardown;
};

} // namespace vtVideoAudio
