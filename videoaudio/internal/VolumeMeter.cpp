/*
 * Reads the loudness out of a GStreamer level message and maps it to a volume. LevelRms finds the
 * loudest channel in dB; Feed scales that value and smooths it against the result of its previous
 * call.
 */
#include "VolumeMeter.h"

#include <algorithm>
#include <cmath>

namespace vtVideoAudio
{

namespace
{

constexpr double LEVEL_FLOOR_DB = -60.0;
constexpr int ENGINE_VOLUME_MAX = 255;

} // namespace

bool LevelRms(GstMessage* message, double& rmsDb)
{
    const GstStructure* structure = gst_message_get_structure(message);
    if (structure == nullptr || !gst_structure_has_name(structure, "level"))
    {
        return false;
    }
    const GValue* rms = gst_structure_get_value(structure, "rms");
    if (rms == nullptr || !G_VALUE_HOLDS_BOXED(rms))
    {
        return false;
    }
    // The level element still reports in a GValueArray.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* values = static_cast<GValueArray*>(g_value_get_boxed(rms));
    if (values == nullptr || values->n_values == 0)
    {
        return false;
    }
    // Starts at -120 dB, so the result stays finite even when silent channels report minus
    // infinity.
    rmsDb = LEVEL_FLOOR_DB * 2;
    for (guint i = 0; i < values->n_values; ++i)
    {
        rmsDb = std::max(rmsDb, g_value_get_double(g_value_array_get_nth(values, i)));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return true;
}

int CVolumeMeter::Feed(double rmsDb, int smooth)
{
    double clamped = std::min(0.0, std::max(LEVEL_FLOOR_DB, rmsDb));
    // -60 dB gives 0 and 0 dB gives 255; -30 dB gives 127.5, rounded to 128.
    int volume =
        static_cast<int>(std::lround((clamped - LEVEL_FLOOR_DB) / -LEVEL_FLOOR_DB * ENGINE_VOLUME_MAX));
    if (volume >= m_nVolume || smooth <= 0)
    {
        m_nVolume = volume;
    }
    else
    {
        // With smooth 3, a fall from 200 to silence gives 200 * 3 / 4 = 150, then 112. Integer
        // division truncates, so the value does reach 0.
        m_nVolume = (m_nVolume * smooth + volume) / (smooth + 1);
    }
    return m_nVolume;
}

} // namespace vtVideoAudio
