/*
 * Measures the local microphone level and turns it into volume reports for the event handler. Each
 * capture is its own pipeline built by MakeCapture: pulsesrc, audioconvert and level, ending in a
 * fakesink or, for the echo test, in a delayed speaker branch. Level messages arrive on a
 * streaming thread, pass through that capture's meter in OnLevel and leave through the reporter.
 * Starting fills the unique_ptr of a capture and stopping empties it, since destroying a pipeline
 * also stops it.
 */
#include "GstMicrophone.h"

#include "EngineReporter.h"
#include "GstDevices.h"
#include "GstPipeline.h"
#include "VolumeMeter.h"

namespace vtVideoAudio
{

namespace
{

std::uint64_t Milliseconds(int ms)
{
    // GST_MSECOND is 1,000,000 ns, so 200 ms gives 200,000,000. The result has to stay 64 bits
    // wide, because g_object_set reads its variadic arguments at the width of the property.
    return static_cast<std::uint64_t>(ms) * GST_MSECOND;
}

} // namespace

// The references are kept, not copied: the volume settings and the mute flag are read again at
// level reports, so a change reaches a running capture. What they refer to must outlive this
// object.
CGstMicrophone::CGstMicrophone(CEngineReporter& reporter, CGstDevices& devices,
                               const VolumeIndication& volumes, const std::atomic<bool>& localAudioMuted,
                               int echoDelayMs)
    : m_reporter(reporter), m_devices(devices), m_volumes(volumes), m_bLocalAudioMuted(localAudioMuted),
      m_nEchoDelayMs(echoDelayMs)
{
}

// Defined here, where CGstPipeline is a complete type; the header only forward declares it, and
// unique_ptr needs its destructor.
CGstMicrophone::~CGstMicrophone() = default;

int CGstMicrophone::StartRecordingTest(int intervalMs)
{
    return StartCapture(m_pRecordingTest, LevelUse::Test, intervalMs, "recording test");
}

int CGstMicrophone::StopRecordingTest()
{
    return StopCapture(m_pRecordingTest, "recording test");
}

int CGstMicrophone::StartEchoTest(int intervalMs)
{
    return StartCapture(m_pEchoTest, LevelUse::Echo, intervalMs, "echo test");
}

int CGstMicrophone::StopEchoTest()
{
    return StopCapture(m_pEchoTest, "echo test");
}

// Unlike the two tests, a second start replaces the running capture. The new one is started before
// the old one is destroyed, and a failed start leaves none.
void CGstMicrophone::StartChannelLevel(int intervalMs)
{
    m_pChannelLevel = MakeCapture(LevelUse::Channel, intervalMs);
}

void CGstMicrophone::StopChannelLevel()
{
    m_pChannelLevel.reset();
}

void CGstMicrophone::SetMicrophone(const std::string& device)
{
    for (CGstPipeline* capture : {m_pRecordingTest.get(), m_pEchoTest.get(), m_pChannelLevel.get()})
    {
        if (capture != nullptr)
        {
            capture->SetDeviceOf("pulsesrc", device);
        }
    }
}

void CGstMicrophone::SetSpeaker(const std::string& device)
{
    // Of the three captures only the echo test has a pulsesink.
    if (m_pEchoTest != nullptr)
    {
        m_pEchoTest->SetDeviceOf("pulsesink", device);
    }
}

void CGstMicrophone::StopAll()
{
    m_pRecordingTest.reset();
    m_pEchoTest.reset();
    m_pChannelLevel.reset();
}

int CGstMicrophone::StartCapture(std::unique_ptr<CGstPipeline>& capture, LevelUse use, int intervalMs,
                                 const char* what)
{
    // A second start reports success and leaves the running capture alone, so a different interval
    // has no effect until it is stopped.
    if (capture != nullptr)
    {
        return 0;
    }
    capture = MakeCapture(use, intervalMs);
    m_reporter.Log(std::string(what) + (capture != nullptr ? " started" : " did not start"));
    return capture != nullptr ? 0 : ENGINE_ERR_FAILED;
}

int CGstMicrophone::StopCapture(std::unique_ptr<CGstPipeline>& capture, const char* what)
{
    if (capture != nullptr)
    {
        capture.reset();
        m_reporter.Log(std::string(what) + " stopped");
    }
    return 0;
}

std::unique_ptr<CGstPipeline> CGstMicrophone::MakeCapture(LevelUse use, int intervalMs)
{
    auto pipeline = std::make_unique<CGstPipeline>("capture");
    GstElement* source = pipeline->Add("pulsesrc");
    GstElement* convert = pipeline->Add("audioconvert");
    GstElement* level = pipeline->Add("level");
    if (!pipeline->Link({source, convert, level}))
    {
        return nullptr;
    }
    SetDeviceProperty(source, m_devices.SelectedOrDefault(MediaDeviceKind::Recording));
    g_object_set(level, "interval", Milliseconds(intervalMs > 0 ? intervalMs : 200), "post-messages", TRUE,
                 nullptr);
    if (use == LevelUse::Echo)
    {
        if (!AddEchoPlayback(*pipeline, level))
        {
            return nullptr;
        }
    }
    else
    {
        GstElement* sink = pipeline->Add("fakesink");
        if (!pipeline->Link({level, sink}))
        {
            return nullptr;
        }
        g_object_set(sink, "sync", FALSE, nullptr);
    }
    // Held by shared_ptr because std::function needs a copyable callable. Each capture gets its
    // own meter, which lives as long as the handler.
    auto meter = std::make_shared<CVolumeMeter>();
    pipeline->SetMessageHandler(
        [this, use, meter](GstMessage* message)
        {
            double rmsDb = 0;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && LevelRms(message, rmsDb))
            {
                OnLevel(use, *meter, rmsDb);
            }
            else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            {
                m_reporter.ReportError("capture", message);
            }
        });
    // The handler is already in place here, because messages can arrive while the pipeline is
    // still starting.
    if (!pipeline->Start())
    {
        m_reporter.Log("capture did not start");
        m_reporter.Emit(
            [](IMediaEngineEventHandler& handler)
            { handler.OnError(ENGINE_ERROR_DEVICE_START, "recording device could not be started"); });
        return nullptr;
    }
    return pipeline;
}

