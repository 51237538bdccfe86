/*
 * Lists, selects and watches PulseAudio devices and GStreamer cameras. Selections are kept as ids
 * and compared with a fresh list at each use, so SelectedOrDefault can fall back when a device is
 * gone; Current and the volume methods rely on it. Watch sends changes to the log, to the
 * application's handler and, for removals, to m_removed. While the camera watcher exists, Cameras
 * lists through it, so listing cameras and making their sources depend on Watch and StopWatching.
 */
#include "GstDevices.h"

#include "EngineReporter.h"
#include "GstCameraWatcher.h"

#include <gst/gst.h>

#include <algorithm>

namespace vtVideoAudio
{

namespace
{

// Gives the id under which a camera is listed, matched and reported, so these uses have to share
// it. The device-path property is preferred, then the first key found in the order below. A device
// with none of them gets an empty id and is left out of lists and events.
std::string DeviceId(GstDevice* device)
{
    std::string id;
    // The property is looked up before it is read because g_object_get warns about one the class
    // does not have.
    GObjectClass* deviceClass = G_OBJECT_GET_CLASS(device);
    // Cameras: the device node.
    if (g_object_class_find_property(deviceClass, "device-path") != nullptr)
    {
        gchar* path = nullptr;
        g_object_get(device, "device-path", &path, nullptr);
        if (path != nullptr)
        {
            id = path;
            g_free(path);
        }
    }
    if (id.empty())
    {
        GstStructure* properties = gst_device_get_properties(device);
        if (properties != nullptr)
        {
            for (const char* key : {"device.path", "api.v4l2.path", "object.path"})
            {
                if (const char* value = gst_structure_get_string(properties, key))
                {
                    // The value belongs to the structure, so it is copied before the structure is
                    // freed.
                    id = value;
                    break;
                }
            }
            gst_structure_free(properties);
        }
    }
    return id;
}

// Device classes differ in their properties; one without this property counts as false.
bool DeviceFlag(GstDevice* device, const char* property)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), property) == nullptr)
    {
        return false;
    }
    gboolean value = FALSE;
    g_object_get(device, property, &value, nullptr);
    return value != FALSE;
}

} // namespace

CGstDevices::CGstDevices(CEngineReporter& reporter) : m_reporter(reporter) {}

CGstDevices::~CGstDevices() = default;

void CGstDevices::Watch()
{
    // Each watcher is started once. One that fails to start is dropped again, so a later Watch
    // tries it anew while the other keeps running.
    if (m_pDeviceWatcher == nullptr)
    {
        m_pDeviceWatcher = std::make_unique<CPulseDeviceWatcher>();
        bool watching = m_pDeviceWatcher->Start(
            [this](PulseDeviceKind kind, const std::string& name, bool added)
            {
                int type = kind == PulseDeviceKind::Sink ? ENGINE_DEVICE_PLAYOUT : ENGINE_DEVICE_RECORDING;
                int state = added ? ENGINE_DEVICE_STATE_ACTIVE : ENGINE_DEVICE_STATE_UNPLUGGED;
                m_reporter.Log((added ? "device added: " : "device removed: ") + name);
                // name, type and state are captured by value, since the event runs later on the
                // engine thread.
                m_reporter.Emit([name, type, state](IMediaEngineEventHandler& handler)
                                { handler.OnAudioDeviceStateChanged(name.c_str(), type, state); });
                // Called directly rather than through the reporter's queue, so m_removed may run
                // before the handler has heard of the removal.
                if (!added && m_removed)
                {
                    m_removed(kind == PulseDeviceKind::Sink ? MediaDeviceKind::Playback
                                                            : MediaDeviceKind::Recording);
                }
            });
        if (!watching)
        {
            m_pDeviceWatcher.reset();
        }
    }
    if (m_pCameraWatcher == nullptr)
    {
        m_pCameraWatcher = std::make_unique<CGstCameraWatcher>();
        bool watching = m_pCameraWatcher->Start(
            [this](GstDevice* device, bool added)
            {
                std::string id = DeviceId(device);
                // List leaves out a camera without an id too, so an event for it would name a
                // device that cannot be found or selected.
                if (id.empty())
                {
                    return;
                }
                int state = added ? ENGINE_DEVICE_STATE_ACTIVE : ENGINE_DEVICE_STATE_UNPLUGGED;
                m_reporter.Log((added ? "camera added: " : "camera removed: ") + id);
                m_reporter.Emit(
                    [id, state](IMediaEngineEventHandler& handler)
                    { handler.OnVideoDeviceStateChanged(id.c_str(), ENGINE_DEVICE_VIDEO_CAPTURE, state); });
                if (!added && m_removed)
                {
                    m_removed(MediaDeviceKind::Video);
                }
            });
        if (!watching)
        {
            m_reporter.Log("cameras are not watched: the device monitor did not start");
            // With the watcher gone, Cameras goes back to a temporary monitor, so cameras can
            // still be listed.
            m_pCameraWatcher.reset();
        }
    }
}

