#pragma once

// The sound server's own devices: listing, default and volume. The volume property of GStreamer's
// PulseAudio elements is per stream, so a device's own volume needs the server's introspection
// calls; listing goes the same way (the server knows its default, and the device provider's probe
// leaks a connection per call).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;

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

// Tells when sinks or (non-monitor) sources come and go, on the watcher's own thread.
class CPulseDeviceWatcher
{
public:
    using Callback = std::function<void(PulseDeviceKind kind, const std::string& name, bool added)>;

    CPulseDeviceWatcher() = default;
    ~CPulseDeviceWatcher();
    CPulseDeviceWatcher(const CPulseDeviceWatcher&) = delete;
    CPulseDeviceWatcher& operator=(const CPulseDeviceWatcher&) = delete;

    // false when there is no sound server to watch.
    bool Start(Callback callback);

    // Watcher-thread entry points of the sound server's callbacks.
    void OnContextState();
    void OnDeviceEvent(int event, std::uint32_t index);
    void OnDeviceInfo(PulseDeviceKind kind, std::uint32_t index, const char* name, bool isMonitor,
                      bool announce);

private:
    pa_threaded_mainloop* m_pLoop = nullptr;
    pa_context* m_pContext = nullptr;
    Callback m_callback;
    std::map<std::uint32_t, std::string> m_sinks;
    std::map<std::uint32_t, std::string> m_sources;
};

} // namespace vtVideoAudio
