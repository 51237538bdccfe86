/*
 * Stands in for the media engine in tests: it plays and captures nothing, writes calls down as
 * text and answers with values the test has set. A static initializer registers a factory that
 * hands out one shared instance. Through QueryInterface the caller gets device managers and a
 * parameters object, each newly allocated, which log into that same engine and delete themselves
 * in Release. A test calls Reset, sets the engine's fields, runs the code under test and compares
 * what Calls returns.
 */
#include "RecordingEngine.h"

#include <cstring>

namespace vtVideoAudio
{

namespace
{

// Counts factory runs, not engines, and is not set back by Reset.
int g_nFactoryCalls = 0;

// Quotes real strings so that a null pointer and an empty text stay distinct in the log: null
// against "".
std::string Text(const char* text)
{
    return text == nullptr ? "null" : std::string("\"") + text + "\"";
}

// A canvas with window 5, render mode 1, uid 777 and no priv becomes {5,1,777,null}. A set priv is
// written as ptr, because its address could differ from run to run.
std::string Canvas(const VideoCanvas& canvas)
{
    return "{" + std::to_string(canvas.window) + "," + std::to_string(canvas.renderMode) + "," +
           std::to_string(canvas.uid) + "," + (canvas.priv == nullptr ? "null" : "ptr") + "}";
}

// Holds its own copy of the device list, so a test that changes the engine's lists affects the
// next enumeration, not this one. Each pair is name, then id.
class CRecordingCollection : public IDeviceCollection
{
public:
    CRecordingCollection(CRecordingEngine& engine, std::string kind,
                         std::vector<std::pair<std::string, std::string>> devices)
        : m_engine(engine), m_sKind(std::move(kind)), m_devices(std::move(devices))
    {
    }
    void Release() override
    {
        // Recorded first, since the members used here are gone after the delete. Objects of this
        // class must come from new, and the caller must not touch one after Release.
        m_engine.Record("Release " + m_sKind + " collection");
        delete this;
    }
    int GetCount() override { return static_cast<int>(m_devices.size()); }
    int GetDevice(int index, char* name, char* id) override
    {
        // at throws for an index out of range; a negative one becomes a huge unsigned value in the
        // cast and throws as well.
        const auto& device = m_devices.at(static_cast<std::size_t>(index));
        // A test gives a device the id "fail" to make reading it fail; name and id are then left
        // untouched.
        if (device.second == "fail")
        {
            return -1;
        }
        std::strncpy(name, device.first.c_str(), ENGINE_DEVICE_TEXT_SIZE - 1);
        std::strncpy(id, device.second.c_str(), ENGINE_DEVICE_TEXT_SIZE - 1);
        return 0;
    }

private:
    CRecordingEngine& m_engine;
    std::string m_sKind;
    std::vector<std::pair<std::string, std::string>> m_devices;
};

int CopyCurrent(CRecordingEngine& engine, const std::string& kind, char* id)
{
    // Kinds are playback, recording and video. One without an entry, as all are after Reset,
    // counts as having no current device: the answer is -1 and id is not written.
    auto it = engine.currentDevice.find(kind);
    if (it == engine.currentDevice.end())
    {
        return -1;
    }
    std::strncpy(id, it->second.c_str(), ENGINE_DEVICE_TEXT_SIZE - 1);
    return 0;
}

// Choosing a device returns the engine's result, so a test can have it refused; volumes and device
// tests return 0 whatever result holds. Volumes are stored in the engine, so they outlast this
// object and a manager obtained later reads them back.
class CRecordingAudioManager : public IAudioDeviceManager
{
public:
    explicit CRecordingAudioManager(CRecordingEngine& engine) : m_engine(engine) {}
    void Release() override
    {
        m_engine.Record("Release audio manager");
        delete this;
    }
    IDeviceCollection* EnumeratePlaybackDevices() override
    {
        m_engine.Record("EnumeratePlaybackDevices");
        return m_engine.noCollections
                   ? nullptr
                   : new CRecordingCollection(m_engine, "playback", m_engine.playbackDevices);
    }
    IDeviceCollection* EnumerateRecordingDevices() override
    {
        m_engine.Record("EnumerateRecordingDevices");
        return m_engine.noCollections
                   ? nullptr
                   : new CRecordingCollection(m_engine, "recording", m_engine.recordingDevices);
    }
    int SetPlaybackDevice(const char* id) override
    {
        // Does not change currentDevice: GetPlaybackDevice keeps answering with what the test put
        // there.
        m_engine.Record("SetPlaybackDevice " + Text(id));
        return m_engine.result;
    }
    int GetPlaybackDevice(char* id) override { return CopyCurrent(m_engine, "playback", id); }
    int SetPlaybackDeviceVolume(int volume) override
    {
        m_engine.Record("SetPlaybackDeviceVolume " + std::to_string(volume));
        m_engine.playbackVolume = volume;
        return 0;
    }
    int GetPlaybackDeviceVolume(int* volume) override
    {
        *volume = m_engine.playbackVolume;
        return 0;
    }
    int SetRecordingDevice(const char* id) override
    {
        m_engine.Record("SetRecordingDevice " + Text(id));
        return m_engine.result;
    }
    int GetRecordingDevice(char* id) override { return CopyCurrent(m_engine, "recording", id); }
    int SetRecordingDeviceVolume(int volume) override
    {
        m_engine.Record("SetRecordingDeviceVolume " + std::to_string(volume));
        m_engine.recordingVolume = volume;
        return 0;
    }
    int GetRecordingDeviceVolume(int* volume) override
    {
        *volume = m_engine.recordingVolume;
        return 0;
    }
    int StartPlaybackDeviceTest(const char* soundFilePath) override
    {
        m_engine.Record("StartPlaybackDeviceTest " + Text(soundFilePath));
        return 0;
    }
    int StopPlaybackDeviceTest() override
    {
        m_engine.Record("StopPlaybackDeviceTest");
        return 0;
    }
    int StartRecordingDeviceTest(int indicationInterval) override
    {
        m_engine.Record("StartRecordingDeviceTest " + std::to_string(indicationInterval));
        return 0;
    }
    int StopRecordingDeviceTest() override
    {
        m_engine.Record("StopRecordingDeviceTest");
        return 0;
    }

private:
    CRecordingEngine& m_engine;
};

class CRecordingVideoManager : public IVideoDeviceManager
{
public:
    explicit CRecordingVideoManager(CRecordingEngine& engine) : m_engine(engine) {}
    void Release() override
    {
        m_engine.Record("Release video manager");
        delete this;
    }
    IDeviceCollection* EnumerateVideoDevices() override
    {
        m_engine.Record("EnumerateVideoDevices");
        return m_engine.noCollections ? nullptr
                                      : new CRecordingCollection(m_engine, "video", m_engine.videoDevices);
    }
    int SetDevice(const char* id) override
    {
        m_engine.Record("SetVideoDevice " + Text(id));
        return m_engine.result;
    }
    int GetDevice(char* id) override { return CopyCurrent(m_engine, "video", id); }

private:
    CRecordingEngine& m_engine;
};

// Keys and values are logged as they are, without quotes, and must not be null, unlike those that
// go through Text.
class CRecordingParameters : public IEngineParameters
{
public:
    explicit CRecordingParameters(CRecordingEngine& engine) : m_engine(engine) {}
    void Release() override
    {
        m_engine.Record("Release parameters");
        delete this;
    }
    int SetParameters(const char* json) override
    {
        m_engine.Record(std::string("SetParameters ") + json);
        return m_engine.result;
    }
    int SetObject(const char* key, const char* json) override
    {
        m_engine.Record(std::string("SetObject ") + key + " " + json);
        return m_engine.result;
    }
    int SetBool(const char* key, bool value) override
    {
        m_engine.Record(std::string("SetBool ") + key + " " + (value ? "true" : "false"));
        return m_engine.result;
    }
    int SetString(const char* key, const char* value) override
    {
        m_engine.Record(std::string("SetString ") + key + " " + value);
        return m_engine.result;
    }
    int ConvertPath(const char* path, std::string& converted) override
    {
        m_engine.Record(std::string("ConvertPath ") + path);
        // Has a result of its own, so path conversion can fail while other calls succeed. With the
        // prefix /x and the path /a.wav, converted becomes /x/a.wav; on failure it is left alone.
        if (m_engine.convertPathResult == 0)
        {
            converted = m_engine.convertedPrefix + path;
        }
        return m_engine.convertPathResult;
    }

private:
    CRecordingEngine& m_engine;
};

IMediaEngine* MakeRecordingEngine()
{
    ++g_nFactoryCalls;
    return &CRecordingEngine::Instance();
}

// Installed before main runs, so the layer's first need of an engine finds the double.
const bool g_bInstalled = []
{
    SetMediaEngineFactory(&MakeRecordingEngine);
    return true;
}();

} // namespace

CRecordingEngine& CRecordingEngine::Instance()
{
    // Never deleted, so that code running during static destruction at exit can still call the
    // engine.
    static CRecordingEngine* engine = new CRecordingEngine;
    return *engine;
}

int CRecordingEngine::FactoryCalls()
{
    return g_nFactoryCalls;
}

// Leaves handler as the last Initialize set it.
void CRecordingEngine::Reset()
{
    m_calls.clear();
    refusedInterfaces.clear();
    noCollections = false;
    result = 0;
    convertPathResult = 0;
    playbackDevices.clear();
    recordingDevices.clear();
    videoDevices.clear();
    currentDevice.clear();
    playbackVolume = 0;
    recordingVolume = 0;
}

std::vector<std::string> CRecordingEngine::Calls() const
{
    std::vector<std::string> calls;
    for (const std::string& call : m_calls)
    {
        // rfind with position 0 is a starts-with test. Fetching and releasing interfaces stays out
        // of the result, so a test's expected list need not follow object lifetimes; the order of
        // the rest is kept.
        if (call.rfind("QueryInterface", 0) != 0 && call.rfind("Release", 0) != 0)
        {
            calls.push_back(call);
        }
    }
    return calls;
}

int CRecordingEngine::Initialize(const MediaEngineContext& context)
{
    handler = context.eventHandler;
    Record("Initialize " + Text(context.appId) + (context.eventHandler != nullptr ? " handler" : " null"));
    return 0;
}

int CRecordingEngine::QueryInterface(int id, void** out)
{
    Record("QueryInterface " + std::to_string(id));
    if (refusedInterfaces.count(id) != 0)
    {
        return -1;
    }
    switch (id)
    {
    // The caller gets the address as void* and reads it back as the interface, so it must be the
    // interface's address, hence the cast before the conversion. The new object belongs to the
    // caller until it calls Release.
    case ENGINE_INTERFACE_AUDIO_DEVICE_MANAGER:
        *out = static_cast<IAudioDeviceManager*>(new CRecordingAudioManager(*this));
        return 0;
    case ENGINE_INTERFACE_VIDEO_DEVICE_MANAGER:
        *out = static_cast<IVideoDeviceManager*>(new CRecordingVideoManager(*this));
        return 0;
    case ENGINE_INTERFACE_PARAMETERS:
        *out = static_cast<IEngineParameters*>(new CRecordingParameters(*this));
        return 0;
    default:
        return -1;
    }
}

int CRecordingEngine::JoinChannel(const char* token, const char* channelName, const char* info,
                                  std::uint32_t uid)
{
    // A null token and info with the channel room and uid 7 are logged as JoinChannel null "room"
    // null 7.
    Record("JoinChannel " + Text(token) + " " + Text(channelName) + " " + Text(info) + " " +
           std::to_string(uid));
    return result;
}

int CRecordingEngine::LeaveChannel()
{
    Record("LeaveChannel");
    return result;
}

int CRecordingEngine::EnableVideo()
{
    Record("EnableVideo");
    return result;
}

int CRecordingEngine::SetVideoProfile(int profile, bool swapWidthAndHeight)
{
    Record("SetVideoProfile " + std::to_string(profile) + (swapWidthAndHeight ? " swap" : " noswap"));
    return result;
}

int CRecordingEngine::SetupLocalVideo(const VideoCanvas& canvas)
{
    Record("SetupLocalVideo " + Canvas(canvas));
    return result;
}

int CRecordingEngine::SetupRemoteVideo(const VideoCanvas& canvas)
{
    Record("SetupRemoteVideo " + Canvas(canvas));
    return result;
}

int CRecordingEngine::StartPreview()
{
    Record("StartPreview");
    return result;
}

int CRecordingEngine::StopPreview()
{
    Record("StopPreview");
    return result;
}

int CRecordingEngine::StartEchoTest()
{
    Record("StartEchoTest");
    return result;
}

void CRecordingEngine::Shutdown()
{
    // Nothing is torn down: the single instance and its log remain usable.
    Record("Shutdown");
}

int CRecordingEngine::StopEchoTest()
{
    Record("StopEchoTest");
    return result;
}

} // namespace vtVideoAudio
