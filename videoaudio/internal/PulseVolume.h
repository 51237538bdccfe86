#pragma once

// Device volumes of the sound server. The volume property of GStreamer's PulseAudio elements is
// per stream; a device's own volume needs the server's introspection calls.

#include <string>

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

// The server's default sink or source name; empty when unknown.
std::string GetPulseDefaultDevice(PulseDeviceKind kind);

} // namespace vtVideoAudio
