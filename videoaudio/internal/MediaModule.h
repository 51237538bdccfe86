#pragma once

// The media module's one entry point: a new vendor of the engine, owned by the caller.

#include "VideoAudio.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT vtVideoAudio::IVideoAudioVendor* quillon_media_create_vendor();
