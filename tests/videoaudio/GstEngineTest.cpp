// The GStreamer engine on this machine, through the vendor layer: the test command's null sink
// is the speaker and its monitor the microphone; the screen is a private Xvfb.

#include "EngineEventHandler.h"
#include "EngineEventReceiver.h"
#include "GstMediaEngine.h"
#include "MediaEngine.h"
#include "MediaEngineState.h"
#include "PrivateSoundDevices.h"
#include "VideoAudio.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

using namespace vtVideoAudio;

namespace
{

// The devices the tests start from and return to: TearDown selects them again after each test, and
// the first test expects them to be the current ones.
const wchar_t NULL_SINK[] = L"quillon_null";
const wchar_t NULL_MONITOR[] = L"quillon_null.monitor";

bool HasDevice(const DeviceList& devices, const std::wstring& id)
{
    for (const DeviceEntry& device : devices)
    {
        if (device.id == id)
        {
            return true;
        }
    }
    return false;
}

// One second of a 440 Hz tone at half scale, 16-bit mono PCM.
QByteArray ToneWav()
{
    const int rate = 48000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i)
    {
        // 16000 is about half of the 16-bit maximum 32767. The sample is then stored low byte
        // first, as WAV needs it.
        auto value = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 440 * i / rate));
        samples.append(static_cast<char>(value & 0xff));
        samples.append(static_cast<char>((value >> 8) & 0xff));
    }
    // These copy a number's bytes as they lie in memory, which gives WAV's little-endian fields on
    // a little-endian machine.
    auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // 36 is what follows the size field before the samples: 4 bytes "WAVE", 24 of the format chunk
    // and 8 of the data chunk's head. One second is 48000 samples of 2 bytes, 96000 in all, so the
    // field holds 96036 and the whole file has 96044 bytes.
    QByteArray wav = "RIFF" + u32(36 + samples.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                     u32(rate * 2) + u16(2) + u16(16) + "data" + u32(samples.size()) + samples;
    return wav;
}

// Playback and record streams this process has open on the sound server.
int OwnStreams()
{
    int count = 0;
    // The sound server gives stream properties as texts, so the process id is compared as one.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const char* kind : {"sink-inputs", "source-outputs"})
    {
        // Output that is no JSON array becomes an empty array, so a failed query counts as no
        // streams.
        QJsonArray streams = QJsonDocument::fromJson(RunPactl({"-f", "json", "list", kind}).toUtf8()).array();
        for (const QJsonValue& stream : streams)
        {
            count += stream.toObject()["properties"].toObject()["application.process.id"].toString() == pid
                         ? 1
                         : 0;
        }
    }
    return count;
}

// Searches from the newest event backwards, because other events may have come after the last
// volume report. Gives -1 as long as there is no report, which is why tests wait for a total of at
// least 0 to see the first one.
int LastTotal(const CEventWidget& widget)
{
    for (auto it = widget.received.rbegin(); it != widget.received.rend(); ++it)
    {
        if (it->code == WM_AUDIO_VOLUME)
        {
            return it->totalVolume;
        }
    }
    return -1;
}

// The sound server device of this process's first record stream (or playback stream).
QString OwnStreamDevice(const char* kind, const char* deviceKind)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QJsonArray streams = QJsonDocument::fromJson(RunPactl({"-f", "json", "list", kind}).toUtf8()).array();
    QJsonArray devices =
        QJsonDocument::fromJson(RunPactl({"-f", "json", "list", deviceKind}).toUtf8()).array();
    for (const QJsonValue& stream : streams)
    {
        if (stream.toObject()["properties"].toObject()["application.process.id"].toString() != pid)
        {
            continue;
        }
        // A playback stream names its device under "sink", a record stream under "source". The
        // differing defaults, -1 here and -2 for the device's index, keep two missing values from
        // matching each other.
        const int index = stream.toObject()[QString(kind) == "sink-inputs" ? "sink" : "source"].toInt(-1);
        for (const QJsonValue& device : devices)
        {
            if (device.toObject()["index"].toInt(-2) == index)
            {
                return device.toObject()["name"].toString();
            }
        }
    }
    // A null text when this process has no such stream or its device is not listed, so comparing
    // it with a device name fails as it should.
    return QString();
}

