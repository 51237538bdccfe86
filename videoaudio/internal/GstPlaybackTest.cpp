/*
 * Plays a WAV file to a speaker in a loop. When the sound ends, the streaming thread posts Loop to
 * the reporter, which seeks back to the start. The mutex guards the pipeline and the generation
 * number, and that number lets a late Loop recognise that its run is over.
 */
#include "GstPlaybackTest.h"

#include "EngineReporter.h"
#include "GstPipeline.h"

namespace vtVideoAudio
{

CGstPlaybackTest::CGstPlaybackTest(CEngineReporter& reporter) : m_reporter(reporter) {}

CGstPlaybackTest::~CGstPlaybackTest()
{
    Stop();
}

int CGstPlaybackTest::Start(const char* path, const std::string& speaker)
{
    if (path == nullptr || *path == '\0')
    {
        return ENGINE_ERR_INVALID_ARGUMENT;
    }
    Stop();
    auto pipeline = std::make_unique<CGstPipeline>("playback-test");
    GstElement* source = pipeline->Add("filesrc");
    GstElement* parse = pipeline->Add("wavparse");
    GstElement* convert = pipeline->Add("audioconvert");
    GstElement* resample = pipeline->Add("audioresample");
    GstElement* sink = pipeline->Add("pulsesink");
    if (!pipeline->Link({source, parse, convert, resample, sink}))
    {
        return ENGINE_ERR_FAILED;
    }
    g_object_set(source, "location", path, nullptr);
    SetDeviceProperty(sink, speaker);

    // Held until the pipeline is stored, so a Loop posted by a very short sound waits and then
    // finds it. Being declared after the pipeline, the lock is released before a pipeline that
    // failed to start is destroyed.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stop has already raised the number once: if the running test had 2, Stop makes it 3 and the
    // new run gets 4, so a leftover Loop(2) does nothing.
    unsigned int generation = ++m_nGeneration;
    pipeline->SetMessageHandler(
        [this, generation](GstMessage* message)
        {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            {
                // The test sound repeats until the test stops; seeking is no job for a streaming thread.
                m_reporter.Post([this, generation] { Loop(generation); });
            }
            else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            {
                m_reporter.ReportError("playback test", message);
            }
        });
    if (!m_reporter.StartLogged(*pipeline, "playback test"))
    {
        return ENGINE_ERR_FAILED;
    }
    m_pPipeline = std::move(pipeline);
    return 0;
}

void CGstPlaybackTest::Loop(unsigned int generation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (generation == m_nGeneration && m_pPipeline != nullptr)
    {
        // The flush clears the end-of-stream state, so the pipeline plays again without a restart.
        // The lock keeps Stop from taking the pipeline away during the seek.
        gst_element_seek_simple(m_pPipeline->Element(), GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
}

void CGstPlaybackTest::SetSpeaker(const std::string& speaker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pPipeline != nullptr)
    {
        m_pPipeline->SetDeviceOf("pulsesink", speaker);
    }
}

int CGstPlaybackTest::Stop()
{
    // Declared outside the locked block so that the pipeline is destroyed after the mutex is
    // released; teardown waits for streaming threads and should not hold up Loop or SetSpeaker.
    std::unique_ptr<CGstPipeline> stopped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nGeneration;
        stopped = std::move(m_pPipeline);
    }
    if (stopped != nullptr)
    {
        m_reporter.Log("playback test stopped");
    }
    return 0;
}

} // namespace vtVideoAudio
