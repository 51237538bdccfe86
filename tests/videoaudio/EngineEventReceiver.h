/*
 * Takes engine events out of Qt's event delivery and keeps them for tests to look at. Both
 * receivers override event(), recognise an engine event with AsEngineEvent, store a copy made by
 * ReadEngineEvent and consume the event; other events go on to the base class. The copy has to be
 * made before the payload is freed. Nothing arrives unless the event loop runs, so tests call
 * WaitFor, which processes events while it polls a condition.
 */
#pragma once

// Test receivers of engine events: a native widget and a plain window that keep what arrived.

#include "EngineEvent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace vtVideoAudio
{

// Owns copies of what it keeps, so it stays valid after the payload is freed. The -1 defaults tell
// "not reported" from a real value of 0.
struct ReceivedEvent
{
    int code = 0;
    bool onGuiThread = false;
    std::vector<EngineSpeakerVolume> speakers;
    bool speakersNull = false;
    int totalVolume = -1;
    std::string text;
    int width = 0;
    int height = 0;
    int deviceType = -1;
    int deviceState = -1;
};

// Reads the payload without freeing it; that is left to the receiver. Needs an existing
// QCoreApplication for the thread comparison.
inline ReceivedEvent ReadEngineEvent(const CEngineEvent& event)
{
    ReceivedEvent received;
    received.code = event.Code();
    received.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    switch (event.Code())
    {
    case WM_AUDIO_VOLUME:
    {
        const auto* volume = event.PayloadAs<EngineVolumePayload>();
        // Noted apart from the list, which is empty both for a null pointer and for a count of 0.
        received.speakersNull = volume->speakers == nullptr;
        for (std::uint32_t i = 0; i < volume->speakerCount; ++i)
        {
            received.speakers.push_back(volume->speakers[i]);
        }
        received.totalVolume = volume->totalVolume;
        break;
    }
    case ENGINE_EVENT_JOIN_CHANNEL:
        received.text = event.PayloadAs<EngineJoinChannelPayload>()->channel;
        break;
    case ENGINE_EVENT_ERROR:
    {
        const char* message = event.PayloadAs<EngineErrorPayload>()->message;
        received.text = message != nullptr ? message : "";
        break;
    }
    case ENGINE_EVENT_AUDIO_DEVICE_STATE:
    case ENGINE_EVENT_VIDEO_DEVICE_STATE:
    {
        const auto* device = event.PayloadAs<EngineDeviceStatePayload>();
        received.text = device->deviceId != nullptr ? device->deviceId : "";
        received.deviceType = device->deviceType;
        received.deviceState = device->deviceState;
        break;
    }
    case ENGINE_EVENT_FIRST_LOCAL_VIDEO_FRAME:
        received.width = event.PayloadAs<EngineLocalFramePayload>()->width;
        received.height = event.PayloadAs<EngineLocalFramePayload>()->height;
        break;
    default:
        break;
    }
    return received;
}

class CEventWidget : public QWidget
{
public:
    CEventWidget()
    {
        setAttribute(Qt::WA_NativeWindow);
        resize(320, 240);
    }

    std::vector<ReceivedEvent> received;
    // When false, the payload is left in the event, so a test can check that it is freed along
    // with it.
    bool freePayload = true;

protected:
    bool event(QEvent* e) override
    {
        if (CEngineEvent* engineEvent = AsEngineEvent(e))
        {
            received.push_back(ReadEngineEvent(*engineEvent));
            if (freePayload)
            {
                engineEvent->FreePayload();
            }
            return true;
        }
        return QWidget::event(e);
    }
};

class CEventWindow : public QWindow
{
public:
    std::vector<ReceivedEvent> received;

protected:
    bool event(QEvent* e) override
    {
        if (CEngineEvent* engineEvent = AsEngineEvent(e))
        {
            received.push_back(ReadEngineEvent(*engineEvent));
            engineEvent->FreePayload();
            return true;
        }
        return QWindow::event(e);
    }
};

// Runs the event loop until done() or the time runs out.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    // The condition is tested before the time, so one that already holds succeeds even with a
    // timeout of 0. With a condition that never holds this is a pause during which events are
    // still delivered.
    QElapsedTimer timer;
    timer.start();
    while (!done())
    {
        if (timer.elapsed() > timeoutMs)
        {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so this sleep keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return true;
}

inline int CountCode(const std::vector<ReceivedEvent>& events, int code)
{
    int count = 0;
    for (const ReceivedEvent& event : events)
    {
        count += event.code == code ? 1 : 0;
    }
    return count;
}

} // namespace vtVideoAudio
