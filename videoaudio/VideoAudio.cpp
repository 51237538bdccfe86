#include "VideoAudio.h"

#include "internal/MediaChannelObject.h"

namespace vtVideoAudio
{

CVTVideoAudio::CVTVideoAudio(int kind)
{
    if (kind == 0)
    {
        m_pVendor = std::make_unique<CMediaVendor>();
    }
}

CVTVideoAudio::~CVTVideoAudio() = default;

IVideoAudioVendor* CVTVideoAudio::GetVendor() const
{
    return m_pVendor.get();
}

} // namespace vtVideoAudio
