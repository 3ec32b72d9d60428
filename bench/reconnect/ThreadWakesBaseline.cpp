// The bare cost of a thread per failing login, the baseline of bench_reconnect's cost at rest: N
// threads, each sleeping 3 s (--sleep-ms) at a time on a wait of its own (as a login waits out a
// connect that times out), started in bunches so that a bunch wakes together, N / 3 wakes a second in
// all. Nothing else runs. Prints the process's CPU over 20 s in % of one core, after 5 s to settle
// (after one sleep and 5 s when a sleep is longer). With --slack-ms the sleepers let the kernel end
// their waits up to that much late (their timer slack), as the client's login workers do for devices
// silent for long. Run it on two cores:
//     taskset -c 0,1 bench_thread_wakes --threads 900 --bunches 1,10,30,75 [--slack-ms 1000] [--sleep-ms
//     3000]
#include "bench/common/BenchArgs.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One run: `threads` sleepers in bunches of `bunch`, the bunches spread evenly over one sleep.
double PercentOfACore(int threads, int bunch, long slackMs, std::chrono::milliseconds sleep)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> sleepers;
    const Clock::time_point start = Clock::now();
    const int bunches = (threads + bunch - 1) / bunch;
    for (int i = 0; i < threads; ++i)
    {
        const Clock::time_point first = start + sleep * (i / bunch) / bunches;
        sleepers.emplace_back(
            [first, slackMs, sleep, &stop]
            {
                if (slackMs > 0)
                    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slackMs) * 1000000UL, 0, 0, 0);
                std::mutex mutex;
                std::condition_variable wake;
                std::unique_lock<std::mutex> lock(mutex);
                for (Clock::time_point next = first + sleep; !stop; next += sleep)
                    wake.wait_until(lock, next);
            });
    }
    std::this_thread::sleep_for(std::chrono::seconds(5) +
                                std::max(std::chrono::milliseconds(0), sleep - std::chrono::seconds(3)));
    const double before = CpuSeconds();
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const double used = CpuSeconds() - before;
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    stop = true;
    for (std::thread& t : sleepers)
        t.join(); // each ends at its next wake, within a sleep
    return used / seconds * 100;
}
} // namespace

int main(int argc, char** argv)
{
    int threads = 900;
    long slackMs = 0;
    long sleepMs = 3000;
    std::vector<int> bunches{1, 10, 30, 75};
    for (int i = 1; i < argc; ++i)
    {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--threads") == 0 && more)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--slack-ms") == 0 && more)
            slackMs = std::max(0L, std::atol(argv[++i]));
        else if (std::strcmp(argv[i], "--bunches") == 0 && more)
            bunches = BenchArgs::ParseCounts(argv[++i]);
        else if (std::strcmp(argv[i], "--sleep-ms") == 0 && more)
            sleepMs = std::max(1L, std::atol(argv[++i]));
        else
        {
            std::fprintf(stderr,
                         "usage: bench_thread_wakes [--threads 900] [--bunches 1,10,30,75] [--slack-ms 0] "
                         "[--sleep-ms 3000]\n");
            return 2;
        }
    }
    std::printf(
        "bench_thread_wakes: %d cores allowed, %d threads each waking every %.1f s (%.0f wakes a second), "
        "timer slack %s\n",
        BenchArgs::AllowedCores(), threads, double(sleepMs) / 1000, double(threads) * 1000 / double(sleepMs),
        slackMs > 0 ? (std::to_string(slackMs) + " ms").c_str() : "the default");
    for (const int bunch : bunches)
        if (bunch > 0)
            std::printf("bunches of %4d: %.2f %% of a core\n", bunch,
                        PercentOfACore(threads, bunch, slackMs, std::chrono::milliseconds(sleepMs)));
    return 0;
}
