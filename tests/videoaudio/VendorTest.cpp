// The vendor layer against the recording double: exact engine calls, texts and order.

#include "EngineEventHandler.h"
#include "MediaEngineState.h"
#include "Platform.h"
#include "RecordingEngine.h"
#include "VideoAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vtVideoAudio;

namespace
{

// main writes this id to the settings file and the set-up test expects it back in the Initialize
// call, so both use the one constant.
const char TEST_APP_ID[] = "0123456789abcdef0123456789abcdef";

using Calls = std::vector<std::string>;

// Gives each test a new facade over the one engine double that all tests of the process share.
// Whatever a test leaves in the double or in the event handler would reach the next test, so SetUp
// puts both back to a known state.
class VendorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Construction already calls the engine, so behaviour left by an earlier test has to be
        // gone before the facade is made.
        Engine().Reset();
        m_pFacade = std::make_unique<CVTVideoAudio>(0);
        // A fatal failure here keeps the test body from running, so Channel() and Devices() may
        // dereference the vendor without a check.
        ASSERT_NE(m_pFacade->GetVendor(), nullptr);
        EngineEventHandler().SetEventWindow(0);
        // This second reset drops the calls recorded during construction, so a test compares only
        // the calls it causes itself.
        Engine().Reset();
    }

    static CRecordingEngine& Engine() { return CRecordingEngine::Instance(); }
    IvtCommunicateObject& Channel() { return *m_pFacade->GetVendor()->GetCommunicateObject(); }
    IvtDeviceObject& Devices() { return *m_pFacade->GetVendor()->GetDeviceObject(); }

    std::unique_ptr<CVTVideoAudio> m_pFacade;
};

// Expected texts append bare file names, as in Folder() + "test.wav", so the folder has to come
// with its trailing separator.
std::string Folder()
{
    return Platform::ProgramFolder();
}

TEST(VendorSetUpTest, EveryConstructionInitialisesTheOneEngineAgain)
{
    CRecordingEngine::Instance().Reset();
    // The same list is compared after both constructions, so the second facade has to repeat the
    // whole set-up and not reuse the first one's. The four enumeration lines occur twice because
    // the device object and the channel object each fill holders of their own.
    const Calls setUp = {
        std::string("Initialize \"") + TEST_APP_ID + "\" handler",
        "SetString che.video.localViewMirrorSetting default",
        "SetParameters {\"che.video.setstream\":{\"uid\":100,\"stream\":0}}",
        "ConvertPath " + Folder() + "MediaEngine.log",
        "SetString rtc.log_file /converted" + Folder() + "MediaEngine.log",
        // device object, then channel object: speaker, microphone, camera holders
        "EnumeratePlaybackDevices",
        "EnumerateRecordingDevices",
        "EnableVideo",
        "EnumerateVideoDevices",
        "EnumeratePlaybackDevices",
        "EnumerateRecordingDevices",
        "EnableVideo",
        "EnumerateVideoDevices",
    };
    auto first = std::make_unique<CVTVideoAudio>(0);
    EXPECT_EQ(CRecordingEngine::Instance().Calls(), setUp);
    int factoryCalls = CRecordingEngine::FactoryCalls();
    // The expected count is exactly 1, so an engine made by an earlier test in this process has to
    // be the one used here too.
    EXPECT_EQ(factoryCalls, 1);

    CRecordingEngine::Instance().Reset();
    auto second = std::make_unique<CVTVideoAudio>(0);
    EXPECT_EQ(CRecordingEngine::Instance().Calls(), setUp);
    EXPECT_EQ(CRecordingEngine::FactoryCalls(), factoryCalls);

    // Destroying one facade leaves the other's objects and the engine in place.
    CRecordingEngine::Instance().Reset();
    first.reset();
    second->GetVendor()->GetCommunicateObject()->JoinChannel({7, L"room", 5});
    // Only the last call is compared, since the video set-up before it is checked by
    // JoinSetsProfilesAroundVideoSetUpThenJoins.
    EXPECT_EQ(CRecordingEngine::Instance().Calls().back(), "JoinChannel null \"room\" null 5");
    EXPECT_EQ(CRecordingEngine::FactoryCalls(), factoryCalls);
}

