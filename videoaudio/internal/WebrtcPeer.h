#pragma once

// One WebRTC peer connection over webrtcbin, in one of two shapes: a publisher sending the local
// microphone and camera (Opus and VP8), or a subscriber receiving one participant's audio and
// video, playing the audio and drawing the video into a native window. Candidates are gathered
// before a description leaves (they are written into it), only on the configured local address,
// with no TCP candidates and no UPnP; STUN and TURN only when configured.
//
// Offer and answer calls block until webrtcbin is done: call them from a worker, never from the
// GUI thread. The callbacks run on GStreamer's streaming threads.

#include "EngineEvent.h"
#include "GstPipeline.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vtVideoAudio
{

struct WebrtcIceSettings
{
    // The only local address candidates are gathered on; empty = every address of the machine.
    std::string localAddress;
    int portMin = 0;
    int portMax = 0;
    // webrtcbin's forms: stun://host:port; turn(s)://user:password@host:port[?transport=...].
    std::string stunServer;
    std::vector<std::string> turnServers;
    bool relayOnly = false; // only relayed candidates are gathered and used
};

struct WebrtcLocalMedia
{
    std::string microphone;   // sound server source; empty = its default
    std::string camera;       // camera device; empty = none
    bool testPattern = false; // a moving test picture where there is no camera
    bool testTone = false;    // a tone instead of the microphone (simulated participants)
    // How the test picture looks (a test source pattern) and the tone sounds.
    std::string testPicture = "smpte";
    double toneFrequency = 440.0;
    double toneVolume = 0.3;
    int width = 640;
    int height = 360;
    int frameRate = 15;
    // The local view's picture handed over under this name (LocalVideoFeed.h; the camera streams
    // to one reader only); empty = the camera or test picture read here.
    std::string localFeed;
};

struct WebrtcRemoteCallbacks
{
    std::function<void(int width, int height)> firstFrameDecoded;
    std::function<void(int width, int height)> firstFrameShown;
    // RMS level of the received audio in dB (0 = full scale), each report interval.
    std::function<void(double rmsDb)> level;
};

// What has gone through a peer since it started; the counters only grow.
struct WebrtcTraffic
{
    std::uint64_t audioBytes = 0; // sent by a publisher, received by a subscriber
    std::uint64_t videoBytes = 0;
    std::uint64_t audioPackets = 0;
    std::uint64_t audioPacketsLost = 0; // received side only
    double audioJitterMs = 0;           // received side only
    double videoJitterMs = 0;
    std::uint64_t videoFrames = 0; // encoded by a publisher, decoded by a subscriber
    int width = 0;                 // of the video now
    int height = 0;
    // Every medium: packets sent by a publisher or received by a subscriber, and those lost on
    // the way (a publisher's as the media server reports them).
    std::uint64_t packets = 0;
    std::uint64_t packetsLost = 0;
    // Publisher: to the media server and back, from its latest receiver report; 0 = none yet.
    double roundTripMs = 0;
};

class CWebrtcPeer
{
public:
    ~CWebrtcPeer();
    CWebrtcPeer(const CWebrtcPeer&) = delete;
    CWebrtcPeer& operator=(const CWebrtcPeer&) = delete;

    // null with the reason in error when the pipeline cannot be built or started.
    static std::unique_ptr<CWebrtcPeer> MakePublisher(const WebrtcLocalMedia& media,
                                                      const WebrtcIceSettings& ice, std::string& error);
    static std::unique_ptr<CWebrtcPeer> MakeSubscriber(const std::string& speaker, WindowHandle window,
                                                       int levelIntervalMs, const WebrtcIceSettings& ice,
                                                       WebrtcRemoteCallbacks callbacks, std::string& error);

    // Publisher: the offer (with its candidates), then the server's answer.
    bool CreateOffer(std::string& sdp, std::string& error);
    bool SetRemoteAnswer(const std::string& sdp, std::string& error);
    // Subscriber: answers the server's offer.
    bool AnswerOffer(const std::string& offer, std::string& answer, std::string& error);

    // Publisher: silence instead of the microphone; no video at all instead of the picture.
    void SetSendingAudioMuted(bool muted);
    void SetSendingVideoMuted(bool muted);
    // Publisher: the microphone's stream moves to the device; subscriber: the playback to the speaker.
    void SetMicrophone(const std::string& microphone);
    void SetSpeaker(const std::string& speaker);
    // Subscriber: the received audio is not played (its level still measured).
    void SetPlaybackMuted(bool muted);
    // Subscriber: the window the video is drawn into; 0 = not drawn.
    void SetWindow(WindowHandle window);
    // The counters so far; false when webrtcbin gave none in time. Blocks briefly: not for the
    // GUI thread.
    bool ReadTraffic(WebrtcTraffic& traffic);

private:
    CWebrtcPeer();
    bool Setup(const WebrtcIceSettings& ice, std::string& error);
    bool Start(std::string& error);
    bool SetDescription(const char* signal, int type, const std::string& sdp, std::string& error);
    bool CreateDescription(const char* signal, std::string& sdp, std::string& error);
    bool WaitForCandidates(std::string& sdp);
    void OnPadAdded(GstPad* pad);
    bool AddVideoBranch(GstPad* pad);
    bool AddAudioBranch(GstPad* pad);
    GstElement* MakeVideoSink(WindowHandle window);
    void ReplaceVideoSink();

    std::unique_ptr<CGstPipeline> m_pPipeline;
    GstElement* m_pWebrtc = nullptr;
    GstElement* m_pSendVolume = nullptr;
    // Publisher: the source taking the local picture feed, attached while the peer lives.
    GstElement* m_pFeedSource = nullptr;
    GstElement* m_pVideoValve = nullptr;

    // Subscriber side.
    std::string m_sSpeaker;
    int m_nLevelIntervalMs = 200;
    WebrtcRemoteCallbacks m_callbacks;
    std::mutex m_branchMutex;
    WindowHandle m_nWindow = 0;
    GstElement* m_pVideoQueue = nullptr;
    GstElement* m_pVideoSink = nullptr;
    GstElement* m_pPlaybackVolume = nullptr;
    bool m_bPlaybackMuted = false;
    std::atomic<std::uint64_t> m_nVideoFrames{0};
    int m_nSentWidth = 0;
    int m_nSentHeight = 0;
    GstElement* m_pVideoDecoder = nullptr;
    std::atomic<bool> m_bFirstDecoded{false};
    std::atomic<bool> m_bFirstShown{false};

    std::mutex m_iceMutex;
    std::vector<std::pair<unsigned, std::string>> m_candidates;
    bool m_bGathered = false;
};

// Writes the gathered candidates into each media section that has none (bundled sections share
// the first section's), each followed by end-of-candidates.
std::string SdpWithCandidates(const std::string& sdp,
                              const std::vector<std::pair<unsigned, std::string>>& candidates);

} // namespace vtVideoAudio
