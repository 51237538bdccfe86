/*
 * The facade makes its vendor once, at construction, and keeps ownership; GetVendor() only lends
 * the pointer.
 */
#include "VideoAudio.h"

namespace vtVideoAudio
{

CVTVideoAudio::CVTVideoAudio(int kind)
{
    if (kind == 0)
    {
        m_pVendor = CreateMediaVendor();
    }
}

CVTVideoAudio::~CVTVideoAudio() = default;

IVideoAudioVendor* CVTVideoAudio::GetVendor() const
{
    return m_pVendor.get();
}

} // namespace vtVideoAudio
