// Two engines in one program in a lesson through the media server: each publishes its test
// picture and the sound the test plays, and receives the other's. What the lesson window of each
// sees arrives as engine events on the GUI thread.

#include "JanusChannel.h"

#include "EngineEventHandler.h"
#include "EngineEventReceiver.h"
#include "GstMediaEngine.h"
#include "JanusTestServer.h"
#include "PrivateSoundDevices.h"
#include "TestCameras.h"
#include "TurnTestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vtVideoAudio;

namespace
{

const char* const CHANNEL = "lesson-4101";

struct LessonEvent
{
    int code = 0;
    bool onGuiThread = false;
    std::uint32_t uid = 0;
    int value = 0; // error code, offline reason
    int width = 0;
    int height = 0;
    int rate = 0; // frames per second of the video statistics
    std::vector<EngineSpeakerVolume> speakers;
    EngineCallStats call{};
    std::string text; // device id
};

// The lesson window of one participant: keeps every engine event it gets.
class CLessonWindow : public QWidget
{
public:
    CLessonWindow()
    {
        setAttribute(Qt::WA_NativeWindow);
        resize(200, 100);
    }

    std::vector<LessonEvent> events;

    // Events of the code (and uid) from position `from` on.
    int Count(int code, std::uint32_t uid = 0, std::size_t from = 0) const
    {
        int count = 0;
        for (std::size_t i = from; i < events.size(); ++i)
        {
            count += events[i].code == code && (uid == 0 || events[i].uid == uid) ? 1 : 0;
        }
        return count;
    }

