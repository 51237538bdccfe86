/*
 * Packs callback arguments into heap payloads and hands them, with an event code, to
 * PostEngineEvent. Every callback here goes through Post, which reads the atomic window once and
 * skips the event when it is 0. Texts, speaker lists and stream data are copied while the callback
 * is still running, so their buffers need not outlive it. SetEventWindow has to be given a window
 * before anything is delivered, and a posted payload is neither tracked nor freed here.
 */
#include "EngineEventHandler.h"

#include <cstring>

namespace vtVideoAudio
{

namespace
{

// Gives a new[] copy including the terminating NUL, or null for null, so an absent text stays
// distinct from an empty one. For "abc" the length is 3 and 4 bytes are allocated and copied. The
// copy is an allocation apart from the payload that points to it.
char* DuplicateText(const char* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

EngineJoinChannelPayload* MakeJoin(const char* channel, std::uint32_t uid, int elapsed)
{
    return new EngineJoinChannelPayload{DuplicateText(channel), uid, elapsed};
}

EngineDeviceStatePayload* MakeDeviceState(const char* deviceId, int deviceType, int deviceState)
{
    return new EngineDeviceStatePayload{DuplicateText(deviceId), deviceType, deviceState};
}

// Serves as the make argument of Post for events that carry nothing but their code.
void* NoPayload()
{
    return nullptr;
}

} // namespace

void CEngineEventHandler::SetEventWindow(WindowHandle window)
{
    // Delivery is prepared before the window is stored, as an engine thread may post to it the
    // moment the store is visible. Clearing the window needs no preparation.
    if (window != 0)
    {
        PrepareEngineEventDelivery();
    }
    m_nEventWindow.store(window);
}

template <typename Make> void CEngineEventHandler::Post(int code, Make make)
{
    // Loaded once, so the value tested is also the one posted to, even if SetEventWindow runs
    // meanwhile. A callback already past this load can still post to the old window after
    // SetEventWindow(0).
    WindowHandle window = m_nEventWindow.load();
    if (window == 0)
    {
        return;
    }
    // make runs here, before Post returns, which is why the callers' lambdas may capture their
    // arguments by reference.
    PostEngineEvent(window, code, make());
}

void CEngineEventHandler::OnJoinChannelSuccess(const char* channel, std::uint32_t uid, int elapsed)
{
    Post(ENGINE_EVENT_JOIN_CHANNEL, [&] { return MakeJoin(channel, uid, elapsed); });
}

void CEngineEventHandler::OnRejoinChannelSuccess(const char* channel, std::uint32_t uid, int elapsed)
{
    Post(ENGINE_EVENT_REJOIN_CHANNEL, [&] { return MakeJoin(channel, uid, elapsed); });
}

void CEngineEventHandler::OnError(int error, const char* message)
{
    Post(ENGINE_EVENT_ERROR, [&] { return new EngineErrorPayload{error, DuplicateText(message)}; });
}

void CEngineEventHandler::OnAudioQuality(std::uint32_t uid, int quality, std::uint16_t delay,
                                         std::uint16_t lost)
{
    Post(ENGINE_EVENT_AUDIO_QUALITY,
         [&] {
             return new EngineAudioQualityPayload{uid, quality, delay, lost};
         });
}

void CEngineEventHandler::OnAudioVolumeIndication(const EngineSpeakerVolume* speakers,
                                                  unsigned int speakerCount, int totalVolume)
{
    Post(ENGINE_EVENT_AUDIO_VOLUME,
         [&]
         {
             // An empty list, or a null one with a count, becomes a null array with count 0, while
             // totalVolume is still sent. With speakerCount 3 and speakers null the payload says
             // 0, so a reader looping up to the count does not touch the null array.
             EngineSpeakerVolume* copy = nullptr;
             if (speakerCount > 0 && speakers != nullptr)
             {
                 copy = new EngineSpeakerVolume[speakerCount];
                 for (unsigned int i = 0; i < speakerCount; ++i)
                 {
                     copy[i] = speakers[i];
                 }
             }
             std::uint32_t count = copy != nullptr ? speakerCount : 0;
             return new EngineVolumePayload{copy, count, totalVolume};
         });
}

void CEngineEventHandler::OnLeaveChannel(const EngineCallStats& stats)
{
    Post(ENGINE_EVENT_LEAVE_CHANNEL, [&] { return new EngineCallStats(stats); });
}

void CEngineEventHandler::OnAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    Post(ENGINE_EVENT_AUDIO_DEVICE_STATE, [&] { return MakeDeviceState(deviceId, deviceType, deviceState); });
}

void CEngineEventHandler::OnLastmileQuality(int quality)
{
    Post(ENGINE_EVENT_LASTMILE_QUALITY, [&] { return new EngineQualityPayload{quality}; });
}

void CEngineEventHandler::OnFirstLocalVideoFrame(int width, int height, int elapsed)
{
    Post(ENGINE_EVENT_FIRST_LOCAL_VIDEO_FRAME,
         [&] {
             return new EngineLocalFramePayload{width, height, elapsed};
         });
}

void CEngineEventHandler::OnFirstRemoteVideoDecoded(std::uint32_t uid, int width, int height, int elapsed)
{
    Post(ENGINE_EVENT_FIRST_REMOTE_VIDEO_DECODED,
         [&] {
             return new EngineRemoteFramePayload{uid, width, height, elapsed};
         });
}

void CEngineEventHandler::OnFirstRemoteVideoFrame(std::uint32_t uid, int width, int height, int elapsed)
{
    Post(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME,
         [&] {
             return new EngineRemoteFramePayload{uid, width, height, elapsed};
         });
}

void CEngineEventHandler::OnUserJoined(std::uint32_t uid, int elapsed)
{
    Post(ENGINE_EVENT_USER_JOINED, [&] { return new EngineUserJoinedPayload{uid, elapsed}; });
}

void CEngineEventHandler::OnUserOffline(std::uint32_t uid, int reason)
{
    Post(ENGINE_EVENT_USER_OFFLINE, [&] { return new EngineUserOfflinePayload{uid, reason}; });
}

void CEngineEventHandler::OnUserMuteAudio(std::uint32_t uid, bool muted)
{
    // Muting of audio and video shares one payload type, so only the event code tells the two
    // apart.
    Post(ENGINE_EVENT_USER_MUTE_AUDIO, [&] { return new EngineUserMutePayload{uid, muted ? 1 : 0}; });
}

void CEngineEventHandler::OnUserMuteVideo(std::uint32_t uid, bool muted)
{
    Post(ENGINE_EVENT_USER_MUTE_VIDEO, [&] { return new EngineUserMutePayload{uid, muted ? 1 : 0}; });
}

void CEngineEventHandler::OnUserEnableVideo(std::uint32_t uid, bool enabled)
{
    // OnConnectionLost posts this same code, also without a payload, so the receiver learns
    // neither uid nor state from the event.
    Post(ENGINE_EVENT_VIDEO_CHANGED, NoPayload);
}

void CEngineEventHandler::OnLocalVideoStats(const EngineLocalVideoStats& stats)
{
    Post(ENGINE_EVENT_LOCAL_VIDEO_STATS, [&] { return new EngineLocalVideoStats(stats); });
}

void CEngineEventHandler::OnRemoteVideoStats(const EngineRemoteVideoStats& stats)
{
    Post(ENGINE_EVENT_REMOTE_VIDEO_STATS, [&] { return new EngineRemoteVideoStats(stats); });
}

void CEngineEventHandler::OnCameraReady()
{
    Post(ENGINE_EVENT_CAMERA_READY, NoPayload);
}

void CEngineEventHandler::OnVideoStopped()
{
    Post(ENGINE_EVENT_VIDEO_STOPPED, NoPayload);
}

void CEngineEventHandler::OnConnectionLost()
{
    Post(ENGINE_EVENT_VIDEO_CHANGED, NoPayload);
}

void CEngineEventHandler::OnVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState)
{
    Post(ENGINE_EVENT_VIDEO_DEVICE_STATE, [&] { return MakeDeviceState(deviceId, deviceType, deviceState); });
}

