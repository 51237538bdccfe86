/*
 * Builds and drives one WebRTC connection around GStreamer's webrtcbin: either a publisher sending
 * audio and optionally video, or a subscriber playing what arrives. Both apply the ICE settings
 * and start their pipeline; the caller then runs the offer and answer exchange, in which
 * webrtcbin's asynchronous replies are turned into blocking calls. Gathered ICE candidates are
 * written into the description itself, so they need no exchange of their own. One mutex guards the
 * candidates, another the receiving branches, since GStreamer's threads change both while callers
 * use the peer.
 */
#include "WebrtcPeer.h"

#include "LocalVideoFeed.h"
#include "VolumeMeter.h"

#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/video/videooverlay.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <sstream>
#include <thread>

namespace vtVideoAudio
{
namespace
{

// Set both on the payloader and in the caps behind it, which have to agree. Both numbers lie in
// RTP's dynamic range, 96 to 127.
constexpr int VIDEO_PAYLOAD = 96;
constexpr int AUDIO_PAYLOAD = 111;
// AddRtpStats tells audio from video by these rates, so the two must differ.
constexpr int VIDEO_CLOCK_RATE = 90000;
constexpr int AUDIO_CLOCK_RATE = 48000;
constexpr int NEGOTIATION_TIMEOUT_MS = 5000;
// Statistics are read while the channel may be going: never wait long for them.
constexpr int STATS_TIMEOUT_MS = 500;

// A promise's reply waited for at most timeoutMs; the waiting side may give up before webrtcbin
// answers, so the state lives as long as either needs it.
struct PromiseState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

// The promise carries a heap-allocated shared_ptr of its own, deleted together with it, so an
// answer after a time-out still finds a live state. The caller has to unreference the returned
// promise.
GstPromise* NewPromise(std::shared_ptr<PromiseState>& state)
{
    state = std::make_shared<PromiseState>();
    return gst_promise_new_with_change_func(
        [](GstPromise*, gpointer data)
        {
            auto& held = *static_cast<std::shared_ptr<PromiseState>*>(data);
            std::lock_guard<std::mutex> lock(held->mutex);
            held->done = true;
            held->changed.notify_all();
        },
        new std::shared_ptr<PromiseState>(state),
        [](gpointer data) { delete static_cast<std::shared_ptr<PromiseState>*>(data); });
}

bool WaitPromise(const std::shared_ptr<PromiseState>& state, GstPromise* promise,
                 int timeoutMs = NEGOTIATION_TIMEOUT_MS)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    // Testing done as the predicate covers a reply that came before the wait began, and wake-ups
    // without a cause.
    bool done =
        state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; });
    // done is also set when a promise is interrupted or expires, so its result is checked as well.
    // By then gst_promise_wait returns at once.
    return done && gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
}

// Takes over the caller's caps: the element holds its own reference after g_object_set, so this
// one is dropped.
void SetCaps(GstElement* capsfilter, GstCaps* caps)
{
    g_object_set(capsfilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

void SetIfPresent(GstElement* element, const char* property, int value)
{
    // Looking the property up first avoids GLib's warning about an unknown one, for properties
    // that not every element or version has. The value travels as an int, which suits int and
    // boolean properties.
    if (element != nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(element), property) != nullptr)
    {
        g_object_set(element, property, value, nullptr);
    }
}

void PadSize(GstPad* pad, int& width, int& height)
{
    // Before the caps are negotiated, width and height keep the values the caller put in them.
    if (GstCaps* caps = gst_pad_get_current_caps(pad))
    {
        const GstStructure* structure = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(structure, "width", &width);
        gst_structure_get_int(structure, "height", &height);
        gst_caps_unref(caps);
    }
}

// Calls `once` with the frame size at the first buffer through the pad, if `flag` was not yet set.
void OnFirstBuffer(GstElement* element, const char* padName, std::atomic<bool>& flag,
                   const std::function<void(int, int)>& once)
{
    // The flag is held by address and must outlive the element; the function is copied.
    struct Probe
    {
        std::atomic<bool>* flag;
        std::function<void(int, int)> once;
    };
    GstPad* pad = gst_element_get_static_pad(element, padName);
    if (pad == nullptr)
    {
        return;
    }
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* probed, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn
        {
            auto* probe = static_cast<Probe*>(data);
            // The exchange lets a single probe win. A replaced video sink gets a new probe on the
            // same flag, finds it set and does not report a first frame again.
            if (!probe->flag->exchange(true) && probe->once)
            {
                int width = 0;
                int height = 0;
                PadSize(probed, width, height);
                probe->once(width, height);
            }
            // Removed after its first buffer whether or not it reported, so later frames pass
            // without it.
            return GST_PAD_PROBE_REMOVE;
        },
        new Probe{&flag, once}, [](gpointer data) { delete static_cast<Probe*>(data); });
    gst_object_unref(pad);
}

