#pragma once

// The microphone recorded into a WAV file (che.audio.start_recording / stop_recording).

#include <memory>
#include <string>

namespace vtVideoAudio
{

class CEngineReporter;
class CGstPipeline;

class CGstRecorder
{
public:
    explicit CGstRecorder(CEngineReporter& reporter);
    ~CGstRecorder();

    // quality 0, 1, 2: 16, 32, 48 kHz mono; a running recording ends first.
    int Start(const std::string& path, int quality, const std::string& microphone);
    void Stop();
    // A running recording moves to the microphone.
    void SetMicrophone(const std::string& microphone);

private:
    CEngineReporter& m_reporter;
    std::unique_ptr<CGstPipeline> m_pPipeline;
};

} // namespace vtVideoAudio