TEST(VendorSetUpTest, DestructionReleasesDeviceObjectThenChannelObjectCameraFirst)
{
    auto facade = std::make_unique<CVTVideoAudio>(0);
    CRecordingEngine::Instance().Reset();
    facade.reset();
    // Within one object the releases run against the order of acquisition: camera, then
    // microphone, then speaker, with each collection before its manager. The audio manager appears
    // twice because microphone and speaker hold separate references to it.
    const Calls holders = {
        "Release video collection", "Release video manager",       "Release recording collection",
        "Release audio manager",    "Release playback collection", "Release audio manager",
    };
    Calls expected = holders;
    expected.insert(expected.end(), holders.begin(), holders.end());
    // AllCalls is needed here, because Calls leaves out the releases. Two objects with six
    // releases each make twelve lines.
    EXPECT_EQ(CRecordingEngine::Instance().AllCalls(), expected);
}

TEST(VendorSetUpTest, OtherKindsHaveNoVendor)
{
    // The facade can still be constructed with 1, but GetVendor then returns null, so code that
    // takes other kinds has to check the pointer first.
    CVTVideoAudio facade(1);
    EXPECT_EQ(facade.GetVendor(), nullptr);
}

TEST_F(VendorTest, JoinSetsProfilesAroundVideoSetUpThenJoins)
{
    // The uid lies above 2147483647, so passing it through a signed int would print -1294967296
    // instead.
    const std::uint32_t uid = 3000000000u;
    Channel().JoinChannel({0x2a00001, L"class-\u4e2d", uid});
    // The window 0x2a00001 is printed in decimal as 44040193, and U+4E2D arrives as the three
    // UTF-8 bytes e4 b8 ad. Profile 40 is set before video is enabled and profile 50 after the
    // local canvas, both ahead of the join.
    EXPECT_EQ(Engine().Calls(), (Calls{
                                    "SetVideoProfile 40 swap",
                                    "EnableVideo",
                                    "SetupLocalVideo {44040193,1,3000000000,null}",
                                    "SetVideoProfile 50 noswap",
                                    "JoinChannel null \"class-\xe4\xb8\xad\" null 3000000000",
                                }));
}

TEST_F(VendorTest, JoinWithoutUsableNameJoinsNothing)
{
    Channel().JoinChannel({7, L"", 5});
    EXPECT_TRUE(Engine().Calls().empty());

    // 128 bytes do not fit the engine's name: no join under a cut name.
    Channel().JoinChannel({7, std::wstring(128, L'a'), 5});
    // The empty name caused no call at all, while the overlong one still goes through the video
    // set-up. The last call is therefore the second profile, with no JoinChannel after it.
    Calls calls = Engine().Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "SetVideoProfile 50 noswap");
}

TEST_F(VendorTest, LeaveStopsPreviewThenLeavesAndPassesTheResultOn)
{
    // An unusual value shows that the return comes from the engine and is not a fixed code of the
    // layer.
    Engine().result = -17;
    EXPECT_EQ(Channel().LeaveChannel(), -17);
    EXPECT_EQ(Engine().Calls(), (Calls{"StopPreview", "LeaveChannel"}));
}

