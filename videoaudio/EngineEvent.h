#pragma once

// Engine events on the GUI thread. The engine's threads copy each event into a heap payload and
// post a CEngineEvent for the event window; it is delivered to the widget or window whose winId()
// is that window. The receiver handles it in event(), reads the payload and frees it:
//
//     bool CMyWindow::event(QEvent* e)
//     {
//         if (vtVideoAudio::CEngineEvent* engineEvent = vtVideoAudio::AsEngineEvent(e))
//         {
//             if (engineEvent->Code() == vtVideoAudio::WM_AUDIO_VOLUME)
//             {
//                 const auto* volume = engineEvent->PayloadAs<vtVideoAudio::EngineVolumePayload>();
//                 if (volume->speakerCount > 0) { ... volume->speakers[0].uid ... }
//                 ... volume->totalVolume ...
//             }
//             engineEvent->FreePayload();
//             return true;
//         }
//         return CBaseClass::event(e);
//     }
//
// A payload that no receiver freed (no such window, or not handled) is freed with the event.

#include "VideoAudio.h"

#include <QEvent>

#include <cstdint>

namespace vtVideoAudio
{

constexpr int WM_ENGINE_EVENT = 0x600;

// Event codes: WM_ENGINE_EVENT + event number.
enum EngineEventCode
{
    ENGINE_EVENT_JOIN_CHANNEL = 0x601,               // EngineJoinChannelPayload
    ENGINE_EVENT_REJOIN_CHANNEL = 0x602,             // EngineJoinChannelPayload
    ENGINE_EVENT_ERROR = 0x603,                      // EngineErrorPayload
    ENGINE_EVENT_AUDIO_QUALITY = 0x604,              // EngineAudioQualityPayload
    ENGINE_EVENT_AUDIO_VOLUME = 0x608,               // EngineVolumePayload
    ENGINE_EVENT_LEAVE_CHANNEL = 0x609,              // EngineCallStats
    ENGINE_EVENT_VALUE = 0x60B,                      // EngineValuePayload
    ENGINE_EVENT_AUDIO_DEVICE_STATE = 0x60C,         // EngineDeviceStatePayload
    ENGINE_EVENT_LASTMILE_QUALITY = 0x60D,           // EngineQualityPayload
    ENGINE_EVENT_FIRST_LOCAL_VIDEO_FRAME = 0x60E,    // EngineLocalFramePayload
    ENGINE_EVENT_FIRST_REMOTE_VIDEO_DECODED = 0x60F, // EngineRemoteFramePayload
    ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME = 0x610,   // EngineRemoteFramePayload
    ENGINE_EVENT_USER_JOINED = 0x611,                // EngineUserJoinedPayload
    ENGINE_EVENT_USER_OFFLINE = 0x612,               // EngineUserOfflinePayload
    ENGINE_EVENT_USER_MUTE_AUDIO = 0x613,            // EngineUserMutePayload
    ENGINE_EVENT_USER_MUTE_VIDEO = 0x614,            // EngineUserMutePayload
    ENGINE_EVENT_LOCAL_VIDEO_STATS = 0x616,          // EngineLocalVideoStats
    ENGINE_EVENT_REMOTE_VIDEO_STATS = 0x617,         // EngineRemoteVideoStats
    ENGINE_EVENT_CAMERA_READY = 0x618,               // no payload
    ENGINE_EVENT_VIDEO_CHANGED = 0x619,      // no payload: user enabled/disabled video, connection lost
    ENGINE_EVENT_VIDEO_DEVICE_STATE = 0x61B, // EngineDeviceStatePayload
    ENGINE_EVENT_VIDEO_STOPPED = 0x61C,      // no payload
    ENGINE_EVENT_SIGNAL_D = 0x61D,           // no payload
    ENGINE_EVENT_SIGNAL_E = 0x61E,           // no payload
    ENGINE_EVENT_RECORDING_STATUS = 0x61F,   // EngineStatusPayload
    ENGINE_EVENT_API_CALL = 0x620,           // EngineApiCallPayload
    ENGINE_EVENT_STREAM_MESSAGE = 0x621,     // EngineStreamMessagePayload
};

// Speaker volume reports, read by the main window and the classroom window.
constexpr int WM_AUDIO_VOLUME = ENGINE_EVENT_AUDIO_VOLUME;

struct EngineJoinChannelPayload
{
    char* channel;
    std::uint32_t uid;
    std::int32_t elapsed; // ms
};

struct EngineErrorPayload
{
    std::int32_t error;
    char* message; // null when the engine gave none
};

struct EngineAudioQualityPayload
{
    std::uint32_t uid;
    std::int32_t quality;
    std::uint16_t delay;
    std::uint16_t lost;
};

struct EngineSpeakerVolume
{
    std::uint32_t uid;    // 0 is the local user
    std::uint32_t volume; // 0..255
};

// Check speakerCount before reading speakers[0]: a report may carry no speaker at all.
struct EngineVolumePayload
{
    EngineSpeakerVolume* speakers; // speakerCount entries, or null
    std::uint32_t speakerCount;
    std::int32_t totalVolume; // 0..255
};

// 48-byte call statistics record (left the channel).
struct EngineCallStats
{
    std::uint32_t duration; // s
    std::uint32_t txBytes;
    std::uint32_t rxBytes;
    std::uint32_t txKBitRate;
    std::uint32_t rxKBitRate;
    std::uint32_t txAudioKBitRate;
    std::uint32_t rxAudioKBitRate;
    std::uint32_t txVideoKBitRate;
    std::uint32_t rxVideoKBitRate;
    std::uint32_t userCount;
    std::uint32_t cpuAppUsage;   // percent
    std::uint32_t cpuTotalUsage; // percent
};
static_assert(sizeof(EngineCallStats) == 48, "call statistics record is 48 bytes");

struct EngineValuePayload
{
    std::uint32_t value;
};

struct EngineDeviceStatePayload
{
    char* deviceId;
    std::int32_t deviceType;
    std::int32_t deviceState;
};

struct EngineQualityPayload
{
    std::int32_t quality;
};

// Quality values of events 0x604 (audio of a participant) and 0x60D (the last mile: this
// machine to the media server and back).
enum AudioQualityValue
{
    QUALITY_UNKNOWN = 0,
    AUDIO_QUALITY_EXCELLENT = 1,
    AUDIO_QUALITY_GOOD = 2,
    AUDIO_QUALITY_POOR = 3,
    AUDIO_QUALITY_BAD = 4,
    AUDIO_QUALITY_VERY_BAD = 5,
    AUDIO_QUALITY_DOWN = 6,
};

struct EngineLocalFramePayload
{
    std::int32_t width;
    std::int32_t height;
    std::int32_t elapsed;
};

struct EngineRemoteFramePayload
{
    std::uint32_t uid;
    std::int32_t width;
    std::int32_t height;
    std::int32_t elapsed;
};

struct EngineUserJoinedPayload
{
    std::uint32_t uid;
    std::int32_t elapsed;
};

struct EngineUserOfflinePayload
{
    std::uint32_t uid;
    std::int32_t reason;
};

struct EngineUserMutePayload
{
    std::uint32_t uid;
    std::int32_t muted; // bool widened to 32 bits
};

// 8-byte local video statistics record.
struct EngineLocalVideoStats
{
    std::int32_t sentBitrate;
    std::int32_t sentFrameRate;
};
static_assert(sizeof(EngineLocalVideoStats) == 8, "local video statistics record is 8 bytes");

// 24-byte remote video statistics record.
struct EngineRemoteVideoStats
{
    std::uint32_t uid;
    std::int32_t delay;
    std::int32_t width;
    std::int32_t height;
    std::int32_t receivedBitrate;
    std::int32_t receivedFrameRate;
};
static_assert(sizeof(EngineRemoteVideoStats) == 24, "remote video statistics record is 24 bytes");

struct EngineStatusPayload
{
    std::int32_t status;
};

struct EngineApiCallPayload
{
    char api[128]; // at most 127 characters
    std::int32_t error;
};

struct EngineStreamMessagePayload
{
    std::uint32_t uid;
    std::int32_t streamId;
    char* data;
    std::uint32_t length; // bytes
};

// Frees a payload of the given code: the record and every copy it points to. Null is allowed.
void FreeEnginePayload(int code, void* payload);

class CEngineEvent : public QEvent
{
public:
    // The registered event type of every engine event.
    static QEvent::Type EventType();

