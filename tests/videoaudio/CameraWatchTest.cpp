// Cameras coming and going. A device provider of the test's own stands in for the system's
// cameras: it has one camera when the engine starts watching, and the test plugs in and pulls out
// another (TestCameras.h).

#include "EngineEventReceiver.h"
#include "GstMediaEngine.h"
#include "LocalVideoFeed.h"
#include "TestCameras.h"

#include <QApplication>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace vtVideoAudio;

namespace
{

// The two cameras are told apart by their pictures: the tests expect frames of this one to read as
// "red" in CFeedReader and those of PLUGGED_CAMERA as "blue".
const char CAMERA_AT_START[] = "/dev/quillon-test-camera-red";
const char PLUGGED_CAMERA[] = "/dev/quillon-test-camera-blue";

struct DeviceState
{
    std::string id;
    int type;
    int state;
};

// Collects the engine's device reports under a mutex, so they may come from any thread. Each test
// declares it before the engine, so it is destroyed after the engine that holds a pointer to it.
class CDeviceStates : public IMediaEngineEventHandler
{
public:
    void OnVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The id is copied into a string of its own. A null id becomes an empty one, because
        // building a std::string from a null pointer is undefined.
        m_states.push_back({deviceId != nullptr ? deviceId : "", deviceType, deviceState});
        m_changed.notify_all();
    }

    // Counts exact repeats, so a test can demand one report and no duplicate. Unlike WaitFor it
    // also checks the device type, so a report with the right id but the wrong type is not
    // counted.
    int Count(const std::string& id, int state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count_if(
            m_states.begin(), m_states.end(),
            [&](const DeviceState& s)
            { return s.id == id && s.type == ENGINE_DEVICE_VIDEO_CAPTURE && s.state == state; }));
    }

    // Blocks the calling thread for up to 3 seconds without running the Qt event loop, so the
    // report has to come from another thread. The condition is tested before the first wait, so a
    // report that came before the call counts too.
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

    // Counts the reports of all devices, so a test can rule out reports it did not ask about.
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

// Takes the engine's local picture as a sender does and tells the colour of its last frame.
class CFeedReader
{
public:
    explicit CFeedReader(const std::string& feed)
    {
        m_pPipeline = gst_pipeline_new(nullptr);
        m_pSource = MakeLocalVideoFeedSource(feed);
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* caps = gst_element_factory_make("capsfilter", nullptr);
        m_pSink = gst_element_factory_make("appsink", nullptr);
        // With RGB forced here, Colour() can read byte 0 of a pixel as red and byte 2 as blue,
        // whatever format the feed delivers.
        GstCaps* rgb = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", nullptr);
        g_object_set(caps, "caps", rgb, nullptr);
        gst_caps_unref(rgb);
        // Frames are handed over without waiting for the clock. The queue of one that drops the
        // older frame keeps the newest picture for Colour() and never holds up the pipeline when
        // nobody reads.
        g_object_set(m_pSink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
        // The bin takes over the elements, so the destructor unrefs the pipeline alone. The source
        // and sink pointers kept here are valid as long as the pipeline is.
        gst_bin_add_many(GST_BIN(m_pPipeline), m_pSource, convert, caps, m_pSink, nullptr);
        gst_element_link_many(m_pSource, convert, caps, m_pSink, nullptr);
        gst_element_set_state(m_pPipeline, GST_STATE_PLAYING);
    }
    ~CFeedReader()
    {
        // Detached while the source still exists: the last reference to the pipeline takes its
        // elements along.
        DetachLocalVideoFeed(m_pSource);
        gst_element_set_state(m_pPipeline, GST_STATE_NULL);
        gst_object_unref(m_pPipeline);
    }
    CFeedReader(const CFeedReader&) = delete;
    CFeedReader& operator=(const CFeedReader&) = delete;

    // "red", "blue", or what else the middle pixel of the newest frame is.
    std::string Colour()
    {
        // Waits at most 10 ms. Without a new frame the last colour stands, so polling faster than
        // the frame rate does not flicker; before the first frame that is the empty string.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_pSink), 10 * GST_MSECOND);
        if (sample == nullptr)
        {
            return m_sLast;
        }
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ) && map.size >= 3)
        {
            // Half the bytes, rounded down to the start of a 3-byte pixel. A 160x90 frame has
            // 43200 bytes, which gives offset 21600, the start of row 45. The size check above
            // keeps pixel[2] inside the buffer.
            const std::size_t middle = (map.size / 2) / 3 * 3;
            const guint8* pixel = map.data + middle;
            m_sLast = pixel[0] > 200 && pixel[2] < 50   ? "red"
                      : pixel[2] > 200 && pixel[0] < 50 ? "blue"
                                                        : "other";
            gst_buffer_unmap(buffer, &map);
        }
        // The buffer belongs to the sample, so it is unmapped before the sample is released.
        gst_sample_unref(sample);
        return m_sLast;
    }