TEST_F(VendorTest, ChannelParameterTexts)
{
    struct Case
    {
        std::function<int(IvtCommunicateObject&)> call;
        std::string sent;
    };
    // The uid 2147483653 is 2^31 + 5, so a signed conversion would print a negative number. Both
    // states of the local audio mute are listed because the one flag has to appear under two keys.
    const Case cases[] = {
        {[](IvtCommunicateObject& c) { return c.MuteLocalAudio(true); },
         "SetParameters {\"rtc.audio.mute_me\":true,\"che.audio.mute_me\":true}"},
        {[](IvtCommunicateObject& c) { return c.MuteLocalAudio(false); },
         "SetParameters {\"rtc.audio.mute_me\":false,\"che.audio.mute_me\":false}"},
        {[](IvtCommunicateObject& c) { return c.MuteAllRemoteAudio(true); },
         "SetBool rtc.audio.mute_peers true"},
        {[](IvtCommunicateObject& c) { return c.MuteLocalVideo(true); }, "SetBool rtc.video.mute_me true"},
        {[](IvtCommunicateObject& c) { return c.MuteLocalVideo(false); }, "SetBool rtc.video.mute_me false"},
        {[](IvtCommunicateObject& c) { return c.MuteRemoteAudio(2147483653u, true); },
         "SetObject rtc.audio.mute_peer {\"uid\":2147483653,\"mute\":true}"},
        {[](IvtCommunicateObject& c) { return c.MuteRemoteAudio(12, false); },
         "SetObject rtc.audio.mute_peer {\"uid\":12,\"mute\":false}"},
        {[](IvtCommunicateObject& c)
         {
             // The result of this operation is not looked at; the lambda returns -5 itself so that
             // the shared check in the loop holds.
             c.EnableVolumeIndication();
             return -5;
         },
         "SetObject che.audio.volume_indication {\"interval\":200,\"smooth\":3}"},
    };
    for (const Case& c : cases)
    {
        // Reset also puts result back to 0, so the value is set after it.
        Engine().Reset();
        Engine().result = -5;
        EXPECT_EQ(c.call(Channel()), -5) << c.sent;
        EXPECT_EQ(Engine().Calls(), Calls{c.sent});
        // Calls() hides the query and the release, so the full list is used to show that they
        // enclose the operation.
        EXPECT_EQ(Engine().AllCalls().front(), "QueryInterface 3")
            << "parameter interface obtained per operation";
        EXPECT_EQ(Engine().AllCalls().back(), "Release parameters");
    }
}

TEST_F(VendorTest, ParameterOperationsWithoutParameterInterfaceSendNothing)
{
    // With the parameter interface refused, the mute operations report -7 and RecordToFile reports
    // false. Queries do not show in Calls(), so the empty list means that no parameter was sent.
    Engine().refusedInterfaces = {ENGINE_INTERFACE_PARAMETERS};
    EXPECT_EQ(Channel().MuteLocalAudio(true), -7);
    EXPECT_EQ(Channel().MuteAllRemoteAudio(true), -7);
    EXPECT_EQ(Channel().MuteRemoteAudio(1, true), -7);
    EXPECT_FALSE(Devices().RecordToFile(false, nullptr));
    EXPECT_TRUE(Engine().Calls().empty());
}

TEST_F(VendorTest, RemoteVideoDrawsIntoTheWindowForTheUid)
{
    Engine().result = 4;
    // The canvas text starts with the window, 99, and has the uid third; 4000000000 again needs
    // the full unsigned range.
    EXPECT_EQ(Channel().SetupRemoteVideo(99, 4000000000u), 4);
    EXPECT_EQ(Engine().Calls(), Calls{"SetupRemoteVideo {99,1,4000000000,null}"});
}

TEST_F(VendorTest, VolumesScaleBothWaysTruncating)
{
    // The layer's scale runs from 0 to 100 and the engine's from 0 to 255, and both conversions
    // drop the fraction. 50 becomes 127.5, stored as 127, which reads back as 49.8 and so 49. 1
    // becomes 2.55, stored as 2, which reads back as 0. Only the ends of the scale return
    // unchanged here.
    struct Case
    {
        int set;
        int engine;
        int back;
    };
    for (const Case& c : {Case{50, 127, 49}, Case{100, 255, 100}, Case{0, 0, 0}, Case{1, 2, 0}})
    {
        Devices().SetMicrophoneVolume(c.set);
        Devices().SetSpeakerVolume(c.set);
        EXPECT_EQ(Engine().recordingVolume, c.engine);
        EXPECT_EQ(Engine().playbackVolume, c.engine);
        EXPECT_EQ(Devices().GetMicrophoneVolume(), c.back);
        EXPECT_EQ(Devices().GetSpeakerVolume(), c.back);
    }
}

