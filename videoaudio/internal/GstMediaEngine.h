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
#include "GstPipeline.h"
#include "JanusSettings.h"
#include "MediaEngine.h"
#include "PulseDevices.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vtVideoAudio
{

class CJanusChannel;
class CGstCameraWatcher;
class CPulseDeviceWatcher;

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

enum class MediaDeviceKind
{
    Playback,
    Recording,
    Video,
};

struct MediaDevice
{
    std::string name;
    std::string id;
    bool isDefault = false;
};

// Runs callbacks one after another on the engine's own thread.
class CEngineThread
{
public:
    CEngineThread();
    ~CEngineThread();
    void Post(std::function<void()> task);
    // Runs the tasks already posted, then ends the thread; later posts are never run.
    void Stop();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::function<void()>> m_tasks;
    bool m_bStopping = false;
    std::thread m_thread;
};

// Turns level reports into 0..255 volumes with the engine's smoothing: rises at once, falls over
// `smooth` reports.
class CVolumeMeter
{
public:
    int Feed(double rmsDb, int smooth);

private:
    int m_nVolume = 0;
};

// Volume report settings (che.audio.volume_indication).
struct VolumeIndication
{
    std::atomic<int> intervalMs{0};
    std::atomic<int> smooth{3};
};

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

    // Device managers' and parameter channel's side (GUI thread).
    std::vector<MediaDevice> ListDevices(MediaDeviceKind kind);
    int SelectDevice(MediaDeviceKind kind, const char* id);
    int CurrentDevice(MediaDeviceKind kind, std::string& id);
    int SetDeviceVolume(MediaDeviceKind kind, int volume);
    int GetDeviceVolume(MediaDeviceKind kind, int& volume);
    int StartPlaybackTest(const char* path);
    int StopPlaybackTest();
    int StartRecordingTest(int intervalMs);
    int StopRecordingTest();
    int ApplyParameter(const std::string& key, const std::string& jsonValue);
    int ConvertPath(const char* path, std::string& converted);

    // Engine log lines (the file named by rtc.log_file).
    void Log(const std::string& line);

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

    struct VideoProfile
    {
        int width = 640;
        int height = 360;
        int frameRate = 15;
    };

    // uid 0 stands for the local user in volume reports.
    enum class LevelUse
    {
        Test,    // reports always, at the test's interval
        Echo,    // reports while volume indication is on, plays back with a delay
        Channel, // reports while volume indication is on; muted own audio reports silence
    };

    std::unique_ptr<CGstPipeline> MakeCapture(LevelUse use, int intervalMs);
    void OnLevel(LevelUse use, CVolumeMeter& meter, double rmsDb);
    // Draws the local picture while previewing or inside a channel with video, into the local canvas.
    void UpdateLocalVideo(bool rebuild = false);
    std::unique_ptr<CGstPipeline> MakeLocalVideo(WindowHandle window);
    // Where the local picture is offered to the channel's sending side.
    std::string LocalVideoFeed() const;
    void LoopPlaybackTest(unsigned int generation);
    int StartCapture(std::unique_ptr<CGstPipeline>& capture, LevelUse use, int intervalMs, const char* what);
    int StopCapture(std::unique_ptr<CGstPipeline>& capture, const char* what);
    void ReportError(const std::string& what, GstMessage* message);
    void WatchErrors(CGstPipeline& pipeline, const char* what);
    void Emit(std::function<void(IMediaEngineEventHandler&)> callback);
    void WatchDevices();
    std::string SelectedOrDefault(MediaDeviceKind kind);
    // The sound server device whose volume a kind's selection controls; 0 or the error to return.
    int SelectedPulseDevice(MediaDeviceKind kind, PulseDeviceKind& pulseKind, std::string& device);
    int StartRecorder(const std::string& path, int quality);
    void StopRecorder();

    GstMediaEngineOptions m_options;
    CEngineThread m_thread;
    std::atomic<IMediaEngineEventHandler*> m_pHandler{nullptr};
    std::string m_sAppId;

    std::string m_sPlaybackDevice;
    std::string m_sRecordingDevice;
    std::string m_sVideoDevice;

    VolumeIndication m_volumeIndication;
    std::atomic<bool> m_bLocalAudioMuted{false};
    bool m_bMirrorLocalView = true;
    bool m_bVideoEnabled = false;
    VideoProfile m_videoProfile;
    VideoCanvas m_localCanvas;
    bool m_bPreviewing = false;
    Channel m_channel;

    std::mutex m_playbackMutex; // the playback test loops from the engine thread
    unsigned int m_nPlaybackGeneration = 0;
    std::unique_ptr<CGstPipeline> m_pPlaybackTest;
    std::unique_ptr<CGstPipeline> m_pRecordingTest;
    std::unique_ptr<CGstPipeline> m_pEchoTest;
    std::unique_ptr<CGstPipeline> m_pChannelAudio;
    std::unique_ptr<CGstPipeline> m_pLocalVideo;
    WindowHandle m_nLocalVideoWindow = 0;
    std::unique_ptr<CGstPipeline> m_pRecorder;

    // Tells of sound devices coming and going, on a thread of its own.
    std::unique_ptr<CPulseDeviceWatcher> m_pDeviceWatcher;
    std::unique_ptr<CGstCameraWatcher> m_pCameraWatcher;

    std::mutex m_logMutex;
    FILE* m_pLogFile = nullptr;
    std::atomic<bool> m_bShutDown{false};

    // The channel's transport while inside with a media server; gone before everything it uses.
    bool m_bMediaServerGiven = false;
    MediaServerSettings m_mediaServer;
    std::shared_ptr<CJanusChannel> m_pTransport;
    // Left transports end there, never on the caller's thread.
    CChannelTeardown m_teardown;
};

} // namespace vtVideoAudio