    // Position of the first event of the code (and uid) from `from` on, or -1.
    int Index(int code, std::uint32_t uid = 0, std::size_t from = 0) const
    {
        for (std::size_t i = from; i < events.size(); ++i)
        {
            if (events[i].code == code && (uid == 0 || events[i].uid == uid))
            {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Volume of uid in the last volume report that had speakers from others; -1 when none yet.
    int LastRemoteVolume(std::uint32_t uid, std::size_t from = 0) const
    {
        for (std::size_t i = events.size(); i-- > from;)
        {
            const LessonEvent& event = events[i];
            if (event.code != WM_AUDIO_VOLUME || (!event.speakers.empty() && event.speakers.front().uid == 0))
            {
                continue; // the own level's report
            }
            for (const EngineSpeakerVolume& speaker : event.speakers)
            {
                if (speaker.uid == uid)
                {
                    return static_cast<int>(speaker.volume);
                }
            }
            return 0;
        }
        return -1;
    }

protected:
    bool event(QEvent* e) override
    {
        CEngineEvent* engineEvent = AsEngineEvent(e);
        if (engineEvent == nullptr)
        {
            return QWidget::event(e);
        }
        LessonEvent received;
        received.code = engineEvent->Code();
        received.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        switch (received.code)
        {
        case ENGINE_EVENT_JOIN_CHANNEL:
        case ENGINE_EVENT_REJOIN_CHANNEL:
            received.uid = engineEvent->PayloadAs<EngineJoinChannelPayload>()->uid;
            break;
        case ENGINE_EVENT_ERROR:
            received.value = engineEvent->PayloadAs<EngineErrorPayload>()->error;
            break;
        case ENGINE_EVENT_FIRST_REMOTE_VIDEO_DECODED:
        case ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME:
        {
            const auto* frame = engineEvent->PayloadAs<EngineRemoteFramePayload>();
            received.uid = frame->uid;
            received.width = frame->width;
            received.height = frame->height;
            break;
        }
        case ENGINE_EVENT_USER_JOINED:
            received.uid = engineEvent->PayloadAs<EngineUserJoinedPayload>()->uid;
            break;
        case ENGINE_EVENT_USER_OFFLINE:
            received.uid = engineEvent->PayloadAs<EngineUserOfflinePayload>()->uid;
            received.value = engineEvent->PayloadAs<EngineUserOfflinePayload>()->reason;
            break;
        case ENGINE_EVENT_AUDIO_QUALITY:
            received.uid = engineEvent->PayloadAs<EngineAudioQualityPayload>()->uid;
            received.value = engineEvent->PayloadAs<EngineAudioQualityPayload>()->quality;
            break;
        case ENGINE_EVENT_LASTMILE_QUALITY:
            received.value = engineEvent->PayloadAs<EngineQualityPayload>()->quality;
            break;
        case ENGINE_EVENT_LOCAL_VIDEO_STATS:
            received.value = engineEvent->PayloadAs<EngineLocalVideoStats>()->sentBitrate;
            received.rate = engineEvent->PayloadAs<EngineLocalVideoStats>()->sentFrameRate;
            break;
        case ENGINE_EVENT_REMOTE_VIDEO_STATS:
        {
            const auto* video = engineEvent->PayloadAs<EngineRemoteVideoStats>();
            received.uid = video->uid;
            received.width = video->width;
            received.height = video->height;
            received.value = video->receivedBitrate;
            received.rate = video->receivedFrameRate;
            break;
        }
        case ENGINE_EVENT_USER_MUTE_AUDIO:
        case ENGINE_EVENT_USER_MUTE_VIDEO:
            received.uid = engineEvent->PayloadAs<EngineUserMutePayload>()->uid;
            received.value = engineEvent->PayloadAs<EngineUserMutePayload>()->muted;
            break;
        case ENGINE_EVENT_VIDEO_DEVICE_STATE:
        {
            const auto* device = engineEvent->PayloadAs<EngineDeviceStatePayload>();
            received.text = device->deviceId != nullptr ? device->deviceId : "";
            received.value = device->deviceState;
            break;
        }
        case ENGINE_EVENT_LEAVE_CHANNEL:
            received.call = *engineEvent->PayloadAs<EngineCallStats>();
            break;
        case WM_AUDIO_VOLUME:
        {
            const auto* volume = engineEvent->PayloadAs<EngineVolumePayload>();
            for (std::uint32_t i = 0; i < volume->speakerCount; ++i)
            {
                received.speakers.push_back(volume->speakers[i]);
            }
            break;
        }
        default:
            break;
        }
        events.push_back(received);
        engineEvent->FreePayload();
        return true;
    }
};

void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

MediaServerSettings ServerSettings(const quillon::CJanusServer& server, const char* pin = janustest::ROOM_PIN)
{
    MediaServerSettings settings;
    settings.url = server.Url();
    settings.room = janustest::ROOM;
    settings.pin = pin;
    settings.iceAddress = quillon::MEDIA_NETWORK_ADDRESS;
    settings.keepAliveMs = janustest::KEEPALIVE_MS;
    return settings;
}

// Tiles are top-level windows here: each gets a place of its own on the screen, so that a grab of
// one never shows another.
void Place(QWidget& tile)
{
    static int next = 0;
    tile.setAttribute(Qt::WA_NativeWindow);
    tile.setGeometry(40 + (next % 4) * 360, 300 + (next / 4 % 3) * 220, 320, 180);
    ++next;
    tile.show();
}

// One participant: an engine of its own, its lesson window and a tile for the other's video.
struct Participant
{
    explicit Participant(std::uint32_t id, const quillon::CJanusServer& server = janustest::Server(),
                         const char* pin = janustest::ROOM_PIN)
        : uid(id)
    {
        GstMediaEngineOptions options;
        options.videoTestPattern = true;
        engine = std::make_unique<CGstMediaEngine>(options);
        window.show();
        handler.SetEventWindow(window.winId());
        MediaEngineContext context;
        context.eventHandler = &handler;
        context.appId = "0123456789abcdef0123456789abcdef";
        engine->Initialize(context);
        engine->SetMediaServer(ServerSettings(server, pin));
        if (const char* folder = std::getenv("QUILLON_ENGINE_LOG_DIR"))
        {
            engine->ApplyParameter("rtc.log_file",
                                   "\"" + std::string(folder) + "/engine-" + std::to_string(uid) + ".log\"");
        }
        engine->ApplyParameter("che.audio.volume_indication", "{\"interval\":200,\"smooth\":3}");
        engine->SetVideoProfile(30, false);
        engine->EnableVideo();
    }

    ~Participant()
    {
        engine->LeaveChannel();
        handler.SetEventWindow(0);
    }

    void Join() { ASSERT_EQ(engine->JoinChannel(nullptr, CHANNEL, nullptr, uid), 0); }

    WindowHandle ShowTile(std::uint32_t other, QWidget& tile)
    {
        Place(tile);
        VideoCanvas canvas;
        canvas.window = tile.winId();
        canvas.uid = other;
        engine->SetupRemoteVideo(canvas);
        return canvas.window;
    }

    // The own tile: the local view, whose picture is also what gets sent.
    void ShowOwnTile(QWidget& tile)
    {
        Place(tile);
        VideoCanvas canvas;
        canvas.window = tile.winId();
        canvas.uid = uid;
        engine->SetupLocalVideo(canvas);
    }

    void MuteLocal(bool mute) { engine->ApplyParameter("rtc.audio.mute_me", mute ? "true" : "false"); }
    void MuteRemote(std::uint32_t other, bool mute)
    {
        engine->ApplyParameter("rtc.audio.mute_peer", "{\"uid\":" + std::to_string(other) +
                                                          ",\"mute\":" + (mute ? "true" : "false") + "}");
    }
    void MuteAllRemote(bool mute) { engine->ApplyParameter("rtc.audio.mute_peers", mute ? "true" : "false"); }

    std::uint32_t uid;
    CEngineEventHandler handler;
    CLessonWindow window;
    std::unique_ptr<CGstMediaEngine> engine;
};

// A tone on the test sink, whose monitor is every engine's microphone.
class CTone
{
public:
    CTone()
    {
        m_pPipeline = gst_pipeline_new("tone");
        GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
        GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
        g_object_set(source, "is-live", TRUE, "freq", 660.0, "volume", 0.5, nullptr);
        gst_bin_add_many(GST_BIN(m_pPipeline), source, sink, nullptr);
        gst_element_link(source, sink);
        gst_element_set_state(m_pPipeline, GST_STATE_PLAYING);
    }
    ~CTone()
    {
        gst_element_set_state(m_pPipeline, GST_STATE_NULL);
        gst_object_unref(m_pPipeline);
    }

private:
    GstElement* m_pPipeline;
};

// The SMPTE bars of the sender's test picture, left to right along the top: grey, yellow, cyan.
void ExpectTestPicture(QWidget& tile)
{
    QImage image = tile.screen()->grabWindow(tile.winId()).toImage();
    ASSERT_FALSE(image.isNull());
    int y = image.height() / 4;
    QColor grey = image.pixelColor(image.width() * 1 / 14, y);
    QColor yellow = image.pixelColor(image.width() * 3 / 14, y);
    QColor cyan = image.pixelColor(image.width() * 5 / 14, y);
    EXPECT_TRUE(grey.red() > 150 && grey.green() > 150 && grey.blue() > 150) << grey.name().toStdString();
    EXPECT_TRUE(yellow.red() > 150 && yellow.green() > 150 && yellow.blue() < 90)
        << yellow.name().toStdString();
    EXPECT_TRUE(cyan.red() < 90 && cyan.green() > 150 && cyan.blue() > 150) << cyan.name().toStdString();
}

// A server of the test's own beside the shared one, with RTP ports of its own.
quillon::JanusServerConfig OwnServerConfig(const std::string& name, int rtpPortMin)
{
    quillon::JanusServerConfig config = janustest::Config(name);
    config.rtpPortMin = rtpPortMin;
    config.rtpPortMax = rtpPortMin + 199;
    return config;
}

TEST(JanusChannelTest, TwoParticipantsSeeHearAndLoseEachOther)
{
    CTone tone;
    Participant teacher(101);
    Participant student(202);
    QWidget teacherTile; // in the student's window: the teacher's video
    student.ShowTile(101, teacherTile);
    // The teacher sends what its own tile shows, unmirrored; the student sends its test picture.
    QWidget teacherOwnTile;
    teacher.ShowOwnTile(teacherOwnTile);

    teacher.Join();
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 5000));
    student.Join();
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 5000));
    EXPECT_EQ(student.window.events[student.window.Index(ENGINE_EVENT_JOIN_CHANNEL)].uid, 202u);

