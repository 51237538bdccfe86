#include "GstRecorder.h"

#include "EngineReporter.h"
#include "GstPipeline.h"

#include <algorithm>

namespace vtVideoAudio
{

CGstRecorder::CGstRecorder(CEngineReporter& reporter) : m_reporter(reporter) {}

CGstRecorder::~CGstRecorder()
{
    Stop();
}

int CGstRecorder::Start(const std::string& path, int quality, const std::string& microphone)
{
    Stop();
    static const int RATES[] = {16000, 32000, 48000};
    int rate = RATES[std::min(2, std::max(0, quality))];
    auto pipeline = std::make_unique<CGstPipeline>("recorder");
    GstElement* source = pipeline->Add("pulsesrc");
    GstElement* convert = pipeline->Add("audioconvert");
    GstElement* resample = pipeline->Add("audioresample");
    GstElement* caps = pipeline->Add("capsfilter");
    GstElement* encode = pipeline->Add("wavenc");
    GstElement* sink = pipeline->Add("filesink");
    if (!pipeline->Link({source, convert, resample, caps, encode, sink}))
    {
        return ENGINE_ERR_FAILED;
    }
    SetDeviceProperty(source, microphone);
    GstCaps* format = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                          rate, "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(caps, "caps", format, nullptr);
    gst_caps_unref(format);
    g_object_set(sink, "location", path.c_str(), nullptr);
    m_reporter.WatchErrors(*pipeline, "recorder");
    if (!m_reporter.StartLogged(*pipeline, "recording"))
    {
        return ENGINE_ERR_FAILED;
    }
    m_pPipeline = std::move(pipeline);
    return 0;
}

void CGstRecorder::SetMicrophone(const std::string& microphone)
{
    if (m_pPipeline != nullptr)
    {
        m_pPipeline->SetDeviceOf("pulsesrc", microphone);
    }
}

void CGstRecorder::Stop()
{
    if (m_pPipeline != nullptr)
    {
        // The stream's end makes the encoder write the file's header.
        m_pPipeline->Stop(true);
        m_pPipeline.reset();
        m_reporter.Log("recording stopped");
    }
}

} // namespace vtVideoAudio