void CEngineEventHandler::OnRecordingServiceStatus(int status)
{
    Post(ENGINE_EVENT_RECORDING_STATUS, [&] { return new EngineStatusPayload{status}; });
}

void CEngineEventHandler::OnApiCallExecuted(const char* api, int error)
{
    Post(ENGINE_EVENT_API_CALL,
         [&]
         {
             // The braces clear the record and strncpy gets one byte less than the array, so the
             // last byte stays 0 and the name is terminated even when cut. In an array of 8, a
             // name of 10 characters would keep its first 7. A null api leaves the name empty.
             auto* record = new EngineApiCallPayload{};
             if (api != nullptr)
             {
                 std::strncpy(record->api, api, sizeof(record->api) - 1);
             }
             record->error = error;
             return record;
         });
}

void CEngineEventHandler::OnStreamMessage(std::uint32_t uid, int streamId, const char* data,
                                          std::size_t length)
{
    Post(ENGINE_EVENT_STREAM_MESSAGE,
         [&]
         {
             // Stream data is raw bytes: it is copied by length and gets no terminating NUL, so
             // the reader must go by the length in the payload. Null data or length 0 gives a null
             // pointer and 0 together.
             char* copy = nullptr;
             if (data != nullptr && length > 0)
             {
                 copy = new char[length];
                 std::memcpy(copy, data, length);
             }
             return new EngineStreamMessagePayload{uid, streamId, copy,
                                                   copy != nullptr ? static_cast<std::uint32_t>(length) : 0};
         });
}

void CEngineEventHandler::PostValue(std::uint32_t value)
{
    // Takes the same path as the engine's callbacks, so it too is dropped while no window is set.
    Post(ENGINE_EVENT_VALUE, [&] { return new EngineValuePayload{value}; });
}

void CEngineEventHandler::PostSignalD(std::uint32_t value)
{
    Post(ENGINE_EVENT_SIGNAL_D, NoPayload);
}

void CEngineEventHandler::PostSignalE(std::uint32_t value)
{
    Post(ENGINE_EVENT_SIGNAL_E, NoPayload);
}

} // namespace vtVideoAudio
