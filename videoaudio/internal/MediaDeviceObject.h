/*
 * Declares the device side of the layer, whose state lies wholly in three holders, one for each
 * kind of device. They last as long as the object, so choices, volumes and test flags work on the
 * same managers from call to call.
 */
#pragma once

// Lists, selects and tests camera, speakers and microphone for the equipment check.

#include "DeviceHolders.h"
#include "VideoAudio.h"

namespace vtVideoAudio
{

class CMediaDeviceObject : public IvtDeviceObject
{
public:
    CMediaDeviceObject();
    ~CMediaDeviceObject() override;

    DeviceList EnumMicrophones() override;
    int SelectMicrophone(const std::wstring& id) override;
    std::wstring CurrentMicrophone() override;
    int GetMicrophoneVolume() override;
    void SetMicrophoneVolume(int volume) override;
    bool RecordToFile(bool start, const wchar_t* path) override;
    DeviceList EnumSpeakers() override;
    int SelectSpeaker(const std::wstring& id) override;
    std::wstring CurrentSpeaker() override;
    void SetSpeakerVolume(int volume) override;
    int GetSpeakerVolume() override;
    void TestSpeaker(bool on) override;
    void TestSpeakerWithFile(std::wstring fileName, bool on) override;
    DeviceList EnumCameras() override;
    int SelectCamera(const std::wstring& id) override;
    std::wstring CurrentCamera() override;
    void PreviewCamera(WindowHandle eventWindow, WindowHandle videoWindow, bool on) override;
    void EchoTest(WindowHandle eventWindow, bool on) override;
    void TestMicrophone(WindowHandle eventWindow, bool on) override;

private:
    // Shared by both speaker tests, which therefore use one flag: a sound started by either is
    // stopped by the other.
    void PlayTestSound(const std::string& path, bool on);

    // The order of these three matters: the constructor prepares the engine while initialising the
    // first, and the others rely on that.
    CSpeakerDevices m_speakers;
    CMicrophoneDevices m_microphones;
    CCameraDevices m_cameras;
};

} // namespace vtVideoAudio
