/*
 * Obtains an engine device manager and one collection from it, keeping them as a pair or not at
 * all. The constructors differ in the interface they ask for and the enumeration they pass to
 * Acquire, which stores both pointers or leaves the holder empty.
 */
#include "DeviceHolders.h"

namespace vtVideoAudio
{

template <typename TManager> void TDeviceHolder<TManager>::Release()
{
    // The collection goes back before the manager it came from. Nulling both pointers makes a
    // second Release, such as the destructor's after an explicit one, do nothing.
    if (m_pCollection != nullptr)
    {
        m_pCollection->Release();
        m_pCollection = nullptr;
    }
    if (m_pManager != nullptr)
    {
        m_pManager->Release();
        m_pManager = nullptr;
    }
}

template <typename TManager>
template <typename Enumerate>
void TDeviceHolder<TManager>::Acquire(IMediaEngine* engine, int interfaceId, Enumerate enumerate)
{
    void* manager = nullptr;
    if (engine == nullptr || engine->QueryInterface(interfaceId, &manager) != 0 || manager == nullptr)
    {
        return;
    }
    auto* typed = static_cast<TManager*>(manager);
    IDeviceCollection* collection = enumerate(*typed);
    if (collection == nullptr)
    {
        // Without a collection the manager is given back too, so IsEmpty can speak for both.
        typed->Release();
        return;
    }
    m_pManager = typed;
    m_pCollection = collection;
}

template class TDeviceHolder<IAudioDeviceManager>;
template class TDeviceHolder<IVideoDeviceManager>;

CSpeakerDevices::CSpeakerDevices(IMediaEngine* engine)
{
    Acquire(engine, ENGINE_INTERFACE_AUDIO_DEVICE_MANAGER,
            [](IAudioDeviceManager& manager) { return manager.EnumeratePlaybackDevices(); });
}

CMicrophoneDevices::CMicrophoneDevices(IMediaEngine* engine)
{
    Acquire(engine, ENGINE_INTERFACE_AUDIO_DEVICE_MANAGER,
            [](IAudioDeviceManager& manager) { return manager.EnumerateRecordingDevices(); });
}

CCameraDevices::CCameraDevices(IMediaEngine* engine)
{
    if (engine != nullptr)
    {
        engine->EnableVideo();
    }
    Acquire(engine, ENGINE_INTERFACE_VIDEO_DEVICE_MANAGER,
            [](IVideoDeviceManager& manager) { return manager.EnumerateVideoDevices(); });
}

} // namespace vtVideoAudio