// The facade and one pair of private sound devices serve the whole suite, while each test gets its
// own event widget. What a test starts or selects therefore outlasts it, and TearDown has to undo
// it.
class GstEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pFacade = new CVTVideoAudio(0);
        // The process id in the name keeps the devices of test runs going on at the same time
        // apart.
        s_pSound = new CPrivateSoundDevices(QString("quillon_va_%1").arg(QCoreApplication::applicationPid()));
    }
    static void TearDownTestSuite()
    {
        delete s_pSound;
        s_pSound = nullptr;
        delete s_pFacade;
        s_pFacade = nullptr;
    }

    void SetUp() override
    {
        m_events.show();
        // A fatal failure here keeps the test body from running, so tests can rely on a native
        // window that is on the screen.
        ASSERT_TRUE(QTest_WaitExposed());
    }

    void TearDown() override
    {
        // Stops everything a test may have started, since a failed ASSERT leaves the test before
        // its own stop calls. For a test that has cleaned up, these are stops of things not
        // running.
        Devices().TestSpeaker(false);
        Devices().TestMicrophone(0, false);
        Devices().EchoTest(0, false);
        Devices().PreviewCamera(0, 0, false);
        Channel().LeaveChannel();
        // The widget goes with this test's fixture while the facade lives on, so the engine must
        // have no window to post to any more.
        Channel().SetEventWindow(0);
        // A test may have chosen devices that are removed at its end; the next one starts from the
        // null sink again.
        Devices().SelectSpeaker(NULL_SINK);
        Devices().SelectMicrophone(NULL_MONITOR);
        // Every stop really stops: nothing of this process still plays or records.
        EXPECT_TRUE(WaitFor([] { return OwnStreams() == 0; }, 3000)) << OwnStreams() << " streams left open";
    }

    // The sound tests play and listen on the private devices.
    static void UsePrivateSoundDevices()
    {
        // What is played on the private speaker is heard by the private microphone, so the
        // engine's test sound can drive its own level reports. The function returns void because
        // the ASSERT macros need that.
        ASSERT_TRUE(s_pSound->IsReady());
        ASSERT_EQ(Devices().SelectSpeaker(s_pSound->Speaker().toStdWString()), 0);
        ASSERT_EQ(Devices().SelectMicrophone(s_pSound->Microphone().toStdWString()), 0);
    }

    bool QTest_WaitExposed()
    {
        // The window handle is null until the native window has been made, so it is checked first.
        return WaitFor(
            [&] { return m_events.windowHandle() != nullptr && m_events.windowHandle()->isExposed(); }, 3000);
    }

    static IvtDeviceObject& Devices() { return *s_pFacade->GetVendor()->GetDeviceObject(); }
    static IvtCommunicateObject& Channel() { return *s_pFacade->GetVendor()->GetCommunicateObject(); }
    WindowHandle EventWindow() { return m_events.winId(); }

    // Judges the newest volume report while events are processed. Before any report the level is
    // -1, which also satisfies a "less than" condition, so tests for quiet first wait for a level
    // of 0 or more.
    bool WaitForLevel(const std::function<bool(int)>& reached, int timeoutMs)
    {
        return WaitFor([&] { return reached(LastTotal(m_events)); }, timeoutMs);
    }

    static CVTVideoAudio* s_pFacade;
    static CPrivateSoundDevices* s_pSound;
    CEventWidget m_events;
};

CVTVideoAudio* GstEngineTest::s_pFacade = nullptr;
CPrivateSoundDevices* GstEngineTest::s_pSound = nullptr;

TEST_F(GstEngineTest, ListsTheSoundServersDevicesAndTheirCurrentOnes)
{
    DeviceList speakers = Devices().EnumSpeakers();
    DeviceList microphones = Devices().EnumMicrophones();
    EXPECT_TRUE(HasDevice(speakers, NULL_SINK));
    EXPECT_TRUE(HasDevice(microphones, NULL_MONITOR)) << "the default source is listed even as a monitor";
    EXPECT_EQ(Devices().CurrentSpeaker(), NULL_SINK);
    EXPECT_EQ(Devices().CurrentMicrophone(), NULL_MONITOR);
    EXPECT_EQ(Devices().SelectSpeaker(NULL_SINK), 0);
    EXPECT_EQ(Devices().SelectMicrophone(NULL_MONITOR), 0);
    // A refused choice must leave the current speaker as it was, which the next line checks.
    EXPECT_NE(Devices().SelectSpeaker(L"no-such-sink"), 0);
    EXPECT_EQ(Devices().CurrentSpeaker(), NULL_SINK);

    // No camera on a test machine: an empty list and no current camera.
    if (Devices().EnumCameras().empty())
    {
        EXPECT_EQ(Devices().CurrentCamera(), L"");
        EXPECT_NE(Devices().SelectCamera(L"/dev/video0"), 0);
    }
}

