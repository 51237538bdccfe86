#include "GstMediaEngine.h"

#include "EngineText.h"
#include "GstCameraWatcher.h"
#include "JanusChannel.h"
#include "MediaEngineState.h"
#include "ProgramSettings.h"
#include "PulseDevices.h"

#include <gst/video/videooverlay.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vtVideoAudio
{

namespace
{

constexpr double LEVEL_FLOOR_DB = -60.0;
constexpr int ENGINE_VOLUME_MAX = 255;
constexpr int ERROR_DEVICE_START = 1501; // a device or its pipeline could not be started
constexpr int ERROR_PIPELINE = 1502;     // a running pipeline failed

std::uint64_t Milliseconds(int ms)
{
    return static_cast<std::uint64_t>(ms) * GST_MSECOND;
}

std::string DeviceId(GstDevice* device)
{
    std::string id;
    GObjectClass* deviceClass = G_OBJECT_GET_CLASS(device);
    // Cameras: the device node.
    if (g_object_class_find_property(deviceClass, "device-path") != nullptr)
    {
        gchar* path = nullptr;
        g_object_get(device, "device-path", &path, nullptr);
        if (path != nullptr)
        {
            id = path;
            g_free(path);
        }
    }
    if (id.empty())
    {
        GstStructure* properties = gst_device_get_properties(device);
        if (properties != nullptr)
        {
            for (const char* key : {"device.path", "api.v4l2.path", "object.path"})
            {
                if (const char* value = gst_structure_get_string(properties, key))
                {
                    id = value;
                    break;
                }
            }
            gst_structure_free(properties);
        }
    }
    return id;
}

bool DeviceFlag(GstDevice* device, const char* property)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), property) == nullptr)
    {
        return false;
    }
    gboolean value = FALSE;
    g_object_get(device, property, &value, nullptr);
    return value != FALSE;
}

std::string MessageText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr)
    {
        g_error_free(error);
    }
    g_free(debug);
    return text;
}

// Largest channel RMS of a level message, in dB.
bool LevelRms(GstMessage* message, double& rmsDb)
{
    const GstStructure* structure = gst_message_get_structure(message);
    if (structure == nullptr || !gst_structure_has_name(structure, "level"))
    {
        return false;
    }
    const GValue* rms = gst_structure_get_value(structure, "rms");
    if (rms == nullptr || !G_VALUE_HOLDS_BOXED(rms))
    {
        return false;
    }
    // The level element still reports in a GValueArray.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* values = static_cast<GValueArray*>(g_value_get_boxed(rms));
    if (values == nullptr || values->n_values == 0)
    {
        return false;
    }
    rmsDb = LEVEL_FLOOR_DB * 2;
    for (guint i = 0; i < values->n_values; ++i)
    {
        rmsDb = std::max(rmsDb, g_value_get_double(g_value_array_get_nth(values, i)));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return true;
}

void SetDeviceProperty(GstElement* element, const std::string& device)
{
    if (element != nullptr && !device.empty())
    {
        g_object_set(element, "device", device.c_str(), nullptr);
    }
}

// Engine-side objects handed out by QueryInterface; each is released by whoever obtained it.
class CGstDeviceCollection : public IDeviceCollection
{
public:
    explicit CGstDeviceCollection(std::vector<MediaDevice> devices)
        : m_devices(std::move(devices))
    {
    }

    void Release() override { delete this; }
    int GetCount() override { return static_cast<int>(m_devices.size()); }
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
        return 0;
    }

private:
    std::vector<MediaDevice> m_devices;
};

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
    explicit CGstAudioDeviceManager(CGstMediaEngine& engine)
        : m_engine(engine)
    {
    }

    void Release() override { delete this; }
    IDeviceCollection* EnumeratePlaybackDevices() override
    {
        return new CGstDeviceCollection(m_engine.ListDevices(MediaDeviceKind::Playback));
    }
    IDeviceCollection* EnumerateRecordingDevices() override
    {
        return new CGstDeviceCollection(m_engine.ListDevices(MediaDeviceKind::Recording));
    }
    int SetPlaybackDevice(const char* id) override { return m_engine.SelectDevice(MediaDeviceKind::Playback, id); }
    int GetPlaybackDevice(char* id) override { return CopyDeviceId(m_engine, MediaDeviceKind::Playback, id); }
    int SetPlaybackDeviceVolume(int volume) override
    {
        return m_engine.SetDeviceVolume(MediaDeviceKind::Playback, volume);
    }
    int GetPlaybackDeviceVolume(int* volume) override
    {
        return volume == nullptr ? ENGINE_ERR_INVALID_ARGUMENT
                                 : m_engine.GetDeviceVolume(MediaDeviceKind::Playback, *volume);
    }
    int SetRecordingDevice(const char* id) override { return m_engine.SelectDevice(MediaDeviceKind::Recording, id); }
    int GetRecordingDevice(char* id) override { return CopyDeviceId(m_engine, MediaDeviceKind::Recording, id); }
    int SetRecordingDeviceVolume(int volume) override
    {
        return m_engine.SetDeviceVolume(MediaDeviceKind::Recording, volume);
    }
    int GetRecordingDeviceVolume(int* volume) override
    {
        return volume == nullptr ? ENGINE_ERR_INVALID_ARGUMENT
                                 : m_engine.GetDeviceVolume(MediaDeviceKind::Recording, *volume);
    }
    int StartPlaybackDeviceTest(const char* soundFilePath) override { return m_engine.StartPlaybackTest(soundFilePath); }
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
    explicit CGstVideoDeviceManager(CGstMediaEngine& engine)
        : m_engine(engine)
    {
    }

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

