// The engine linked into the program that uses it.

#include "MediaChannelObject.h"

namespace vtVideoAudio
{

std::unique_ptr<IVideoAudioVendor> CreateMediaVendor()
{
    return std::make_unique<CMediaVendor>();
}

} // namespace vtVideoAudio
