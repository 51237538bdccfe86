/*
 * Turns the call operations of a lesson into engine calls and parameter settings, and builds the
 * vendor that owns the device and channel objects. Operations first prepare the shared engine,
 * then either call it directly or send a key with a JSON or boolean value through the EngineSet
 * helpers. The engine is shared with the device object, so a preview or event window set there is
 * the same one that is changed here.
 */
#include "MediaChannelObject.h"

#include "EngineEventHandler.h"
#include "EngineText.h"
#include "Log.h"
#include "MediaDeviceObject.h"
#include "MediaEngineState.h"

#include <cstdio>

namespace vtVideoAudio
{

namespace
{

constexpr int VIDEO_PROFILE_CAPTURE = 40;
constexpr int VIDEO_PROFILE_CHANNEL = 50;

// May return null when the engine can't be prepared, so callers that use the pointer check it
// first.
IMediaEngine* Engine()
{
    PrepareMediaEngine(nullptr);
    return MediaEngine();
}

const char* JsonBool(bool value)
{
    return value ? "true" : "false";
}

VideoCanvas Canvas(WindowHandle window, std::uint32_t uid)
{
    VideoCanvas canvas;
    canvas.window = window;
    canvas.renderMode = ENGINE_RENDER_MODE_HIDDEN;
    canvas.uid = uid;
    canvas.priv = nullptr;
    return canvas;
}

} // namespace

// Members are initialised in their order of declaration, speakers first, so Engine() has prepared
// the engine before MediaEngine() is read for the other two.
CMediaChannelObject::CMediaChannelObject()
    : m_speakers(Engine()), m_microphones(MediaEngine()), m_cameras(MediaEngine())
{
}

CMediaChannelObject::~CMediaChannelObject()
{
    m_cameras.Release();
    m_microphones.Release();
    m_speakers.Release();
}

void CMediaChannelObject::SetEventWindow(WindowHandle window)
{
    PrepareMediaEngine(nullptr);
    EngineEventHandler().SetEventWindow(window);
}

// An empty name or a missing engine ends the call before anything is changed. A name that doesn't
// fit is found only after video has been set up, so the local picture stays configured though no
// channel is joined. The caller gets no result; it appears only in the log.
void CMediaChannelObject::JoinChannel(ChannelJoinInfo info)
{
    IMediaEngine* engine = Engine();
    if (info.channelName.empty() || engine == nullptr)
    {
        return;
    }
    // The results do not change the sequence: every step is made whatever the earlier ones gave.
    engine->SetVideoProfile(VIDEO_PROFILE_CAPTURE, true);
    engine->EnableVideo();
    engine->SetupLocalVideo(Canvas(info.videoWindow, info.uid));
    engine->SetVideoProfile(VIDEO_PROFILE_CHANNEL, false);
    char channelName[ENGINE_ID_TEXT_SIZE];
    if (!ToEngineText(info.channelName, channelName, sizeof(channelName)))
    {
        // A cut name would be another classroom's channel.
        QLOG(2) << "CMediaChannelObject::JoinChannel: "
                << "channel name too long";
        return;
    }
    int result = engine->JoinChannel(nullptr, channelName, nullptr, info.uid);
    QLOG(2) << "CMediaChannelObject::JoinChannel: "
            << "\nUid " << info.uid << "\nResult " << result;
}

int CMediaChannelObject::LeaveChannel()
{
    PrepareMediaEngine(nullptr);
    IMediaEngine* engine = MediaEngine();
    if (engine == nullptr)
    {
        return ENGINE_ERR_NOT_INITIALIZED;
    }
    // The preview ends first and its result is dropped; the caller sees only the result of
    // leaving.
    engine->StopPreview();
    return engine->LeaveChannel();
}

int CMediaChannelObject::MuteLocalAudio(bool mute)
{
    Engine();
    char json[ENGINE_JSON_SIZE];
    // Both keys go in one text so they change together: muting sends
    // {"rtc.audio.mute_me":true,"che.audio.mute_me":true}.
    std::snprintf(json, sizeof(json), "{\"rtc.audio.mute_me\":%s,\"che.audio.mute_me\":%s}", JsonBool(mute),
                  JsonBool(mute));
    return EngineSetParameters(json);
}

int CMediaChannelObject::MuteLocalVideo(bool mute)
{
    Engine();
    return EngineSetBool("rtc.video.mute_me", mute);
}

int CMediaChannelObject::MuteAllRemoteAudio(bool mute)
{
    Engine();
    return EngineSetBool("rtc.audio.mute_peers", mute);
}

int CMediaChannelObject::MuteRemoteAudio(unsigned int uid, bool mute)
{
    Engine();
    char json[ENGINE_JSON_SIZE];
    // For uid 7 and mute true the text is {"uid":7,"mute":true}; even the largest uid stays far
    // below the buffer size.
    std::snprintf(json, sizeof(json), "{\"uid\":%u,\"mute\":%s}", uid, JsonBool(mute));
    return EngineSetObject("rtc.audio.mute_peer", json);
}

void CMediaChannelObject::EnableVolumeIndication()
{
    Engine();
    EngineEnableVolumeIndication();
}

int CMediaChannelObject::SetupRemoteVideo(WindowHandle window, unsigned int uid)
{
    IMediaEngine* engine = Engine();
    if (engine == nullptr)
    {
        return ENGINE_ERR_NOT_INITIALIZED;
    }
    return engine->SetupRemoteVideo(Canvas(window, uid));
}

// Both objects are made only if the engine could be prepared; otherwise the getters return null.
// The local string keeps the id's text alive during the call that takes its pointer.
CMediaVendor::CMediaVendor()
{
    std::string appId = MediaEngineAppId();
    if (PrepareMediaEngine(appId.c_str()) != nullptr && m_pDevice == nullptr && m_pCommunicate == nullptr)
    {
        m_pDevice = std::make_unique<CMediaDeviceObject>();
        m_pCommunicate = std::make_unique<CMediaChannelObject>();
    }
}

// The explicit resets fix the order: left to themselves, members are destroyed in reverse order of
// declaration, which would end the channel object first.
CMediaVendor::~CMediaVendor()
{
    // The device object goes first, then the channel object.
    m_pDevice.reset();
    m_pCommunicate.reset();
}

// The vendor keeps ownership, so the pointer is valid only while the vendor exists.
IvtDeviceObject* CMediaVendor::GetDeviceObject()
{
    return m_pDevice.get();
}

IvtCommunicateObject* CMediaVendor::GetCommunicateObject()
{
    return m_pCommunicate.get();
}

} // namespace vtVideoAudio
