/*
 * Brings events from the engine's threads to Qt windows on the GUI thread, and settles who frees
 * their payloads. PostEngineEvent wraps code, payload and target handle in a CEngineEvent and
 * posts it to a single router object; the router, on the application's thread, finds the window
 * and sends it the event. PrepareEngineEventDelivery has to run once the application object exists
 * and before the first post, since events posted without a router are dropped. The payload belongs
 * to the event and is freed with it at the latest.
 */
#include "EngineEvent.h"

#include "Log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <atomic>

namespace vtVideoAudio
{

namespace
{

// Lives on the GUI thread; receives every engine event and hands it to its window there, so the
// engine's threads never look up or touch a Qt window.
class CEngineEventRouter : public QObject
{
public:
    // An event whose window is gone, or was never found, is dropped here without a word and still
    // counts as handled.
    bool event(QEvent* e) override
    {
        CEngineEvent* engineEvent = AsEngineEvent(e);
        if (engineEvent == nullptr)
        {
            return QObject::event(e);
        }
        QObject* receiver = FindWindow(engineEvent->Target());
        if (receiver != nullptr)
        {
            // Runs the window's handler before returning and does not take the event over, so the
            // payload stays valid throughout the handler unless the handler frees it.
            QCoreApplication::sendEvent(receiver, engineEvent);
        }
        // Qt deletes the posted event after this returns; an unfreed payload goes with it.
        return true;
    }

private:
    // Tries widgets first, then plain windows, and gives null when neither has this handle.
    // Belongs on the GUI thread, as it walks Qt's window lists.
    static QObject* FindWindow(WindowHandle target)
    {
        if (target == 0)
        {
            return nullptr;
        }
        // The cast tells which kind of application is running: widgets exist only under a
        // QApplication, and the window list below needs at least a QGuiApplication.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        {
            if (QWidget* widget = QWidget::find(static_cast<WId>(target)))
            {
                return widget;
            }
        }
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        {
            for (QWindow* window : QGuiApplication::allWindows())
            {
                // handle() first: winId() would create a platform window for one that has none.
                if (window->handle() != nullptr && window->winId() == static_cast<WId>(target))
                {
                    return window;
                }
            }
        }
        return nullptr;
    }
};

// Null until delivery is prepared. Atomic because engine threads read it while another thread may
// be setting it.
std::atomic<CEngineEventRouter*> g_pRouter{nullptr};

void FreeText(char* text)
{
    delete[] text;
}

} // namespace

// Registers the number on first use and keeps it. The start of a local static is guarded by the
// language, so threads that come here together get the same type.
QEvent::Type CEngineEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Takes the payload over. The target is kept as a bare handle, not a pointer, so a window may
// vanish before delivery without leaving the event a dangling reference.
CEngineEvent::CEngineEvent(int code, void* payload, WindowHandle target)
    : QEvent(EventType()), m_nCode(code), m_pPayload(payload), m_nTarget(target)
{
}

CEngineEvent::~CEngineEvent()
{
    FreePayload();
}

// May be called before the destructor to free early: the pointer is cleared, and the second call
// then finds null and does nothing.
void CEngineEvent::FreePayload()
{
    FreeEnginePayload(m_nCode, m_pPayload);
    m_pPayload = nullptr;
}

// The type number is compared before the cast, as a static_cast checks nothing itself; null is
// allowed and gives null.
CEngineEvent* AsEngineEvent(QEvent* e)
{
    if (e == nullptr || e->type() != CEngineEvent::EventType())
    {
        return nullptr;
    }
    return static_cast<CEngineEvent*>(e);
}