    // Takes ownership of payload (a record of the code's layout, or null).
    CEngineEvent(int code, void* payload, WindowHandle target);
    ~CEngineEvent() override;
    CEngineEvent(const CEngineEvent&) = delete;
    CEngineEvent& operator=(const CEngineEvent&) = delete;

    int Code() const { return m_nCode; }
    void* Payload() const { return m_pPayload; }
    template <typename T> const T* PayloadAs() const { return static_cast<const T*>(m_pPayload); }
    // The event window the engine posted it for.
    WindowHandle Target() const { return m_nTarget; }

    // Frees the payload now; later calls and the destructor then do nothing.
    void FreePayload();

private:
    int m_nCode;
    void* m_pPayload;
    WindowHandle m_nTarget;
};

// The engine event behind e, or null when e is another event.
CEngineEvent* AsEngineEvent(QEvent* e);

// Posts an engine event for the window with native id target; safe from any thread. The event is
// delivered on the GUI thread to the widget or window with that id, or dropped (payload freed)
// when none exists by then. Call PrepareEngineEventDelivery() on the GUI thread first.
void PostEngineEvent(WindowHandle target, int code, void* payload);

// Creates the GUI-thread object that hands posted events to their windows; idempotent.
void PrepareEngineEventDelivery();

} // namespace vtVideoAudio