    // Each learns of the other; the student is told after its own join.
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_USER_JOINED, 101) == 1; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_USER_JOINED, 202) == 1; }, 5000));
    EXPECT_LT(student.window.Index(ENGINE_EVENT_JOIN_CHANNEL),
              student.window.Index(ENGINE_EVENT_USER_JOINED, 101));

    // The window given before the stream came shows it.
    ASSERT_TRUE(
        WaitFor([&] { return student.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 101) == 1; }, 8000));
    const LessonEvent& decoded =
        student.window.events[student.window.Index(ENGINE_EVENT_FIRST_REMOTE_VIDEO_DECODED, 101)];
    EXPECT_EQ(decoded.width, 640);
    EXPECT_EQ(decoded.height, 360);
    EXPECT_LT(student.window.Index(ENGINE_EVENT_FIRST_REMOTE_VIDEO_DECODED, 101),
              student.window.Index(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 101));
    Pump(500);
    ExpectTestPicture(teacherTile);

    // The teacher's tile for the student comes after the stream: decoded at once, shown once it exists.
    ASSERT_TRUE(WaitFor(
        [&] { return teacher.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_DECODED, 202) == 1; }, 8000));
    EXPECT_EQ(teacher.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 202), 0);
    QWidget studentTile;
    teacher.ShowTile(202, studentTile);
    ASSERT_TRUE(
        WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 202) == 1; }, 5000));
    Pump(500);
    ExpectTestPicture(studentTile);

    // The teacher is heard by the student, and no longer once the teacher mutes; the student is
    // told of the mute and of its end.
    ASSERT_TRUE(WaitFor([&] { return student.window.LastRemoteVolume(101) > 100; }, 5000))
        << student.window.LastRemoteVolume(101);
    EXPECT_EQ(student.window.Count(ENGINE_EVENT_USER_MUTE_AUDIO), 0);
    teacher.MuteLocal(true);
    std::size_t mutedFrom = student.window.events.size();
    Pump(300);
    EXPECT_TRUE(WaitFor([&] { return student.window.LastRemoteVolume(101, mutedFrom) == 0; }, 5000))
        << student.window.LastRemoteVolume(101, mutedFrom);
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_USER_MUTE_AUDIO, 101) == 1; }, 3000));
    EXPECT_EQ(student.window.events[student.window.Index(ENGINE_EVENT_USER_MUTE_AUDIO, 101)].value, 1);
    teacher.MuteLocal(false);
    EXPECT_TRUE(WaitFor([&] { return student.window.LastRemoteVolume(101) > 100; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_USER_MUTE_AUDIO, 101) == 2; }, 3000));
    int firstMute = student.window.Index(ENGINE_EVENT_USER_MUTE_AUDIO, 101);
    EXPECT_EQ(
        student.window.events[student.window.Index(ENGINE_EVENT_USER_MUTE_AUDIO, 101, firstMute + 1)].value,
        0);

    // Not playing the teacher here: no longer among the audible speakers of the student's reports.
    const std::pair<const char*, std::function<void(bool)>> remoteMutes[] = {
        {"one", [&](bool mute) { student.MuteRemote(101, mute); }},
        {"all", [&](bool mute) { student.MuteAllRemote(mute); }},
    };
    for (const auto& mute : remoteMutes)
    {
        mute.second(true);
        mutedFrom = student.window.events.size();
        EXPECT_TRUE(WaitFor([&] { return student.window.LastRemoteVolume(101, mutedFrom) == 0; }, 2000))
            << mute.first;
        mute.second(false);
        EXPECT_TRUE(WaitFor([&] { return student.window.LastRemoteVolume(101) > 100; }, 2000)) << mute.first;
    }

    // The statistics of the last interval: the student sends its picture and receives the
    // teacher's at the profile's size, and hears the teacher.
    std::size_t statsFrom = student.window.events.size();
    ASSERT_TRUE(WaitFor(
        [&] { return student.window.Count(ENGINE_EVENT_REMOTE_VIDEO_STATS, 101, statsFrom) > 0; }, 5000));
    const LessonEvent& remoteVideo =
        student.window.events[student.window.Index(ENGINE_EVENT_REMOTE_VIDEO_STATS, 101, statsFrom)];
    EXPECT_EQ(remoteVideo.width, 640);
    EXPECT_EQ(remoteVideo.height, 360);
    EXPECT_GT(remoteVideo.value, 20) << "kbit/s";
    EXPECT_GT(remoteVideo.rate, 3) << "frames/s";
    ASSERT_GE(student.window.Index(ENGINE_EVENT_LOCAL_VIDEO_STATS, 0, statsFrom), 0);
    const LessonEvent& localVideo =
        student.window.events[student.window.Index(ENGINE_EVENT_LOCAL_VIDEO_STATS, 0, statsFrom)];
    EXPECT_GT(localVideo.value, 20) << "kbit/s";
    EXPECT_GT(localVideo.rate, 3) << "frames/s";
    ASSERT_GE(student.window.Index(ENGINE_EVENT_AUDIO_QUALITY, 101, statsFrom), 0);
    int quality =
        student.window.events[student.window.Index(ENGINE_EVENT_AUDIO_QUALITY, 101, statsFrom)].value;
    EXPECT_GE(quality, 1);
    EXPECT_LT(quality, 6) << "audio down";
    // The way to the media server and back, here within the machine: excellent.
    ASSERT_GE(student.window.Index(ENGINE_EVENT_LASTMILE_QUALITY, 0, statsFrom), 0);
    EXPECT_EQ(student.window.events[student.window.Index(ENGINE_EVENT_LASTMILE_QUALITY, 0, statsFrom)].value,
              1);

    // Leaving: the other is told the student went offline, having quit.
    ASSERT_EQ(student.engine->LeaveChannel(), 0);
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_USER_OFFLINE, 202) == 1; }, 5000));
    EXPECT_EQ(teacher.window.events[teacher.window.Index(ENGINE_EVENT_USER_OFFLINE, 202)].value,
              OFFLINE_QUIT);
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_LEAVE_CHANNEL) == 1; }, 2000));
    // The leave's record tells what went through the call.
    const EngineCallStats& call =
        student.window.events[student.window.Index(ENGINE_EVENT_LEAVE_CHANNEL)].call;
    EXPECT_GT(call.txBytes, 50000u);
    EXPECT_GT(call.rxBytes, 50000u);
    EXPECT_EQ(call.userCount, 2u);
    EXPECT_GT(call.duration, 2u);

    // Someone coming in finds the teacher's microphone off, after learning of the teacher.
    teacher.MuteLocal(true);
    Pump(500);
    Participant late(303);
    late.Join();
    ASSERT_TRUE(WaitFor([&] { return late.window.Count(ENGINE_EVENT_USER_MUTE_AUDIO, 101) == 1; }, 5000));
    EXPECT_EQ(late.window.events[late.window.Index(ENGINE_EVENT_USER_MUTE_AUDIO, 101)].value, 1);
    EXPECT_LT(late.window.Index(ENGINE_EVENT_USER_JOINED, 101),
              late.window.Index(ENGINE_EVENT_USER_MUTE_AUDIO, 101));

    for (const CLessonWindow* window : {&teacher.window, &student.window, &late.window})
    {
        for (const LessonEvent& event : window->events)
        {
            EXPECT_TRUE(event.onGuiThread) << std::hex << event.code;
        }
    }
}