// Counts the buffers through the pad for as long as the element lives.
void CountBuffers(GstElement* element, const char* padName, std::atomic<std::uint64_t>& count)
{
    GstPad* pad = gst_element_get_static_pad(element, padName);
    if (pad == nullptr)
    {
        return;
    }
    // The counter is handed over by address and raised on a streaming thread, so it has to be
    // atomic and must outlive the element.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn
        {
            ++*static_cast<std::atomic<std::uint64_t>*>(data);
            return GST_PAD_PROBE_OK;
        },
        &count, nullptr);
    gst_object_unref(pad);
}

// A stream's cumulative "packets-lost" (a 32- or 64-bit integer by the GStreamer version); below
// zero (duplicates) counts as none.
std::uint64_t PacketsLost(const GstStructure* stats)
{
    const GValue* value = gst_structure_get_value(stats, "packets-lost");
    gint64 lost = 0;
    if (value != nullptr && G_VALUE_HOLDS_INT64(value))
    {
        lost = g_value_get_int64(value);
    }
    else if (value != nullptr && G_VALUE_HOLDS_INT(value))
    {
        lost = g_value_get_int(value);
    }
    return lost > 0 ? static_cast<std::uint64_t>(lost) : 0;
}

// Adds one RTP stream's statistics (a field of webrtcbin's report) to the traffic. A bundled
// stream's "kind" may name the wrong medium; its clock rate tells them apart.
gboolean AddRtpStats(GQuark, const GValue* value, gpointer data)
{
    if (!GST_VALUE_HOLDS_STRUCTURE(value))
    {
        // TRUE keeps gst_structure_foreach going; FALSE would end it and leave out the remaining
        // streams.
        return TRUE;
    }
    const GstStructure* stats = gst_value_get_structure(value);
    GstWebRTCStatsType type = GST_WEBRTC_STATS_CODEC;
    const GstStructure* source = nullptr;
    if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
    {
        return TRUE;
    }
    auto& traffic = *static_cast<WebrtcTraffic*>(data);
    if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP)
    {
        // What the media server's receiver reports say of a stream sent to it.
        double roundTrip = 0;
        if (gst_structure_get_double(stats, "round-trip-time", &roundTrip) && roundTrip > 0)
        {
            // The slowest stream counts: 0.08 s and 0.12 s give 120 ms.
            traffic.roundTripMs = std::max(traffic.roundTripMs, roundTrip * 1000.0);
        }
        // Losses of what this side sends are known only to the receiver, so they come from its
        // report; losses of received streams are added further down.
        traffic.packetsLost += PacketsLost(stats);
        return TRUE;
    }
    if (type != GST_WEBRTC_STATS_INBOUND_RTP && type != GST_WEBRTC_STATS_OUTBOUND_RTP)
    {
        return TRUE;
    }
    const GValue* sourceValue = gst_structure_get_value(stats, "gst-rtpsource-stats");
    if (sourceValue != nullptr && GST_VALUE_HOLDS_STRUCTURE(sourceValue))
    {
        source = gst_value_get_structure(sourceValue);
    }
    int clockRate = -1;
    if (source == nullptr || !gst_structure_get_int(source, "clock-rate", &clockRate) ||
        (clockRate != AUDIO_CLOCK_RATE && clockRate != VIDEO_CLOCK_RATE))
    {
        return TRUE; // nothing has come through it yet
    }
    bool audio = clockRate == AUDIO_CLOCK_RATE;
    bool inbound = type == GST_WEBRTC_STATS_INBOUND_RTP;
    guint64 bytes = 0;
    // A missing field leaves the zero from above, so nothing is added.
    gst_structure_get_uint64(stats, inbound ? "bytes-received" : "bytes-sent", &bytes);
    (audio ? traffic.audioBytes : traffic.videoBytes) += bytes;
    guint64 packets = 0;
    gst_structure_get_uint64(stats, inbound ? "packets-received" : "packets-sent", &packets);
    traffic.packets += packets;
    if (audio)
    {
        traffic.audioPackets += packets;
    }
    if (inbound)
    {
        const std::uint64_t lost = PacketsLost(stats);
        double jitter = 0;
        traffic.packetsLost += lost;
        if (audio)
        {
            traffic.audioPacketsLost += lost;
        }
        // Converted from seconds. Unlike the counters this is not summed: with several streams of
        // one medium, the last one read stands.
        if (gst_structure_get_double(stats, "jitter", &jitter) && jitter > 0)
        {
            (audio ? traffic.audioJitterMs : traffic.videoJitterMs) = jitter * 1000.0;
        }
    }
    return TRUE;
}

// Builds a branch behind a pad of a running pipeline. Elements must share a bin before they can be
// linked, so each is added and then linked to its predecessor. The chain must not be empty, as its
// first element supplies the pad to link to.
bool AddAndLink(GstElement* bin, GstPad* from, std::initializer_list<GstElement*> chain)
{
    GstElement* previous = nullptr;
    for (GstElement* element : chain)
    {
        if (element == nullptr)
        {
            return false;
        }
        gst_bin_add(GST_BIN(bin), element);
        if (previous != nullptr && !gst_element_link(previous, element))
        {
            return false;
        }
        previous = element;
    }
    GstPad* sink = gst_element_get_static_pad(*chain.begin(), "sink");
    bool linked = gst_pad_link(from, sink) == GST_PAD_LINK_OK;
    gst_object_unref(sink);
    // New elements start out stopped even inside a running pipeline, and data would get no further
    // than the first of them without this.
    for (GstElement* element : chain)
    {
        gst_element_sync_state_with_parent(element);
    }
    return linked;
}

} // namespace