class CGstEngineParameters : public IEngineParameters
{
public:
    explicit CGstEngineParameters(CGstMediaEngine& engine)
        : m_engine(engine)
    {
    }

    void Release() override { delete this; }

    int SetParameters(const char* json) override
    {
        if (json == nullptr)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        int result = 0;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
        {
            int applied = m_engine.ApplyParameter(it.key().toStdString(), JsonText(it.value()));
            if (applied != 0)
            {
                result = applied;
            }
        }
        return result;
    }

    int SetObject(const char* key, const char* json) override
    {
        if (key == nullptr || json == nullptr)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        return m_engine.ApplyParameter(key, json);
    }

    int SetBool(const char* key, bool value) override
    {
        return key == nullptr ? ENGINE_ERR_INVALID_ARGUMENT : m_engine.ApplyParameter(key, value ? "true" : "false");
    }

    int SetString(const char* key, const char* value) override
    {
        if (key == nullptr || value == nullptr)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        return m_engine.ApplyParameter(key, JsonText(QJsonValue(QString::fromUtf8(value))));
    }

    int ConvertPath(const char* path, std::string& converted) override { return m_engine.ConvertPath(path, converted); }

private:
    static std::string JsonText(const QJsonValue& value)
    {
        // A lone value as JSON text: wrap it in an array and take the brackets off again.
        QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2).toStdString();
    }

    CGstMediaEngine& m_engine;
};

// Parses a JSON text holding any single value.
bool ParseJsonValue(const std::string& text, QJsonValue& value)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text.c_str() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
    {
        return false;
    }
    value = document.array().at(0);
    return true;
}

struct ProfileSize
{
    int profile;
    int width;
    int height;
    int frameRate;
};

// Our engine's profile numbers.
const ProfileSize VIDEO_PROFILES[] = {
    {0, 160, 120, 15},  {10, 320, 180, 15}, {20, 320, 240, 15}, {30, 640, 360, 15},
    {40, 640, 480, 15}, {50, 640, 480, 30}, {60, 1280, 720, 15},
};

} // namespace

GstMediaEngineOptions GstMediaEngineOptionsFromSettings()
{
    GstMediaEngineOptions options;
    // A switch is on unless it is missing, empty, "0" or "false" in any case.
    const QString pattern =
        QString::fromStdString(Platform::ReadProgramSetting("engine", "video_test_pattern", ""));
    options.videoTestPattern = !pattern.isEmpty() && pattern != QLatin1String("0") &&
                               pattern.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    return options;
}

IMediaEngine* CreateGstMediaEngine(const GstMediaEngineOptions& options)
{
    return new CGstMediaEngine(options);
}

IMediaEngine* CreateGstMediaEngine()
{
    return CreateGstMediaEngine(GstMediaEngineOptionsFromSettings());
}

CEngineThread::CEngineThread()
    : m_thread([this] { Run(); })
{
}

CEngineThread::~CEngineThread()
{
    Stop();
}

void CEngineThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_condition.notify_all();
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void CEngineThread::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_condition.notify_one();
}