// In a published lesson the teacher's microphone and the student's speaker change, and the
// teacher's video is switched off and on: each takes effect in the same session (nobody leaves or
// joins again), and the student is told of the video's mute and of its end.
TEST(JanusChannelTest, DevicesAndVideoMuteChangeInTheSameSession)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    CPrivateSoundDevices quiet("quillon_quiet_" + pid);
    CPrivateSoundDevices loud("quillon_loud_" + pid);
    CPrivateSoundDevices studentSpeaker("quillon_ear_" + pid);
    ASSERT_TRUE(quiet.IsReady() && loud.IsReady() && studentSpeaker.IsReady());
    CTonePlayer tone(loud.Speaker());
    QElapsedTimer clock;
    clock.start();
    // Listening from the start: a monitor first read later delivers only seconds later.
    CLevelListener ear((studentSpeaker.Speaker() + ".monitor").toUtf8().constData());
    Participant teacher(111);
    Participant student(222);
    ASSERT_EQ(
        teacher.engine->SelectDevice(MediaDeviceKind::Recording, quiet.Microphone().toUtf8().constData()), 0);
    QWidget teacherTile;
    student.ShowTile(111, teacherTile);
    QWidget teacherOwnTile;
    teacher.ShowOwnTile(teacherOwnTile);
    teacher.Join();
    student.Join();
    ASSERT_TRUE(
        WaitFor([&] { return student.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 111) == 1; }, 8000));
    Pump(1500);
    EXPECT_LT(student.window.LastRemoteVolume(111), 30) << "the quiet microphone is heard";

    ASSERT_EQ(
        teacher.engine->SelectDevice(MediaDeviceKind::Recording, loud.Microphone().toUtf8().constData()), 0);
    EXPECT_TRUE(WaitFor([&] { return student.window.LastRemoteVolume(111) > 100; }, 5000))
        << student.window.LastRemoteVolume(111);

    const qint64 switched = clock.elapsed();
    ASSERT_EQ(student.engine->SelectDevice(MediaDeviceKind::Playback,
                                           studentSpeaker.Speaker().toUtf8().constData()),
              0);
    EXPECT_TRUE(WaitFor([&] { return ear.LoudSince(clock) >= 0; }, 8000))
        << "the teacher is not played there";
    EXPECT_GE(ear.LoudSince(clock), switched);

    teacher.engine->ApplyParameter("rtc.video.mute_me", "true");
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_USER_MUTE_VIDEO, 111) == 1; }, 5000));
    EXPECT_EQ(student.window.events[student.window.Index(ENGINE_EVENT_USER_MUTE_VIDEO, 111)].value, 1);
    // No picture comes any more: the statistics of a later interval count no frames.
    Pump(1500);
    std::size_t mutedFrom = student.window.events.size();
    ASSERT_TRUE(WaitFor(
        [&] { return student.window.Count(ENGINE_EVENT_REMOTE_VIDEO_STATS, 111, mutedFrom) > 0; }, 6000));
    EXPECT_EQ(
        student.window.events[student.window.Index(ENGINE_EVENT_REMOTE_VIDEO_STATS, 111, mutedFrom)].rate, 0);
    teacher.engine->ApplyParameter("rtc.video.mute_me", "false");
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_USER_MUTE_VIDEO, 111) == 2; }, 5000));
    int firstMute = student.window.Index(ENGINE_EVENT_USER_MUTE_VIDEO, 111);
    EXPECT_EQ(
        student.window.events[student.window.Index(ENGINE_EVENT_USER_MUTE_VIDEO, 111, firstMute + 1)].value,
        0);
    Pump(1500);
    std::size_t resumedFrom = student.window.events.size();
    ASSERT_TRUE(WaitFor(
        [&] { return student.window.Count(ENGINE_EVENT_REMOTE_VIDEO_STATS, 111, resumedFrom) > 0; }, 6000));
    EXPECT_GT(
        student.window.events[student.window.Index(ENGINE_EVENT_REMOTE_VIDEO_STATS, 111, resumedFrom)].rate,
        3);

    // One session all along.
    EXPECT_EQ(teacher.window.Count(ENGINE_EVENT_JOIN_CHANNEL), 1);
    EXPECT_EQ(teacher.window.Count(ENGINE_EVENT_REJOIN_CHANNEL), 0);
    EXPECT_EQ(student.window.Count(ENGINE_EVENT_USER_JOINED, 111), 1);
    EXPECT_EQ(student.window.Count(ENGINE_EVENT_USER_OFFLINE, 111), 0);
}

