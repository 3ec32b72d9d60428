#include "device/bus/LoginSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

TEST(LoginPoolTest, TheTimeOfALoginIsLearntFromTheRunningOnesUntilSomeHaveEnded)
{
    LoginPool pool;
    // Nothing known yet: no time.
    EXPECT_EQ(pool.LoginMs(RunningLogins(), 0), 0);
    // Ten logins begun 0..900 ms ago, none ended: twice the middle age.
    RunningLogins running;
    for (qint64 start = 100; start <= 1000; start += 100)
        running.Begin(start);
    EXPECT_EQ(pool.LoginMs(running, 1000), 2 * (1000 - 600));
    // One hangs for long: the middle age, not the oldest, counts.
    running.Begin(-600000);
    EXPECT_LE(pool.LoginMs(running, 1000), 2 * (1000 - 500));

    // Logins that ended: their running mean, when longer than what the running ones show.
    for (int i = 0; i < 40; ++i)
        pool.Ended(3000);
    EXPECT_EQ(pool.MeanMs(), 3000);
    EXPECT_EQ(pool.LoginMs(RunningLogins(), 0), 3000);
    // A site whose logins now fail at once: the mean follows within some dozens of logins.
    for (int i = 0; i < 60; ++i)
        pool.Ended(0);
    EXPECT_LT(pool.MeanMs(), 100);
}

// The middle running login is kept as logins begin (in time order, a few out of it) and end in any
// order, hundreds at once among them: the same one a sorted look finds.
TEST(LoginPoolTest, TheMiddleRunningLoginIsKeptAsLoginsBeginAndEnd)
{
    RunningLogins running;
    std::vector<std::pair<qint64, RunningLogins::Handle>> live;
    quint32 seed = 12345;
    const auto random = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    qint64 now = 0;
    for (int step = 0; step < 20000; ++step)
    {
        // Mostly begins at first, mostly ends later: the count rises to hundreds and falls to none.
        const bool begin = live.empty() || random() % 100 < (step < 10000 ? 60u : 38u);
        if (begin)
        {
            now += random() % 3;
            const qint64 start = random() % 50 == 0 ? now - qint64(random() % 5000) : now;
            live.emplace_back(start, running.Begin(start));
        }
        else
        {
            const size_t at = random() % live.size();
            running.End(live[at].second);
            live.erase(live.begin() + std::ptrdiff_t(at));
        }
        ASSERT_EQ(running.Size(), live.size());
        if (live.empty())
            continue;
        std::vector<RunningLogins::Handle> sorted;
        for (const auto& l : live)
            sorted.push_back(l.second);
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        ASSERT_EQ(running.MiddleStartMs(), sorted[sorted.size() / 2].first) << "step " << step;
    }
}

TEST(LoginPoolTest, LoginsAtOnceAreAttemptsASecondTimesTheLoginTimeWithinTheBound)
{
    struct Case
    {
        double perSecond;
        qint64 loginMs;
        int logins;
    };
    LoginPacing pacing;
    pacing.workers = 1024;
    const LoginPool pool(pacing);
    for (const Case& c :
         {Case{0, 3000, 1}, Case{600, 0, 1}, Case{600, 2, 2}, Case{1, 3000, 4}, Case{60, 3000, 226},
          Case{250, 3000, 938}, Case{300, 3000, 1024}, Case{600, 3000, 1024}, Case{600, 100, 76}})
        EXPECT_EQ(pool.Target(c.perSecond, c.loginMs), c.logins)
            << c.perSecond << " a second, " << c.loginMs << " ms";
}
