#pragma once

// The speaker test: a WAV file played on the chosen speaker over and over until it is stopped.

#include <memory>
#include <mutex>
#include <string>

namespace vtVideoAudio
{

class CEngineReporter;
class CGstPipeline;

class CGstPlaybackTest
{
public:
    explicit CGstPlaybackTest(CEngineReporter& reporter);
    ~CGstPlaybackTest();

    int Start(const char* path, const std::string& speaker);
    int Stop();
    // A running test sound moves to the speaker.
    void SetSpeaker(const std::string& speaker);

private:
    // Back to the start after the sound ended, unless the test was stopped or started anew since.
    void Loop(unsigned int generation);

    CEngineReporter& m_reporter;
    std::mutex m_mutex; // the test loops from the engine thread
    unsigned int m_nGeneration = 0;
    std::unique_ptr<CGstPipeline> m_pPipeline;
};

} // namespace vtVideoAudio