// "red", "blue", or what else the middle of the tile shows.
std::string TileColour(QWidget& tile)
{
    QImage image = tile.screen()->grabWindow(tile.winId()).toImage();
    if (image.isNull())
    {
        return "nothing";
    }
    QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    return middle.red() > 200 && middle.blue() < 60   ? "red"
           : middle.blue() > 200 && middle.red() < 60 ? "blue"
                                                      : middle.name().toStdString();
}

// The teacher's camera changes in a published lesson, and the chosen one is pulled out: the
// student sees the new camera's picture, then the one left, in the same session.
TEST(JanusChannelTest, AnotherCameraReachesTheOthersAndAPulledOutOneFallsBack)
{
    const char red[] = "/dev/quillon-test-camera-red";
    const char blue[] = "/dev/quillon-test-camera-blue";
    GstDeviceProvider* provider = TestCameraProvider();
    ASSERT_NE(provider, nullptr);
    GstDevice* redCamera = MakeTestCamera(red);
    GstDevice* blueCamera = MakeTestCamera(blue);
    {
        // One engine of a process hears of the cameras: the last to watch them, here the teacher's.
        Participant student(232);
        Participant teacher(121);
        // Plugged in once the engines watch, as a camera plugged in while the program runs.
        gst_device_provider_device_add(provider, redCamera);
        ASSERT_TRUE(
            WaitFor([&] { return teacher.engine->SelectDevice(MediaDeviceKind::Video, red) == 0; }, 3000));
        QWidget teacherTile;
        student.ShowTile(121, teacherTile);
        QWidget teacherOwnTile;
        teacher.ShowOwnTile(teacherOwnTile);
        teacher.Join();
        student.Join();
        EXPECT_TRUE(WaitFor([&] { return TileColour(teacherTile) == "red"; }, 10000))
            << TileColour(teacherTile);

        gst_device_provider_device_add(provider, blueCamera);
        ASSERT_TRUE(
            WaitFor([&] { return teacher.engine->SelectDevice(MediaDeviceKind::Video, blue) == 0; }, 3000));
        EXPECT_TRUE(WaitFor([&] { return TileColour(teacherTile) == "blue"; }, 5000))
            << TileColour(teacherTile);

        gst_device_provider_device_remove(provider, blueCamera);
        EXPECT_TRUE(WaitFor(
            [&]
            {
                int at = teacher.window.Index(ENGINE_EVENT_VIDEO_DEVICE_STATE);
                for (; at >= 0; at = teacher.window.Index(ENGINE_EVENT_VIDEO_DEVICE_STATE, 0, at + 1))
                {
                    const LessonEvent& event = teacher.window.events[at];
                    if (event.text == blue && event.value == ENGINE_DEVICE_STATE_UNPLUGGED)
                    {
                        return true;
                    }
                }
                return false;
            },
            3000));
        EXPECT_TRUE(WaitFor([&] { return TileColour(teacherTile) == "red"; }, 5000))
            << TileColour(teacherTile);
        EXPECT_EQ(teacher.window.Count(ENGINE_EVENT_JOIN_CHANNEL), 1);
        EXPECT_EQ(student.window.Count(ENGINE_EVENT_USER_JOINED, 121), 1);
        EXPECT_EQ(student.window.Count(ENGINE_EVENT_USER_OFFLINE, 121), 0);
    }
    gst_device_provider_device_remove(provider, redCamera);
    gst_object_unref(blueCamera);
    gst_object_unref(redCamera);
    gst_object_unref(provider);
}