TEST_F(VendorTest, ListsAreEnumeratedFreshInEngineOrder)
{
    // Three devices are set up but two are expected: the entry with the id "fail" is left out
    // without ending the list, so the USB microphone still follows.
    Engine().recordingDevices = {
        {"Mic \xc3\xa9", "alsa_input.1"}, {"Broken", "fail"}, {"USB", "alsa_input.2"}};
    DeviceList microphones = Devices().EnumMicrophones();
    ASSERT_EQ(microphones.size(), 2u);
    EXPECT_EQ(microphones[0].name, L"Mic \u00e9");
    EXPECT_EQ(microphones[0].id, L"alsa_input.1");
    EXPECT_EQ(microphones[1].id, L"alsa_input.2");
    // The full list shows that one enumeration obtains its own manager and gives everything back
    // before returning, the collection ahead of the manager.
    EXPECT_EQ(Engine().AllCalls(), (Calls{"QueryInterface 1", "EnumerateRecordingDevices",
                                          "Release recording collection", "Release audio manager"}));

    Engine().Reset();
    EXPECT_TRUE(Devices().EnumCameras().empty());
    EXPECT_EQ(Engine().Calls(), (Calls{"EnableVideo", "EnumerateVideoDevices"}))
        << "cameras enable video even with none";

    Engine().Reset();
    Engine().playbackDevices = {{"Speakers", "sink.a"}};
    DeviceList speakers = Devices().EnumSpeakers();
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_EQ(speakers[0].id, L"sink.a");
}

TEST_F(VendorTest, SelectionAndCurrentDevice)
{
    // A positive result shows that the engine's number is passed on as it is, not reduced to
    // success or failure.
    Engine().result = 3;
    EXPECT_EQ(Devices().SelectMicrophone(L"mic.\u00e9"), 3);
    EXPECT_EQ(Devices().SelectSpeaker(L"sink.a"), 3);
    EXPECT_EQ(Devices().SelectCamera(L"/dev/video0"), 3);
    EXPECT_EQ(Engine().Calls(), (Calls{"SetRecordingDevice \"mic.\xc3\xa9\"", "SetPlaybackDevice \"sink.a\"",
                                       "SetVideoDevice \"/dev/video0\""}));

    // Ids longer than 127 bytes cannot be selected.
    Engine().Reset();
    // Reset has put the engine's result back to 0, so a nonzero value here has to come from the
    // layer itself.
    EXPECT_NE(Devices().SelectMicrophone(std::wstring(128, L'x')), 0);
    EXPECT_TRUE(Engine().Calls().empty());

    Engine().currentDevice = {{"playback", "sink.a"}, {"recording", "mic.b"}, {"video", "/dev/video1"}};
    EXPECT_EQ(Devices().CurrentSpeaker(), L"sink.a");
    EXPECT_EQ(Devices().CurrentMicrophone(), L"mic.b");
    EXPECT_EQ(Devices().CurrentCamera(), L"/dev/video1");
    // Without a current device the answer is an empty id.
    Engine().currentDevice.clear();
    EXPECT_EQ(Devices().CurrentMicrophone(), L"");
}

