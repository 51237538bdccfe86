#pragma once

// How the engine's parts tell what happens: lines in the engine log (the file named by
// rtc.log_file) and events to the application's handler, which always run on the engine thread.

#include "EngineThread.h"
#include "MediaEngine.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vtVideoAudio
{

class CGstPipeline;

constexpr int ENGINE_ERROR_DEVICE_START = 1501; // a device or its pipeline could not be started
constexpr int ENGINE_ERROR_PIPELINE = 1502;     // a running pipeline failed

class CEngineReporter
{
public:
    void SetHandler(IMediaEngineEventHandler* handler) { m_pHandler.store(handler); }

    // Runs the task on the engine thread.
    void Post(std::function<void()> task);
    // Hands the event to the handler on the engine thread; dropped while there is no handler.
    void Emit(std::function<void(IMediaEngineEventHandler&)> callback);

    void Log(const std::string& line);
    // The log goes to path (appended) from now on; false, and no log, when it cannot be opened.
    bool SetLogFile(const std::string& path);
    void CloseLog();

    // A failed pipeline's message, logged and reported as an engine error.
    void ReportError(const std::string& what, GstMessage* message);
    // Reports the pipeline's errors under the name `what`.
    void WatchErrors(CGstPipeline& pipeline, const char* what);
    // Starts the pipeline; the log says "<what> started" or "<what> did not start".
    bool StartLogged(CGstPipeline& pipeline, const std::string& what);

    // Runs the tasks already posted and ends the engine thread; later events are dropped.
    void StopThread() { m_thread.Stop(); }

private:
    struct FileCloser
    {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    CEngineThread m_thread;
    std::atomic<IMediaEngineEventHandler*> m_pHandler{nullptr};
    std::mutex m_logMutex;
    std::unique_ptr<FILE, FileCloser> m_pLogFile;
};

} // namespace vtVideoAudio
