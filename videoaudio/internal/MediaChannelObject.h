#pragma once

// Takes part in a lesson's call: joins and leaves the channel, mutes, draws remote video.

#include "DeviceHolders.h"
#include "VideoAudio.h"

#include <memory>

namespace vtVideoAudio
{

class CMediaChannelObject : public IvtCommunicateObject
{
public:
    CMediaChannelObject();
    ~CMediaChannelObject() override;

    void SetEventWindow(WindowHandle window) override;
    void JoinChannel(ChannelJoinInfo info) override;
    int LeaveChannel() override;
    int MuteLocalAudio(bool mute) override;
    int MuteAllRemoteAudio(bool mute) override;
    int MuteRemoteAudio(unsigned int uid, bool mute) override;
    int MuteLocalVideo(bool mute) override;
    void EnableVolumeIndication() override;
    int SetupRemoteVideo(WindowHandle window, unsigned int uid) override;

private:
    // The engine's device managers, obtained when the channel object is made and released when it
    // goes; no channel operation uses them.
    CSpeakerDevices m_speakers;
    CMicrophoneDevices m_microphones;
    CCameraDevices m_cameras;
};

// The vendor of this build: prepares the shared engine, then owns one device object and one
// channel object.
class CMediaVendor : public IVideoAudioVendor
{
public:
    CMediaVendor();
    ~CMediaVendor() override;

    IvtDeviceObject* GetDeviceObject() override;
    IvtCommunicateObject* GetCommunicateObject() override;

private:
    std::unique_ptr<IvtDeviceObject> m_pDevice;
    std::unique_ptr<IvtCommunicateObject> m_pCommunicate;
};

} // namespace vtVideoAudio
