// lessond under a thousand slow or idle connections on loopback: heads trickled a line at a
// time, or nothing sent at all. Meanwhile ordinary requests must still be answered. Bounded
// in time and count; the numbers it prints are for reading, not for passing.

#include "LessondProcess.h"
#include "RawConnection.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kSlowConnections = 1000;
constexpr auto kAttack = std::chrono::seconds(15);
// Generous: only says "answered at all" while the slow connections hold on.
constexpr int kProbeBoundSeconds = 10;

struct SProbes
{
    std::atomic<int> nSent{0};
    std::atomic<int> nAnswered{0};
    std::atomic<long> nSlowestMs{0};
};

void Probe(int port, const std::atomic<bool>& bRunning, SProbes& probes)
{
    while (bRunning)
    {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(kProbeBoundSeconds);
        client.set_read_timeout(kProbeBoundSeconds);
        const auto start = std::chrono::steady_clock::now();
        ++probes.nSent;
        auto answer = client.Get("/quillon/hosts");
        const long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (answer && answer->status == 200 && answer->body.find("studentHost") != std::string::npos)
        {
            ++probes.nAnswered;
            probes.nSlowestMs = std::max(probes.nSlowestMs.load(), ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}
} // namespace

TEST(SlowClientsTest, AnswersWhileAThousandConnectionsTrickle)
{
    RaiseOpenFileLimit();
    const fs::path dataDir = fs::temp_directory_path() / ("lessond-slow-" + std::to_string(getpid()));
    fs::remove_all(dataDir);
    {
        CLessondProcess service(dataDir.string());
        ASSERT_FALSE(service.Base().empty());
        const int port = service.Port();

        // Every fourth connection stays idle; the others send one header line a second.
        std::vector<std::unique_ptr<CRawConnection>> slow(kSlowConnections);
        auto open = [port](std::unique_ptr<CRawConnection>& c, int i)
        {
            c = std::make_unique<CRawConnection>(port);
            if (i % 4 != 0)
            {
                c->Send("GET /quillon/hosts HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            }
            return c->IsOpen();
        };
        int opened = 0;
        for (int i = 0; i < kSlowConnections; ++i)
        {
            opened += open(slow[i], i) ? 1 : 0;
        }
        ASSERT_EQ(kSlowConnections, opened);

        std::atomic<bool> bRunning{true};
        SProbes probes;
        std::thread prober(Probe, port, std::cref(bRunning), std::ref(probes));
        int closedByService = 0;
        const auto end = std::chrono::steady_clock::now() + kAttack;
        for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick)
        {
            for (int i = 0; i < kSlowConnections; ++i)
            {
                const bool bAlive =
                    !slow[i]->PeerClosed() &&
                    (i % 4 == 0 || slow[i]->Send("X-Slow-" + std::to_string(tick) + ": 1\r\n"));
                if (!bAlive)
                {
                    // Take its place again, as an attacker would.
                    ++closedByService;
                    open(slow[i], i);
                }
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        bRunning = false;
        prober.join();
        slow.clear();

        std::printf("slow connections: %d held for %lld s, %d closed by the service and opened again\n",
                    kSlowConnections, static_cast<long long>(kAttack.count()), closedByService);
        std::printf("probes: %d of %d answered, slowest %ld ms\n", probes.nAnswered.load(),
                    probes.nSent.load(), probes.nSlowestMs.load());
        EXPECT_GT(probes.nSent.load(), 3);
        EXPECT_EQ(probes.nSent.load(), probes.nAnswered.load());
    }
    fs::remove_all(dataDir);
}
