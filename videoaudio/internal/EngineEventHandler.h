#pragma once

// Turns engine callbacks (engine threads) into engine events posted to the one event window.

#include "MediaEngine.h"

#include <atomic>

namespace vtVideoAudio
{

class CEngineEventHandler : public IMediaEngineEventHandler
{
public:
    // GUI thread. 0 stops delivery; each call replaces the window set before.
    void SetEventWindow(WindowHandle window);
    WindowHandle EventWindow() const { return m_nEventWindow.load(); }

    void OnJoinChannelSuccess(const char* channel, std::uint32_t uid, int elapsed) override;
    void OnRejoinChannelSuccess(const char* channel, std::uint32_t uid, int elapsed) override;
    void OnWarning(int warning, const char* message) override {}
    void OnError(int error, const char* message) override;
    void OnAudioQuality(std::uint32_t uid, int quality, std::uint16_t delay, std::uint16_t lost) override;
    void OnAudioVolumeIndication(const EngineSpeakerVolume* speakers, unsigned int speakerCount,
                                 int totalVolume) override;
    void OnLeaveChannel(const EngineCallStats& stats) override;
    void OnRtcStats(const EngineCallStats& stats) override {}
    void OnAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override;
    void OnLastmileQuality(int quality) override;
    void OnFirstLocalVideoFrame(int width, int height, int elapsed) override;
    void OnFirstRemoteVideoDecoded(std::uint32_t uid, int width, int height, int elapsed) override;
    void OnFirstRemoteVideoFrame(std::uint32_t uid, int width, int height, int elapsed) override;
    void OnUserJoined(std::uint32_t uid, int elapsed) override;
    void OnUserOffline(std::uint32_t uid, int reason) override;
    void OnUserMuteAudio(std::uint32_t uid, bool muted) override;
    void OnUserMuteVideo(std::uint32_t uid, bool muted) override;
    void OnUserEnableVideo(std::uint32_t uid, bool enabled) override;
    void OnLocalVideoStats(const EngineLocalVideoStats& stats) override;
    void OnRemoteVideoStats(const EngineRemoteVideoStats& stats) override;
    void OnCameraReady() override;
    void OnVideoStopped() override;
    void OnConnectionLost() override;
    void OnConnectionInterrupted() override {}
    void OnVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override;
    void OnRecordingServiceStatus(int status) override;
    void OnApiCallExecuted(const char* api, int error) override;
    void OnStreamMessage(std::uint32_t uid, int streamId, const char* data, std::size_t length) override;

    // Our own events, never called by the engine.
    virtual void PostValue(std::uint32_t value);   // 0x60B with the value
    virtual void PostSignalD(std::uint32_t value); // 0x61D
    virtual void PostSignalE(std::uint32_t value); // 0x61E

private:
    // Builds and posts the payload only when an event window is set; make is called at most once.
    template <typename Make> void Post(int code, Make make);

    std::atomic<WindowHandle> m_nEventWindow{0};
};

} // namespace vtVideoAudio
