#pragma once

// One holder per kind of device: an engine device manager and the collection obtained from it,
// released together. An empty holder (no manager or no collection) makes its operations harmless.

#include "MediaEngine.h"

namespace vtVideoAudio
{

template <typename TManager> class TDeviceHolder
{
public:
    TDeviceHolder(const TDeviceHolder&) = delete;
    TDeviceHolder& operator=(const TDeviceHolder&) = delete;

    TManager* Manager() const { return m_pManager; }
    IDeviceCollection* Collection() const { return m_pCollection; }
    bool IsEmpty() const { return m_pManager == nullptr; }
    void Release();

protected:
    TDeviceHolder() = default;
    ~TDeviceHolder() { Release(); }
    // enumerate gives the holder's collection from the manager.
    template <typename Enumerate> void Acquire(IMediaEngine* engine, int interfaceId, Enumerate enumerate);

private:
    TManager* m_pManager = nullptr;
    IDeviceCollection* m_pCollection = nullptr;
};

class CSpeakerDevices : public TDeviceHolder<IAudioDeviceManager>
{
public:
    explicit CSpeakerDevices(IMediaEngine* engine);
    bool m_bTesting = false;
};

class CMicrophoneDevices : public TDeviceHolder<IAudioDeviceManager>
{
public:
    explicit CMicrophoneDevices(IMediaEngine* engine);
    bool m_bTesting = false;
    WindowHandle m_nSavedEventWindow = 0;
};

class CCameraDevices : public TDeviceHolder<IVideoDeviceManager>
{
public:
    // Enables video in the engine before asking for the video device manager.
    explicit CCameraDevices(IMediaEngine* engine);
    bool m_bPreviewing = false;
};

} // namespace vtVideoAudio