// The code alone tells what the pointer is, so sender and this switch must agree on the record for
// each code. Records must come from new, and the texts and arrays in them from new[]. A new code
// with a payload needs a case here: the default only logs and leaves the memory alone.
void FreeEnginePayload(int code, void* payload)
{
    if (payload == nullptr)
    {
        return;
    }
    switch (code)
    {
    case ENGINE_EVENT_JOIN_CHANNEL:
    case ENGINE_EVENT_REJOIN_CHANNEL:
    {
        auto* record = static_cast<EngineJoinChannelPayload*>(payload);
        FreeText(record->channel);
        delete record;
        break;
    }
    case ENGINE_EVENT_ERROR:
    {
        auto* record = static_cast<EngineErrorPayload*>(payload);
        FreeText(record->message);
        delete record;
        break;
    }
    case ENGINE_EVENT_AUDIO_QUALITY:
        delete static_cast<EngineAudioQualityPayload*>(payload);
        break;
    case ENGINE_EVENT_AUDIO_VOLUME:
    {
        auto* record = static_cast<EngineVolumePayload*>(payload);
        // The array goes before the record, which holds the only pointer to it here.
        delete[] record->speakers;
        delete record;
        break;
    }
    case ENGINE_EVENT_LEAVE_CHANNEL:
        delete static_cast<EngineCallStats*>(payload);
        break;
    case ENGINE_EVENT_VALUE:
        delete static_cast<EngineValuePayload*>(payload);
        break;
    case ENGINE_EVENT_AUDIO_DEVICE_STATE:
    case ENGINE_EVENT_VIDEO_DEVICE_STATE:
    {
        auto* record = static_cast<EngineDeviceStatePayload*>(payload);
        FreeText(record->deviceId);
        delete record;
        break;
    }
    case ENGINE_EVENT_LASTMILE_QUALITY:
        delete static_cast<EngineQualityPayload*>(payload);
        break;
    case ENGINE_EVENT_FIRST_LOCAL_VIDEO_FRAME:
        delete static_cast<EngineLocalFramePayload*>(payload);
        break;
    case ENGINE_EVENT_FIRST_REMOTE_VIDEO_DECODED:
    case ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME:
        delete static_cast<EngineRemoteFramePayload*>(payload);
        break;
    case ENGINE_EVENT_USER_JOINED:
        delete static_cast<EngineUserJoinedPayload*>(payload);
        break;
    case ENGINE_EVENT_USER_OFFLINE:
        delete static_cast<EngineUserOfflinePayload*>(payload);
        break;
    case ENGINE_EVENT_USER_MUTE_AUDIO:
    case ENGINE_EVENT_USER_MUTE_VIDEO:
        delete static_cast<EngineUserMutePayload*>(payload);
        break;
    case ENGINE_EVENT_LOCAL_VIDEO_STATS:
        delete static_cast<EngineLocalVideoStats*>(payload);
        break;
    case ENGINE_EVENT_REMOTE_VIDEO_STATS:
        delete static_cast<EngineRemoteVideoStats*>(payload);
        break;
    case ENGINE_EVENT_RECORDING_STATUS:
        delete static_cast<EngineStatusPayload*>(payload);
        break;
    case ENGINE_EVENT_API_CALL:
        delete static_cast<EngineApiCallPayload*>(payload);
        break;
    case ENGINE_EVENT_STREAM_MESSAGE:
    {
        auto* record = static_cast<EngineStreamMessagePayload*>(payload);
        delete[] record->data;
        delete record;
        break;
    }
    default:
        // Codes without payload never carry one; a stray pointer here would be a sender's fault.
        QLOG(2) << "FreeEnginePayload: "
                << "unexpected payload"
                << "\nCode " << code;
        break;
    }
}

// Can be called repeatedly and from more than one thread: it does nothing once a router is set,
// and nothing yet while there is no application object, so a later call can still succeed.
void PrepareEngineEventDelivery()
{
    if (g_pRouter.load() != nullptr || QCoreApplication::instance() == nullptr)
    {
        return;
    }
    // Never deleted: the engine is never released either, and its threads may post until the
    // process ends.
    auto* router = new CEngineEventRouter;
    // A new object belongs to the thread that made it, and its events are handled there. It moves
    // before it is published, so no event can reach it on the wrong thread.
    router->moveToThread(QCoreApplication::instance()->thread());
    CEngineEventRouter* expected = nullptr;
    // Two callers can both get past the check above. Only one exchange finds null; the other
    // caller deletes its own router, which nothing else has seen.
    if (!g_pRouter.compare_exchange_strong(expected, router))
    {
        delete router;
    }
}

// Takes the payload over whatever happens, so the caller must not touch it afterwards. Can be
// called from any thread and does not wait for the window.
void PostEngineEvent(WindowHandle target, int code, void* payload)
{
    CEngineEventRouter* router = g_pRouter.load();
    if (router == nullptr || target == 0)
    {
        // No event is made on this path, so nothing else would free the payload.
        FreeEnginePayload(code, payload);
        return;
    }
    // postEvent may be used from any thread and owns the event from here on, hence the plain new.
    QCoreApplication::postEvent(router, new CEngineEvent(code, payload, target));
}

} // namespace vtVideoAudio