void CGstDevices::StopWatching()
{
    m_pDeviceWatcher.reset();
    m_pCameraWatcher.reset();
}

// The caller owns the list and the references in it, and gives both back with g_list_free_full.
// The temporary monitor is used unstarted, and only while there is no watcher.
GList* CGstDevices::Cameras()
{
    if (m_pCameraWatcher != nullptr)
    {
        return m_pCameraWatcher->Devices();
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList* found = gst_device_monitor_get_devices(monitor);
    gst_object_unref(monitor);
    return found;
}

GstElement* CGstDevices::MakeCameraSource(const std::string& id)
{
    GstElement* source = nullptr;
    GList* found = Cameras();
    // Ends at the first matching camera that yields an element; a match that yields none lets the
    // search go on.
    for (GList* item = found; item != nullptr && source == nullptr; item = item->next)
    {
        // The device makes its own source: the system's cameras a v4l2src, others what they are.
        if (DeviceId(GST_DEVICE(item->data)) == id)
        {
            source = gst_device_create_element(GST_DEVICE(item->data), nullptr);
        }
    }
    g_list_free_full(found, gst_object_unref);
    // When the camera is not listed, or made no element, the id is taken as a device node for a
    // v4l2src. The result is null if that element cannot be made either, so the caller has to
    // check it.
    if (source == nullptr)
    {
        source = gst_element_factory_make("v4l2src", nullptr);
        if (source != nullptr)
        {
            g_object_set(source, "device", id.c_str(), nullptr);
        }
    }
    return source;
}

std::vector<MediaDevice> CGstDevices::List(MediaDeviceKind kind)
{
    std::vector<MediaDevice> devices;
    if (kind != MediaDeviceKind::Video)
    {
        std::vector<PulseDevice> found;
        ListPulseDevices(kind == MediaDeviceKind::Playback ? PulseDeviceKind::Sink : PulseDeviceKind::Source,
                         found);
        for (const PulseDevice& device : found)
        {
            // A sink's monitor is no microphone, unless the system made it the default recording device.
            if (!device.isMonitor || device.isDefault)
            {
                // The description becomes the shown name and the Pulse name becomes the id, which
                // the volume calls later hand back to Pulse.
                devices.push_back({device.description, device.name, device.isDefault});
            }
        }
        return devices;
    }
    GList* found = Cameras();
    for (GList* item = found; item != nullptr; item = item->next)
    {
        GstDevice* device = GST_DEVICE(item->data);
        MediaDevice entry;
        entry.id = DeviceId(device);
        gchar* name = gst_device_get_display_name(device);
        // A camera without a display name is listed under its id. The assignment copies the text,
        // so name can be freed next, and g_free accepts null.
        entry.name = name != nullptr ? name : entry.id;
        g_free(name);
        entry.isDefault = DeviceFlag(device, "is-default");
        if (!entry.id.empty())
        {
            devices.push_back(std::move(entry));
        }
    }
    g_list_free_full(found, gst_object_unref);
    return devices;
}

// Stores an id only if it is in the current list; a refused one leaves the earlier selection as it
// was. Nothing is switched over here: the stored id takes effect when SelectedOrDefault next reads
// it.
int CGstDevices::Select(MediaDeviceKind kind, const char* id)
{
    if (id == nullptr || *id == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    std::vector<MediaDevice> devices = List(kind);
    bool present =
        std::any_of(devices.begin(), devices.end(), [&](const MediaDevice& d) { return d.id == id; });
    if (!present)
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    switch (kind)
    {
    case MediaDeviceKind::Playback:
        m_sPlaybackDevice = id;
        break;
    case MediaDeviceKind::Recording:
        m_sRecordingDevice = id;
        break;
    case MediaDeviceKind::Video:
        m_sVideoDevice = id;
        break;
    }
    m_reporter.Log(std::string("device selected: ") + id);
    return 0;
}

// Prefers the selected device if it is still listed, then the one marked default, then the first,
// and gives an empty string when the list is empty. With "mic2" selected but unplugged and "mic1"
// and "mic3" listed, the latter as default, the answer is "mic3". The selection itself is not
// cleared, so "mic2" is used again once it is back.
std::string CGstDevices::SelectedOrDefault(MediaDeviceKind kind)
{
    const std::string& selected = kind == MediaDeviceKind::Playback    ? m_sPlaybackDevice
                                  : kind == MediaDeviceKind::Recording ? m_sRecordingDevice
                                                                       : m_sVideoDevice;
    std::vector<MediaDevice> devices = List(kind);
    for (const MediaDevice& device : devices)
    {
        if (device.id == selected)
        {
            return selected;
        }
    }
    for (const MediaDevice& device : devices)
    {
        if (device.isDefault)
        {
            return device.id;
        }
    }
    return devices.empty() ? std::string() : devices.front().id;
}

int CGstDevices::Current(MediaDeviceKind kind, std::string& id)
{
    id = SelectedOrDefault(kind);
    return id.empty() ? ENGINE_ERR_NOT_READY : 0;
}

// Resolves a kind to what the Pulse volume calls need. pulseKind is written only on success, so
// callers must look at the result before using it.
int CGstDevices::SelectedPulseDevice(MediaDeviceKind kind, PulseDeviceKind& pulseKind, std::string& device)
{
    if (kind == MediaDeviceKind::Video)
    {
        return ENGINE_ERR_NOT_SUPPORTED;
    }
    device = SelectedOrDefault(kind);
    if (device.empty())
    {
        return ENGINE_ERR_NOT_READY;
    }
    pulseKind = kind == MediaDeviceKind::Playback ? PulseDeviceKind::Sink : PulseDeviceKind::Source;
    return 0;
}

int CGstDevices::SetVolume(MediaDeviceKind kind, int volume)
{
    PulseDeviceKind pulseKind;
    std::string device;
    const int result = SelectedPulseDevice(kind, pulseKind, device);
    if (result != 0)
    {
        return result;
    }
    // The device is resolved anew at each call, so the volume follows the fallback: with the
    // selected microphone unplugged, it is the default one's volume that changes.
    return SetPulseDeviceVolume(pulseKind, device, volume) ? 0 : ENGINE_ERR_FAILED;
}

int CGstDevices::GetVolume(MediaDeviceKind kind, int& volume)
{
    // Set before anything can fail, so an early return leaves 0 rather than the caller's old
    // value.
    volume = 0;
    PulseDeviceKind pulseKind;
    std::string device;
    const int result = SelectedPulseDevice(kind, pulseKind, device);
    if (result != 0)
    {
        return result;
    }
    return GetPulseDeviceVolume(pulseKind, device, volume) ? 0 : ENGINE_ERR_FAILED;
}

} // namespace vtVideoAudio
