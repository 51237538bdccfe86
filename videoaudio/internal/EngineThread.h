#pragma once

// The engine's callbacks run one after another on a thread of their own, never on the caller's.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vtVideoAudio
{

// Runs callbacks one after another on the engine's own thread.
class CEngineThread
{
public:
    CEngineThread();
    ~CEngineThread();
    void Post(std::function<void()> task);
    // Runs the tasks already posted, then ends the thread; later posts are never run.
    void Stop();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::function<void()>> m_tasks;
    bool m_bStopping = false;
    std::thread m_thread;
};

} // namespace vtVideoAudio
