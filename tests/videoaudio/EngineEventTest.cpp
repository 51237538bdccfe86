// Engine events from engine threads to the event window on the GUI thread.

#include "EngineEventHandler.h"
#include "EngineEventReceiver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace
{
std::atomic<long> g_nAllocations{0};
}

// Counts every allocation of the process, so a test can see that nothing was allocated.
void* operator new(std::size_t size)
{
    ++g_nAllocations;
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
    {
        throw std::bad_alloc();
    }
    return memory;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

using namespace vtVideoAudio;

namespace
{

// On an engine thread of its own, as the engine calls the handler.
void FromEngineThread(const std::function<void()>& call)
{
    std::thread thread(call);
    thread.join();
}

TEST(EngineEventTest, WithoutEventWindowEventsAreDroppedUnallocated)
{
    CEngineEventHandler handler;
    EngineSpeakerVolume speakers[2] = {{1, 200}, {2, 30}};
    long before = g_nAllocations.load();
    handler.OnAudioVolumeIndication(speakers, 2, 210);
    handler.OnJoinChannelSuccess("room", 5, 10);
    handler.OnError(3, "message");
    handler.OnStreamMessage(4, 1, "data", 4);
    handler.PostValue(9);
    EXPECT_EQ(g_nAllocations.load(), before);
}

TEST(EngineEventTest, VolumeReportReachesTheWindowOnTheGuiThread)
{
    CEventWidget widget;
    widget.show();
    CEngineEventHandler handler;
    handler.SetEventWindow(widget.winId());

    // A report with no speaker at all still carries the total.
    FromEngineThread([&] { handler.OnAudioVolumeIndication(nullptr, 0, 77); });
    EngineSpeakerVolume speakers[2] = {{0, 200}, {3000000000u, 30}};
    FromEngineThread(
        [&]
        {
            handler.OnAudioVolumeIndication(speakers, 2, 210);
            speakers[0].volume = 1; // the payload is a copy
        });
    ASSERT_TRUE(WaitFor([&] { return widget.received.size() == 2; }, 3000));

    const ReceivedEvent& silent = widget.received[0];
    EXPECT_EQ(silent.code, 0x608);
    EXPECT_TRUE(silent.onGuiThread);
    EXPECT_TRUE(silent.speakers.empty());
    EXPECT_TRUE(silent.speakersNull);
    EXPECT_EQ(silent.totalVolume, 77);

    const ReceivedEvent& loud = widget.received[1];
    ASSERT_EQ(loud.speakers.size(), 2u);
    EXPECT_EQ(loud.speakers[0].uid, 0u);
    EXPECT_EQ(loud.speakers[0].volume, 200u);
    EXPECT_EQ(loud.speakers[1].uid, 3000000000u);
    EXPECT_EQ(loud.totalVolume, 210);
    handler.SetEventWindow(0);
}

TEST(EngineEventTest, EventsKeepTheirOrderAndTextsAreCopied)
{
    CEventWidget widget;
    widget.show();
    CEngineEventHandler handler;
    handler.SetEventWindow(widget.winId());
    char channel[] = "class-1";
    FromEngineThread(
        [&]
        {
            handler.OnJoinChannelSuccess(channel, 5, 12);
            std::strcpy(channel, "changed");
            handler.OnError(17, nullptr);
            handler.OnCameraReady();
            handler.PostSignalD(1);
            handler.OnFirstLocalVideoFrame(640, 480, 30);
        });
    ASSERT_TRUE(WaitFor([&] { return widget.received.size() == 5; }, 3000));
    EXPECT_EQ(widget.received[0].code, 0x601);
    EXPECT_EQ(widget.received[0].text, "class-1");
    EXPECT_EQ(widget.received[1].code, 0x603);
    EXPECT_EQ(widget.received[1].text, "");
    EXPECT_EQ(widget.received[2].code, 0x618);
    EXPECT_EQ(widget.received[3].code, 0x61D);
    EXPECT_EQ(widget.received[4].code, 0x60E);
    EXPECT_EQ(widget.received[4].width, 640);
    handler.SetEventWindow(0);
}

TEST(EngineEventTest, PlainWindowsReceiveToo)
{
    CEventWindow window;
    window.resize(100, 100);
    window.show();
    CEngineEventHandler handler;
    handler.SetEventWindow(window.winId());
    FromEngineThread([&] { handler.OnAudioVolumeIndication(nullptr, 0, 5); });
    ASSERT_TRUE(WaitFor([&] { return window.received.size() == 1; }, 3000));
    EXPECT_EQ(window.received[0].code, WM_AUDIO_VOLUME);
    handler.SetEventWindow(0);
}

// A payload no receiver freed is freed with its event; ASan/LSan builds catch a double or missing
// free.
TEST(EngineEventTest, UnfreedAndUndeliverablePayloadsAreFreedOnce)
{
    CEventWidget keeper;
    keeper.freePayload = false;
    keeper.show();
    CEngineEventHandler handler;
    EngineSpeakerVolume speakers[1] = {{0, 9}};

    handler.SetEventWindow(keeper.winId());
    FromEngineThread(
        [&]
        {
            handler.OnAudioVolumeIndication(speakers, 1, 9);
            handler.OnJoinChannelSuccess("room", 1, 1);
            handler.OnStreamMessage(1, 2, "abc", 3);
        });
    ASSERT_TRUE(WaitFor([&] { return keeper.received.size() == 3; }, 3000));

    // A window id that no window of this process has.
    handler.SetEventWindow(0x7ffffff0);
    FromEngineThread([&] { handler.OnAudioVolumeIndication(speakers, 1, 9); });
    QCoreApplication::processEvents();

    // Freeing twice through the receiver API is harmless.
    auto* event = new CEngineEvent(WM_AUDIO_VOLUME,
                                   new EngineVolumePayload{new EngineSpeakerVolume[1]{{0, 1}}, 1, 1}, 1);
    event->FreePayload();
    event->FreePayload();
    EXPECT_EQ(event->Payload(), nullptr);
    delete event;
    handler.SetEventWindow(0);
}

TEST(EngineEventTest, NoDeliveryAfterTheWindowIsCleared)
{
    CEventWidget widget;
    widget.show();
    CEngineEventHandler handler;
    handler.SetEventWindow(widget.winId());
    handler.SetEventWindow(0);
    FromEngineThread([&] { handler.OnAudioVolumeIndication(nullptr, 0, 1); });
    WaitFor([] { return false; }, 200);
    EXPECT_TRUE(widget.received.empty());
}

} // namespace

int main(int argc, char** argv)
{
    // Kept to the end of the process like the program's own: the platform plugin stays loaded,
    // so what it holds is not reported as lost by sanitizer builds.
    new QApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
