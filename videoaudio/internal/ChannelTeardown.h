#pragma once

// Left channels end here, off the caller's thread: saying goodbye to the media server waits for
// its answers, and a slow or silent server must never hold up the lesson window. A channel joined
// later waits until the earlier ones have ended, so the room never sees one uid twice.

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace vtVideoAudio
{

class CJanusChannel;

class CChannelTeardown
{
public:
    CChannelTeardown() = default;
    // Waits for every channel handed over.
    ~CChannelTeardown();
    CChannelTeardown(const CChannelTeardown&) = delete;
    CChannelTeardown& operator=(const CChannelTeardown&) = delete;

    // Ends the channel (its destructor) on a thread of its own and returns at once.
    void Hand(std::shared_ptr<CJanusChannel> channel);
    // Ready once every channel handed over so far has ended; not valid before the first.
    std::shared_future<void> Ended() const { return m_last; }
    void WaitAll();

private:
    struct Ending
    {
        std::thread thread;
        std::shared_future<void> done;
    };

    std::vector<Ending> m_endings;
    std::shared_future<void> m_last;
};

} // namespace vtVideoAudio