// Copies the description line by line and appends candidates to each media section that has none,
// closing it with end-of-candidates. With audio as section 0, video as section 1 and candidates
// for index 0 only, both sections get the same candidate lines. Empty lines are dropped and line
// ends become CR LF.
std::string SdpWithCandidates(const std::string& sdp,
                              const std::vector<std::pair<unsigned, std::string>>& candidates)
{
    std::istringstream lines(sdp);
    std::ostringstream out;
    std::string line;
    // -1 stands for the session part ahead of the first m= line, which gets no candidates.
    int section = -1;
    bool sectionHasCandidates = false;
    auto closeSection = [&]
    {
        if (section < 0 || sectionHasCandidates)
        {
            return;
        }
        bool any = false;
        for (int pass = 0; pass < 2 && !any; ++pass)
        {
            // A section of its own candidates, or else the first section's (bundled).
            unsigned wanted = pass == 0 ? static_cast<unsigned>(section) : 0u;
            for (const auto& candidate : candidates)
            {
                if (candidate.first == wanted)
                {
                    out << "a=" << candidate.second << "\r\n";
                    any = true;
                }
            }
        }
        out << "a=end-of-candidates\r\n";
    };
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.empty())
        {
            continue;
        }
        if (line.rfind("m=", 0) == 0)
        {
            // The finished section is closed before the counter moves on, since closeSection reads
            // the number and the flag that belong to it.
            closeSection();
            ++section;
            sectionHasCandidates = false;
        }
        if (line.rfind("a=candidate:", 0) == 0 || line == "a=end-of-candidates")
        {
            sectionHasCandidates = true;
        }
        out << line << "\r\n";
    }
    // The last section has no following m= line to close it.
    closeSection();
    return out.str();
}

CWebrtcPeer::CWebrtcPeer() = default;

// The feed is detached while its source element still exists, before the pipeline stops. A peer
// given up halfway through construction ends here too, so nothing may assume a complete one.
CWebrtcPeer::~CWebrtcPeer()
{
    if (m_pFeedSource != nullptr)
    {
        DetachLocalVideoFeed(m_pFeedSource);
    }
    if (m_pPipeline != nullptr)
    {
        m_pPipeline->Stop();
    }
}

// Adds webrtcbin and applies the ICE settings. It needs m_pPipeline and has to run before Start,
// because the handlers that collect candidates are connected at its end. On false the error is
// filled in and the factories drop the peer.
bool CWebrtcPeer::Setup(const WebrtcIceSettings& ice, std::string& error)
{
    m_pWebrtc = m_pPipeline->Add("webrtcbin");
    if (m_pWebrtc == nullptr)
    {
        error = "webrtcbin is missing";
        return false;
    }
    // Max-bundle puts all media on one transport, which is why SdpWithCandidates may reuse the
    // first section's candidates. The latency is the jitter buffer's, in milliseconds.
    g_object_set(m_pWebrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 100u, nullptr);
    GstWebRTCICE* agent = nullptr;
    // g_object_get hands over a reference, so the exits below have to release the agent.
    g_object_get(m_pWebrtc, "ice-agent", &agent, nullptr);
    if (agent == nullptr)
    {
        error = "webrtcbin has no ICE agent";
        return false;
    }
    SetIfPresent(GST_ELEMENT_CAST(agent), "ice-tcp", FALSE);
    // A lower port of 0, or an upper port below the lower one, leaves the choice to the agent.
    if (ice.portMin > 0 && ice.portMax >= ice.portMin)
    {
        g_object_set(agent, "max-rtp-port", ice.portMax, "min-rtp-port", ice.portMin, nullptr);
    }
    // Never ask routers for port mappings: nothing but the media itself leaves this peer.
    GObject* nice = nullptr;
    // The inner agent and its upnp switch are both looked up first, as they depend on the ICE
    // implementation in use.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "agent") != nullptr)
    {
        g_object_get(agent, "agent", &nice, nullptr);
    }
    if (nice != nullptr)
    {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(nice), "upnp") != nullptr)
        {
            g_object_set(nice, "upnp", FALSE, nullptr);
        }
        g_object_unref(nice);
    }
    // Candidates are then gathered from this address. One that the agent refuses ends the set-up,
    // rather than falling back to other interfaces.
    if (!ice.localAddress.empty())
    {
        gboolean added = FALSE;
        g_signal_emit_by_name(agent, "add-local-ip-address", ice.localAddress.c_str(), &added);
        if (!added)
        {
            gst_object_unref(agent);
            error = "ICE address not usable: " + ice.localAddress;
            return false;
        }
    }
    gst_object_unref(agent);
    if (!ice.stunServer.empty())
    {
        g_object_set(m_pWebrtc, "stun-server", ice.stunServer.c_str(), nullptr);
    }
    // One refused server fails the whole set-up. The message leaves out the URI, since a TURN URI
    // for webrtcbin can hold the user name and password.
    for (const std::string& turn : ice.turnServers)
    {
        gboolean added = FALSE;
        g_signal_emit_by_name(m_pWebrtc, "add-turn-server", turn.c_str(), &added);
        if (!added)
        {
            error = "a TURN server was not taken";
            return false;
        }
    }
    // Only TURN candidates are used under this policy; without a TURN server none are found, and
    // WaitForCandidates fails.
    if (ice.relayOnly)
    {
        g_object_set(m_pWebrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    }

    // Emitted on one of webrtcbin's threads, hence the lock. mline is the index of the media
    // section, which SdpWithCandidates matches against its own count.
    g_signal_connect(m_pWebrtc, "on-ice-candidate",
                     G_CALLBACK(+[](GstElement*, guint mline, gchar* candidate, gpointer self)
                                {
                                    auto* peer = static_cast<CWebrtcPeer*>(self);
                                    std::lock_guard<std::mutex> lock(peer->m_iceMutex);
                                    peer->m_candidates.emplace_back(mline, candidate);
                                }),
                     this);
    g_signal_connect(m_pWebrtc, "notify::ice-gathering-state",
                     G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, gpointer self)
                                {
                                    auto* peer = static_cast<CWebrtcPeer*>(self);
                                    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
                                    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
                                    // Gathering passes through other states first; only the final
                                    // one lets WaitForCandidates return before its deadline.
                                    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
                                    {
                                        std::lock_guard<std::mutex> lock(peer->m_iceMutex);
                                        peer->m_bGathered = true;
                                    }
                                }),
                     this);
    return true;
}

