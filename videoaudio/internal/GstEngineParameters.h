#pragma once

// The engine's parameter channel: settings by key with JSON values (mutes, volume reports,
// recording, the engine log, the local view's mirroring), applied through the engine's setters.

#include "MediaEngine.h"

#include <string>

namespace vtVideoAudio
{

class CGstMediaEngine;

// Released by whoever obtained it.
IEngineParameters* NewGstEngineParameters(CGstMediaEngine& engine);

// jsonValue is the JSON text of one value; unknown keys are logged and refused.
int ApplyEngineParameter(CGstMediaEngine& engine, const std::string& key, const std::string& jsonValue);

// The absolute path of a file (not a folder) in an existing folder, if it fits the engine's path size.
int ConvertEnginePath(const char* path, std::string& converted);

} // namespace vtVideoAudio