void CEngineThread::Run()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_condition.wait(lock, [this] { return m_bStopping || !m_tasks.empty(); });
            if (m_tasks.empty())
            {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

int CVolumeMeter::Feed(double rmsDb, int smooth)
{
    double clamped = std::min(0.0, std::max(LEVEL_FLOOR_DB, rmsDb));
    int volume = static_cast<int>(std::lround((clamped - LEVEL_FLOOR_DB) / -LEVEL_FLOOR_DB * ENGINE_VOLUME_MAX));
    if (volume >= m_nVolume || smooth <= 0)
    {
        m_nVolume = volume;
    }
    else
    {
        m_nVolume = (m_nVolume * smooth + volume) / (smooth + 1);
    }
    return m_nVolume;
}

CGstMediaEngine::CGstMediaEngine(const GstMediaEngineOptions& options)
    : m_options(options)
{
    if (!gst_is_initialized())
    {
        gst_init(nullptr, nullptr);
    }
}

CGstMediaEngine::~CGstMediaEngine()
{
    Shutdown();
}

void CGstMediaEngine::Shutdown()
{
    if (m_bShutDown.exchange(true))
    {
        return;
    }
    // Whatever posts to the engine thread goes first; the thread then runs what is left and ends
    // while every member its tasks use is still there.
    m_pTransport.reset();
    m_teardown.WaitAll();
    m_pDeviceWatcher.reset();
    m_pCameraWatcher.reset();
    StopRecorder();
    StopPlaybackTest();
    m_pRecordingTest.reset();
    m_pEchoTest.reset();
    m_pChannelAudio.reset();
    m_pLocalVideo.reset();
    m_thread.Stop();
    Log("shut down");
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (m_pLogFile != nullptr)
    {
        std::fclose(m_pLogFile);
        m_pLogFile = nullptr;
    }
}

int CGstMediaEngine::Initialize(const MediaEngineContext& context)
{
    m_pHandler.store(context.eventHandler);
    WatchDevices();
    m_sAppId = context.appId != nullptr ? context.appId : "";
    Log("initialised");
    // The application id only names the account; this engine needs no service to run.
    return m_sAppId.empty() ? ENGINE_ERR_INVALID_ARGUMENT : 0;
}

void CGstMediaEngine::WatchDevices()
{
    if (m_pDeviceWatcher == nullptr)
    {
        m_pDeviceWatcher = std::make_unique<CPulseDeviceWatcher>();
        bool watching = m_pDeviceWatcher->Start([this](PulseDeviceKind kind, const std::string& name, bool added) {
            int type = kind == PulseDeviceKind::Sink ? ENGINE_DEVICE_PLAYOUT : ENGINE_DEVICE_RECORDING;
            int state = added ? ENGINE_DEVICE_STATE_ACTIVE : ENGINE_DEVICE_STATE_UNPLUGGED;
            Log((added ? "device added: " : "device removed: ") + name);
            Emit([name, type, state](IMediaEngineEventHandler& handler) {
                handler.OnAudioDeviceStateChanged(name.c_str(), type, state);
            });
        });
        if (!watching)
        {
            m_pDeviceWatcher.reset();
        }
    }
    if (m_pCameraWatcher == nullptr)
    {
        m_pCameraWatcher = std::make_unique<CGstCameraWatcher>();
        bool watching = m_pCameraWatcher->Start([this](GstDevice* device, bool added) {
            std::string id = DeviceId(device);
            if (id.empty())
            {
                return;
            }
            int state = added ? ENGINE_DEVICE_STATE_ACTIVE : ENGINE_DEVICE_STATE_UNPLUGGED;
            Log((added ? "camera added: " : "camera removed: ") + id);
            Emit([id, state](IMediaEngineEventHandler& handler) {
                handler.OnVideoDeviceStateChanged(id.c_str(), ENGINE_DEVICE_VIDEO_CAPTURE, state);
            });
        });
        if (!watching)
        {
            m_pCameraWatcher.reset();
        }
    }
}

int CGstMediaEngine::QueryInterface(int id, void** out)
{
    if (out == nullptr)
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    switch (id)
    {
    case ENGINE_INTERFACE_AUDIO_DEVICE_MANAGER:
        *out = static_cast<IAudioDeviceManager*>(new CGstAudioDeviceManager(*this));
        return 0;
    case ENGINE_INTERFACE_VIDEO_DEVICE_MANAGER:
        *out = static_cast<IVideoDeviceManager*>(new CGstVideoDeviceManager(*this));
        return 0;
    case ENGINE_INTERFACE_PARAMETERS:
        *out = static_cast<IEngineParameters*>(new CGstEngineParameters(*this));
        return 0;
    default:
        *out = nullptr;
        return ENGINE_ERR_NOT_SUPPORTED;
    }
}

void CGstMediaEngine::Emit(std::function<void(IMediaEngineEventHandler&)> callback)
{
    m_thread.Post([this, callback = std::move(callback)] {
        if (IMediaEngineEventHandler* handler = m_pHandler.load())
        {
            callback(*handler);
        }
    });
}

void CGstMediaEngine::Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (m_pLogFile == nullptr)
    {
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(m_pLogFile, "%s %s\n", stamp, line.c_str());
    std::fflush(m_pLogFile);
}

void CGstMediaEngine::ReportError(const std::string& what, GstMessage* message)
{
    std::string text = what + ": " + MessageText(message);
    Log(text);
    Emit([text](IMediaEngineEventHandler& handler) { handler.OnError(ERROR_PIPELINE, text.c_str()); });
}

void CGstMediaEngine::WatchErrors(CGstPipeline& pipeline, const char* what)
{
    std::string name = what;
    pipeline.SetMessageHandler([this, name](GstMessage* message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        {
            ReportError(name, message);
        }
    });
}

std::vector<MediaDevice> CGstMediaEngine::ListDevices(MediaDeviceKind kind)
{
    std::vector<MediaDevice> devices;
    if (kind != MediaDeviceKind::Video)
    {
        std::vector<PulseDevice> found;
        ListPulseDevices(kind == MediaDeviceKind::Playback ? PulseDeviceKind::Sink : PulseDeviceKind::Source, found);
        for (const PulseDevice& device : found)
        {
            // A sink's monitor is no microphone, unless the system made it the default recording device.
            if (!device.isMonitor || device.isDefault)
            {
                devices.push_back({device.description, device.name, device.isDefault});
            }
        }
        return devices;
    }
    GstDeviceMonitor* monitor = nullptr;
    GList* found = nullptr;
    if (m_pCameraWatcher != nullptr)
    {
        found = m_pCameraWatcher->Devices();
    }
    else
    {
        monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        found = gst_device_monitor_get_devices(monitor);
    }
    for (GList* item = found; item != nullptr; item = item->next)
    {
        GstDevice* device = GST_DEVICE(item->data);
        MediaDevice entry;
        entry.id = DeviceId(device);
        gchar* name = gst_device_get_display_name(device);
        entry.name = name != nullptr ? name : entry.id;
        g_free(name);
        entry.isDefault = DeviceFlag(device, "is-default");
        if (!entry.id.empty())
        {
            devices.push_back(std::move(entry));
        }
    }
    g_list_free_full(found, gst_object_unref);
    if (monitor != nullptr)
    {
        gst_object_unref(monitor);
    }
    return devices;
}

int CGstMediaEngine::SelectDevice(MediaDeviceKind kind, const char* id)
{
    if (id == nullptr || *id == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    std::vector<MediaDevice> devices = ListDevices(kind);
    bool present = std::any_of(devices.begin(), devices.end(), [&](const MediaDevice& d) { return d.id == id; });
    if (!present)
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    switch (kind)
    {
    case MediaDeviceKind::Playback:
        m_sPlaybackDevice = id;
        break;
    case MediaDeviceKind::Recording:
        m_sRecordingDevice = id;
        break;
    case MediaDeviceKind::Video:
        m_sVideoDevice = id;
        UpdateLocalVideo();
        break;
    }
    Log(std::string("device selected: ") + id);
    return 0;
}

std::string CGstMediaEngine::SelectedOrDefault(MediaDeviceKind kind)
{
    const std::string& selected = kind == MediaDeviceKind::Playback    ? m_sPlaybackDevice
                                  : kind == MediaDeviceKind::Recording ? m_sRecordingDevice
                                                                       : m_sVideoDevice;
    std::vector<MediaDevice> devices = ListDevices(kind);
    for (const MediaDevice& device : devices)
    {
        if (device.id == selected)
        {
            return selected;
        }
    }
    for (const MediaDevice& device : devices)
    {
        if (device.isDefault)
        {
            return device.id;
        }
    }
    return devices.empty() ? std::string() : devices.front().id;
}

int CGstMediaEngine::CurrentDevice(MediaDeviceKind kind, std::string& id)
{
    id = SelectedOrDefault(kind);
    return id.empty() ? ENGINE_ERR_NOT_READY : 0;
}

int CGstMediaEngine::SelectedPulseDevice(MediaDeviceKind kind, PulseDeviceKind& pulseKind, std::string& device)
{
    if (kind == MediaDeviceKind::Video)
    {
        return ENGINE_ERR_NOT_SUPPORTED;
    }
    device = SelectedOrDefault(kind);
    if (device.empty())
    {
        return ENGINE_ERR_NOT_READY;
    }
    pulseKind = kind == MediaDeviceKind::Playback ? PulseDeviceKind::Sink : PulseDeviceKind::Source;
    return 0;
}

int CGstMediaEngine::SetDeviceVolume(MediaDeviceKind kind, int volume)
{
    PulseDeviceKind pulseKind;
    std::string device;
    const int result = SelectedPulseDevice(kind, pulseKind, device);
    if (result != 0)
    {
        return result;
    }
    return SetPulseDeviceVolume(pulseKind, device, volume) ? 0 : ENGINE_ERR_FAILED;
}

int CGstMediaEngine::GetDeviceVolume(MediaDeviceKind kind, int& volume)
{
    volume = 0;
    PulseDeviceKind pulseKind;
    std::string device;
    const int result = SelectedPulseDevice(kind, pulseKind, device);
    if (result != 0)
    {
        return result;
    }
    return GetPulseDeviceVolume(pulseKind, device, volume) ? 0 : ENGINE_ERR_FAILED;
}

int CGstMediaEngine::StartPlaybackTest(const char* path)
{
    if (path == nullptr || *path == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    StopPlaybackTest();
    auto pipeline = std::make_unique<CGstPipeline>("playback-test");
    GstElement* source = pipeline->Add("filesrc");
    GstElement* parse = pipeline->Add("wavparse");
    GstElement* convert = pipeline->Add("audioconvert");
    GstElement* resample = pipeline->Add("audioresample");
    GstElement* sink = pipeline->Add("pulsesink");
    if (!pipeline->Link({source, parse, convert, resample, sink}))
    {
        return ENGINE_ERR_FAILED;
    }
    g_object_set(source, "location", path, nullptr);
    SetDeviceProperty(sink, SelectedOrDefault(MediaDeviceKind::Playback));

    std::lock_guard<std::mutex> lock(m_playbackMutex);
    unsigned int generation = ++m_nPlaybackGeneration;
    pipeline->SetMessageHandler([this, generation](GstMessage* message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
        {
            // The test sound repeats until the test stops; seeking is no job for a streaming thread.
            m_thread.Post([this, generation] { LoopPlaybackTest(generation); });
        }
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        {
            ReportError("playback test", message);
        }
    });
    if (!pipeline->Start())
    {
        Log("playback test did not start");
        return ENGINE_ERR_FAILED;
    }
    m_pPlaybackTest = std::move(pipeline);
    Log("playback test started");
    return 0;
}

void CGstMediaEngine::LoopPlaybackTest(unsigned int generation)
{
    std::lock_guard<std::mutex> lock(m_playbackMutex);
    if (generation == m_nPlaybackGeneration && m_pPlaybackTest != nullptr)
    {
        gst_element_seek_simple(m_pPlaybackTest->Element(), GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
}

int CGstMediaEngine::StopPlaybackTest()
{
    std::unique_ptr<CGstPipeline> stopped;
    {
        std::lock_guard<std::mutex> lock(m_playbackMutex);
        ++m_nPlaybackGeneration;
        stopped = std::move(m_pPlaybackTest);
    }
    if (stopped != nullptr)
    {
        Log("playback test stopped");
    }
    return 0;
}

std::unique_ptr<CGstPipeline> CGstMediaEngine::MakeCapture(LevelUse use, int intervalMs)
{
    auto pipeline = std::make_unique<CGstPipeline>("capture");
    GstElement* source = pipeline->Add("pulsesrc");
    GstElement* convert = pipeline->Add("audioconvert");
    GstElement* level = pipeline->Add("level");
    if (!pipeline->Link({source, convert, level}))
    {
        return nullptr;
    }
    SetDeviceProperty(source, SelectedOrDefault(MediaDeviceKind::Recording));
    g_object_set(level, "interval", Milliseconds(intervalMs > 0 ? intervalMs : 200), "post-messages", TRUE, nullptr);
    if (use == LevelUse::Echo)
    {
        GstElement* delay = pipeline->Add("queue");
        GstElement* playConvert = pipeline->Add("audioconvert");
        GstElement* resample = pipeline->Add("audioresample");
        GstElement* sink = pipeline->Add("pulsesink");
        if (!pipeline->Link({level, delay, playConvert, resample, sink}))
        {
            return nullptr;
        }
        // The speaker plays each sample that much later; the queue holds what waits meanwhile and
        // drops the oldest rather than ever holding up the capture (and so its level reports).
        g_object_set(delay, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     Milliseconds(m_options.echoDelayMs + 1000), "leaky", 2, nullptr);
        g_object_set(sink, "ts-offset", static_cast<gint64>(Milliseconds(m_options.echoDelayMs)), nullptr);
        SetDeviceProperty(sink, SelectedOrDefault(MediaDeviceKind::Playback));
        // The microphone's clock paces the capture; slaved to the speaker's, reports come later.
        g_object_set(sink, "provide-clock", FALSE, nullptr);
    }
    else
    {
        GstElement* sink = pipeline->Add("fakesink");
        if (!pipeline->Link({level, sink}))
        {
            return nullptr;
        }
        g_object_set(sink, "sync", FALSE, nullptr);
    }
    auto meter = std::make_shared<CVolumeMeter>();
    pipeline->SetMessageHandler([this, use, meter](GstMessage* message) {
        double rmsDb = 0;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && LevelRms(message, rmsDb))
        {
            OnLevel(use, *meter, rmsDb);
        }
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        {
            ReportError("capture", message);
        }
    });
    if (!pipeline->Start())
    {
        Log("capture did not start");
        Emit([](IMediaEngineEventHandler& handler) {
            handler.OnError(ERROR_DEVICE_START, "recording device could not be started");
        });
        return nullptr;
    }
    return pipeline;
}

void CGstMediaEngine::OnLevel(LevelUse use, CVolumeMeter& meter, double rmsDb)
{
    // Runs on the capture's streaming thread: only atomics and the meter of this capture.
    int volume = meter.Feed(rmsDb, m_volumeIndication.smooth.load());
    if (use != LevelUse::Test && m_volumeIndication.intervalMs.load() <= 0)
    {
        return;
    }
    if (use == LevelUse::Channel && m_bLocalAudioMuted.load())
    {
        volume = 0;
    }
    Emit([volume](IMediaEngineEventHandler& handler) {
        EngineSpeakerVolume local{0, static_cast<std::uint32_t>(volume)};
        // Nobody audible: a report without speakers, the total still given.
        handler.OnAudioVolumeIndication(volume > 0 ? &local : nullptr, volume > 0 ? 1u : 0u, volume);
    });
}

int CGstMediaEngine::StartCapture(std::unique_ptr<CGstPipeline>& capture, LevelUse use, int intervalMs,
                                  const char* what)
{
    if (capture != nullptr)
    {
        return 0;
    }
    capture = MakeCapture(use, intervalMs);
    Log(std::string(what) + (capture != nullptr ? " started" : " did not start"));
    return capture != nullptr ? 0 : ENGINE_ERR_FAILED;
}

int CGstMediaEngine::StopCapture(std::unique_ptr<CGstPipeline>& capture, const char* what)
{
    if (capture != nullptr)
    {
        capture.reset();
        Log(std::string(what) + " stopped");
    }
    return 0;
}

int CGstMediaEngine::StartRecordingTest(int intervalMs)
{
    return StartCapture(m_pRecordingTest, LevelUse::Test, intervalMs, "recording test");
}

int CGstMediaEngine::StopRecordingTest()
{
    return StopCapture(m_pRecordingTest, "recording test");
}

int CGstMediaEngine::StartEchoTest()
{
    return StartCapture(m_pEchoTest, LevelUse::Echo, m_volumeIndication.intervalMs.load(), "echo test");
}

int CGstMediaEngine::StopEchoTest()
{
    return StopCapture(m_pEchoTest, "echo test");
}

int CGstMediaEngine::JoinChannel(const char* token, const char* channelName, const char* info, std::uint32_t uid)
{
    if (channelName == nullptr || *channelName == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    if (m_channel.inside)
    {
        return ENGINE_ERR_REFUSED;
    }
    auto start = std::chrono::steady_clock::now();
    m_channel.inside = true;
    m_channel.name = channelName;
    m_channel.uid = uid;
    m_channel.joinedAt = start;
    m_pChannelAudio = MakeCapture(LevelUse::Channel, m_volumeIndication.intervalMs.load());
    UpdateLocalVideo();
    MediaServerSettings server = m_bMediaServerGiven ? m_mediaServer : CurrentMediaServerSettings();
    if (server.IsSet())
    {
        // Joined is reported when the room has taken us in.
        JanusChannelSetup setup;
        setup.server = server;
        setup.channel = channelName;
        setup.uid = uid;
        setup.media.microphone = SelectedOrDefault(MediaDeviceKind::Recording);
        setup.media.camera = SelectedOrDefault(MediaDeviceKind::Video);
        setup.media.testPattern = m_options.videoTestPattern;
        setup.media.width = m_videoProfile.width;
        setup.media.height = m_videoProfile.height;
        setup.media.frameRate = m_videoProfile.frameRate;
        setup.media.localFeed = m_pLocalVideo != nullptr ? LocalVideoFeed() : std::string();
        setup.speaker = SelectedOrDefault(MediaDeviceKind::Playback);
        setup.volumes = &m_volumeIndication;
        setup.post = [this](std::function<void(IMediaEngineEventHandler&)> callback) { Emit(std::move(callback)); };
        setup.log = [this](const std::string& line) { Log(line); };
        setup.remoteWindows = m_channel.remoteWindows;
        setup.remoteAudioMuted = m_channel.remoteAudioMuted;
        setup.allRemoteAudioMuted = m_channel.allRemoteAudioMuted;
        setup.localAudioMuted = m_bLocalAudioMuted.load();
        setup.earlierChannelsEnded = m_teardown.Ended();
        m_pTransport = std::make_shared<CJanusChannel>(std::move(setup));
        Log("joining channel as " + std::to_string(uid) + " through " + server.url);
        return 0;
    }
    Log("joined channel as " + std::to_string(uid));
    std::string name = channelName;
    int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    Emit([name, uid, elapsed](IMediaEngineEventHandler& handler) {
        handler.OnJoinChannelSuccess(name.c_str(), uid, elapsed);
    });
    return 0;
}

int CGstMediaEngine::LeaveChannel()
{
    if (!m_channel.inside)
    {
        return 0;
    }
    m_pChannelAudio.reset();
    EngineCallStats stats{};
    stats.userCount = 1;
    if (m_pTransport != nullptr)
    {
        stats = m_pTransport->CallStats();
        // Its events stop now; the goodbye to the server goes on behind.
        m_pTransport->BeginLeaving();
        m_teardown.Hand(std::move(m_pTransport));
        m_pTransport.reset();
    }
    stats.duration = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_channel.joinedAt).count());
    m_channel = Channel();
    UpdateLocalVideo();
    Log("left channel");
    Emit([stats](IMediaEngineEventHandler& handler) { handler.OnLeaveChannel(stats); });
    return 0;
}

std::string CGstMediaEngine::LocalVideoFeed() const
{
    return "quillon-local-video-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

void CGstMediaEngine::SetMediaServer(const MediaServerSettings& settings)
{
    m_bMediaServerGiven = true;
    m_mediaServer = settings;
}

int CGstMediaEngine::EnableVideo()
{
    m_bVideoEnabled = true;
    UpdateLocalVideo();
    return 0;
}

int CGstMediaEngine::SetVideoProfile(int profile, bool swapWidthAndHeight)
{
    for (const ProfileSize& size : VIDEO_PROFILES)
    {
        if (size.profile == profile)
        {
            m_videoProfile.width = swapWidthAndHeight ? size.height : size.width;
            m_videoProfile.height = swapWidthAndHeight ? size.width : size.height;
            m_videoProfile.frameRate = size.frameRate;
            return 0;
        }
    }
    return ENGINE_ERR_INVALID_ARGUMENT;
}

int CGstMediaEngine::SetupLocalVideo(const VideoCanvas& canvas)
{
    m_localCanvas = canvas;
    UpdateLocalVideo();
    return 0;
}

int CGstMediaEngine::SetupRemoteVideo(const VideoCanvas& canvas)
{
    // Kept for the channel's transport, which draws each uid's video into its window.
    if (canvas.window == 0)
    {
        m_channel.remoteWindows.erase(canvas.uid);
    }
    else
    {
        m_channel.remoteWindows[canvas.uid] = canvas.window;
    }
    if (m_pTransport != nullptr)
    {
        m_pTransport->SetRemoteWindow(canvas.uid, canvas.window);
    }
    return 0;
}

int CGstMediaEngine::StartPreview()
{
    m_bPreviewing = true;
    UpdateLocalVideo();
    return m_pLocalVideo != nullptr ? 0 : ENGINE_ERR_NOT_READY;
}

int CGstMediaEngine::StopPreview()
{
    m_bPreviewing = false;
    UpdateLocalVideo();
    return 0;
}

void CGstMediaEngine::UpdateLocalVideo(bool rebuild)
{
    bool drawing = m_bPreviewing || (m_channel.inside && m_bVideoEnabled);
    WindowHandle window = drawing ? m_localCanvas.window : 0;
    if (window == 0)
    {
        if (m_pLocalVideo != nullptr)
        {
            m_pLocalVideo.reset();
            m_nLocalVideoWindow = 0;
            Log("local video stopped");
            Emit([](IMediaEngineEventHandler& handler) { handler.OnVideoStopped(); });
        }
        return;
    }
    if (m_pLocalVideo != nullptr && m_nLocalVideoWindow == window && !rebuild)
    {
        return;
    }
    m_pLocalVideo.reset();
    m_pLocalVideo = MakeLocalVideo(window);
    m_nLocalVideoWindow = m_pLocalVideo != nullptr ? window : 0;
}

std::unique_ptr<CGstPipeline> CGstMediaEngine::MakeLocalVideo(WindowHandle window)
{
    std::string camera = SelectedOrDefault(MediaDeviceKind::Video);
    if (camera.empty() && !m_options.videoTestPattern)
    {
        return nullptr;
    }
    auto pipeline = std::make_unique<CGstPipeline>("local-video");
    GstElement* source = nullptr;
    if (!camera.empty())
    {
        source = pipeline->Add("v4l2src");
        SetDeviceProperty(source, camera);
    }
    else
    {
        source = pipeline->Add("videotestsrc");
        if (source != nullptr)
        {
            g_object_set(source, "is-live", TRUE, nullptr);
        }
    }
    GstElement* convert = pipeline->Add("videoconvert");
    GstElement* scale = pipeline->Add("videoscale");
    GstElement* rate = pipeline->Add("videorate");
    GstElement* caps = pipeline->Add("capsfilter");
    GstElement* flip = pipeline->Add("videoflip");
    GstElement* sinkConvert = pipeline->Add("videoconvert");
    // glimagesink scales to the window; ximagesink is the fallback where GL is missing.
    GstElement* sink = gst_element_factory_make("glimagesink", nullptr);
    if (sink == nullptr)
    {
        sink = gst_element_factory_make("ximagesink", nullptr);
    }
    if (sink == nullptr)
    {
        return nullptr;
    }
    gst_bin_add(GST_BIN(pipeline->Element()), sink);
    // The unmirrored picture also goes to the channel's sending side: a camera streams to one reader only.
    // Each side of the tee has a thread of its own, or the view's sink holds up the other side.
    GstElement* tee = pipeline->Add("tee");
    GstElement* viewQueue = pipeline->Add("queue");
    GstElement* feedQueue = pipeline->Add("queue");
    GstElement* feed = pipeline->Add("intervideosink");
    if (!pipeline->Link({source, convert, scale, rate, caps, tee, viewQueue, flip, sinkConvert, sink}) ||
        !pipeline->Link({tee, feedQueue, feed}))
    {
        Log("local video could not be built");
        return nullptr;
    }
    // Only dropped to the profile's rate: repeating a frame holds it until the next one comes.
    g_object_set(rate, "drop-only", TRUE, nullptr);
    g_object_set(feedQueue, "max-size-buffers", 1u, "leaky", 2, nullptr);
    g_object_set(feed, "channel", LocalVideoFeed().c_str(), "sync", FALSE, nullptr);
    GstCaps* size = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, m_videoProfile.width, "height",
                                        G_TYPE_INT, m_videoProfile.height, "framerate", GST_TYPE_FRACTION,
                                        m_videoProfile.frameRate, 1, nullptr);
    g_object_set(caps, "caps", size, nullptr);
    gst_caps_unref(size);
    // Method 4 flips left to right: the local view shows the user as a mirror would.
    g_object_set(flip, "method", m_bMirrorLocalView ? 4 : 0, nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "force-aspect-ratio") != nullptr)
    {
        g_object_set(sink, "force-aspect-ratio", FALSE, nullptr);
    }
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), static_cast<guintptr>(window));
    // Input belongs to the application's window, not to the sink.
    gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(sink), FALSE);

    auto start = std::chrono::steady_clock::now();
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    struct FirstFrame
    {
        CGstMediaEngine* engine;
        std::chrono::steady_clock::time_point start;
    };
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* probed, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
            auto* first = static_cast<FirstFrame*>(data);
            int width = 0;
            int height = 0;
            if (GstCaps* current = gst_pad_get_current_caps(probed))
            {
                const GstStructure* structure = gst_caps_get_structure(current, 0);
                gst_structure_get_int(structure, "width", &width);
                gst_structure_get_int(structure, "height", &height);
                gst_caps_unref(current);
            }
            int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - first->start)
                                               .count());
            // The camera (or the pattern in its place) delivers: it is ready, and this is its first picture.
            first->engine->Emit([width, height, elapsed](IMediaEngineEventHandler& handler) {
                handler.OnCameraReady();
                handler.OnFirstLocalVideoFrame(width, height, elapsed);
            });
            return GST_PAD_PROBE_REMOVE;
        },
        new FirstFrame{this, start}, [](gpointer data) { delete static_cast<FirstFrame*>(data); });
    gst_object_unref(pad);

    WatchErrors(*pipeline, "local video");
    if (!pipeline->Start())
    {
        Log("local video did not start");
        Emit([](IMediaEngineEventHandler& handler) {
            handler.OnError(ERROR_DEVICE_START, "video device could not be started");
        });
        return nullptr;
    }
    Log(camera.empty() ? "local video started (test pattern)" : "local video started: " + camera);
    return pipeline;
}

