/*
 * Implements the device manager and collection interfaces as thin heap objects over
 * CGstMediaEngine. A manager holds just a reference to the engine and passes requests on with the
 * device kind they concern, so it must not outlive the engine. Enumerating wraps the engine's
 * current list in a collection, which stays as it is when devices change later. These objects
 * delete themselves in Release, so they must come from new and be released exactly once.
 */
#include "GstDeviceManagers.h"

#include "EngineText.h"
#include "GstMediaEngine.h"

namespace vtVideoAudio
{

namespace
{

class CGstDeviceCollection : public IDeviceCollection
{
public:
    explicit CGstDeviceCollection(std::vector<MediaDevice> devices) : m_devices(std::move(devices)) {}

    void Release() override { delete this; }
    int GetCount() override { return static_cast<int>(m_devices.size()); }
    // Both buffers must hold ENGINE_DEVICE_TEXT_SIZE bytes. With two devices, indexes 0 and 1 are
    // accepted, while -1 and 2 give ENGINE_ERR_INVALID_ARGUMENT and leave the buffers untouched.
    int GetDevice(int index, char* name, char* id) override
    {
        if (index < 0 || index >= GetCount() || name == nullptr || id == nullptr)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        const MediaDevice& device = m_devices[static_cast<std::size_t>(index)];
        // Over-long texts come back empty rather than cut: a cut id would select nothing.
        CopyEngineText(device.name, name, ENGINE_DEVICE_TEXT_SIZE);
        CopyEngineText(device.id, id, ENGINE_DEVICE_TEXT_SIZE);
        // 0 tells that the index was valid; the name or the id may still be empty.
        return 0;
    }

private:
    std::vector<MediaDevice> m_devices;
};

// Shared by the getters for speaker, microphone and camera. Unlike in the collection's GetDevice,
// an id too long for the buffer is an error here. When the engine has no current device its own
// error code is passed on, and id is emptied so that the caller does not read an old text.
int CopyDeviceId(CGstMediaEngine& engine, MediaDeviceKind kind, char* id)
{
    if (id == nullptr)
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    std::string current;
    int result = engine.CurrentDevice(kind, current);
    if (result != 0)
    {
        id[0] = '\0';
        return result;
    }
    return CopyEngineText(current, id, ENGINE_DEVICE_TEXT_SIZE) ? 0 : ENGINE_ERR_INVALID_ARGUMENT;
}

class CGstAudioDeviceManager : public IAudioDeviceManager
{
public:
    explicit CGstAudioDeviceManager(CGstMediaEngine& engine) : m_engine(engine) {}

    void Release() override { delete this; }
    IDeviceCollection* EnumeratePlaybackDevices() override
    {
        // The collection holds its own copy of the list and no link to this manager, so the caller
        // releases the two separately.
        return new CGstDeviceCollection(m_engine.ListDevices(MediaDeviceKind::Playback));
    }
    IDeviceCollection* EnumerateRecordingDevices() override
    {
        return new CGstDeviceCollection(m_engine.ListDevices(MediaDeviceKind::Recording));
    }
    int SetPlaybackDevice(const char* id) override
    {
        return m_engine.SelectDevice(MediaDeviceKind::Playback, id);
    }
    int GetPlaybackDevice(char* id) override { return CopyDeviceId(m_engine, MediaDeviceKind::Playback, id); }
    int SetPlaybackDeviceVolume(int volume) override
    {
        return m_engine.SetDeviceVolume(MediaDeviceKind::Playback, volume);
    }
    int GetPlaybackDeviceVolume(int* volume) override
    {
        // The engine takes the volume by reference, so a null pointer has to be turned away before
        // it is dereferenced.
        return volume == nullptr ? ENGINE_ERR_INVALID_ARGUMENT
                                 : m_engine.GetDeviceVolume(MediaDeviceKind::Playback, *volume);
    }
    int SetRecordingDevice(const char* id) override
    {
        return m_engine.SelectDevice(MediaDeviceKind::Recording, id);
    }
    int GetRecordingDevice(char* id) override
    {
        return CopyDeviceId(m_engine, MediaDeviceKind::Recording, id);
    }
    int SetRecordingDeviceVolume(int volume) override
    {
        return m_engine.SetDeviceVolume(MediaDeviceKind::Recording, volume);
    }
    int GetRecordingDeviceVolume(int* volume) override
    {
        return volume == nullptr ? ENGINE_ERR_INVALID_ARGUMENT
                                 : m_engine.GetDeviceVolume(MediaDeviceKind::Recording, *volume);
    }
    int StartPlaybackDeviceTest(const char* soundFilePath) override
    {
        // The test belongs to the engine, not to this object: Release does not end it,
        // StopPlaybackDeviceTest does.
        return m_engine.StartPlaybackTest(soundFilePath);
    }
    int StopPlaybackDeviceTest() override { return m_engine.StopPlaybackTest(); }
    int StartRecordingDeviceTest(int indicationInterval) override
    {
        return m_engine.StartRecordingTest(indicationInterval);
    }
    int StopRecordingDeviceTest() override { return m_engine.StopRecordingTest(); }

private:
    CGstMediaEngine& m_engine;
};

class CGstVideoDeviceManager : public IVideoDeviceManager
{
public:
    explicit CGstVideoDeviceManager(CGstMediaEngine& engine) : m_engine(engine) {}

    void Release() override { delete this; }
    IDeviceCollection* EnumerateVideoDevices() override
    {
        return new CGstDeviceCollection(m_engine.ListDevices(MediaDeviceKind::Video));
    }
    int SetDevice(const char* id) override { return m_engine.SelectDevice(MediaDeviceKind::Video, id); }
    int GetDevice(char* id) override { return CopyDeviceId(m_engine, MediaDeviceKind::Video, id); }

private:
    CGstMediaEngine& m_engine;
};

} // namespace

IAudioDeviceManager* NewGstAudioDeviceManager(CGstMediaEngine& engine)
{
    return new CGstAudioDeviceManager(engine);
}

IVideoDeviceManager* NewGstVideoDeviceManager(CGstMediaEngine& engine)
{
    return new CGstVideoDeviceManager(engine);
}

} // namespace vtVideoAudio