TEST_F(GstEngineTest, SoundDevicesComingAndGoingAreReported)
{
    Channel().SetEventWindow(EventWindow());
    // pactl answers with the index of the loaded module, which is needed to unload it again; an
    // empty answer means that loading failed.
    QString module = RunPactl({"load-module", "module-null-sink", "sink_name=quillon_plugged"});
    ASSERT_FALSE(module.isEmpty());
    auto stateOf = [&](int state)
    {
        // Id, direction and state all have to match, so the reports of other devices on the server
        // do not disturb the count.
        return std::count_if(m_events.received.begin(), m_events.received.end(),
                             [&](const ReceivedEvent& event)
                             {
                                 return event.code == ENGINE_EVENT_AUDIO_DEVICE_STATE &&
                                        event.text == "quillon_plugged" &&
                                        event.deviceType == ENGINE_DEVICE_PLAYOUT &&
                                        event.deviceState == state;
                             });
    };
    EXPECT_TRUE(WaitFor([&] { return stateOf(ENGINE_DEVICE_STATE_ACTIVE) == 1; }, 3000));
    EXPECT_TRUE(HasDevice(Devices().EnumSpeakers(), L"quillon_plugged"));
    // Unloading the module removes its sink, which is to the engine what pulling out a speaker
    // would be.
    RunPactl({"unload-module", module});
    EXPECT_TRUE(WaitFor([&] { return stateOf(ENGINE_DEVICE_STATE_UNPLUGGED) == 1; }, 3000));
    // Its monitor source is no microphone: no report for it.
    for (const ReceivedEvent& event : m_events.received)
    {
        EXPECT_NE(event.text, "quillon_plugged.monitor");
    }
}

TEST_F(GstEngineTest, DeviceVolumesGoThroughTheSoundServer)
{
    Devices().SetSpeakerVolume(50);
    // The value read back need not be the one set: 50 comes back as 49, while 20 and 100 come back
    // unchanged.
    EXPECT_EQ(Devices().GetSpeakerVolume(), 49);
    Devices().SetMicrophoneVolume(20);
    EXPECT_EQ(Devices().GetMicrophoneVolume(), 20);
    // The volumes are kept by the sound server, not by the fixture, and TearDown does not touch
    // them. Left at 50 and 20 they would still be set for the tests that follow.
    Devices().SetSpeakerVolume(100);
    Devices().SetMicrophoneVolume(100);
    EXPECT_EQ(Devices().GetSpeakerVolume(), 100);
    EXPECT_EQ(Devices().GetMicrophoneVolume(), 100);
}

TEST_F(GstEngineTest, SpeakerTestMovesTheMicrophoneTestsLevel)
{
    UsePrivateSoundDevices();
    // The microphone test starts before the sound, so that there is a quiet level to compare with:
    // under 40 before, over 150 during and under 30 after it.
    Devices().TestMicrophone(EventWindow(), true);
    ASSERT_TRUE(WaitForLevel([](int total) { return total >= 0; }, 5000)) << "no volume reports";
    EXPECT_LT(LastTotal(m_events), 40) << "silence before the test sound";

    Devices().TestSpeaker(true);
    EXPECT_TRUE(WaitForLevel([](int total) { return total > 150; }, 5000)) << "last " << LastTotal(m_events);
    // The sound repeats: still loud after its one second has passed.
    WaitFor([] { return false; }, 1500);
    EXPECT_GT(LastTotal(m_events), 150);

    Devices().TestSpeaker(false);
    EXPECT_TRUE(WaitForLevel([](int total) { return total < 30; }, 5000)) << "last " << LastTotal(m_events);
    Devices().TestMicrophone(EventWindow(), false);

    for (const ReceivedEvent& event : m_events.received)
    {
        EXPECT_TRUE(event.onGuiThread);
        if (event.code == WM_AUDIO_VOLUME)
        {
            // A silent report names no speaker, and one with a level names exactly one.
            EXPECT_EQ(event.speakers.size(), event.totalVolume > 0 ? 1u : 0u);
        }
    }
}