bool CWebrtcPeer::Start(std::string& error)
{
    if (!m_pPipeline->Start())
    {
        error = "WebRTC pipeline did not start";
        return false;
    }
    return true;
}

// Builds the whole sending pipeline, links it into webrtcbin and starts it. The video part is
// added only for a local feed, a camera or a test pattern. On failure it returns null with the
// error set, and the unique_ptr takes the half-built peer down.
std::unique_ptr<CWebrtcPeer> CWebrtcPeer::MakePublisher(const WebrtcLocalMedia& media,
                                                        const WebrtcIceSettings& ice, std::string& error)
{
    std::unique_ptr<CWebrtcPeer> peer(new CWebrtcPeer());
    peer->m_pPipeline = std::make_unique<CGstPipeline>("publisher");
    CGstPipeline& pipeline = *peer->m_pPipeline;
    if (!peer->Setup(ice, error))
    {
        return nullptr;
    }

    GstElement* audioSource = pipeline.Add(media.testTone ? "audiotestsrc" : "pulsesrc");
    GstElement* audioConvert = pipeline.Add("audioconvert");
    GstElement* resample = pipeline.Add("audioresample");
    peer->m_pSendVolume = pipeline.Add("volume");
    GstElement* opus = pipeline.Add("opusenc");
    GstElement* audioPay = pipeline.Add("rtpopuspay");
    GstElement* audioCaps = pipeline.Add("capsfilter");
    if (!pipeline.Link({audioSource, audioConvert, resample, peer->m_pSendVolume, opus, audioPay, audioCaps,
                        peer->m_pWebrtc}))
    {
        error = "audio sending could not be built";
        return nullptr;
    }
    if (media.testTone)
    {
        g_object_set(audioSource, "is-live", TRUE, "freq", media.toneFrequency, "volume", media.toneVolume,
                     nullptr);
    }
    else if (!media.microphone.empty())
    {
        // With no name given, the property stays unset and pulsesrc records from the server's
        // default source.
        g_object_set(audioSource, "device", media.microphone.c_str(), nullptr);
    }
    // The sources are fixed in the offer: the server maps packets to streams by them, and a slow
    // microphone would otherwise leave its stream out.
    guint audioSsrc = g_random_int();
    SetCaps(audioCaps,
            gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
                                G_TYPE_STRING, "OPUS", "payload", G_TYPE_INT, AUDIO_PAYLOAD, "clock-rate",
                                G_TYPE_INT, AUDIO_CLOCK_RATE, "encoding-params", G_TYPE_STRING, "2", "ssrc",
                                G_TYPE_UINT, audioSsrc, nullptr));
    // The payloader gets the same payload type and source number as the caps, so that the packets
    // match what the offer announces.
    g_object_set(audioPay, "pt", AUDIO_PAYLOAD, "ssrc", audioSsrc, nullptr);

    // A local feed takes precedence over a camera, and a camera over the test pattern.
    if (!media.localFeed.empty() || !media.camera.empty() || media.testPattern)
    {
        GstElement* videoSource = nullptr;
        if (!media.localFeed.empty())
        {
            videoSource = pipeline.Adopt(MakeLocalVideoFeedSource(media.localFeed));
            // Kept so that the destructor can detach the feed.
            peer->m_pFeedSource = videoSource;
        }
        else
        {
            videoSource = pipeline.Add(media.camera.empty() ? "videotestsrc" : "v4l2src");
        }
        GstElement* convert = pipeline.Add("videoconvert");
        GstElement* scale = pipeline.Add("videoscale");
        GstElement* rate = pipeline.Add("videorate");
        GstElement* rawCaps = pipeline.Add("capsfilter");
        peer->m_pVideoValve = pipeline.Add("valve");
        GstElement* queue = pipeline.Add("queue");
        GstElement* vp8 = pipeline.Add("vp8enc");
        GstElement* videoPay = pipeline.Add("rtpvp8pay");
        GstElement* videoCaps = pipeline.Add("capsfilter");
        // The valve sits ahead of the encoder, so muted video costs no encoding. The queue behind
        // it puts the encoder on a thread of its own.
        if (!pipeline.Link({videoSource, convert, scale, rate, rawCaps, peer->m_pVideoValve, queue, vp8,
                            videoPay, videoCaps, peer->m_pWebrtc}))
        {
            error = "video sending could not be built";
            return nullptr;
        }
        if (media.localFeed.empty() && media.camera.empty())
        {
            g_object_set(videoSource, "is-live", TRUE, nullptr);
            gst_util_set_object_arg(G_OBJECT(videoSource), "pattern", media.testPicture.c_str());
        }
        else if (media.localFeed.empty())
        {
            g_object_set(videoSource, "device", media.camera.c_str(), nullptr);
        }
        // With the scaler and rate element before it, this brings any source to one format, size
        // and rate, so the encoder's input stays the same.
        SetCaps(rawCaps, gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                             G_TYPE_INT, media.width, "height", G_TYPE_INT, media.height,
                                             "framerate", GST_TYPE_FRACTION, media.frameRate, 1, nullptr));
        // Frames are only dropped to the rate, never held back to repeat them: a held frame
        // waits for the next one, a whole frame period of delay.
        g_object_set(rate, "drop-only", TRUE, nullptr);
        // At most two raw frames wait here; the limits by bytes and time are switched off with 0.
        // Leaky 2 throws out the oldest frame, so a slow encoder loses pictures instead of
        // building up delay.
        g_object_set(queue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                     "leaky", 2, nullptr);
        // Real time: no frames held back for look-ahead, a key frame every two seconds.
        g_object_set(vp8, "deadline", gint64(1), "lag-in-frames", 0, "cpu-used", 8, "target-bitrate", 500000,
                     "keyframe-max-dist", media.frameRate * 2, "end-usage", 1, nullptr);
        // Counted behind the encoder, and so behind the valve: muted video does not raise the
        // number.
        CountBuffers(vp8, "src", peer->m_nVideoFrames);
        peer->m_nSentWidth = media.width;
        peer->m_nSentHeight = media.height;
        guint videoSsrc = g_random_int();
        g_object_set(videoPay, "pt", VIDEO_PAYLOAD, "picture-id-mode", 2, "ssrc", videoSsrc, nullptr);
        SetCaps(videoCaps,
                gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name",
                                    G_TYPE_STRING, "VP8", "payload", G_TYPE_INT, VIDEO_PAYLOAD, "clock-rate",
                                    G_TYPE_INT, VIDEO_CLOCK_RATE, "ssrc", G_TYPE_UINT, videoSsrc,
                                    // Key frame requests (a subscriber joining, a picture
                                    // lost) reach the encoder, rather than every new
                                    // subscriber waiting for the next regular key frame.
                                    "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, "rtcp-fb-ccm-fir",
                                    G_TYPE_BOOLEAN, TRUE, nullptr));
    }

    // Linking to webrtcbin created a transceiver for each stream, by default for both directions.
    // Send-only has to be set before the offer is made, or the offer would invite media back.
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(peer->m_pWebrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers != nullptr && i < transceivers->len; ++i)
    {
        g_object_set(g_array_index(transceivers, GstWebRTCRTPTransceiver*, i), "direction",
                     GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    }
    if (transceivers != nullptr)
    {
        g_array_unref(transceivers);
    }
    if (!peer->Start(error))
    {
        return nullptr;
    }
    return peer;
}

