#pragma once

// Microphone levels as the engine reports them: the level element's RMS turned into 0..255 volumes.

#include <gst/gst.h>

#include <atomic>

namespace vtVideoAudio
{

// Loudest channel's RMS of a level element's report, in dB; false for any other message.
bool LevelRms(GstMessage* message, double& rmsDb);

// Turns level reports into 0..255 volumes with the engine's smoothing: rises at once, falls over
// `smooth` reports.
class CVolumeMeter
{
public:
    int Feed(double rmsDb, int smooth);

private:
    int m_nVolume = 0;
};

// Volume report settings (che.audio.volume_indication).
struct VolumeIndication
{
    std::atomic<int> intervalMs{0};
    std::atomic<int> smooth{3};
};

} // namespace vtVideoAudio
