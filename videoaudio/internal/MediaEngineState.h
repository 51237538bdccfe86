#pragma once

// The one process-wide engine: created on first need, never released, initialised again by every
// vendor construction. Parameter operations obtain the parameter interface, use it and release it.

#include "MediaEngine.h"

#include <string>

namespace vtVideoAudio
{

class CEngineEventHandler;

// An empty marker: PrepareMediaEngine returns it (not null) once the engine has been prepared.
// Callers only test the pointer; there is no data in it.
struct MediaEngineState
{
};

// Creates the state and the engine when missing; with appId also initialises the engine with the
// event handler and sends the set-up parameters and the engine log path.
MediaEngineState* PrepareMediaEngine(const char* appId);

// The engine, created first when missing (null only when the factory gives none).
IMediaEngine* MediaEngine();

// The event handler handed to the engine at every initialisation.
CEngineEventHandler& EngineEventHandler();

// Parameter channel; each returns ENGINE_ERR_NOT_INITIALIZED (-7) and sends nothing without a
// parameter interface.
int EngineSetParameters(const char* json);
int EngineSetObject(const char* key, const char* json);
int EngineSetBool(const char* key, bool value);
int EngineSetString(const char* key, const char* value);
int EngineConvertPath(const char* path, std::string& converted);

// Sends the volume report setting (interval 200 ms, smoothing 3).
int EngineEnableVolumeIndication();

// The engine log file: the program's folder followed by its name.
int SetEngineLogFile();

// Application id from config/interface.ini beside the program ([engine] appid), or the build's.
std::string MediaEngineAppId();

} // namespace vtVideoAudio
