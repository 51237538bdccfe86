#pragma once

// The engine operations the video and audio layer needs, and nothing more. The layer talks to the
// engine only through these interfaces, so a recording double can stand in for it in tests.

#include "EngineEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vtVideoAudio
{

// Buffer sizes of texts crossing the engine boundary.
constexpr std::size_t ENGINE_DEVICE_TEXT_SIZE = 512; // device names and ids from the engine
constexpr std::size_t ENGINE_ID_TEXT_SIZE = 128; // device ids, channel names, application ids to the engine
constexpr std::size_t ENGINE_PATH_SIZE = 260;    // file paths
constexpr std::size_t ENGINE_JSON_SIZE = 512;    // parameter JSON texts

// Results the layer itself produces.
constexpr int ENGINE_ERR_FAILED = -1;
constexpr int ENGINE_ERR_INVALID_ARGUMENT = -2;
constexpr int ENGINE_ERR_NOT_READY = -3;
constexpr int ENGINE_ERR_NOT_SUPPORTED = -4;
constexpr int ENGINE_ERR_REFUSED = -5;
constexpr int ENGINE_ERR_NOT_INITIALIZED = -7;

// Interface numbers of IMediaEngine::QueryInterface.
enum EngineInterfaceId
{
    ENGINE_INTERFACE_AUDIO_DEVICE_MANAGER = 1,
    ENGINE_INTERFACE_VIDEO_DEVICE_MANAGER = 2,
    ENGINE_INTERFACE_PARAMETERS = 3,
};

constexpr int ENGINE_RENDER_MODE_HIDDEN = 1;

struct VideoCanvas
{
    WindowHandle window = 0;
    int renderMode = ENGINE_RENDER_MODE_HIDDEN;
    std::uint32_t uid = 0;
    void* priv = nullptr;
};

// The engine's callbacks, called on the engine's own threads. Defaults do nothing.
class IMediaEngineEventHandler
{
public:
    virtual ~IMediaEngineEventHandler() = default;
    virtual void OnJoinChannelSuccess(const char* channel, std::uint32_t uid, int elapsed) {}
    virtual void OnRejoinChannelSuccess(const char* channel, std::uint32_t uid, int elapsed) {}
    virtual void OnWarning(int warning, const char* message) {}
    virtual void OnError(int error, const char* message) {}
    virtual void OnAudioQuality(std::uint32_t uid, int quality, std::uint16_t delay, std::uint16_t lost) {}
    virtual void OnAudioVolumeIndication(const EngineSpeakerVolume* speakers, unsigned int speakerCount,
                                         int totalVolume)
    {
    }
    virtual void OnLeaveChannel(const EngineCallStats& stats) {}
    virtual void OnRtcStats(const EngineCallStats& stats) {}
    virtual void OnAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) {}
    virtual void OnLastmileQuality(int quality) {}
    virtual void OnFirstLocalVideoFrame(int width, int height, int elapsed) {}
    virtual void OnFirstRemoteVideoDecoded(std::uint32_t uid, int width, int height, int elapsed) {}
    virtual void OnFirstRemoteVideoFrame(std::uint32_t uid, int width, int height, int elapsed) {}
    virtual void OnUserJoined(std::uint32_t uid, int elapsed) {}
    virtual void OnUserOffline(std::uint32_t uid, int reason) {}
    virtual void OnUserMuteAudio(std::uint32_t uid, bool muted) {}
    virtual void OnUserMuteVideo(std::uint32_t uid, bool muted) {}
    virtual void OnUserEnableVideo(std::uint32_t uid, bool enabled) {}
    virtual void OnLocalVideoStats(const EngineLocalVideoStats& stats) {}
    virtual void OnRemoteVideoStats(const EngineRemoteVideoStats& stats) {}
    virtual void OnCameraReady() {}
    virtual void OnVideoStopped() {}
    virtual void OnConnectionLost() {}
    virtual void OnConnectionInterrupted() {}
    virtual void OnVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) {}
    virtual void OnRecordingServiceStatus(int status) {}
    virtual void OnApiCallExecuted(const char* api, int error) {}
    virtual void OnStreamMessage(std::uint32_t uid, int streamId, const char* data, std::size_t length) {}
};

