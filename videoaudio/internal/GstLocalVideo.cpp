/*
 * Draws the camera, or a test pattern, into a window through one GStreamer pipeline and offers the
 * same picture to the senders under a feed name. Show decides whether to stop, keep or replace the
 * pipeline; Make chooses the camera, links and sets up the elements, and starts them through
 * Start. A probe on the window's sink then reports the first picture from the streaming thread.
 * The order matters: the old pipeline must be gone before a new one is made, and the window must
 * be set before the start.
 */
#include "GstLocalVideo.h"

#include "EngineReporter.h"
#include "GstDevices.h"
#include "GstPipeline.h"
#include "LocalVideoFeed.h"

#include <gst/video/videooverlay.h>

#include <chrono>
#include <cstdint>

namespace vtVideoAudio
{

namespace
{

// Method 4 of videoflip turns the picture left to right.
constexpr int FLIP_NONE = 0;
constexpr int FLIP_HORIZONTAL = 4;

GstElement* AddSource(CGstPipeline& pipeline, CGstDevices& devices, const std::string& camera)
{
    if (!camera.empty())
    {
        return pipeline.Adopt(devices.MakeCameraSource(camera));
    }
    GstElement* source = pipeline.Add("videotestsrc");
    if (source != nullptr)
    {
        // A live source makes its frames at the pace of the clock, as a camera does. Without it
        // the pattern would run as fast as the pipeline takes the frames, since the window's sink
        // does not wait either.
        g_object_set(source, "is-live", TRUE, nullptr);
    }
    return source;
}

// glimagesink scales to the window; ximagesink is the fallback where GL is missing.
GstElement* AddWindowSink(CGstPipeline& pipeline)
{
    GstElement* sink = gst_element_factory_make("glimagesink", nullptr);
    if (sink == nullptr)
    {
        sink = gst_element_factory_make("ximagesink", nullptr);
    }
    if (sink != nullptr)
    {
        // The bin takes over the new element's floating reference, so the sink lives and dies with
        // the pipeline.
        gst_bin_add(GST_BIN(pipeline.Element()), sink);
    }
    return sink;
}

void LimitToProfile(GstElement* rate, GstElement* caps, const VideoProfile& profile)
{
    // Only dropped to the profile's rate: repeating a frame holds it until the next one comes.
    g_object_set(rate, "drop-only", TRUE, nullptr);
    // GST_TYPE_FRACTION takes two numbers, here the rate and 1. The default profile gives width
    // 640, height 360 and framerate 15/1; a camera running at 30 then loses every second frame.
    GstCaps* size =
        gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, profile.width, "height", G_TYPE_INT,
                            profile.height, "framerate", GST_TYPE_FRACTION, profile.frameRate, 1, nullptr);
    g_object_set(caps, "caps", size, nullptr);
    // The capsfilter keeps a reference of its own, so the one made here is given back.
    gst_caps_unref(size);
}

void DrawIntoWindow(GstElement* sink, WindowHandle window)
{
    // Each frame is drawn when it arrives instead of being held until its timestamp is due, which
    // keeps the view's delay short.
    g_object_set(sink, "sync", FALSE, nullptr);
    // Not every sink has this property, and setting an unknown one raises a GLib warning. Turned
    // off, the picture fills the whole window even when the proportions differ.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "force-aspect-ratio") != nullptr)
    {
        g_object_set(sink, "force-aspect-ratio", FALSE, nullptr);
    }
    // Must happen before the pipeline starts, or the sink opens a window of its own.
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), static_cast<guintptr>(window));
    // Input belongs to the application's window, not to the sink.
    gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(sink), FALSE);
}

// The first buffer at the window's sink: the camera (or the pattern in its place) delivers, so it
// is ready and this is its first picture.
void ReportFirstFrame(GstElement* sink, CEngineReporter& reporter)
{
    struct FirstFrame
    {
        CEngineReporter* reporter;
        std::chrono::steady_clock::time_point start;
    };
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    // The probe runs on the streaming thread. Its data is freed by the last function, which
    // GStreamer calls when the probe is removed, or when the pad goes away without having seen a
    // buffer.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* probed, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn
        {
            auto* first = static_cast<FirstFrame*>(data);
            int width = 0;
            int height = 0;
            // The caps are settled before the first buffer comes, so the size is normally known
            // here; without caps it is reported as 0 x 0.
            if (GstCaps* current = gst_pad_get_current_caps(probed))
            {
                const GstStructure* structure = gst_caps_get_structure(current, 0);
                gst_structure_get_int(structure, "width", &width);
                gst_structure_get_int(structure, "height", &height);
                gst_caps_unref(current);
            }
            // Counted from the moment the probe was attached, shortly before the pipeline's start,
            // so the time the camera needs to open is included.
            int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - first->start)
                                               .count());
            // The numbers are captured by value because the probe's data is freed as soon as the
            // probe is removed.
            first->reporter->Emit(
                [width, height, elapsed](IMediaEngineEventHandler& handler)
                {
                    handler.OnCameraReady();
                    handler.OnFirstLocalVideoFrame(width, height, elapsed);
                });
            // Removing the probe makes this a single report for each pipeline; a rebuilt picture
            // reports its first frame again.
            return GST_PAD_PROBE_REMOVE;
        },
        new FirstFrame{&reporter, std::chrono::steady_clock::now()},
        [](gpointer data) { delete static_cast<FirstFrame*>(data); });
    gst_object_unref(pad);
}

} // namespace

