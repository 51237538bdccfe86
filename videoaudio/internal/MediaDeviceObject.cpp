/*
 * Carries out the equipment check on the shared engine: listing, choosing, volume, recording and
 * the tests. Selection and volume go through the managers of the three device holders kept as
 * members, while each listing uses a short-lived holder of its own. Texts are converted at the
 * engine boundary, and one that can't be converted is refused, not passed on. The tests also
 * redirect the engine's events to a window, a setting shared with the channel object. Flags in the
 * holders remember which tests run, so that repeated calls don't start or stop one twice.
 */
#include "MediaDeviceObject.h"

#include "EngineEventHandler.h"
#include "EngineText.h"
#include "Log.h"
#include "MediaEngineState.h"
#include "Platform.h"

#include <QString>

#include <algorithm>
#include <cstdio>

namespace vtVideoAudio
{

namespace
{

constexpr int ENGINE_VOLUME_MAX = 255;
constexpr int VOLUME_MAX = 100;
constexpr int TEST_REPORT_INTERVAL_MS = 200;
constexpr std::size_t TEST_FILE_NAME_MAX = 15;
constexpr int RECORDING_QUALITY = 2;
const char TEST_SOUND_FILE[] = "test.wav";

// The one shared engine, prepared first when needed; the layer never creates a second engine.
IMediaEngine* Engine()
{
    PrepareMediaEngine(nullptr);
    return MediaEngine();
}

// Copies the engine's list into strings of the caller's own; a null collection gives an empty
// list. Skipped entries close up, so a position in the result need not be the engine's index: if
// index 1 of three fails, the device at index 2 becomes entry 1.
DeviceList ListDevices(IDeviceCollection* collection)
{
    DeviceList devices;
    if (collection == nullptr)
    {
        return devices;
    }
    int count = collection->GetCount();
    for (int index = 0; index < count; ++index)
    {
        char name[ENGINE_DEVICE_TEXT_SIZE] = {};
        char id[ENGINE_DEVICE_TEXT_SIZE] = {};
        if (collection->GetDevice(index, name, id) != 0)
        {
            // No name or id for this index: leave it out rather than list a device nobody can pick.
            continue;
        }
        devices.push_back({FromEngineText(name, sizeof(name)), FromEngineText(id, sizeof(id))});
    }
    return devices;
}

// The manager check comes before select runs, so the lambdas passed in may use their manager
// pointer without testing it. Otherwise the result is the engine's own, with 0 for success.
template <typename Select> int SelectDevice(bool hasManager, const std::wstring& id, Select select)
{
    if (!hasManager)
    {
        return ENGINE_ERR_NOT_READY;
    }
    char engineId[ENGINE_ID_TEXT_SIZE];
    if (!ToEngineText(id, engineId, sizeof(engineId)))
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    return select(engineId);
}

// An empty string stands both for a missing manager and for a failed query, so callers can't tell
// them apart. The zeroed buffer must have the full device text size, since the engine isn't told
// its length.
template <typename Get> std::wstring CurrentDevice(bool hasManager, Get get)
{
    if (!hasManager)
    {
        return std::wstring();
    }
    char id[ENGINE_DEVICE_TEXT_SIZE] = {};
    if (get(id) != 0)
    {
        return std::wstring();
    }
    return FromEngineText(id, sizeof(id));
}

// Maps 0..255 to 0..100. The product is taken before the division, as dividing first would give 0
// for everything below 255. The fraction is cut off: 128 gives 50 and 127 gives 49.
int ToCallerVolume(int engineVolume)
{
    return engineVolume * VOLUME_MAX / ENGINE_VOLUME_MAX;
}

// The reverse mapping, also cut off: 100 gives 255 and 50 gives 127, which reads back as 49. The
// value isn't clamped, so callers must keep to 0..100.
int ToEngineVolume(int volume)
{
    return volume * ENGINE_VOLUME_MAX / VOLUME_MAX;
}

// JSON string content: the path is outside input and must not end the string early.
std::string JsonEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        switch (c)
        {
        case '"':
            escaped += "\\\"";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char code[8];
                std::snprintf(code, sizeof(code), "\\u%04x", static_cast<unsigned char>(c));
                escaped += code;
            }
            else
            {
                escaped += c;
            }
            break;
        }
    }
    return escaped;
}

} // namespace

// The speakers' holder is declared first and so initialised first; its Engine() call prepares the
// engine that MediaEngine() then returns for the other two.
CMediaDeviceObject::CMediaDeviceObject()
    : m_speakers(Engine()), m_microphones(MediaEngine()), m_cameras(MediaEngine())
{
}

// The holders are released in the reverse of the order in which they were obtained.
CMediaDeviceObject::~CMediaDeviceObject()
{
    m_cameras.Release();
    m_microphones.Release();
    m_speakers.Release();
}

