/*
 * Listens to a GStreamer device monitor for video sources and passes arrivals and removals to a
 * callback. Start installs OnBusMessage as the bus's sync handler, so it runs directly on the
 * thread that posts the message and needs no main loop. Until m_bStarted is set, device messages
 * are consumed without calling back.
 */
#include "GstCameraWatcher.h"

namespace vtVideoAudio
{

CGstCameraWatcher::~CGstCameraWatcher()
{
    if (m_pMonitor == nullptr)
    {
        return;
    }
    // The monitor is stopped first, and the handler, which holds this object as a raw pointer, is
    // removed before the monitor is let go.
    gst_device_monitor_stop(m_pMonitor);
    GstBus* bus = gst_device_monitor_get_bus(m_pMonitor);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pMonitor);
}

bool CGstCameraWatcher::Start(Callback callback)
{
    // A second call keeps the first callback and answers true.
    if (m_pMonitor != nullptr)
    {
        return true;
    }
    m_callback = std::move(callback);
    m_pMonitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_pMonitor, "Video/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(m_pMonitor);
    // Installed with m_callback already set and before the monitor starts, as messages can arrive
    // during the start.
    gst_bus_set_sync_handler(bus, &CGstCameraWatcher::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
    bool started = gst_device_monitor_start(m_pMonitor) != FALSE;
    m_bStarted.store(true);
    return started;
}

GList* CGstCameraWatcher::Devices() const
{
    return m_pMonitor != nullptr ? gst_device_monitor_get_devices(m_pMonitor) : nullptr;
}

GstBusSyncReply CGstCameraWatcher::OnBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* watcher = static_cast<CGstCameraWatcher*>(self);
    GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED)
    {
        GstDevice* device = nullptr;
        if (type == GST_MESSAGE_DEVICE_ADDED)
        {
            gst_message_parse_device_added(message, &device);
        }
        else
        {
            gst_message_parse_device_removed(message, &device);
        }
        if (device != nullptr)
        {
            if (watcher->m_bStarted.load())
            {
                watcher->m_callback(device, type == GST_MESSAGE_DEVICE_ADDED);
            }
            // The parse calls hand over a reference, which is given back whether or not the
            // callback ran.
            gst_object_unref(device);
        }
    }
    // Every message is handled here; no one reads the bus afterwards, so none is kept on it.
    return GST_BUS_DROP;
}

} // namespace vtVideoAudio
