#include "device/bus/LoginSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <ostream>
#include <queue>
#include <set>
#include <string>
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

namespace
{
// A site run on a clock of its own: the schedule and the pool as the module's scheduler and workers use
// them (a login starts while fewer run than the pool's size, a look at the pool every 100 ms), every
// login failing after failMs but those of two devices: device 1 first answers at lateAtMs, device 2 is
// online from the start and away for 10 s every dropEveryMs from dropFromMs, its drop told at once.
struct SiteCase
{
    int devices;
    qint64 failMs;
    qint64 goalMs; // every device tried at least this often from 8 minutes on, device 1 online this soon
};

void PrintTo(const SiteCase& c, std::ostream* os)
{
    *os << c.devices << " devices failing after " << c.failMs << " ms";
}

class SiteOnItsOwnClock : public ::testing::TestWithParam<SiteCase>
{
};

constexpr int kLate = 1;
constexpr int kDropping = 2;
constexpr qint64 kLateAtMs = 600000;
constexpr qint64 kAwayMs = 10000;
constexpr qint64 kDropFromMs = 480000;
constexpr qint64 kDropEveryMs = 120000;
constexpr qint64 kLoginOkMs = 50;
constexpr qint64 kLookMs = 100;

bool Away(qint64 t)
{
    return t >= kDropFromMs && (t - kDropFromMs) % kDropEveryMs < kAwayMs;
}

struct Running
{
    qint64 endMs;
    qint64 startMs;
    RunningLogins::Handle handle;
    LoginSchedule::Entry entry;
    bool ok;
    bool operator>(const Running& o) const { return endMs > o.endMs; }
};
} // namespace

TEST_P(SiteOnItsOwnClock, EveryDeviceIsTriedWithinTheGoalAndOneThatAnswersIsOnlineSoon)
{
    const SiteCase& c = GetParam();
    const qint64 untilMs = 1200000;
    const LoginPacing pacing;
    LoginSchedule schedule(pacing);
    LoginPool pool(pacing);
    for (int id = 1; id <= c.devices; ++id)
        if (id != kDropping)
            schedule.Add(id, false, 0);

    std::vector<std::vector<qint64>> attempts(size_t(c.devices) + 1);
    std::priority_queue<Running, std::vector<Running>, std::greater<Running>> running;
    RunningLogins starts;
    qint64 lateOnlineMs = -1;
    std::vector<qint64> returns; // answering to online, for each return of the dropping device
    qint64 nextDropMs = kDropFromMs;
    int target = 1;
    int mostAtOnce = 0;
    qint64 nextLookMs = 0;

    const auto settle = [&](const Running& r)
    {
        pool.Ended(r.endMs - r.startMs);
        if (r.ok)
        {
            if (r.entry.deviceId == kLate && lateOnlineMs < 0)
                lateOnlineMs = r.endMs;
            if (r.entry.deviceId == kDropping)
            {
                const qint64 round = (r.startMs - kDropFromMs) / kDropEveryMs;
                returns.push_back(r.endMs - (kDropFromMs + round * kDropEveryMs + kAwayMs));
            }
            return;
        }
        schedule.Failed(r.entry, r.startMs, r.endMs);
    };

    qint64 now = 0;
    while (now < untilMs)
    {
        while (!running.empty() && running.top().endMs <= now)
        {
            const Running r = running.top();
            running.pop();
            starts.End(r.handle);
            settle(r);
        }
        if (now >= nextDropMs)
        {
            schedule.Add(kDropping, true, nextDropMs);
            nextDropMs += kDropEveryMs;
        }
        if (now >= nextLookMs)
        {
            target = pool.Target(schedule.DemandPerSecond(), pool.LoginMs(starts, now));
            nextLookMs = now + kLookMs;
        }
        LoginSchedule::Entry e;
        while (int(running.size()) < target && schedule.TakeDue(now, e))
        {
            attempts[size_t(e.deviceId)].push_back(now);
            const bool ok = (e.deviceId == kLate && now >= kLateAtMs) || (e.deviceId == kDropping && !Away(now));
            Running r{now + (ok ? kLoginOkMs : c.failMs), now, {}, e, ok};
            if (r.endMs == now)
            {
                settle(r); // failed at once, on the same worker
                continue;
            }
            r.handle = starts.Begin(now);
            running.push(r);
            mostAtOnce = std::max(mostAtOnce, int(running.size()));
        }
        qint64 next = std::min(nextDropMs, nextLookMs);
        if (!running.empty())
            next = std::min(next, running.top().endMs);
        if (int(running.size()) < target)
            next = std::min(next, schedule.NextWakeMs(now));
        now = std::max(now + 1, next);
    }

    EXPECT_LE(mostAtOnce, pacing.workers);
    // From 8 minutes on, nobody waits longer than the goal between two attempts.
    const qint64 fromMs = 480000;
    qint64 longest = 0;
    int longestId = 0;
    for (int id = 1; id <= c.devices; ++id)
    {
        if (id == kDropping || id == kLate)
            continue;
        qint64 last = fromMs;
        for (qint64 at : attempts[size_t(id)])
        {
            if (at < fromMs)
                continue;
            if (at - last > longest)
                longest = at - last, longestId = id;
            last = at;
        }
        if (untilMs - last > longest)
            longest = untilMs - last, longestId = id;
    }
    EXPECT_LE(longest, c.goalMs) << "device " << longestId;
    ASSERT_GE(lateOnlineMs, kLateAtMs);
    EXPECT_LE(lateOnlineMs - kLateAtMs, c.goalMs);
    // A device that drops is online within 10 s of answering at every return, each as soon as the
    // last: nothing of one return carries to the next.
    ASSERT_GE(returns.size(), 5u);
    for (qint64 ms : returns)
        EXPECT_LE(ms, 10000);
    const auto [fewest, most] = std::minmax_element(returns.begin(), returns.end());
    EXPECT_LE(*most - *fewest, 500) << "returns drift";
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteOnItsOwnClock,
                         ::testing::Values(SiteCase{3000, 0, 60000}, SiteCase{3000, 3000, 60000},
                                           SiteCase{30000, 0, 120000}, SiteCase{30000, 3000, 120000}),
                         [](const ::testing::TestParamInfo<SiteCase>& info)
                         {
                             return std::to_string(info.param.devices) + "_failing_after_" +
                                    std::to_string(info.param.failMs) + "_ms";
                         });
