// The entry point of the program's media module.

#include "MediaModule.h"

#include "MediaChannelObject.h"

extern "C" Q_DECL_EXPORT vtVideoAudio::IVideoAudioVendor* quillon_media_create_vendor()
{
    return new vtVideoAudio::CMediaVendor();
}
