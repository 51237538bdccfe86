#pragma once

// The engine's microphones, speakers and cameras: the sound server's sources and sinks, the device
// monitor's video sources, the one chosen of each kind, and the watchers that tell the handler of
// devices plugged in or out.

#include "PulseDevices.h"

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtVideoAudio
{

class CEngineReporter;
class CGstCameraWatcher;
class CPulseDeviceWatcher;

enum class MediaDeviceKind
{
    Playback,
    Recording,
    Video,
};

struct MediaDevice
{
    std::string name;
    std::string id;
    bool isDefault = false;
};

class CGstDevices
{
public:
    explicit CGstDevices(CEngineReporter& reporter);
    ~CGstDevices();

    // Starts the watchers that are not running yet; each runs on a thread of its own.
    void Watch();
    void StopWatching();
    // Called on a watcher's thread after a device of the kind was pulled out; set before Watch.
    void SetRemovedCallback(std::function<void(MediaDeviceKind)> removed) { m_removed = std::move(removed); }

    std::vector<MediaDevice> List(MediaDeviceKind kind);
    // Only a device present now can be chosen.
    int Select(MediaDeviceKind kind, const char* id);
    // The chosen device while it is present, else the system's default, else the first; empty with none.
    std::string SelectedOrDefault(MediaDeviceKind kind);
    int Current(MediaDeviceKind kind, std::string& id);
    // A new (floating) source of the camera's picture; null when none can be made.
    GstElement* MakeCameraSource(const std::string& id);
    int SetVolume(MediaDeviceKind kind, int volume);
    int GetVolume(MediaDeviceKind kind, int& volume);

private:
    // The cameras present now (a list of referenced GstDevice).
    GList* Cameras();
    // The sound server device whose volume a kind's selection controls; 0 or the error to return.
    int SelectedPulseDevice(MediaDeviceKind kind, PulseDeviceKind& pulseKind, std::string& device);

    CEngineReporter& m_reporter;
    std::string m_sPlaybackDevice;
    std::string m_sRecordingDevice;
    std::string m_sVideoDevice;
    std::function<void(MediaDeviceKind)> m_removed;
    std::unique_ptr<CPulseDeviceWatcher> m_pDeviceWatcher;
    std::unique_ptr<CGstCameraWatcher> m_pCameraWatcher;
};

} // namespace vtVideoAudio
