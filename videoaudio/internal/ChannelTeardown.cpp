#include "ChannelTeardown.h"

#include "JanusChannel.h"

#include <algorithm>
#include <chrono>

namespace vtVideoAudio
{

CChannelTeardown::~CChannelTeardown()
{
    WaitAll();
}

void CChannelTeardown::Hand(std::shared_ptr<CJanusChannel> channel)
{
    // Threads whose channel has ended are joined here, so they never pile up.
    auto ended =
        std::remove_if(m_endings.begin(), m_endings.end(),
                       [](Ending& ending)
                       {
                           if (ending.done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                           {
                               return false;
                           }
                           ending.thread.join();
                           return true;
                       });
    m_endings.erase(ended, m_endings.end());

    std::promise<void> done;
    std::shared_future<void> earlier = m_last;
    m_last = done.get_future().share();
    // A channel's future is ready only after the earlier ones' are, so waiting for the last one
    // waits for all of them.
    std::thread thread(
        [channel = std::move(channel), earlier, done = std::move(done)]() mutable
        {
            channel.reset();
            if (earlier.valid())
            {
                earlier.wait();
            }
            done.set_value();
        });
    m_endings.push_back({std::move(thread), m_last});
}

void CChannelTeardown::WaitAll()
{
    for (Ending& ending : m_endings)
    {
        ending.thread.join();
    }
    m_endings.clear();
}

} // namespace vtVideoAudio