CGstLocalVideo::CGstLocalVideo(CEngineReporter& reporter, CGstDevices& devices, bool testPattern)
    : m_reporter(reporter), m_devices(devices), m_bTestPattern(testPattern)
{
}

// Defined here because destroying the unique_ptr needs the complete CGstPipeline, which the header
// only declares.
CGstLocalVideo::~CGstLocalVideo() = default;

void CGstLocalVideo::Show(WindowHandle window, const VideoProfile& profile, bool mirror, bool rebuild)
{
    if (window == 0)
    {
        // The event is tied to a running picture, so asking again for window 0 does not report a
        // second stop.
        if (m_pPipeline != nullptr)
        {
            Stop();
            m_reporter.Log("local video stopped");
            m_reporter.Emit([](IMediaEngineEventHandler& handler) { handler.OnVideoStopped(); });
        }
        return;
    }
    if (m_pPipeline != nullptr && m_nWindow == window && !rebuild)
    {
        return;
    }
    // The old pipeline is destroyed first because a plain assignment would run Make while it still
    // holds the camera and the feed's name. If Make then fails, no pipeline is left and the next
    // Show tries again.
    m_pPipeline.reset();
    m_pPipeline = Make(window, profile, mirror);
    m_nWindow = m_pPipeline != nullptr ? window : 0;
}

void CGstLocalVideo::Stop()
{
    m_pPipeline.reset();
    m_nWindow = 0;
    m_sCamera.clear();
}

std::string CGstLocalVideo::Feed() const
{
    // The object's address keeps the name distinct among live objects and the same through every
    // rebuild, so senders can stay attached while the pipeline is replaced.
    return "quillon-local-video-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

std::unique_ptr<CGstPipeline> CGstLocalVideo::Make(WindowHandle window, const VideoProfile& profile,
                                                   bool mirror)
{
    std::string camera = m_devices.SelectedOrDefault(MediaDeviceKind::Video);
    m_sCamera = camera;
    // Having neither a camera nor the pattern is not reported as an error; the view just stays
    // empty.
    if (camera.empty() && !m_bTestPattern)
    {
        return nullptr;
    }
    auto pipeline = std::make_unique<CGstPipeline>("local-video");
    GstElement* source = AddSource(*pipeline, m_devices, camera);
    GstElement* convert = pipeline->Add("videoconvert");
    GstElement* scale = pipeline->Add("videoscale");
    GstElement* rate = pipeline->Add("videorate");
    GstElement* caps = pipeline->Add("capsfilter");
    GstElement* flip = pipeline->Add("videoflip");
    GstElement* sinkConvert = pipeline->Add("videoconvert");
    GstElement* sink = AddWindowSink(*pipeline);
    if (sink == nullptr)
    {
        return nullptr;
    }
    // The unmirrored picture also goes to the channel's sending side: a camera streams to one reader
    // only. The view has a thread of its own, or its sink holds up the sender; the sender's side
    // hands each frame on as it comes (LocalVideoFeed.h).
    GstElement* tee = pipeline->Add("tee");
    GstElement* viewQueue = pipeline->Add("queue");
    GstElement* feed = pipeline->Adopt(MakeLocalVideoFeedSink(Feed()));
    // The branches split after the capsfilter, so both get the profile's size and rate, while
    // videoflip sits only in the window's branch and leaves the senders' picture unmirrored. An
    // early return destroys the half-built pipeline with the elements it owns.
    if (!pipeline->Link({source, convert, scale, rate, caps, tee, viewQueue, flip, sinkConvert, sink}) ||
        !pipeline->Link({tee, feed}))
    {
        m_reporter.Log("local video could not be built");
        return nullptr;
    }
    LimitToProfile(rate, caps, profile);
    // The local view shows the user as a mirror would.
    g_object_set(flip, "method", mirror ? FLIP_HORIZONTAL : FLIP_NONE, nullptr);
    DrawIntoWindow(sink, window);
    ReportFirstFrame(sink, m_reporter);
    if (!Start(*pipeline, camera))
    {
        return nullptr;
    }
    return pipeline;
}

bool CGstLocalVideo::Start(CGstPipeline& pipeline, const std::string& camera)
{
    // The watch is set up before the start so that errors raised while the camera opens are caught
    // too.
    m_reporter.WatchErrors(pipeline, "local video");
    if (!pipeline.Start())
    {
        m_reporter.Log("local video did not start");
        m_reporter.Emit([](IMediaEngineEventHandler& handler)
                        { handler.OnError(ENGINE_ERROR_DEVICE_START, "video device could not be started"); });
        return false;
    }
    m_reporter.Log(camera.empty() ? "local video started (test pattern)" : "local video started: " + camera);
    return true;
}

} // namespace vtVideoAudio