int CGstMediaEngine::StartRecorder(const std::string& path, int quality)
{
    StopRecorder();
    static const int RATES[] = {16000, 32000, 48000};
    int rate = RATES[std::min(2, std::max(0, quality))];
    auto pipeline = std::make_unique<CGstPipeline>("recorder");
    GstElement* source = pipeline->Add("pulsesrc");
    GstElement* convert = pipeline->Add("audioconvert");
    GstElement* resample = pipeline->Add("audioresample");
    GstElement* caps = pipeline->Add("capsfilter");
    GstElement* encode = pipeline->Add("wavenc");
    GstElement* sink = pipeline->Add("filesink");
    if (!pipeline->Link({source, convert, resample, caps, encode, sink}))
    {
        return ENGINE_ERR_FAILED;
    }
    SetDeviceProperty(source, SelectedOrDefault(MediaDeviceKind::Recording));
    GstCaps* format = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, rate,
                                          "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(caps, "caps", format, nullptr);
    gst_caps_unref(format);
    g_object_set(sink, "location", path.c_str(), nullptr);
    WatchErrors(*pipeline, "recorder");
    if (!pipeline->Start())
    {
        Log("recording did not start");
        return ENGINE_ERR_FAILED;
    }
    m_pRecorder = std::move(pipeline);
    Log("recording started");
    return 0;
}