TEST(JanusChannelTest, LeavingWhileTheRoomIsStillTalkingIsHarmless)
{
    // The server's answers and events keep coming while the channel goes: at once, mid-join,
    // mid-subscription.
    Participant teacher(101);
    teacher.Join();
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 5000));
    for (int delayMs : {0, 20, 80, 200, 400})
    {
        Participant student(202);
        student.Join();
        Pump(delayMs);
        EXPECT_EQ(student.engine->LeaveChannel(), 0) << delayMs;
    }
    // Whoever the teacher saw come, it saw go.
    Pump(1500);
    EXPECT_EQ(teacher.window.Count(ENGINE_EVENT_USER_JOINED, 202),
              teacher.window.Count(ENGINE_EVENT_USER_OFFLINE, 202));
}

TEST(JanusChannelTest, AWrongRoomCredentialIsRefusedAndReported)
{
    Participant teacher(101);
    teacher.Join();
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 5000));
    {
        Participant intruder(303, janustest::Server(), "not-the-pin");
        intruder.Join();
        ASSERT_TRUE(WaitFor([&] { return intruder.window.Count(ENGINE_EVENT_ERROR) == 1; }, 5000));
        EXPECT_EQ(intruder.window.events[intruder.window.Index(ENGINE_EVENT_ERROR)].value,
                  ERROR_INVALID_CREDENTIAL);
        Pump(1500);
        EXPECT_EQ(intruder.window.Count(ENGINE_EVENT_JOIN_CHANNEL), 0);
        EXPECT_EQ(intruder.window.Count(ENGINE_EVENT_VIDEO_CHANGED), 0); // refused, not lost: no retrying
        EXPECT_EQ(intruder.window.Count(ENGINE_EVENT_USER_JOINED), 0);
        EXPECT_EQ(intruder.engine->LeaveChannel(), 0);
    }
    EXPECT_EQ(teacher.window.Count(ENGINE_EVENT_USER_JOINED, 303), 0);
}