// Starts with webrtcbin alone; OnPadAdded builds the playing branches once media arrives. The
// speaker, window, level interval and callbacks are stored beforehand because those branches read
// them. An interval of 0 or less becomes 200 ms.
std::unique_ptr<CWebrtcPeer> CWebrtcPeer::MakeSubscriber(const std::string& speaker, WindowHandle window,
                                                         int levelIntervalMs, const WebrtcIceSettings& ice,
                                                         WebrtcRemoteCallbacks callbacks, std::string& error)
{
    std::unique_ptr<CWebrtcPeer> peer(new CWebrtcPeer());
    peer->m_pPipeline = std::make_unique<CGstPipeline>("subscriber");
    peer->m_sSpeaker = speaker;
    peer->m_nWindow = window;
    peer->m_nLevelIntervalMs = levelIntervalMs > 0 ? levelIntervalMs : 200;
    peer->m_callbacks = std::move(callbacks);
    if (!peer->Setup(ice, error))
    {
        return nullptr;
    }
    // Connected before the pipeline starts, so that no pad is missed.
    g_signal_connect(peer->m_pWebrtc, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer self) {
                         static_cast<CWebrtcPeer*>(self)->OnPadAdded(pad);
                     }),
                     peer.get());
    // A plain pointer, since the peer owns the pipeline that keeps this handler.
    CWebrtcPeer* self = peer.get();
    peer->m_pPipeline->SetMessageHandler(
        [self](GstMessage* message)
        {
            double rmsDb = 0;
            // LevelRms turns down the messages of other elements, so only level reports reach the
            // callback.
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && LevelRms(message, rmsDb) &&
                self->m_callbacks.level)
            {
                self->m_callbacks.level(rmsDb);
            }
        });
    if (!peer->Start(error))
    {
        return nullptr;
    }
    return peer;
}