// Another speaker chosen while the test sound plays takes the sound at once, and another
// microphone chosen while the microphone test runs gives the level at once.
TEST_F(GstEngineTest, DevicesChosenDuringTheTestsTakeOverAtOnce)
{
    UsePrivateSoundDevices();
    // A second pair of devices, separate from the suite's: sound on one pair does not reach the
    // microphone of the other. It goes at the end of this test, before TearDown selects the null
    // devices.
    CPrivateSoundDevices other(QString("quillon_sw_%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(other.IsReady());
    QElapsedTimer clock;
    clock.start();
    // The listeners record each speaker's monitor themselves, so the check does not depend on the
    // engine's own level reports. LoudSince gives a time on the clock, negative while nothing loud
    // has been heard.
    CLevelListener first((s_pSound->Speaker() + ".monitor").toUtf8().constData());
    CLevelListener second((other.Speaker() + ".monitor").toUtf8().constData());
    Devices().TestSpeaker(true);
    ASSERT_TRUE(WaitFor([&] { return first.LoudSince(clock) >= 0; }, 8000)) << "no test sound";
    EXPECT_LT(second.LoudSince(clock), 0);

    ASSERT_EQ(Devices().SelectSpeaker(other.Speaker().toStdWString()), 0);
    // Taken after the choice returned. Sound heard on the second speaker before that would give a
    // smaller time and fail the comparison below.
    const qint64 switched = clock.elapsed();
    EXPECT_TRUE(WaitFor([&] { return second.LoudSince(clock) >= 0; }, 8000)) << "the sound stayed";
    EXPECT_GE(second.LoudSince(clock), switched);
    // The sound server's own list has to agree with what was heard.
    EXPECT_EQ(OwnStreamDevice("sink-inputs", "sinks"), other.Speaker());

    // The test sound now reaches the other microphone only.
    Devices().TestMicrophone(EventWindow(), true);
    ASSERT_TRUE(WaitForLevel([](int total) { return total >= 0; }, 5000)) << "no volume reports";
    // Gives sound still under way a second to show up, so that the quiet level below is not just
    // the first report's.
    WaitFor([] { return false; }, 1000);
    EXPECT_LT(LastTotal(m_events), 40) << "the first microphone hears nothing";
    ASSERT_EQ(Devices().SelectMicrophone(other.Microphone().toStdWString()), 0);
    EXPECT_TRUE(WaitForLevel([](int total) { return total > 150; }, 5000)) << "last " << LastTotal(m_events);
    Devices().TestMicrophone(EventWindow(), false);
    Devices().TestSpeaker(false);
}

// The chosen microphone pulled out while it records: the event tells of it, and the recording
// goes on on the default microphone, which is now the current one.
TEST_F(GstEngineTest, UnpluggedMicrophoneFallsBackToTheDefault)
{
    Channel().SetEventWindow(EventWindow());
    // Held by pointer, so that the devices can be removed in the middle of the test.
    auto plugged = std::make_unique<CPrivateSoundDevices>(
        QString("quillon_pull_%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(plugged->IsReady());
    const QString microphone = plugged->Microphone();
    // The engine has to know the new microphone before it can be chosen, and the sound server
    // tells of it with a delay.
    ASSERT_TRUE(
        WaitFor([&] { return HasDevice(Devices().EnumMicrophones(), microphone.toStdWString()); }, 3000));
    ASSERT_EQ(Devices().SelectMicrophone(microphone.toStdWString()), 0);
    Devices().TestMicrophone(EventWindow(), true);
    // The recording must really run on this microphone before it is pulled out; otherwise the
    // fallback would not be tested.
    ASSERT_TRUE(WaitFor([&] { return OwnStreamDevice("source-outputs", "sources") == microphone; }, 3000));

    // Destroying the object takes its devices off the sound server. The name was copied above
    // because it is still needed to find the report.
    plugged.reset();
    EXPECT_TRUE(WaitFor(
        [&]
        {
            return std::any_of(m_events.received.begin(), m_events.received.end(),
                               [&](const ReceivedEvent& event)
                               {
                                   return event.code == ENGINE_EVENT_AUDIO_DEVICE_STATE &&
                                          event.text == microphone.toStdString() &&
                                          event.deviceType == ENGINE_DEVICE_RECORDING &&
                                          event.deviceState == ENGINE_DEVICE_STATE_UNPLUGGED;
                               });
        },
        3000));
    EXPECT_EQ(Devices().CurrentMicrophone(), NULL_MONITOR);
    EXPECT_TRUE(WaitFor(
        [&] { return OwnStreamDevice("source-outputs", "sources") == "quillon_null.monitor"; }, 3000));
    // Counted after the stream has moved. More than three further events are asked for, so that
    // one or two late ones from before the change are not enough.
    const std::size_t before = m_events.received.size();
    EXPECT_TRUE(WaitFor([&] { return m_events.received.size() > before + 3; }, 3000)) << "reports stopped";
    Devices().TestMicrophone(EventWindow(), false);
}

TEST_F(GstEngineTest, EchoTestReportsVolumesUntilStopped)
{
    UsePrivateSoundDevices();
    // The repeating test sound gives the echo test's microphone something to report.
    Devices().TestSpeaker(true);
    Devices().EchoTest(EventWindow(), true);
    EXPECT_TRUE(WaitForLevel([](int total) { return total > 150; }, 5000)) << "last " << LastTotal(m_events);
    Devices().EchoTest(EventWindow(), false);
    // Stopping the echo test also clears the event window it was given.
    EXPECT_EQ(EngineEventHandler().EventWindow(), 0u);
    // Lets events that were already queued arrive, so that the count taken next stays the same if
    // the reports have ended.
    WaitFor([] { return false; }, 300);
    std::size_t count = m_events.received.size();
    WaitFor([] { return false; }, 600);
    EXPECT_EQ(m_events.received.size(), count) << "reports after the echo test stopped";
}

TEST_F(GstEngineTest, EchoTestPlaysTheMicrophoneBackLater)
{
    UsePrivateSoundDevices();
    // The echo goes to a speaker of its own, so it never reaches the microphone again.
    CPrivateSoundDevices echoOut(QString("quillon_echo_%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(echoOut.IsReady());
    {
        // Records the same microphone as the engine, so it tells when the tone reached the
        // engine's input; the other listener tells when the engine played it back.
        CLevelListener microphone(s_pSound->Microphone().toUtf8().constData());
        CLevelListener speaker((echoOut.Speaker() + ".monitor").toUtf8().constData());
        ASSERT_EQ(Devices().SelectSpeaker(echoOut.Speaker().toStdWString()), 0);
        Devices().EchoTest(EventWindow(), true);
        // New streams of a null sink's monitor start delivering after about two seconds.
        WaitFor([] { return false; }, 3000);
        // Started just before the tone, so that both times below are on one clock and noise from
        // opening the streams does not count.
        QElapsedTimer clock;
        clock.start();
        CTonePlayer tone(s_pSound->Speaker());
        // The result is not used: the two checks below tell which of the listeners heard nothing.
        WaitFor([&] { return microphone.LoudSince(clock) >= 0 && speaker.LoudSince(clock) >= 0; }, 10000);
        qint64 heard = microphone.LoudSince(clock);
        qint64 playedBack = speaker.LoudSince(clock);
        ASSERT_GE(heard, 0);
        ASSERT_GE(playedBack, 0) << "nothing played back";
        // Two seconds late, plus what the null sink adds when a stream first plays into it.
        EXPECT_GE(playedBack - heard, 1500);
        // The bounds leave half a second below the two seconds and four above. A tone heard at 400
        // ms and played back at 2600 ms gives 2200 and passes; one passed straight through gives
        // about 0 and fails.
        EXPECT_LE(playedBack - heard, 6000);
    }
    Devices().EchoTest(EventWindow(), false);
}

TEST_F(GstEngineTest, ChannelWithoutServerReportsOwnVoiceAndHonoursMute)
{
    UsePrivateSoundDevices();
    CEventWidget video;
    video.show();
    Channel().SetEventWindow(EventWindow());
    Channel().EnableVolumeIndication();
    Channel().JoinChannel({video.winId(), L"room-1", 42});
    // There is no server in this test, so the join has to be reported by the engine on its own.
    ASSERT_TRUE(WaitFor([&] { return CountCode(m_events.received, ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 3000));
    // Searched for by its code, since volume reports may have come before or after it.
    for (const ReceivedEvent& event : m_events.received)
    {
        if (event.code == ENGINE_EVENT_JOIN_CHANNEL)
        {
            EXPECT_EQ(event.text, "room-1");
        }
    }

    Devices().TestSpeaker(true);
    ASSERT_TRUE(WaitForLevel([](int total) { return total > 150; }, 5000));
    // at() throws when the newest event carries no speaker, instead of reading past the end of the
    // list.
    EXPECT_EQ(m_events.received.back().speakers.at(0).uid, 0u) << "the local user is uid 0";

    EXPECT_EQ(Channel().MuteLocalAudio(true), 0);
    // While muted the reports go on, now with a total of 0 and no speaker, even though the test
    // sound still plays.
    EXPECT_TRUE(WaitForLevel([](int total) { return total == 0; }, 3000));
    EXPECT_TRUE(m_events.received.back().speakers.empty());
    Channel().MuteLocalAudio(false);

    EXPECT_EQ(Channel().LeaveChannel(), 0);
    EXPECT_TRUE(WaitFor([&] { return CountCode(m_events.received, ENGINE_EVENT_LEAVE_CHANNEL) == 1; }, 3000));
}

TEST_F(GstEngineTest, RecordsTheMicrophoneToAWavFile)
{
    UsePrivateSoundDevices();
    QTemporaryDir folder;
    QString path = folder.filePath("call.wav");
    Devices().TestSpeaker(true);
    ASSERT_TRUE(Devices().RecordToFile(true, path.toStdWString().c_str()));
    // The null sink's monitor delivers its first samples about two seconds after a stream opens.
    WaitFor([] { return false; }, 3500);
    // The path matters for the start alone, so the stop passes none.
    ASSERT_TRUE(Devices().RecordToFile(false, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("RIFF"));
    // 44 bytes is the plain WAV header. With 16-bit samples the 48000 bytes beyond it are half a
    // second; of the 3.5 seconds waited about 1.5 are left after the monitor's delay, which would
    // be 144000 bytes.
    EXPECT_GT(content.size(), 44 + 48000) << "about a second of 48 kHz mono";

    EXPECT_FALSE(Devices().RecordToFile(true, L"/no/such/folder/call.wav"));
}

TEST_F(GstEngineTest, PreviewDrawsTheTestPatternIntoTheWindow)
{
    if (!Devices().EnumCameras().empty())
    {
        GTEST_SKIP() << "a real camera is drawn instead of the test pattern";
    }
    CEventWidget video;
    video.resize(320, 240);
    video.show();
    ASSERT_TRUE(WaitFor([&] { return video.windowHandle()->isExposed(); }, 3000));
    Devices().PreviewCamera(EventWindow(), video.winId(), true);
    ASSERT_TRUE(WaitFor(
        [&] { return CountCode(m_events.received, ENGINE_EVENT_FIRST_LOCAL_VIDEO_FRAME) == 1; }, 5000));
    ASSERT_GE(m_events.received.size(), 2u);
    // This test starts nothing else that reports, so the event just before the first frame has to
    // be the ready one.
    const ReceivedEvent& ready = m_events.received[m_events.received.size() - 2];
    EXPECT_EQ(ready.code, ENGINE_EVENT_CAMERA_READY) << "the camera is ready before its first picture";
    EXPECT_EQ(CountCode(m_events.received, ENGINE_EVENT_CAMERA_READY), 1);
    EXPECT_GT(m_events.received.back().width, 0);
    EXPECT_GT(m_events.received.back().height, 0);

    // The colour bars: many distinct colours across the upper part, not one flat fill.
    QImage picture;
    QSet<QRgb> colours;
    WaitFor(
        [&]
        {
            picture = video.screen()->grabWindow(video.winId()).toImage();
            // Emptied for each picture, so that the colours of several half-drawn pictures do not
            // add up to a pass. A failed grab has width 0 and leaves the set empty.
            colours.clear();
            for (int x = 5; x < picture.width(); x += 10)
            {
                // Drops the alpha and the low four bits of each channel, so that small differences
                // within a bar do not count as new colours: 0x12c3f7 and 0x14c1f2 both become
                // 0x10c0f0. A width of 320 gives 32 samples.
                colours.insert(picture.pixel(x, picture.height() / 4) & 0xf0f0f0);
            }
            return colours.size() >= 6;
        },
        5000);
    // The last grab may have failed too, and the pixels read below need a picture.
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(colours.size(), 6) << "distinct colours " << colours.size();
    // The local view is mirrored: blue on the left, white on the right.
    QColor left = picture.pixelColor(8, picture.height() / 4);
    QColor right = picture.pixelColor(picture.width() - 8, picture.height() / 4);
    EXPECT_TRUE(left.blue() > 180 && left.red() < 60 && left.green() < 60) << left.name().toStdString();
    EXPECT_TRUE(right.red() > 180 && right.green() > 180 && right.blue() > 180) << right.name().toStdString();

    Devices().PreviewCamera(EventWindow(), video.winId(), false);
}

TEST(GstEngineWithoutCameraTest, PreviewWithoutAnyVideoSourceDoesNoHarm)
{
    GstMediaEngineOptions options;
    // Without the test pattern and without a camera there is nothing to show, which is the case
    // wanted here.
    options.videoTestPattern = false;
    CGstMediaEngine engine(options);
    VideoCanvas canvas;
    // A made-up window id: the preview is expected to fail before anything is drawn.
    canvas.window = 12345;
    engine.SetupLocalVideo(canvas);
    if (!engine.ListDevices(MediaDeviceKind::Video).empty())
    {
        GTEST_SKIP() << "a camera is present";
    }
    EXPECT_NE(engine.StartPreview(), 0);
    // Stopping a preview that did not start counts as success.
    EXPECT_EQ(engine.StopPreview(), 0);
    std::string id;
    EXPECT_NE(engine.CurrentDevice(MediaDeviceKind::Video, id), 0);
    EXPECT_EQ(id, "");
}

// No sound server at all: no microphone, no speaker; nothing starts and nothing breaks.
TEST(GstEngineWithoutSoundServerTest, AudioOperationsDoNoHarm)
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    // Set before the engine is made, so that its connection goes to a socket that does not exist.
    // The inner scope ends the engine before the variable is put back for the tests that follow.
    qputenv("PULSE_SERVER", "unix:/nonexistent/quillon-no-sound-server");
    {
        CGstMediaEngine engine(GstMediaEngineOptions{});
        for (MediaDeviceKind kind : {MediaDeviceKind::Playback, MediaDeviceKind::Recording})
        {
            EXPECT_TRUE(engine.ListDevices(kind).empty());
            // Filled beforehand, as is the volume below, to show that a failed query clears its
            // output instead of leaving the old value.
            std::string id = "stale";
            EXPECT_NE(engine.CurrentDevice(kind, id), 0);
            EXPECT_EQ(id, "");
            EXPECT_NE(engine.SelectDevice(kind, "quillon_null"), 0);
            int volume = 77;
            EXPECT_NE(engine.GetDeviceVolume(kind, volume), 0);
            EXPECT_EQ(volume, 0);
            EXPECT_NE(engine.SetDeviceVolume(kind, 100), 0);
        }
        QString sound = QCoreApplication::applicationDirPath() + "/test.wav";
        EXPECT_NE(engine.StartPlaybackTest(sound.toUtf8().constData()), 0);
        EXPECT_NE(engine.StartRecordingTest(200), 0);
        EXPECT_NE(engine.StartEchoTest(), 0);
        // Each start above failed, yet each stop answers 0, so callers need not remember what was
        // running.
        EXPECT_EQ(engine.StopPlaybackTest(), 0);
        EXPECT_EQ(engine.StopRecordingTest(), 0);
        EXPECT_EQ(engine.StopEchoTest(), 0);
    }
    qputenv("PULSE_SERVER", server);
}

// Each setting's value has its own shape; a wrong one, a broken JSON text or an unknown key is
// refused. None of these needs a device.
TEST(GstEngineParametersTest, ChecksEachSettingsValue)
{
    CGstMediaEngine engine(GstMediaEngineOptions{});
    void* out = nullptr;
    // Hands out a reference that the test gives back with Release() at its end.
    ASSERT_EQ(engine.QueryInterface(ENGINE_INTERFACE_PARAMETERS, &out), 0);
    auto* parameters = static_cast<IEngineParameters*>(out);
    struct Case
    {
        const char* key;
        const char* json;
        int expected;
    };
    // The value is a JSON text and its type counts: true is accepted for muting where 1 and 0 are
    // refused, and a uid has to be the number 7, not the text "7". Missing fields, such as "mute"
    // for one peer or "interval" for the volume reports, are refused too.
    const Case cases[] = {
        {"rtc.audio.mute_me", "true", 0},
        {"che.audio.mute_me", "1", ENGINE_ERR_INVALID_ARGUMENT},
        {"rtc.audio.mute_me", "tru", ENGINE_ERR_INVALID_ARGUMENT},
        {"rtc.video.mute_me", "true", 0},
        {"rtc.video.mute_me", "0", ENGINE_ERR_INVALID_ARGUMENT},
        {"rtc.audio.mute_peers", "false", 0},
        {"rtc.audio.mute_peers", "\"yes\"", ENGINE_ERR_INVALID_ARGUMENT},
        {"rtc.audio.mute_peer", R"({"uid":7,"mute":true})", 0},
        {"rtc.audio.mute_peer", R"({"uid":"7","mute":true})", ENGINE_ERR_INVALID_ARGUMENT},
        {"rtc.audio.mute_peer", R"({"uid":7})", ENGINE_ERR_INVALID_ARGUMENT},
        {"che.audio.volume_indication", R"({"interval":200,"smooth":3})", 0},
        {"che.audio.volume_indication", R"({"smooth":3})", ENGINE_ERR_INVALID_ARGUMENT},
        {"che.audio.start_recording", R"({"filePath":"/no/such/folder/a.wav","quality":2})",
         ENGINE_ERR_INVALID_ARGUMENT},
        {"che.audio.stop_recording", "true", 0},
        {"che.video.localViewMirrorSetting", "\"disabled\"", 0},
        {"che.video.setstream", "{}", 0},
        {"rtc.log_file", "\"/no/such/folder/engine.log\"", ENGINE_ERR_INVALID_ARGUMENT},
        {"rtc.no_such_setting", "true", ENGINE_ERR_NOT_SUPPORTED},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(parameters->SetObject(c.key, c.json), c.expected) << c.key << " " << c.json;
    }
    // Several at once: every key is applied, a failing one makes the answer.
    EXPECT_EQ(parameters->SetParameters(R"({"rtc.audio.mute_me":false,"rtc.no_such_setting":1})"),
              ENGINE_ERR_NOT_SUPPORTED);
    // Several settings have to come as a JSON object; an array is refused although it is valid
    // JSON.
    EXPECT_EQ(parameters->SetParameters("[true]"), ENGINE_ERR_INVALID_ARGUMENT);
    // SetString takes the bare text, whereas SetObject above needs it in JSON quotes.
    EXPECT_EQ(parameters->SetString("che.video.localViewMirrorSetting", "enabled"), 0);
    EXPECT_EQ(parameters->SetBool("rtc.audio.mute_peers", true), 0);
    parameters->Release();
}

TEST(GstEngineParametersTest, ConvertsOnlyFilePathsInExistingFolders)
{
    QTemporaryDir folder;
    const std::string base = folder.path().toStdString();
    CGstMediaEngine engine(GstMediaEngineOptions{});
    void* out = nullptr;
    ASSERT_EQ(engine.QueryInterface(ENGINE_INTERFACE_PARAMETERS, &out), 0);
    auto* parameters = static_cast<IEngineParameters*>(out);
    struct Case
    {
        std::string path;
        int expected;
        std::string converted;
    };
    // The file itself need not exist, but its folder must. For a folder /tmp/x the path
    // /tmp/x/./call.wav becomes /tmp/x/call.wav, while /tmp/x itself is refused because it is a
    // folder.
    const Case cases[] = {
        {base + "/call.wav", 0, base + "/call.wav"},
        {base + "/./call.wav", 0, base + "/call.wav"},
        {"", ENGINE_ERR_INVALID_ARGUMENT, ""},
        {base, ENGINE_ERR_INVALID_ARGUMENT, ""},
        {base + "/missing/call.wav", ENGINE_ERR_INVALID_ARGUMENT, ""},
        // Longer than the engine's path texts hold.
        {base + "/" + std::string(ENGINE_PATH_SIZE, 'a') + ".wav", ENGINE_ERR_INVALID_ARGUMENT, ""},
    };
    for (const Case& c : cases)
    {
        // A new string for each case, so a refused path must leave it empty and nothing is carried
        // over from the case before.
        std::string converted;
        EXPECT_EQ(parameters->ConvertPath(c.path.c_str(), converted), c.expected) << c.path;
        EXPECT_EQ(converted, c.converted) << c.path;
    }
    std::string converted;
    EXPECT_EQ(parameters->ConvertPath(nullptr, converted), ENGINE_ERR_INVALID_ARGUMENT);
    parameters->Release();
}

// Lines go to the log once its file is set, and the last is the shut-down.
TEST(GstEngineParametersTest, LogsIntoTheFileItIsGiven)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("engine.log");
    {
        CGstMediaEngine engine(GstMediaEngineOptions{});
        // No file is set at this point. The line must not turn up later, so lines are not held
        // back until there is a file.
        engine.Log("before the log file");
        // The setting takes a JSON text, hence the quotes around the path.
        ASSERT_EQ(engine.ApplyParameter("rtc.log_file", "\"" + path.toStdString() + "\""), 0);
        EXPECT_EQ(engine.ApplyParameter("rtc.no_such_setting", "true"), ENGINE_ERR_NOT_SUPPORTED);
    }
    // Read after the engine's scope has ended, because the last line expected is the one written
    // as it shuts down.
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_FALSE(text.contains("before the log file")) << text.toStdString();
    // Only the end of the line is compared, so what stands before the message does not matter.
    EXPECT_TRUE(text.contains(" parameter not supported: rtc.no_such_setting\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" shut down\n")) << text.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before applicationDirPath() is asked for and before any test makes a widget.
    QApplication app(argc, argv);
    QString folder = QCoreApplication::applicationDirPath();
    QDir().mkpath(folder + "/config");
    // Both files are written before the tests run, beside the executable; the facade is made
    // later, in SetUpTestSuite.
    QFile settings(folder + "/config/interface.ini");
    QFile sound(folder + "/test.wav");
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !sound.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        // A set-up failure, told apart from the 1 that RUN_ALL_TESTS gives for failed tests.
        return 2;
    }
    settings.write("[engine]\nvideo_test_pattern=true\n");
    // Closing writes out what is still buffered, so that the whole file is there for whoever opens
    // it during the tests.
    settings.close();
    sound.write(ToneWav());
    sound.close();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
