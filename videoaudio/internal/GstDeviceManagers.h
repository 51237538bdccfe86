#pragma once

// The audio and video device managers the engine hands out through QueryInterface, over the
// engine's device and test operations. Each is released by whoever obtained it.

#include "MediaEngine.h"

namespace vtVideoAudio
{

class CGstMediaEngine;

IAudioDeviceManager* NewGstAudioDeviceManager(CGstMediaEngine& engine);
IVideoDeviceManager* NewGstVideoDeviceManager(CGstMediaEngine& engine);

} // namespace vtVideoAudio
