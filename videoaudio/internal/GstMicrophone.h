#pragma once

// The microphone captures that report the local level (uid 0 in volume reports): the recording
// test, the echo test (which also plays the microphone back late) and the own level in a channel.

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <string>

namespace vtVideoAudio
{

class CEngineReporter;
class CGstDevices;
class CGstPipeline;
class CVolumeMeter;
struct VolumeIndication;

class CGstMicrophone
{
public:
    CGstMicrophone(CEngineReporter& reporter, CGstDevices& devices, const VolumeIndication& volumes,
                   const std::atomic<bool>& localAudioMuted, int echoDelayMs);
    ~CGstMicrophone();

    int StartRecordingTest(int intervalMs);
    int StopRecordingTest();
    int StartEchoTest(int intervalMs);
    int StopEchoTest();
    // Reports while inside a channel; muted own audio reports silence.
    void StartChannelLevel(int intervalMs);
    void StopChannelLevel();
    // Running captures move to the device (the microphone, or the echo test's speaker).
    void SetMicrophone(const std::string& device);
    void SetSpeaker(const std::string& device);
    // Ends every capture without a word in the log.
    void StopAll();

private:
    enum class LevelUse
    {
        Test,    // reports always, at the test's interval
        Echo,    // reports while volume indication is on, plays back with a delay
        Channel, // reports while volume indication is on; muted own audio reports silence
    };

    std::unique_ptr<CGstPipeline> MakeCapture(LevelUse use, int intervalMs);
    bool AddEchoPlayback(CGstPipeline& pipeline, GstElement* level);
    void OnLevel(LevelUse use, CVolumeMeter& meter, double rmsDb);
    int StartCapture(std::unique_ptr<CGstPipeline>& capture, LevelUse use, int intervalMs, const char* what);
    int StopCapture(std::unique_ptr<CGstPipeline>& capture, const char* what);

    CEngineReporter& m_reporter;
    CGstDevices& m_devices;
    const VolumeIndication& m_volumes;
    const std::atomic<bool>& m_bLocalAudioMuted;
    int m_nEchoDelayMs;
    std::unique_ptr<CGstPipeline> m_pRecordingTest;
    std::unique_ptr<CGstPipeline> m_pEchoTest;
    std::unique_ptr<CGstPipeline> m_pChannelLevel;
};

} // namespace vtVideoAudio