bool CGstMicrophone::AddEchoPlayback(CGstPipeline& pipeline, GstElement* level)
{
    // With a delay of 2000 ms the queue may hold 3000 ms, one second more than the sink makes it
    // wait. The zero limits on buffers and bytes switch those limits off, so time alone decides
    // when it drops.
    GstElement* delay = pipeline.Add("queue");
    GstElement* playConvert = pipeline.Add("audioconvert");
    GstElement* resample = pipeline.Add("audioresample");
    GstElement* sink = pipeline.Add("pulsesink");
    if (!pipeline.Link({level, delay, playConvert, resample, sink}))
    {
        return false;
    }
    // The speaker plays each sample that much later; the queue holds what waits meanwhile and
    // drops the oldest rather than ever holding up the capture (and so its level reports).
    g_object_set(delay, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 Milliseconds(m_nEchoDelayMs + 1000), "leaky", 2, nullptr);
    g_object_set(sink, "ts-offset", static_cast<gint64>(Milliseconds(m_nEchoDelayMs)), nullptr);
    SetDeviceProperty(sink, m_devices.SelectedOrDefault(MediaDeviceKind::Playback));
    // The microphone's clock paces the capture; slaved to the speaker's, reports come later.
    g_object_set(sink, "provide-clock", FALSE, nullptr);
    return true;
}

void CGstMicrophone::OnLevel(LevelUse use, CVolumeMeter& meter, double rmsDb)
{
    // Runs on the capture's streaming thread: only atomics and the meter of this capture.
    int volume = meter.Feed(rmsDb, m_volumes.smooth.load());
    // The meter has been fed by now, so it keeps following the level while reports are off. The
    // recording test reports regardless of this setting.
    if (use != LevelUse::Test && m_volumes.intervalMs.load() <= 0)
    {
        return;
    }
    if (use == LevelUse::Channel && m_bLocalAudioMuted.load())
    {
        volume = 0;
    }
    m_reporter.Emit(
        [volume](IMediaEngineEventHandler& handler)
        {
            // A volume of 40 is sent as one speaker with uid 0 and a total of 40; a volume of 0 as
            // null, a count of 0 and a total of 0. The entry lives on the stack, so a handler must
            // not keep the pointer.
            EngineSpeakerVolume local{0, static_cast<std::uint32_t>(volume)};
            // Nobody audible: a report without speakers, the total still given.
            handler.OnAudioVolumeIndication(volume > 0 ? &local : nullptr, volume > 0 ? 1u : 0u, volume);
        });
}

} // namespace vtVideoAudio
