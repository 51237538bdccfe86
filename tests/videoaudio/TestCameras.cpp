/*
 * Registers a static GStreamer plugin whose device provider announces cameras that draw their
 * pictures with videotestsrc. The paths given to RegisterTestCameras wait in g_atStart until the
 * provider starts, and then each one becomes a device. Further cameras come from MakeTestCamera
 * and are added to the provider by the test. A camera carries its path in the "device.path"
 * property, and the element made for it derives its colour from there.
 */
#include "TestCameras.h"

#include <cstring>

namespace
{

std::vector<std::string> g_atStart;

struct QuillonTestCamera
{
    // GObject casts between an instance and its parent type, so the parent struct has to stay the
    // first member.
    GstDevice parent;
};

struct QuillonTestCameraClass
{
    GstDeviceClass parent_class;
};

G_DEFINE_TYPE(QuillonTestCamera, quillon_test_camera, GST_TYPE_DEVICE)

GstElement* MakeCameraPicture(GstDevice* device, const gchar* name)
{
    GstElement* source = gst_element_factory_make("videotestsrc", name);
    GstStructure* properties = gst_device_get_properties(device);
    const char* path = properties != nullptr ? gst_structure_get_string(properties, "device.path") : nullptr;
    // For "/dev/quillon-test-camera-red" this points at "-red", and colour + 1 below skips the
    // dash. A path without a dash gives a black picture.
    const char* colour = path != nullptr ? std::strrchr(path, '-') : nullptr;
    g_object_set(source, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", colour != nullptr ? colour + 1 : "black");
    // path and colour point into this structure, so it is freed only after the pattern is set.
    if (properties != nullptr)
    {
        gst_structure_free(properties);
    }
    return source;
}

void quillon_test_camera_class_init(QuillonTestCameraClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = MakeCameraPicture;
}

void quillon_test_camera_init(QuillonTestCamera*) {}

struct QuillonTestCameras
{
    GstDeviceProvider parent;
};

struct QuillonTestCamerasClass
{
    GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(QuillonTestCameras, quillon_test_cameras, GST_TYPE_DEVICE_PROVIDER)

GList* ProbeNothing(GstDeviceProvider*)
{
    // A null GList is the empty list, so cameras appear only through a started provider.
    return nullptr;
}

// Like a system provider, it finds what is already plugged in when it starts.
gboolean StartWithCameras(GstDeviceProvider* provider)
{
    for (const std::string& path : g_atStart)
    {
        GstDevice* camera = MakeTestCamera(path.c_str());
        gst_device_provider_device_add(provider, camera);
        // The provider took its own reference when the device was added, so the one from
        // MakeTestCamera is given back.
        gst_object_unref(camera);
    }
    return TRUE;
}

void StopNothing(GstDeviceProvider*) {}

void quillon_test_cameras_class_init(QuillonTestCamerasClass* klass)
{
    GstDeviceProviderClass* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = ProbeNothing;
    providerClass->start = StartWithCameras;
    providerClass->stop = StopNothing;
    gst_device_provider_class_set_static_metadata(providerClass, "Quillon test cameras", "Video/Source",
                                                  "Cameras the test plugs in", "QuillonStudent");
}

void quillon_test_cameras_init(QuillonTestCameras*) {}

gboolean RegisterProvider(GstPlugin* plugin)
{
    return gst_device_provider_register(plugin, "quillontestcameras", GST_RANK_PRIMARY,
                                        quillon_test_cameras_get_type());
}

} // namespace

bool RegisterTestCameras(std::vector<std::string> atStart)
{
    // Stored before registering, because StartWithCameras reads the list whenever the provider is
    // started.
    g_atStart = std::move(atStart);
    return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "quillontestcameras",
                                      "Test cameras", RegisterProvider, "1.0", "LGPL", "quillon",
                                      "QuillonStudent", "https://localhost/") != FALSE;
}

GstDeviceProvider* TestCameraProvider()
{
    return gst_device_provider_factory_get_by_name("quillontestcameras");
}

GstDevice* MakeTestCamera(const char* path)
{
    GstStructure* properties =
        gst_structure_new("quillon-test-camera", "device.path", G_TYPE_STRING, path, nullptr);
    GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
    auto* camera = GST_DEVICE(g_object_new(quillon_test_camera_get_type(), "display-name",
                                           "Quillon test camera", "device-class", "Video/Source", "caps",
                                           caps, "properties", properties, nullptr));
    // The device holds its own caps reference and its own copy of the properties, so both locals
    // are released here.
    gst_caps_unref(caps);
    gst_structure_free(properties);
    // A new GstObject starts with a floating reference; sinking it gives the caller one to unref.
    gst_object_ref_sink(camera);
    return camera;
}