TEST_F(VendorTest, SpeakerTestStartsAndStopsOnce)
{
    // Five calls lead to one start and one stop: a stop with nothing playing is ignored, and so is
    // a repeated start or stop.
    Devices().TestSpeaker(false);
    EXPECT_TRUE(Engine().Calls().empty());
    Devices().TestSpeaker(true);
    Devices().TestSpeaker(true);
    Devices().TestSpeaker(false);
    Devices().TestSpeaker(false);
    EXPECT_EQ(Engine().Calls(),
              (Calls{"StartPlaybackDeviceTest \"" + Folder() + "test.wav\"", "StopPlaybackDeviceTest"}));

    Engine().Reset();
    Devices().TestSpeakerWithFile(L"ding.wav", true);
    // Stopping does not depend on the name, so this call ends the test started with ding.wav. The
    // same name starts nothing on the next line.
    Devices().TestSpeakerWithFile(L"../../etc/x.wav", false);
    Devices().TestSpeakerWithFile(L"../../etc/x.wav", true);
    EXPECT_EQ(Engine().Calls(),
              (Calls{"StartPlaybackDeviceTest \"" + Folder() + "ding.wav\"", "StopPlaybackDeviceTest"}))
        << "a name with folders plays nothing";
    Devices().TestSpeakerWithFile(L"ding.wav", false);
}

TEST_F(VendorTest, MicrophoneTestKeepsTheFirstSavedEventWindow)
{
    // Window 10 is in place before the test and has to come back after it. The second start, with
    // 30, changes nothing: had it saved the current window again, the stop would return to 20
    // instead of 10.
    Channel().SetEventWindow(10);
    Devices().TestMicrophone(20, true);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 20u);
    Devices().TestMicrophone(30, true);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 20u);
    Devices().TestMicrophone(30, false);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 10u);
    Devices().TestMicrophone(30, false);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 10u);
    // The volume indication is requested before the device test starts, and the two starts and two
    // stops reach the engine once each.
    EXPECT_EQ(Engine().Calls(),
              (Calls{"SetObject che.audio.volume_indication {\"interval\":200,\"smooth\":3}",
                     "StartRecordingDeviceTest 200", "StopRecordingDeviceTest"}));
}

TEST_F(VendorTest, EchoTestRedirectsEventsAndClearsThemOnStop)
{
    Channel().SetEventWindow(10);
    Devices().EchoTest(20, true);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 20u);
    Devices().EchoTest(20, false);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 0u) << "not back to the lesson's window";
    // The same parameter text is expected ahead of the stop as well as ahead of the start.
    const std::string indication = "SetObject che.audio.volume_indication {\"interval\":200,\"smooth\":3}";
    EXPECT_EQ(Engine().Calls(), (Calls{indication, "StartEchoTest", indication, "StopEchoTest"}));
}

TEST_F(VendorTest, PreviewStartsAndStopsOnceAndMovesTheEventWindow)
{
    // The first argument is the window for events and the second the one to draw in, so the canvas
    // carries 6 and uid 0. Calling again while the preview runs moves the events to window 7 but
    // sets up no second preview.
    Devices().PreviewCamera(5, 6, true);
    Devices().PreviewCamera(7, 6, true);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 7u);
    Devices().PreviewCamera(7, 6, false);
    Devices().PreviewCamera(7, 6, false);
    EXPECT_EQ(EngineEventHandler().EventWindow(), 0u);
    EXPECT_EQ(Engine().Calls(), (Calls{"SetupLocalVideo {6,1,0,null}", "StartPreview", "StopPreview"}));
}