TEST(JanusChannelTest, AServerGoneMidLessonIsReportedAndRejoinedWhenBack)
{
    quillon::JanusServerConfig config = OwnServerConfig("restarting", 20200);
    quillon::CJanusServer server;
    std::string error;
    ASSERT_TRUE(server.Start(config, error)) << error;
    config.httpPort = server.HttpPort();

    Participant teacher(101, server);
    Participant student(202, server);
    QWidget teacherTile;
    student.ShowTile(101, teacherTile);
    teacher.Join();
    student.Join();
    ASSERT_TRUE(
        WaitFor([&] { return student.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 101) == 1; }, 8000));

    server.Stop();
    for (Participant* each : {&teacher, &student})
    {
        EXPECT_TRUE(WaitFor([&] { return each->window.Count(ENGINE_EVENT_VIDEO_CHANGED) == 1; }, 5000))
            << each->uid;
    }
    // The lesson window goes on using the engine meanwhile.
    student.MuteLocal(true);
    student.MuteLocal(false);
    QWidget otherTile;
    student.ShowTile(101, otherTile);

    ASSERT_TRUE(server.Start(config, error)) << error;
    for (Participant* each : {&teacher, &student})
    {
        EXPECT_TRUE(WaitFor([&] { return each->window.Count(ENGINE_EVENT_REJOIN_CHANNEL) == 1; }, 10000))
            << each->uid;
        EXPECT_LT(each->window.Index(ENGINE_EVENT_VIDEO_CHANGED),
                  each->window.Index(ENGINE_EVENT_REJOIN_CHANNEL));
    }
    // The teacher's picture is back, in the window given during the outage.
    EXPECT_TRUE(
        WaitFor([&] { return student.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 101) == 2; }, 8000));
    Pump(500);
    ExpectTestPicture(otherTile);

    // Leaving while the server is away stops the retries; the teacher finds the student gone.
    std::size_t secondOutage = teacher.window.events.size();
    server.Stop();
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_VIDEO_CHANGED) == 2; }, 5000));
    QElapsedTimer leaving;
    leaving.start();
    EXPECT_EQ(student.engine->LeaveChannel(), 0);
    EXPECT_LT(leaving.elapsed(), 3000);
    ASSERT_TRUE(server.Start(config, error)) << error;
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_REJOIN_CHANNEL) == 2; }, 10000));
    ASSERT_TRUE(WaitFor(
        [&] { return teacher.window.Count(ENGINE_EVENT_USER_OFFLINE, 202, secondOutage) == 1; }, 3000));
    EXPECT_EQ(teacher.window.events[teacher.window.Index(ENGINE_EVENT_USER_OFFLINE, 202, secondOutage)].value,
              OFFLINE_DROPPED);
    Pump(1500);
    EXPECT_EQ(student.window.Count(ENGINE_EVENT_REJOIN_CHANNEL), 1);
}

TEST(JanusChannelTest, ASilentServerHoldsUpNeitherLeavingNorTheNextJoin)
{
    quillon::CJanusServer server;
    std::string error;
    ASSERT_TRUE(server.Start(OwnServerConfig("silent", 20400), error)) << error;
    Participant teacher(101, server);
    Participant student(202, server);
    teacher.Join();
    student.Join();
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_USER_JOINED, 202) == 1; }, 8000));
    ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 8000));

    // The server is there but answers nothing: leaving still returns at once and is reported.
    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    QElapsedTimer leaving;
    leaving.start();
    EXPECT_EQ(student.engine->LeaveChannel(), 0);
    EXPECT_LT(leaving.elapsed(), 500);
    EXPECT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_LEAVE_CHANNEL) == 1; }, 2000));

    // Back in at once, before the goodbye got through: the new join waits for it instead of
    // finding its own uid still in the room.
    EXPECT_EQ(student.engine->JoinChannel(nullptr, CHANNEL, nullptr, 202), 0);
    Pump(1000);
    ASSERT_EQ(kill(server.Pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 2; }, 15000));
    EXPECT_EQ(student.window.Count(ENGINE_EVENT_ERROR), 0);
    EXPECT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_USER_JOINED, 202) == 2; }, 8000));
    // Nothing of the left channel came after its leave report but the new join's events.
    const int left = student.window.Index(ENGINE_EVENT_LEAVE_CHANNEL);
    EXPECT_EQ(student.window.Count(ENGINE_EVENT_JOIN_CHANNEL, 0, static_cast<std::size_t>(left)), 1);
}