void CGstMediaEngine::StopRecorder()
{
    if (m_pRecorder != nullptr)
    {
        // The stream's end makes the encoder write the file's header.
        m_pRecorder->Stop(true);
        m_pRecorder.reset();
        Log("recording stopped");
    }
}

int CGstMediaEngine::ConvertPath(const char* path, std::string& converted)
{
    if (path == nullptr || *path == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    QFileInfo file(QString::fromUtf8(path));
    if (!file.absoluteDir().exists() || file.isDir())
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    std::string absolute = file.absoluteFilePath().toStdString();
    if (absolute.size() >= ENGINE_PATH_SIZE)
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    converted = absolute;
    return 0;
}

int CGstMediaEngine::ApplyParameter(const std::string& key, const std::string& jsonValue)
{
    QJsonValue value;
    if (!ParseJsonValue(jsonValue, value))
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    if (key == "rtc.audio.mute_me" || key == "che.audio.mute_me")
    {
        if (!value.isBool())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        m_bLocalAudioMuted.store(value.toBool());
        if (m_pTransport != nullptr)
        {
            m_pTransport->SetLocalAudioMuted(value.toBool());
        }
        return 0;
    }
    if (key == "rtc.audio.mute_peers")
    {
        if (!value.isBool())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        m_channel.allRemoteAudioMuted = value.toBool();
        if (m_pTransport != nullptr)
        {
            m_pTransport->SetAllRemoteAudioMuted(value.toBool());
        }
        return 0;
    }
    if (key == "rtc.audio.mute_peer")
    {
        QJsonObject peer = value.toObject();
        if (!peer.value("uid").isDouble() || !peer.value("mute").isBool())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        auto uid = static_cast<std::uint32_t>(peer.value("uid").toDouble());
        m_channel.remoteAudioMuted[uid] = peer.value("mute").toBool();
        if (m_pTransport != nullptr)
        {
            m_pTransport->SetRemoteAudioMuted(uid, peer.value("mute").toBool());
        }
        return 0;
    }
    if (key == "che.audio.volume_indication")
    {
        QJsonObject indication = value.toObject();
        if (!indication.value("interval").isDouble())
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        int interval = indication.value("interval").toInt();
        m_volumeIndication.intervalMs.store(interval);
        m_volumeIndication.smooth.store(indication.value("smooth").toInt(3));
        return 0;
    }
    if (key == "che.audio.start_recording")
    {
        QJsonObject recording = value.toObject();
        std::string path = recording.value("filePath").toString().toStdString();
        std::string checked;
        if (ConvertPath(path.c_str(), checked) != 0)
        {
            return ENGINE_ERR_INVALID_ARGUMENT;
        }
        return StartRecorder(checked, recording.value("quality").toInt(2));
    }
    if (key == "che.audio.stop_recording")
    {
        if (value.toBool())
        {
            StopRecorder();
        }
        return 0;
    }
    if (key == "rtc.log_file")
    {
        std::string path = value.toString().toStdString();
        FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
        {
            std::lock_guard<std::mutex> lock(m_logMutex);
            if (m_pLogFile != nullptr)
            {
                std::fclose(m_pLogFile);
            }
            m_pLogFile = file;
        }
        return file != nullptr ? 0 : ENGINE_ERR_INVALID_ARGUMENT;
    }
    if (key == "che.video.localViewMirrorSetting")
    {
        std::string setting = value.toString().toStdString();
        m_bMirrorLocalView = setting != "disabled";
        UpdateLocalVideo(true);
        return 0;
    }
    if (key == "che.video.setstream")
    {
        // One stream per user here: nothing to choose between.
        return 0;
    }
    Log("parameter not supported: " + key);
    return ENGINE_ERR_NOT_SUPPORTED;
}

} // namespace vtVideoAudio
