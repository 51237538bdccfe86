#pragma once

// The sound server's own devices: listing, default and volume. The volume property of GStreamer's
// PulseAudio elements is per stream, so a device's own volume needs the server's introspection
// calls; listing goes the same way (the server knows its default, and the device provider's probe
// leaks a connection per call).

#include <string>
#include <vector>

namespace vtVideoAudio
{

enum class PulseDeviceKind
{
    Sink,
    Source,
};

// device is the server's name of a sink or source (empty: the default one). Volumes are 0..255,
// 255 being the server's normal (100 %) volume. false when the server or the device is missing.
bool GetPulseDeviceVolume(PulseDeviceKind kind, const std::string& device, int& volume);
bool SetPulseDeviceVolume(PulseDeviceKind kind, const std::string& device, int volume);

struct PulseDevice
{
    std::string name;        // the server's name: the device id
    std::string description; // display name
    bool isMonitor = false;  // a sink's monitor source
    bool isDefault = false;
};

// Sinks or sources in the server's order; false when there is no server.
bool ListPulseDevices(PulseDeviceKind kind, std::vector<PulseDevice>& devices);

} // namespace vtVideoAudio