TEST(JanusChannelTest, ALessonParticipantProgramIsSeenAndHeard)
{
    // As the lesson service runs its scripted teacher: credentials in the environment only.
    QProcess scripted;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLON_MEDIA_PIN", janustest::ROOM_PIN);
    environment.insert("QUILLON_MEDIA_ICE_ADDRESS", quillon::MEDIA_NETWORK_ADDRESS);
    scripted.setProcessEnvironment(environment);
    scripted.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    scripted.start(QUILLON_LESSON_PARTICIPANT, {QString::fromStdString(janustest::Server().Url()),
                                                QString::number(janustest::ROOM), "101"});
    ASSERT_TRUE(scripted.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return scripted.canReadLine() || scripted.waitForReadyRead(50); }, 5000));
    EXPECT_TRUE(scripted.readLine().startsWith("joined 101"));

    Participant student(202);
    QWidget teacherTile;
    student.ShowTile(101, teacherTile);
    student.Join();
    ASSERT_TRUE(
        WaitFor([&] { return student.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 101) == 1; }, 8000));
    Pump(500);
    ExpectTestPicture(teacherTile);
    EXPECT_TRUE(WaitFor([&] { return student.window.LastRemoteVolume(101) > 100; }, 5000));

    scripted.terminate();
    ASSERT_TRUE(scripted.waitForFinished(5000));
    EXPECT_EQ(scripted.exitCode(), 0);
    EXPECT_TRUE(scripted.readAll().contains("left"));
    EXPECT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_USER_OFFLINE, 101) == 1; }, 5000));
}

// A school's network: the student's media goes only through the TURN relay, over each of its
// transports; with a wrong credential nothing comes. The credential never reaches the engine log.
TEST(JanusChannelTest, ARelayOnlyStudentSeesTheTeacherThroughTheTurnServer)
{
    STurnTestConfig config;
    config.folder = janustest::Config("turn").folder;
    config.address = quillon::MEDIA_NETWORK_ADDRESS;
    config.certFile = QUILLON_TURN_TEST_CERT;
    config.keyFile = QUILLON_TURN_TEST_KEY;
    // Characters an address would take for its own.
    const std::string password = "pa@ss/w+rd=";
    for (const char* user : {"student.udp", "student.tcp", "student.tls"})
    {
        config.users.emplace_back(user, password);
    }
    CTurnTestServer turn;
    std::string error;
    ASSERT_TRUE(turn.Start(config, error)) << error;
    const std::string relay = std::string(quillon::MEDIA_NETWORK_ADDRESS) + ":";
    // Every listener it opened is on the private address.
    int listeners = 0;
    std::istringstream turnLog(turn.Log());
    for (std::string line; std::getline(turnLog, line);)
    {
        if (line.find("listener opened on") != std::string::npos)
        {
            ++listeners;
            EXPECT_NE(line.find(relay), std::string::npos) << line;
        }
    }
    EXPECT_GE(listeners, 3) << "UDP, TCP and TLS";

    Participant teacher(101);
    teacher.Join();
    ASSERT_TRUE(WaitFor([&] { return teacher.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 5000));

    struct Case
    {
        const char* user;
        std::string address;
        std::string password;
        bool seen;
    } const cases[] = {
        {"student.udp", "turn:" + relay + std::to_string(turn.Port()) + "?transport=udp", password, true},
        {"student.tcp", "turn:" + relay + std::to_string(turn.Port()) + "?transport=tcp", password, true},
        {"student.tls", "turns:" + relay + std::to_string(turn.TlsPort()), password, true},
        {"student.udp", "turn:" + relay + std::to_string(turn.Port()), "not-the-password", false},
    };
    for (const Case& c : cases)
    {
        const std::string logPath = config.folder + "/engine-" + c.user + ".log";
        std::remove(logPath.c_str());
        const int allocations = turn.AllocationsFor(c.user);
        {
            Participant student(202);
            MediaServerSettings settings = ServerSettings(janustest::Server());
            settings.turnServers = {c.address};
            settings.turnUser = c.user;
            settings.turnPassword = c.password;
            settings.relayOnly = true;
            student.engine->SetMediaServer(settings);
            student.engine->ApplyParameter("rtc.log_file", "\"" + logPath + "\"");
            QWidget teacherTile;
            student.ShowTile(101, teacherTile);
            student.Join();
            ASSERT_TRUE(WaitFor([&] { return student.window.Count(ENGINE_EVENT_JOIN_CHANNEL) == 1; }, 5000))
                << c.address;
            const bool seen =
                WaitFor([&] { return student.window.Count(ENGINE_EVENT_FIRST_REMOTE_VIDEO_FRAME, 101) == 1; },
                        c.seen ? 15000 : 6000);
            EXPECT_EQ(seen, c.seen) << c.address;
            if (seen)
            {
                Pump(500);
                ExpectTestPicture(teacherTile);
                // The way to the media server through the relay, measured.
                EXPECT_TRUE(
                    WaitFor([&] { return student.window.Count(ENGINE_EVENT_LASTMILE_QUALITY) > 0; }, 5000));
            }
        }
        EXPECT_EQ(turn.AllocationsFor(c.user) > allocations, c.seen) << c.address;

        QFile log(QString::fromStdString(logPath));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << logPath;
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.contains("relay only")) << text.toStdString();
        if (c.seen)
        {
            EXPECT_TRUE(text.contains("last mile: quality 1,")) << text.toStdString();
        }
        EXPECT_FALSE(text.contains(QByteArray::fromStdString(c.password))) << text.toStdString();
        EXPECT_FALSE(text.contains(c.user)) << text.toStdString();
    }
}

} // namespace
