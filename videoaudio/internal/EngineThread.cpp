/*
 * Runs queued tasks in posting order on one thread, with m_mutex guarding the queue and the stop
 * flag.
 */
#include "EngineThread.h"

namespace vtVideoAudio
{

// Run may begin at once, so m_thread has to stay the last member: the mutex, condition and queue
// must exist before it.
CEngineThread::CEngineThread() : m_thread([this] { Run(); }) {}

CEngineThread::~CEngineThread()
{
    Stop();
}

void CEngineThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_condition.notify_all();
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void CEngineThread::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_condition.notify_one();
}

void CEngineThread::Run()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_condition.wait(lock, [this] { return m_bStopping || !m_tasks.empty(); });
            // Empty here means stopping; tasks queued before Stop are run first.
            if (m_tasks.empty())
            {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs without the lock, so a task may call Post. It must not call Stop, which would join
        // its own thread.
        task();
    }
}

} // namespace vtVideoAudio
