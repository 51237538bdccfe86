/*
 * Writes log lines and delivers engine events to the application's handler. Log writes on the
 * calling thread under m_logMutex, while Emit queues its callback on m_thread, so a log line can
 * be written well before the handler hears of the same event. Pipeline errors go from the message
 * handler set in WatchErrors through ReportError to both.
 */
#include "EngineReporter.h"

#include "GstPipeline.h"

#include <ctime>

namespace vtVideoAudio
{

namespace
{

std::string MessageText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // The text is copied out before the GError that owns it is freed.
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr)
    {
        g_error_free(error);
    }
    g_free(debug);
    return text;
}

} // namespace

void CEngineReporter::Post(std::function<void()> task)
{
    m_thread.Post(std::move(task));
}

void CEngineReporter::Emit(std::function<void(IMediaEngineEventHandler&)> callback)
{
    m_thread.Post(
        [this, callback = std::move(callback)]
        {
            // The handler is read when the task runs, not when it is queued, so
            // SetHandler(nullptr) also drops events still waiting.
            if (IMediaEngineEventHandler* handler = m_pHandler.load())
            {
                callback(*handler);
            }
        });
}

void CEngineReporter::Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (m_pLogFile == nullptr)
    {
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(m_pLogFile.get(), "%s %s\n", stamp, line.c_str());
    std::fflush(m_pLogFile.get());
}

bool CEngineReporter::SetLogFile(const std::string& path)
{
    // Opened before the lock is taken, so a slow open does not hold up Log. The reset closes the
    // file used before, and after an empty path or a failed open it leaves logging off.
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_pLogFile.reset(file);
    return file != nullptr;
}

void CEngineReporter::CloseLog()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_pLogFile.reset();
}

void CEngineReporter::ReportError(const std::string& what, GstMessage* message)
{
    std::string text = what + ": " + MessageText(message);
    Log(text);
    // text is captured by value because the callback runs after this call may have returned.
    Emit([text](IMediaEngineEventHandler& handler) { handler.OnError(ENGINE_ERROR_PIPELINE, text.c_str()); });
}

void CEngineReporter::WatchErrors(CGstPipeline& pipeline, const char* what)
{
    std::string name = what;
    pipeline.SetMessageHandler(
        [this, name](GstMessage* message)
        {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            {
                ReportError(name, message);
            }
        });
}

bool CEngineReporter::StartLogged(CGstPipeline& pipeline, const std::string& what)
{
    const bool started = pipeline.Start();
    Log(what + (started ? " started" : " did not start"));
    return started;
}

} // namespace vtVideoAudio