// Polls every 10 ms until gathering is complete or five seconds have passed, then writes what was
// found into sdp. The result is false when there is no candidate at all.
bool CWebrtcPeer::WaitForCandidates(std::string& sdp)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NEGOTIATION_TIMEOUT_MS);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_iceMutex);
            // A STUN or TURN server that never answers holds gathering up: what the others
            // gave by the deadline goes.
            if (m_bGathered || std::chrono::steady_clock::now() > deadline)
            {
                sdp = SdpWithCandidates(sdp, m_candidates);
                return !m_candidates.empty();
            }
        }
        // Slept without the lock, so the signal handlers can go on storing candidates.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Creates the description, sets it as the local one and waits for candidates. The order is fixed,
// because gathering starts only once the local description is set. Each of the three waits has its
// own limit of five seconds, so the call may block for about fifteen.
bool CWebrtcPeer::CreateDescription(const char* signal, std::string& sdp, std::string& error)
{
    std::shared_ptr<PromiseState> state;
    GstPromise* promise = NewPromise(state);
    g_signal_emit_by_name(m_pWebrtc, signal, nullptr, promise);
    GstWebRTCSessionDescription* description = nullptr;
    if (WaitPromise(state, promise))
    {
        const GstStructure* reply = gst_promise_get_reply(promise);
        // webrtcbin names the field of its reply after the kind of description asked for.
        const char* field = std::string(signal) == "create-offer" ? "offer" : "answer";
        if (reply != nullptr)
        {
            // The structure hands out a copy, so the description outlives the promise and is freed
            // separately below.
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        }
    }
    gst_promise_unref(promise);
    if (description == nullptr)
    {
        error = std::string("webrtcbin gave no description (") + signal + ")";
        return false;
    }
    GstPromise* set = NewPromise(state);
    g_signal_emit_by_name(m_pWebrtc, "set-local-description", description, set);
    bool done = WaitPromise(state, set);
    gst_promise_unref(set);
    // Converted before the result is checked, so that one path frees the description in both
    // cases.
    gchar* text = gst_sdp_message_as_text(description->sdp);
    sdp = text;
    g_free(text);
    gst_webrtc_session_description_free(description);
    if (!done)
    {
        error = "local description not taken";
        return false;
    }
    if (!WaitForCandidates(sdp))
    {
        error = "no ICE candidates gathered";
        return false;
    }
    return true;
}

// Parses the text and gives it to webrtcbin under the named signal. type is a GstWebRTCSDPType
// passed as an int.
bool CWebrtcPeer::SetDescription(const char* signal, int type, const std::string& sdp, std::string& error)
{
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.c_str(), &message) != GST_SDP_OK)
    {
        error = "unreadable session description";
        return false;
    }
    // The new description takes over the message, so freeing the description frees both.
    GstWebRTCSessionDescription* description =
        gst_webrtc_session_description_new(static_cast<GstWebRTCSDPType>(type), message);
    std::shared_ptr<PromiseState> state;
    GstPromise* promise = NewPromise(state);
    g_signal_emit_by_name(m_pWebrtc, signal, description, promise);
    bool done = WaitPromise(state, promise);
    const GstStructure* reply = done ? gst_promise_get_reply(promise) : nullptr;
    // A refused description is answered with a reply as well, one carrying an error field, so a
    // reply alone does not mean success. It belongs to the promise and has to be read before the
    // promise is released.
    if (reply != nullptr && gst_structure_has_field(reply, "error"))
    {
        done = false;
    }
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    if (!done)
    {
        error = "remote description refused";
    }
    return done;
}

bool CWebrtcPeer::CreateOffer(std::string& sdp, std::string& error)
{
    return CreateDescription("create-offer", sdp, error);
}

bool CWebrtcPeer::SetRemoteAnswer(const std::string& sdp, std::string& error)
{
    return SetDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, sdp, error);
}

// The offer must be applied before an answer can be made from it. When the first step fails the
// second is skipped, and its error message stands.
bool CWebrtcPeer::AnswerOffer(const std::string& offer, std::string& answer, std::string& error)
{
    return SetDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, offer, error) &&
           CreateDescription("create-answer", answer, error);
}