DeviceList CMediaDeviceObject::EnumMicrophones()
{
    // The local holder has to stay alive until ListDevices has read the collection. Listing in
    // this way leaves the selecting holder in m_microphones untouched.
    CMicrophoneDevices devices(Engine());
    return ListDevices(devices.Collection());
}

int CMediaDeviceObject::SelectMicrophone(const std::wstring& id)
{
    IAudioDeviceManager* manager = m_microphones.Manager();
    return SelectDevice(manager != nullptr, id,
                        [&](const char* engineId) { return manager->SetRecordingDevice(engineId); });
}

std::wstring CMediaDeviceObject::CurrentMicrophone()
{
    IAudioDeviceManager* manager = m_microphones.Manager();
    return CurrentDevice(manager != nullptr, [&](char* id) { return manager->GetRecordingDevice(id); });
}

// A result of 0 may mean silence, a missing manager or a failed query.
int CMediaDeviceObject::GetMicrophoneVolume()
{
    IAudioDeviceManager* manager = m_microphones.Manager();
    int volume = 0;
    if (manager == nullptr || manager->GetRecordingDeviceVolume(&volume) != 0)
    {
        return 0;
    }
    return ToCallerVolume(volume);
}

void CMediaDeviceObject::SetMicrophoneVolume(int volume)
{
    if (IAudioDeviceManager* manager = m_microphones.Manager())
    {
        manager->SetRecordingDeviceVolume(ToEngineVolume(volume));
    }
}

// Starting needs a path that passes three steps: conversion to engine text, conversion by the
// engine to a path it can use, and escaping into JSON. A failure in one of them gives an
// invalid-argument result and no recording is started. Stopping ignores path. The caller only
// learns success or failure; the code itself goes to the log.
bool CMediaDeviceObject::RecordToFile(bool start, const wchar_t* path)
{
    Engine();
    int result = 0;
    if (start)
    {
        char enginePath[ENGINE_PATH_SIZE];
        std::string converted;
        if (path == nullptr || !ToEngineText(path, enginePath, sizeof(enginePath)))
        {
            result = ENGINE_ERR_INVALID_ARGUMENT;
        }
        else if (EngineConvertPath(enginePath, converted) != 0)
        {
            result = ENGINE_ERR_INVALID_ARGUMENT;
        }
        else
        {
            char json[ENGINE_JSON_SIZE];
            // snprintf returns the length the whole text needs, without the terminator. With a
            // 512-byte buffer, 511 still fits and 512 is refused.
            int length = std::snprintf(json, sizeof(json), "{\"filePath\":\"%s\",\"quality\":%d}",
                                       JsonEscaped(converted).c_str(), RECORDING_QUALITY);
            // A cut text would name another file, or not be JSON at all.
            result = length < 0 || static_cast<std::size_t>(length) >= sizeof(json)
                         ? ENGINE_ERR_INVALID_ARGUMENT
                         : EngineSetObject("che.audio.start_recording", json);
        }
    }
    else
    {
        result = EngineSetBool("che.audio.stop_recording", true);
    }
    QLOG(2) << "CMediaDeviceObject::RecordToFile: "
            << "\nStart " << start << "\nResult " << result;
    return result == 0;
}

DeviceList CMediaDeviceObject::EnumSpeakers()
{
    CSpeakerDevices devices(Engine());
    return ListDevices(devices.Collection());
}

int CMediaDeviceObject::SelectSpeaker(const std::wstring& id)
{
    IAudioDeviceManager* manager = m_speakers.Manager();
    return SelectDevice(manager != nullptr, id,
                        [&](const char* engineId) { return manager->SetPlaybackDevice(engineId); });
}

std::wstring CMediaDeviceObject::CurrentSpeaker()
{
    IAudioDeviceManager* manager = m_speakers.Manager();
    return CurrentDevice(manager != nullptr, [&](char* id) { return manager->GetPlaybackDevice(id); });
}

void CMediaDeviceObject::SetSpeakerVolume(int volume)
{
    if (IAudioDeviceManager* manager = m_speakers.Manager())
    {
        manager->SetPlaybackDeviceVolume(ToEngineVolume(volume));
    }
}

int CMediaDeviceObject::GetSpeakerVolume()
{
    IAudioDeviceManager* manager = m_speakers.Manager();
    int volume = 0;
    if (manager == nullptr || manager->GetPlaybackDeviceVolume(&volume) != 0)
    {
        return 0;
    }
    return ToCallerVolume(volume);
}

// Acts only on a change of state: a second start while a test runs doesn't restart the sound, and
// a stop without a test doesn't reach the engine. Without a manager the flag is left as it was.
void CMediaDeviceObject::PlayTestSound(const std::string& path, bool on)
{
    IAudioDeviceManager* manager = m_speakers.Manager();
    if (manager == nullptr)
    {
        return;
    }
    if (on && !m_speakers.m_bTesting)
    {
        // The limit counts the terminator, so the longest path accepted is 259 bytes.
        if (path.size() >= ENGINE_PATH_SIZE)
        {
            QLOG(2) << "CMediaDeviceObject::TestSpeaker: "
                    << "sound file path too long";
        }
        else
        {
            std::string enginePath = path;
            std::replace(enginePath.begin(), enginePath.end(), '\\', '/');
            manager->StartPlaybackDeviceTest(enginePath.c_str());
        }
    }
    else if (!on && m_speakers.m_bTesting)
    {
        manager->StopPlaybackDeviceTest();
    }
    m_speakers.m_bTesting = on;
}

