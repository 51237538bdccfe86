/*
 * Holds the process's single media engine, its event handler and the marker object in globals, and
 * gives the rest of the program access to them. PrepareMediaEngine makes sure the engine exists
 * and initialises it, then sends the set-up parameters and the log path through the Engine...
 * wrappers below. Those wrappers share one helper, which borrows the engine's parameter interface
 * for the length of a single call.
 */
#include "MediaEngineState.h"

#include "EngineEventHandler.h"
#include "EngineText.h"
#include "Log.h"
#include "Platform.h"
#include "ProgramSettings.h"
#include "WriteFolders.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace vtVideoAudio
{

namespace
{

MediaEngineFactory g_pFactory = &CreateGstMediaEngine;
IMediaEngine* g_pEngine = nullptr;
MediaEngineState* g_pState = nullptr;

CEngineEventHandler g_eventHandler;

const char ENGINE_LOG_FILE_NAME[] = "MediaEngine.log";

// Runs one operation on the parameter interface and hands back its result code. It goes through
// MediaEngine(), so even a parameter call creates the engine when there is none yet.
template <typename Operation> int WithParameters(Operation operation)
{
    IMediaEngine* engine = MediaEngine();
    void* parameters = nullptr;
    if (engine == nullptr || engine->QueryInterface(ENGINE_INTERFACE_PARAMETERS, &parameters) != 0 ||
        parameters == nullptr)
    {
        return ENGINE_ERR_NOT_INITIALIZED;
    }
    auto* channel = static_cast<IEngineParameters*>(parameters);
    int result = operation(*channel);
    // Balances the successful QueryInterface, so an operation must not keep the reference it was
    // given.
    channel->Release();
    return result;
}

} // namespace

void SetMediaEngineFactory(MediaEngineFactory factory)
{
    // MediaEngine() calls the factory only while there is no engine, so a later factory could have
    // no effect and is not stored.
    if (g_pEngine == nullptr)
    {
        g_pFactory = factory;
    }
}

IMediaEngine* MediaEngine()
{
    if (g_pEngine == nullptr && g_pFactory != nullptr)
    {
        g_pEngine = g_pFactory();
        // The engine is never released, but its pipelines and threads must not outlive the
        // windows they draw into, nor run on while the process ends.
        qAddPostRoutine(
            []
            {
                // The routine is registered even when the factory returned null, hence the check.
                if (g_pEngine != nullptr)
                {
                    g_pEngine->Shutdown();
                }
            });
    }
    return g_pEngine;
}

CEngineEventHandler& EngineEventHandler()
{
    return g_eventHandler;
}

MediaEngineState* PrepareMediaEngine(const char* appId)
{
    if (g_pState == nullptr)
    {
        g_pState = new MediaEngineState;
    }
    IMediaEngine* engine = MediaEngine();
    // Without an id or an engine the call stops before initialising; the marker is returned all
    // the same.
    if (appId == nullptr || engine == nullptr)
    {
        return g_pState;
    }
    char engineAppId[ENGINE_ID_TEXT_SIZE];
    if (!CopyEngineText(appId, engineAppId, sizeof(engineAppId)))
    {
        QLOG(2) << "PrepareMediaEngine: "
                << "application id does not fit";
    }
    MediaEngineContext context;
    context.eventHandler = &g_eventHandler;
    context.appId = engineAppId;
    int result = engine->Initialize(context);
    QLOG(2) << "PrepareMediaEngine: "
            << "\nInitialize " << result;

    // Sent after Initialize, whatever its result; the return codes of these three calls are not
    // looked at.
    EngineSetString("che.video.localViewMirrorSetting", "default");
    EngineSetParameters("{\"che.video.setstream\":{\"uid\":100,\"stream\":0}}");
    SetEngineLogFile();
    return g_pState;
}

int EngineSetParameters(const char* json)
{
    return WithParameters([&](IEngineParameters& p) { return p.SetParameters(json); });
}

int EngineSetObject(const char* key, const char* json)
{
    return WithParameters([&](IEngineParameters& p) { return p.SetObject(key, json); });
}

int EngineSetBool(const char* key, bool value)
{
    return WithParameters([&](IEngineParameters& p) { return p.SetBool(key, value); });
}

int EngineSetString(const char* key, const char* value)
{
    return WithParameters([&](IEngineParameters& p) { return p.SetString(key, value); });
}

int EngineConvertPath(const char* path, std::string& converted)
{
    return WithParameters([&](IEngineParameters& p) { return p.ConvertPath(path, converted); });
}

int EngineEnableVolumeIndication()
{
    char json[ENGINE_JSON_SIZE];
    std::snprintf(json, sizeof(json), "{\"interval\":%d,\"smooth\":%d}", 200, 3);
    return EngineSetObject("che.audio.volume_indication", json);
}

int SetEngineLogFile()
{
    // Beside the program, or beside the program's logs when its folder is read-only; the file of
    // an earlier run is rotated away once per run.
    const WriteFolders& folders = CurrentWriteFolders();
    std::string path = folders.besideProgram ? Platform::ProgramFolder() + ENGINE_LOG_FILE_NAME
                                             : (folders.logFolder + "/" + ENGINE_LOG_FILE_NAME).toStdString();
    // One separator style from here on, for the rotation as well as for the engine.
    std::replace(path.begin(), path.end(), '\\', '/');
    // The initialiser of a local static runs on the first call only; the comma expression just
    // supplies a value to store.
    static const bool rotated = (RotateLogFile(QString::fromStdString(path), LogsToKeep()), true);
    (void)rotated;
    // The comparison includes equality to leave room for the terminating zero: the longest path
    // accepted has ENGINE_PATH_SIZE - 1 characters.
    if (path.size() >= ENGINE_PATH_SIZE)
    {
        QLOG(2) << "SetEngineLogFile: "
                << "path too long";
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    std::string converted;
    // When the conversion fails, the path is sent unconverted.
    if (EngineConvertPath(path.c_str(), converted) == 0)
    {
        path = converted;
    }
    return EngineSetString("rtc.log_file", path.c_str());
}

std::string MediaEngineAppId()
{
    // A blank setting counts as a missing one, so both lead to the built-in id.
    const std::string configured = Platform::ReadProgramSetting("engine", "appid", std::string());
    return configured.empty() ? std::string(QUILLON_ENGINE_APP_ID) : configured;
}

} // namespace vtVideoAudio