// Muting in the volume element keeps the audio stream running with silence. A subscriber has no
// such element, and the call does nothing.
void CWebrtcPeer::SetSendingAudioMuted(bool muted)
{
    if (m_pSendVolume != nullptr)
    {
        g_object_set(m_pSendVolume, "mute", muted ? TRUE : FALSE, nullptr);
    }
}

// A closed valve stops the frames altogether, unlike muted audio. Without a video part there is no
// valve and nothing to do.
void CWebrtcPeer::SetSendingVideoMuted(bool muted)
{
    if (m_pVideoValve != nullptr)
    {
        g_object_set(m_pVideoValve, "drop", muted ? TRUE : FALSE, nullptr);
    }
}

void CWebrtcPeer::SetMicrophone(const std::string& microphone)
{
    // A publisher built with the test tone has no pulsesrc to change.
    m_pPipeline->SetDeviceOf("pulsesrc", microphone);
}

void CWebrtcPeer::SetSpeaker(const std::string& speaker)
{
    // The name is stored as well as applied, so an audio branch built later opens on the chosen
    // device. The lock keeps OnPadAdded from building one in between.
    std::lock_guard<std::mutex> lock(m_branchMutex);
    m_sSpeaker = speaker;
    m_pPipeline->SetDeviceOf("pulsesink", speaker);
}

void CWebrtcPeer::SetPlaybackMuted(bool muted)
{
    std::lock_guard<std::mutex> lock(m_branchMutex);
    // Remembered for a branch that does not exist yet; AddAudioBranch applies it.
    m_bPlaybackMuted = muted;
    if (m_pPlaybackVolume != nullptr)
    {
        g_object_set(m_pPlaybackVolume, "mute", muted ? TRUE : FALSE, nullptr);
    }
}

// Fills traffic with webrtcbin's running totals, not with differences since the last call. When no
// statistics arrive in time the result is false, but the frame count and picture size are filled
// in anyway.
bool CWebrtcPeer::ReadTraffic(WebrtcTraffic& traffic)
{
    traffic = WebrtcTraffic();
    std::shared_ptr<PromiseState> state;
    GstPromise* promise = NewPromise(state);
    g_signal_emit_by_name(m_pWebrtc, "get-stats", nullptr, promise);
    bool done = WaitPromise(state, promise, STATS_TIMEOUT_MS);
    const GstStructure* reply = done ? gst_promise_get_reply(promise) : nullptr;
    if (reply != nullptr)
    {
        // Has to come before the promise is released, because the reply belongs to it.
        gst_structure_foreach(reply, AddRtpStats, &traffic);
    }
    gst_promise_unref(promise);
    traffic.videoFrames = m_nVideoFrames.load();
    traffic.width = m_nSentWidth;
    traffic.height = m_nSentHeight;
    std::lock_guard<std::mutex> lock(m_branchMutex);
    // On a subscriber the size comes from the decoder's output; until that is negotiated, the
    // values set above remain.
    if (m_pVideoDecoder != nullptr)
    {
        GstPad* src = gst_element_get_static_pad(m_pVideoDecoder, "src");
        PadSize(src, traffic.width, traffic.height);
        gst_object_unref(src);
    }
    // Only the pointer is compared, as the structure itself went with the promise.
    return reply != nullptr;
}

// Called by webrtcbin when a pad appears; it sends the pad to the branch for its medium. Input
// pads are signalled as well and are passed over.
void CWebrtcPeer::OnPadAdded(GstPad* pad)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
    {
        return;
    }
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A pad without negotiated caps is asked what it can carry, which names the medium too.
    if (caps == nullptr)
    {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    std::string media;
    if (caps != nullptr && gst_caps_get_size(caps) > 0)
    {
        const char* value = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
        // Copied, because the string belongs to the caps released below.
        media = value != nullptr ? value : "";
    }
    if (caps != nullptr)
    {
        gst_caps_unref(caps);
    }
    std::lock_guard<std::mutex> lock(m_branchMutex);
    // The pointers set by the two builders mark a medium as taken, so a second pad of the same
    // kind gets no branch.
    if (media == "video" && m_pVideoQueue == nullptr)
    {
        AddVideoBranch(pad);
    }
    else if (media == "audio" && m_pPlaybackVolume == nullptr)
    {
        AddAudioBranch(pad);
    }
}

// Makes the sink for a window. Window 0 gets a fakesink, where frames still flow, so decoding and
// its counters go on with nothing on screen. The result is null when neither real sink is
// available.
GstElement* CWebrtcPeer::MakeVideoSink(WindowHandle window)
{
    if (window == 0)
    {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        return sink;
    }
    // glimagesink scales to the window; ximagesink is the fallback where GL is missing.
    GstElement* sink = gst_element_factory_make("glimagesink", nullptr);
    if (sink == nullptr)
    {
        sink = gst_element_factory_make("ximagesink", nullptr);
    }
    if (sink == nullptr)
    {
        return nullptr;
    }
    // Frames are shown as they arrive, instead of being held until their timestamps.
    g_object_set(sink, "sync", FALSE, nullptr);
    SetIfPresent(sink, "force-aspect-ratio", FALSE);
    // Set before the sink starts, since it would otherwise open a window of its own.
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), static_cast<guintptr>(window));
    // The sink takes no mouse or keyboard events, which are left to the window's owner.
    gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(sink), FALSE);
    OnFirstBuffer(sink, "sink", m_bFirstShown, m_callbacks.firstFrameShown);
    return sink;
}