// Device types and states of the device-state callbacks.
constexpr int ENGINE_DEVICE_PLAYOUT = 0;
constexpr int ENGINE_DEVICE_RECORDING = 1;
constexpr int ENGINE_DEVICE_VIDEO_CAPTURE = 3;
constexpr int ENGINE_DEVICE_STATE_ACTIVE = 1;
constexpr int ENGINE_DEVICE_STATE_UNPLUGGED = 8;

struct MediaEngineContext
{
    IMediaEngineEventHandler* eventHandler = nullptr;
    const char* appId = nullptr; // at most 127 bytes
};

// Every interface obtained from the engine is released by whoever obtained it.
class IEngineInterface
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IEngineInterface() = default;
};

class IDeviceCollection : public IEngineInterface
{
public:
    virtual int GetCount() = 0;
    // name and id are ENGINE_DEVICE_TEXT_SIZE-byte buffers (UTF-8); 0 = success.
    virtual int GetDevice(int index, char* name, char* id) = 0;
};

class IAudioDeviceManager : public IEngineInterface
{
public:
    virtual IDeviceCollection* EnumeratePlaybackDevices() = 0;
    virtual IDeviceCollection* EnumerateRecordingDevices() = 0;
    virtual int SetPlaybackDevice(const char* id) = 0;
    virtual int GetPlaybackDevice(char* id) = 0;         // ENGINE_DEVICE_TEXT_SIZE bytes
    virtual int SetPlaybackDeviceVolume(int volume) = 0; // 0..255
    virtual int GetPlaybackDeviceVolume(int* volume) = 0;
    virtual int SetRecordingDevice(const char* id) = 0;
    virtual int GetRecordingDevice(char* id) = 0;
    virtual int SetRecordingDeviceVolume(int volume) = 0;
    virtual int GetRecordingDeviceVolume(int* volume) = 0;
    virtual int StartPlaybackDeviceTest(const char* soundFilePath) = 0; // UTF-8, '/' separators
    virtual int StopPlaybackDeviceTest() = 0;
    virtual int StartRecordingDeviceTest(int indicationInterval) = 0; // ms
    virtual int StopRecordingDeviceTest() = 0;
};

class IVideoDeviceManager : public IEngineInterface
{
public:
    virtual IDeviceCollection* EnumerateVideoDevices() = 0;
    virtual int SetDevice(const char* id) = 0;
    virtual int GetDevice(char* id) = 0; // ENGINE_DEVICE_TEXT_SIZE bytes
};

class IEngineParameters : public IEngineInterface
{
public:
    virtual int SetParameters(const char* json) = 0;
    virtual int SetObject(const char* key, const char* json) = 0;
    virtual int SetBool(const char* key, bool value) = 0;
    virtual int SetString(const char* key, const char* value) = 0;
    // 0 = success and converted holds a path the engine can use.
    virtual int ConvertPath(const char* path, std::string& converted) = 0;
};

class IMediaEngine
{
public:
    virtual int Initialize(const MediaEngineContext& context) = 0;
    // 0 = success and *out set to an interface of the given EngineInterfaceId.
    virtual int QueryInterface(int id, void** out) = 0;
    virtual int JoinChannel(const char* token, const char* channelName, const char* info,
                            std::uint32_t uid) = 0;
    virtual int LeaveChannel() = 0;
    virtual int EnableVideo() = 0;
    virtual int SetVideoProfile(int profile, bool swapWidthAndHeight) = 0;
    virtual int SetupLocalVideo(const VideoCanvas& canvas) = 0;
    virtual int SetupRemoteVideo(const VideoCanvas& canvas) = 0;
    virtual int StartPreview() = 0;
    virtual int StopPreview() = 0;
    virtual int StartEchoTest() = 0;
    virtual int StopEchoTest() = 0;
    // Ends the channel, the tests and the pictures and stops the engine's own threads, so that
    // none of them still runs while the process ends. Called as the application object goes.
    virtual void Shutdown() = 0;

protected:
    // The engine is never released.
    virtual ~IMediaEngine() = default;
};

using MediaEngineFactory = IMediaEngine* (*)();

// Replaces the factory the process-wide engine is made with (tests install a double); only
// before the engine first exists.
void SetMediaEngineFactory(MediaEngineFactory factory);

// The GStreamer engine of this build.
IMediaEngine* CreateGstMediaEngine();

} // namespace vtVideoAudio