void CMediaDeviceObject::TestSpeaker(bool on)
{
    // The file name is appended directly, so this relies on the folder text ending in a separator.
    PlayTestSound(Platform::ProgramFolder() + TEST_SOUND_FILE, on);
}

void CMediaDeviceObject::TestSpeakerWithFile(std::wstring fileName, bool on)
{
    // A longer name is cut, not refused: classroom-bell.wav has 18 characters and is looked up as
    // its first 15, "classroom-bell.".
    if (fileName.size() > TEST_FILE_NAME_MAX)
    {
        fileName.resize(TEST_FILE_NAME_MAX);
    }
    // A name, not a path: the sound file is always one in the program's folder.
    std::string name = QString::fromStdWString(fileName).toStdString();
    // The name is checked only when starting, so a running test can be stopped whatever name is
    // passed.
    if (on && (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".."))
    {
        QLOG(2) << "CMediaDeviceObject::TestSpeakerWithFile: "
                << "not a file name";
        return;
    }
    PlayTestSound(Platform::ProgramFolder() + name, on);
}

DeviceList CMediaDeviceObject::EnumCameras()
{
    CCameraDevices devices(Engine());
    return ListDevices(devices.Collection());
}

int CMediaDeviceObject::SelectCamera(const std::wstring& id)
{
    IVideoDeviceManager* manager = m_cameras.Manager();
    return SelectDevice(manager != nullptr, id,
                        [&](const char* engineId) { return manager->SetDevice(engineId); });
}

std::wstring CMediaDeviceObject::CurrentCamera()
{
    IVideoDeviceManager* manager = m_cameras.Manager();
    return CurrentDevice(manager != nullptr, [&](char* id) { return manager->GetDevice(id); });
}

// The event window is changed on each call, even without an engine or when the preview already
// runs; turning off sets it to 0. The video window is taken only when the preview starts, so
// showing the picture elsewhere needs an off call first.
void CMediaDeviceObject::PreviewCamera(WindowHandle eventWindow, WindowHandle videoWindow, bool on)
{
    IMediaEngine* engine = Engine();
    EngineEventHandler().SetEventWindow(on ? eventWindow : 0);
    if (engine == nullptr)
    {
        return;
    }
    if (on && !m_cameras.m_bPreviewing)
    {
        VideoCanvas canvas;
        canvas.window = videoWindow;
        canvas.renderMode = ENGINE_RENDER_MODE_HIDDEN;
        canvas.uid = 0;
        engine->SetupLocalVideo(canvas);
        engine->StartPreview();
    }
    else if (!on && m_cameras.m_bPreviewing)
    {
        engine->StopPreview();
    }
    m_cameras.m_bPreviewing = on;
}

// Unlike the other tests this one keeps no flag, so each call reaches the engine. Volume reports
// are enabled on both start and stop.
void CMediaDeviceObject::EchoTest(WindowHandle eventWindow, bool on)
{
    IMediaEngine* engine = Engine();
    EngineEventHandler().SetEventWindow(on ? eventWindow : 0);
    EngineEnableVolumeIndication();
    if (engine == nullptr)
    {
        return;
    }
    if (on)
    {
        engine->StartEchoTest();
    }
    else
    {
        engine->StopEchoTest();
    }
}

// Borrows the event window for the length of the test and gives it back afterwards. Without a
// manager nothing changes, the event window included.
void CMediaDeviceObject::TestMicrophone(WindowHandle eventWindow, bool on)
{
    IAudioDeviceManager* manager = m_microphones.Manager();
    if (manager == nullptr)
    {
        return;
    }
    // The flag also protects the saved window: a second start would otherwise store the test's own
    // window as the one to return to.
    if (on && !m_microphones.m_bTesting)
    {
        m_microphones.m_nSavedEventWindow = EngineEventHandler().EventWindow();
        EngineEventHandler().SetEventWindow(eventWindow);
        EngineEnableVolumeIndication();
        manager->StartRecordingDeviceTest(TEST_REPORT_INTERVAL_MS);
    }
    else if (!on && m_microphones.m_bTesting)
    {
        // The earlier window is put back before the stop, so it is already in place while the
        // engine ends the test.
        EngineEventHandler().SetEventWindow(m_microphones.m_nSavedEventWindow);
        manager->StopRecordingDeviceTest();
    }
    m_microphones.m_bTesting = on;
}

} // namespace vtVideoAudio