private:
    GstElement* m_pPipeline = nullptr;
    GstElement* m_pSource = nullptr;
    GstElement* m_pSink = nullptr;
    std::string m_sLast;
};

TEST(CameraWatchTest, CamerasComingAndGoingAreReportedAndListed)
{
    CDeviceStates states;
    {
        // The engine lives in an inner scope, so it is gone before the reports are counted below
        // and can add none in between.
        CGstMediaEngine engine(GstMediaEngineOptions{});
        MediaEngineContext context;
        context.eventHandler = &states;
        context.appId = "0123456789abcdef0123456789abcdef";
        engine.Initialize(context);
        EXPECT_TRUE(Lists(engine, CAMERA_AT_START));

        GstDeviceProvider* provider = TestCameraProvider();
        ASSERT_NE(provider, nullptr);
        GstDevice* camera = MakeTestCamera(PLUGGED_CAMERA);
        gst_device_provider_device_add(provider, camera);
        EXPECT_TRUE(states.WaitFor(PLUGGED_CAMERA, ENGINE_DEVICE_STATE_ACTIVE));
        EXPECT_TRUE(Lists(engine, PLUGGED_CAMERA));
        // Choosing the plugged camera gives the later check its meaning: without this the current
        // camera would be the first one anyway.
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

// Another camera chosen during the preview reaches the view and its senders at once; pulled out,
// the picture goes on from the camera that is left.
TEST(CameraWatchTest, ChosenCameraReachesThePreviewAndFallsBackWhenPulledOut)
{
    CDeviceStates states;
    QWidget window;
    window.resize(160, 90);
    window.show();
    CGstMediaEngine engine(GstMediaEngineOptions{});
    MediaEngineContext context;
    context.eventHandler = &states;
    context.appId = "0123456789abcdef0123456789abcdef";
    engine.Initialize(context);
    VideoCanvas canvas;
    canvas.window = window.winId();
    engine.SetupLocalVideo(canvas);
    ASSERT_EQ(engine.StartPreview(), 0);
    // Declared after the engine and so destroyed before it: the reader detaches while the engine
    // behind the feed still exists.
    CFeedReader sender(engine.LocalVideoFeed());
    // This WaitFor runs the Qt event loop while it polls, unlike the one of CDeviceStates, which
    // blocks the thread.
    EXPECT_TRUE(WaitFor([&] { return sender.Colour() == "red"; }, 5000)) << sender.Colour();

    GstDeviceProvider* provider = TestCameraProvider();
    ASSERT_NE(provider, nullptr);
    GstDevice* camera = MakeTestCamera(PLUGGED_CAMERA);
    gst_device_provider_device_add(provider, camera);
    ASSERT_TRUE(states.WaitFor(PLUGGED_CAMERA, ENGINE_DEVICE_STATE_ACTIVE));
    ASSERT_EQ(engine.SelectDevice(MediaDeviceKind::Video, PLUGGED_CAMERA), 0);
    EXPECT_TRUE(WaitFor([&] { return sender.Colour() == "blue"; }, 5000)) << sender.Colour();

    // No SelectDevice follows, so the red picture expected below has to come from the engine's own
    // change of camera.
    gst_device_provider_device_remove(provider, camera);
    EXPECT_TRUE(states.WaitFor(PLUGGED_CAMERA, ENGINE_DEVICE_STATE_UNPLUGGED));
    EXPECT_TRUE(WaitFor([&] { return sender.Colour() == "red"; }, 5000)) << sender.Colour();
    engine.StopPreview();
    gst_object_unref(camera);
    gst_object_unref(provider);
}

} // namespace

int main(int argc, char** argv)
{
    // GStreamer has to be initialised before anything is registered with it, and the first camera
    // is registered before any engine exists, so that the engines find it from the start.
    gst_init(&argc, &argv);
    if (!RegisterTestCameras({CAMERA_AT_START}))
    {
        // Differs from the 1 that RUN_ALL_TESTS returns for failed tests, so a failed set-up can
        // be told apart.
        return 2;
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
