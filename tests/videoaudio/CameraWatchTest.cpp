// Cameras coming and going. A device provider of the test's own stands in for the system's
// cameras: it has one camera when the engine starts watching, and the test plugs in and pulls out
// another.

#include "GstMediaEngine.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace vtVideoAudio;

namespace
{

struct QuillonTestCamera
{
    GstDevice parent;
};

struct QuillonTestCameraClass
{
    GstDeviceClass parent_class;
};

G_DEFINE_TYPE(QuillonTestCamera, quillon_test_camera, GST_TYPE_DEVICE)

void quillon_test_camera_class_init(QuillonTestCameraClass*) {}
void quillon_test_camera_init(QuillonTestCamera*) {}

GstDevice* MakeCamera(const char* path)
{
    GstStructure* properties =
        gst_structure_new("quillon-test-camera", "device.path", G_TYPE_STRING, path, nullptr);
    GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
    auto* camera = GST_DEVICE(g_object_new(quillon_test_camera_get_type(), "display-name",
                                           "Quillon test camera", "device-class", "Video/Source", "caps",
                                           caps, "properties", properties, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(properties);
    gst_object_ref_sink(camera);
    return camera;
}

const char CAMERA_AT_START[] = "/dev/quillon-test-camera0";
const char PLUGGED_CAMERA[] = "/dev/quillon-test-camera1";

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
    return nullptr;
}

// Like a system provider, it finds what is already plugged in when it starts.
gboolean StartWithOneCamera(GstDeviceProvider* provider)
{
    GstDevice* camera = MakeCamera(CAMERA_AT_START);
    gst_device_provider_device_add(provider, camera);
    gst_object_unref(camera);
    return TRUE;
}

void StopNothing(GstDeviceProvider*) {}

void quillon_test_cameras_class_init(QuillonTestCamerasClass* klass)
{
    GstDeviceProviderClass* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = ProbeNothing;
    providerClass->start = StartWithOneCamera;
    providerClass->stop = StopNothing;
    gst_device_provider_class_set_static_metadata(providerClass, "Quillon test cameras", "Video/Source",
                                                  "Cameras the test plugs in", "QuillonStudent");
}

void quillon_test_cameras_init(QuillonTestCameras*) {}

gboolean RegisterTestCameras(GstPlugin* plugin)
{
    return gst_device_provider_register(plugin, "quillontestcameras", GST_RANK_PRIMARY,
                                        quillon_test_cameras_get_type());
}

struct DeviceState
{
    std::string id;
    int type;
    int state;
};

class CDeviceStates : public IMediaEngineEventHandler
{
public:
    void OnVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back({deviceId != nullptr ? deviceId : "", deviceType, deviceState});
        m_changed.notify_all();
    }

    int Count(const std::string& id, int state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count_if(
            m_states.begin(), m_states.end(),
            [&](const DeviceState& s)
            { return s.id == id && s.type == ENGINE_DEVICE_VIDEO_CAPTURE && s.state == state; }));
    }

    bool WaitFor(const std::string& id, int state)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(3),
                                  [&]
                                  {
                                      return std::any_of(m_states.begin(), m_states.end(),
                                                         [&](const DeviceState& s)
                                                         { return s.id == id && s.state == state; });
                                  });
    }

    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DeviceState> m_states;
};

bool Lists(CGstMediaEngine& engine, const std::string& id)
{
    std::vector<MediaDevice> cameras = engine.ListDevices(MediaDeviceKind::Video);
    return std::any_of(cameras.begin(), cameras.end(),
                       [&](const MediaDevice& camera) { return camera.id == id; });
}

TEST(CameraWatchTest, CamerasComingAndGoingAreReportedAndListed)
{
    CDeviceStates states;
    {
        CGstMediaEngine engine(GstMediaEngineOptions{});
        MediaEngineContext context;
        context.eventHandler = &states;
        context.appId = "0123456789abcdef0123456789abcdef";
        engine.Initialize(context);
        EXPECT_TRUE(Lists(engine, CAMERA_AT_START));

        GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("quillontestcameras");
        ASSERT_NE(provider, nullptr);
        GstDevice* camera = MakeCamera(PLUGGED_CAMERA);
        gst_device_provider_device_add(provider, camera);
        EXPECT_TRUE(states.WaitFor(PLUGGED_CAMERA, ENGINE_DEVICE_STATE_ACTIVE));
        EXPECT_TRUE(Lists(engine, PLUGGED_CAMERA));
        EXPECT_EQ(engine.SelectDevice(MediaDeviceKind::Video, PLUGGED_CAMERA), 0);

        gst_device_provider_device_remove(provider, camera);
        EXPECT_TRUE(states.WaitFor(PLUGGED_CAMERA, ENGINE_DEVICE_STATE_UNPLUGGED));
        EXPECT_FALSE(Lists(engine, PLUGGED_CAMERA));
        std::string current;
        EXPECT_EQ(engine.CurrentDevice(MediaDeviceKind::Video, current), 0);
        EXPECT_EQ(current, CAMERA_AT_START) << "the pulled-out camera is no longer the current one";
        gst_object_unref(camera);
        gst_object_unref(provider);
    }
    // Once each, and nothing for the camera that was there from the start.
    EXPECT_EQ(states.Count(PLUGGED_CAMERA, ENGINE_DEVICE_STATE_ACTIVE), 1);
    EXPECT_EQ(states.Count(PLUGGED_CAMERA, ENGINE_DEVICE_STATE_UNPLUGGED), 1);
    EXPECT_EQ(states.Size(), 2u);
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "quillontestcameras",
                                    "Test cameras", RegisterTestCameras, "1.0", "LGPL", "quillon",
                                    "QuillonStudent", "https://localhost/"))
    {
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
