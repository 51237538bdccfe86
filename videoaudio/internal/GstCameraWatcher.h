#pragma once

// Tells when cameras come and go: a started device monitor of video sources, whose providers
// watch the system on threads of their own. Cameras present when it starts are listed but not
// reported as added.

#include <gst/gst.h>

#include <atomic>
#include <functional>

namespace vtVideoAudio
{

class CGstCameraWatcher
{
public:
    // Called on a device provider's thread; the device is valid for the call only.
    using Callback = std::function<void(GstDevice* device, bool added)>;

    CGstCameraWatcher() = default;
    ~CGstCameraWatcher();
    CGstCameraWatcher(const CGstCameraWatcher&) = delete;
    CGstCameraWatcher& operator=(const CGstCameraWatcher&) = delete;

    // false when no device provider of cameras could be started.
    bool Start(Callback callback);

    // The cameras there now (a list of references, as gst_device_monitor_get_devices gives). Every
    // listing goes through the started monitor: a second monitor on the same providers, once
    // disposed, cuts this one off from their news.
    GList* Devices() const;

private:
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstDeviceMonitor* m_pMonitor = nullptr;
    Callback m_callback;
    // Set once the monitor has started: what its providers found while starting was already there.
    std::atomic<bool> m_bStarted{false};
};

} // namespace vtVideoAudio
