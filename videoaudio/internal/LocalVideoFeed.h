#pragma once

// The local picture handed from the capture to the senders of this process by name: the capture's
// appsink gives each frame to every appsrc attached under its name at once, so a sender waits for
// no clock of its own between the camera and the encoder. A feed's source may change (another
// camera) while its senders stay attached.

#include <gst/gst.h>

#include <string>

namespace vtVideoAudio
{

// A live appsrc (floating) that takes the feed's frames as they come, the oldest dropped when it
// falls behind. It stays attached until DetachLocalVideoFeed.
GstElement* MakeLocalVideoFeedSource(const std::string& feed);
void DetachLocalVideoFeed(GstElement* appsrc);

// An appsink handing every frame it gets to the feed's attached sources.
GstElement* MakeLocalVideoFeedSink(const std::string& feed);

// Hands one frame to the feed's attached sources (what the feed's appsink does for each frame).
void PushLocalVideoFeed(const std::string& feed, GstSample* sample);

} // namespace vtVideoAudio
