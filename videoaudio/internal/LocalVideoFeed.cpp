/*
 * Keeps a process-wide table of live appsrc elements, each filed under a feed name, and copies a
 * frame handed to it to the sources filed under that name. Frames come in through an appsink whose
 * callback calls the push function directly. One mutex guards the table during attach, detach and
 * push, so a source can't leave the table while a frame is being given to it. Attaching must be
 * paired with detaching, because the table holds its own reference to the element.
 */
#include "LocalVideoFeed.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <map>
#include <mutex>

namespace vtVideoAudio
{

namespace
{

std::mutex g_feedMutex;
// Attached sources (each holding a reference) and the name of the feed each takes.
std::map<GstElement*, std::string> g_feedSources;

// A sender's queue holds this many frames at most; older ones go first.
constexpr guint FEED_SOURCE_BUFFERS = 2;
constexpr int APPSRC_LEAKY_DOWNSTREAM = 2;

} // namespace

GstElement* MakeLocalVideoFeedSource(const std::string& feed)
{
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    if (source == nullptr)
    {
        return nullptr;
    }
    // Each frame is stamped with the sender's running time as it arrives.
    g_object_set(source, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "block", FALSE,
                 "max-buffers", static_cast<guint64>(FEED_SOURCE_BUFFERS), "min-latency", gint64(0), nullptr);
    // g_object_set warns about a property the class doesn't have, so this one is set only where
    // the installed appsrc offers it.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "leaky-type") != nullptr)
    {
        g_object_set(source, "leaky-type", APPSRC_LEAKY_DOWNSTREAM, nullptr);
    }
    std::lock_guard<std::mutex> lock(g_feedMutex);
    // gst_object_ref leaves the floating reference in place, so the caller can still hand the
    // element to a bin while the table keeps its own.
    g_feedSources.emplace(GST_ELEMENT(gst_object_ref(source)), feed);
    return source;
}

// A pointer not in the table is left alone, so detaching twice drops only one reference.
void DetachLocalVideoFeed(GstElement* appsrc)
{
    std::lock_guard<std::mutex> lock(g_feedMutex);
    auto found = g_feedSources.find(appsrc);
    if (found != g_feedSources.end())
    {
        g_feedSources.erase(found);
        gst_object_unref(appsrc);
    }
}

void PushLocalVideoFeed(const std::string& feed, GstSample* sample)
{
    // The buffer and caps are borrowed from the sample and must not be unreferenced here.
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    if (buffer == nullptr)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(g_feedMutex);
    for (const auto& attached : g_feedSources)
    {
        if (attached.second != feed)
        {
            continue;
        }
        GstAppSrc* source = GST_APP_SRC(attached.first);
        if (caps != nullptr)
        {
            GstCaps* current = gst_app_src_get_caps(source);
            // Caps are set only when they differ, for example after a change of frame size, not
            // again for each frame.
            if (current == nullptr || !gst_caps_is_equal(current, caps))
            {
                gst_app_src_set_caps(source, caps);
            }
            if (current != nullptr)
            {
                gst_caps_unref(current);
            }
        }
        // The frame's memory is shared; its times are the capture's and are stamped anew there.
        GstBuffer* copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(copy) = GST_CLOCK_TIME_NONE;
        // The push takes ownership of the copy, so there is no unref; its result is not checked
        // and the loop goes on to the next source.
        gst_app_src_push_buffer(source, copy);
    }
}

GstElement* MakeLocalVideoFeedSink(const std::string& feed)
{
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (sink == nullptr)
    {
        return nullptr;
    }
    g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn
    {
        if (GstSample* sample = gst_app_sink_pull_sample(appsink))
        {
            PushLocalVideoFeed(*static_cast<std::string*>(data), sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    // The appsink owns this heap copy of the name and frees it through the destroy callback, so
    // feed needn't outlive the call.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::string(feed),
                               [](gpointer data) { delete static_cast<std::string*>(data); });
    return sink;
}

} // namespace vtVideoAudio