// Called with m_branchMutex held. The queue separates decoding from drawing, and its output pad is
// where SetWindow later blocks the stream to change the sink.
bool CWebrtcPeer::AddVideoBranch(GstPad* pad)
{
    GstElement* depay = gst_element_factory_make("rtpvp8depay", nullptr);
    GstElement* decode = gst_element_factory_make("vp8dec", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    m_pVideoQueue = gst_element_factory_make("queue", nullptr);
    m_pVideoSink = MakeVideoSink(m_nWindow);
    if (m_pVideoQueue != nullptr)
    {
        g_object_set(m_pVideoQueue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                     "leaky", 2, nullptr);
    }
    if (decode != nullptr)
    {
        OnFirstBuffer(decode, "src", m_bFirstDecoded, m_callbacks.firstFrameDecoded);
        CountBuffers(decode, "src", m_nVideoFrames);
        // ReadTraffic takes the picture size from this element.
        m_pVideoDecoder = decode;
    }
    return AddAndLink(m_pPipeline->Element(), pad, {depay, decode, convert, m_pVideoQueue, m_pVideoSink});
}

// Called with m_branchMutex held, so the speaker and mute state it reads cannot change while the
// branch is built.
bool CWebrtcPeer::AddAudioBranch(GstPad* pad)
{
    GstElement* depay = gst_element_factory_make("rtpopusdepay", nullptr);
    GstElement* decode = gst_element_factory_make("opusdec", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    // The level sits before the volume element that mutes playback: a participant muted here still
    // has their speech measured for the volume reports.
    GstElement* level = gst_element_factory_make("level", nullptr);
    m_pPlaybackVolume = gst_element_factory_make("volume", nullptr);
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    // The interval is in nanoseconds: 200 ms becomes 200,000,000. The posted messages go to the
    // handler set in MakeSubscriber.
    if (level != nullptr)
    {
        g_object_set(level, "interval", static_cast<guint64>(m_nLevelIntervalMs) * GST_MSECOND,
                     "post-messages", TRUE, nullptr);
    }
    if (m_pPlaybackVolume != nullptr)
    {
        g_object_set(m_pPlaybackVolume, "mute", m_bPlaybackMuted ? TRUE : FALSE, nullptr);
    }
    if (sink != nullptr && !m_sSpeaker.empty())
    {
        g_object_set(sink, "device", m_sSpeaker.c_str(), nullptr);
    }
    return AddAndLink(m_pPipeline->Element(), pad,
                      {depay, decode, convert, resample, level, m_pPlaybackVolume, sink});
}

void CWebrtcPeer::SetWindow(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_branchMutex);
    // The same window again needs no new sink.
    if (window == m_nWindow)
    {
        return;
    }
    m_nWindow = window;
    if (m_pVideoQueue == nullptr)
    {
        return; // the branch takes it when the video arrives
    }
    // Swap the sink while the queue's output is held.
    GstPad* src = gst_element_get_static_pad(m_pVideoQueue, "src");
    // The probe fires on the queue's streaming thread when the next item reaches the pad.
    // SetWindow therefore returns without waiting, and the old sink stays in use until then.
    gst_pad_add_probe(
        src, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo*, gpointer self) -> GstPadProbeReturn
        {
            static_cast<CWebrtcPeer*>(self)->ReplaceVideoSink();
            return GST_PAD_PROBE_REMOVE;
        },
        this, nullptr);
    gst_object_unref(src);
}

// Runs inside the blocking probe, so nothing flows between the queue and the sink. It reads
// m_nWindow only now: after several quick calls of SetWindow, the latest window is used.
void CWebrtcPeer::ReplaceVideoSink()
{
    std::lock_guard<std::mutex> lock(m_branchMutex);
    // Made before the old sink is touched, so if none can be had the old one keeps working.
    GstElement* sink = MakeVideoSink(m_nWindow);
    if (sink == nullptr)
    {
        return;
    }
    if (m_pVideoSink != nullptr)
    {
        // The old sink has to be stopped before the bin lets go of it, as an element must be in
        // the NULL state when its last reference is dropped.
        gst_element_unlink(m_pVideoQueue, m_pVideoSink);
        gst_element_set_state(m_pVideoSink, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pPipeline->Element()), m_pVideoSink);
    }
    m_pVideoSink = sink;
    gst_bin_add(GST_BIN(m_pPipeline->Element()), sink);
    gst_element_link(m_pVideoQueue, sink);
    // The added sink does not follow the running pipeline by itself; without this the queue would
    // push into a stopped element as soon as the probe is removed.
    gst_element_sync_state_with_parent(sink);
}

} // namespace vtVideoAudio