TEST_F(VendorTest, RecordingToFile)
{
    // The path reaches ConvertPath with its quotes as they are. They are escaped only when the
    // converted path goes into the JSON text, where plain quotes would end the string early.
    EXPECT_TRUE(Devices().RecordToFile(true, L"/tmp/a \"b\".wav"));
    // Stopping needs no path, so null is accepted here.
    EXPECT_TRUE(Devices().RecordToFile(false, nullptr));
    EXPECT_EQ(Engine().Calls(), (Calls{"ConvertPath /tmp/a \"b\".wav",
                                       "SetObject che.audio.start_recording {\"filePath\":\"/converted/tmp/a "
                                       "\\\"b\\\".wav\",\"quality\":2}",
                                       "SetBool che.audio.stop_recording true"}));

    Engine().Reset();
    // When the path cannot be converted, the operation ends there and no start is sent.
    Engine().convertPathResult = -1;
    EXPECT_FALSE(Devices().RecordToFile(true, L"/nowhere/x.wav"));
    EXPECT_EQ(Engine().Calls(), Calls{"ConvertPath /nowhere/x.wav"});

    Engine().Reset();
    // A nonzero engine result for the stop is turned into false.
    Engine().result = -9;
    EXPECT_FALSE(Devices().RecordToFile(false, nullptr));
}

TEST(VendorEmptyHoldersTest, DeviceOperationsAreHarmlessWithoutManagers)
{
    for (bool noCollections : {false, true})
    {
        CRecordingEngine& engine = CRecordingEngine::Instance();
        engine.Reset();
        // The behaviour has to be in force before the facade is constructed, because the holders
        // are filled during construction. The first pass refuses both device managers, the second
        // sets noCollections instead.
        if (noCollections)
        {
            engine.noCollections = true;
        }
        else
        {
            engine.refusedInterfaces = {ENGINE_INTERFACE_AUDIO_DEVICE_MANAGER,
                                        ENGINE_INTERFACE_VIDEO_DEVICE_MANAGER};
        }
        CVTVideoAudio facade(0);
        IvtDeviceObject& devices = *facade.GetVendor()->GetDeviceObject();
        EngineEventHandler().SetEventWindow(0);
        engine.recordingDevices = {{"Mic", "m"}};
        engine.currentDevice = {{"recording", "m"}};
        engine.recordingVolume = 255;
        engine.Reset();
        engine.noCollections = noCollections;
        EXPECT_TRUE(devices.EnumMicrophones().empty());
        EXPECT_TRUE(devices.EnumSpeakers().empty());
        EXPECT_EQ(devices.CurrentMicrophone(), L"");
        EXPECT_EQ(devices.CurrentSpeaker(), L"");
        EXPECT_EQ(devices.CurrentCamera(), L"");
        EXPECT_EQ(devices.GetMicrophoneVolume(), 0);
        EXPECT_EQ(devices.GetSpeakerVolume(), 0);
        EXPECT_NE(devices.SelectMicrophone(L"m"), 0);
        EXPECT_NE(devices.SelectSpeaker(L"s"), 0);
        EXPECT_NE(devices.SelectCamera(L"c"), 0);
        devices.SetMicrophoneVolume(50);
        devices.SetSpeakerVolume(50);
        devices.TestSpeaker(true);
        devices.TestMicrophone(9, true);
        for (const std::string& call : engine.Calls())
        {
            // rfind with position 0 matches only at the start of the text. Enabling video and
            // enumerating are tolerated; a Set or Start call that got through would fail here.
            EXPECT_TRUE(call == "EnableVideo" || call.rfind("Enumerate", 0) == 0) << call;
        }
        // A microphone test that cannot start must not take over the events, so the window stays 0
        // and does not become 9.
        EXPECT_EQ(EngineEventHandler().EventWindow(), 0u);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // applicationDirPath needs an application object, so this comes before the settings path is
    // built.
    QCoreApplication app(argc, argv);
    // The application id comes from the settings file beside the program.
    QDir().mkpath(QCoreApplication::applicationDirPath() + "/config");
    QFile settings(QCoreApplication::applicationDirPath() + "/config/interface.ini");
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        // RUN_ALL_TESTS returns 0 or 1, so 2 tells a failed preparation from a failed test.
        return 2;
    }
    settings.write(QByteArray("[engine]\nappid=") + TEST_APP_ID + "\n");
    // Closing flushes the text, so the file is complete before a test constructs a facade.
    settings.close();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
