#pragma once

// The video and audio layer as the classroom and the equipment check see it: a facade owning one
// vendor, which hands out a channel object and a device object. Every operation runs on the GUI
// thread; engine events reach the event window as posted CEngineEvent objects (EngineEvent.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtVideoAudio
{

// Platform id of a native window (QWidget::winId() / QWindow::winId()); 0 means no window.
using WindowHandle = std::uintptr_t;

struct DeviceEntry
{
    std::wstring name; // display name as the engine reports it
    std::wstring id;   // the value passed back to select the device
};

using DeviceList = std::vector<DeviceEntry>;

struct ChannelJoinInfo
{
    WindowHandle videoWindow = 0; // where the local camera picture is drawn
    std::wstring channelName;     // the lesson's classroom name
    std::uint32_t uid = 0;        // this participant's user id in the channel
};

// Volumes are 0..100. Result codes are the engine's: 0 success, negative an error.
class IvtCommunicateObject
{
public:
    virtual void SetEventWindow(WindowHandle window) = 0;
    virtual void JoinChannel(ChannelJoinInfo info) = 0;
    virtual int LeaveChannel() = 0;
    virtual int MuteLocalAudio(bool mute) = 0;
    virtual int MuteAllRemoteAudio(bool mute) = 0;
    virtual int MuteRemoteAudio(unsigned int uid, bool mute) = 0;
    virtual void EnableVolumeIndication() = 0;
    virtual int SetupRemoteVideo(WindowHandle window, unsigned int uid) = 0;
    // Stops or resumes sending this participant's video; the others are told (event 0x614).
    virtual int MuteLocalVideo(bool mute) = 0;
    virtual ~IvtCommunicateObject() = default;
};

class IvtDeviceObject
{
public:
    virtual DeviceList EnumMicrophones() = 0;
    virtual int SelectMicrophone(const std::wstring& id) = 0;
    virtual std::wstring CurrentMicrophone() = 0;
    virtual int GetMicrophoneVolume() = 0;
    virtual void SetMicrophoneVolume(int volume) = 0;
    virtual bool RecordToFile(bool start, const wchar_t* path) = 0;
    virtual DeviceList EnumSpeakers() = 0;
    virtual int SelectSpeaker(const std::wstring& id) = 0;
    virtual std::wstring CurrentSpeaker() = 0;
    virtual void SetSpeakerVolume(int volume) = 0;
    virtual int GetSpeakerVolume() = 0;
    virtual void TestSpeaker(bool on) = 0;
    virtual void TestSpeakerWithFile(std::wstring fileName, bool on) = 0;
    virtual DeviceList EnumCameras() = 0;
    virtual int SelectCamera(const std::wstring& id) = 0;
    virtual std::wstring CurrentCamera() = 0;
    virtual void PreviewCamera(WindowHandle eventWindow, WindowHandle videoWindow, bool on) = 0;
    virtual void EchoTest(WindowHandle eventWindow, bool on) = 0;
    virtual void TestMicrophone(WindowHandle eventWindow, bool on) = 0;
    virtual ~IvtDeviceObject() = default;
};

// Owns both objects; destroys the device object first, then the channel object.
class IVideoAudioVendor
{
public:
    virtual IvtDeviceObject* GetDeviceObject() = 0;
    virtual IvtCommunicateObject* GetCommunicateObject() = 0;
    virtual ~IVideoAudioVendor() = default;
};

// Kind 0 is the media engine of this build; any other kind leaves the vendor null. The objects
// the vendor hands out stay valid as long as the facade. The shared engine outlives every facade.
class CVTVideoAudio
{
public:
    explicit CVTVideoAudio(int kind);
    virtual ~CVTVideoAudio();
    CVTVideoAudio(const CVTVideoAudio&) = delete;
    CVTVideoAudio& operator=(const CVTVideoAudio&) = delete;

    IVideoAudioVendor* GetVendor() const;

private:
    std::unique_ptr<IVideoAudioVendor> m_pVendor;
};

// The media engine's vendor: linked in (the engine's own programs and the tests) or made by the
// program's media module at the first facade; null when the module cannot be loaded.
std::unique_ptr<IVideoAudioVendor> CreateMediaVendor();

} // namespace vtVideoAudio
