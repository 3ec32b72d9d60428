#include "device/bus/LoginSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
// Runs the schedule as the scheduler does, every attempt failing at once: it looks at the next wake
// time, takes every device due then, and puts each back failed. Returns the attempts per device.
struct Attempts
{
    std::map<int, std::vector<qint64>> attempts;
    int wakes = 0;
};

Attempts Drive(LoginSchedule& schedule, qint64 fromMs, qint64 untilMs,
               std::vector<qint64>* wakeTimes = nullptr)
{
    Attempts run;
    qint64 now = fromMs;
    while (true)
    {
        now = std::max(now, schedule.NextWakeMs(now));
        if (now >= untilMs)
            return run;
        ++run.wakes;
        if (wakeTimes)
            wakeTimes->push_back(now);
        LoginSchedule::Entry e;
        while (schedule.TakeDue(now, e))
        {
            run.attempts[e.deviceId].push_back(now);
            schedule.Failed(e, now, now);
        }
    }
}

// Queues devices 1 to `devices` at 0, none of them ever online.
void QueueSilentSite(LoginSchedule& schedule, int devices)
{
    for (int id = 1; id <= devices; ++id)
        schedule.Add(id, false, 0);
}

// Every device on the slow bound from the start.
LoginPacing SlowFromTheStart()
{
    LoginPacing pacing;
    pacing.freshForMs = 0;
    return pacing;
}
} // namespace

TEST(LoginScheduleTest, ADeviceIsTriedAtOnceAfterOneAndTwoSecondsThenEveryFiveAndBacksOffToUnderAMinute)
{
    LoginSchedule schedule;
    schedule.Add(7, false, 0);
    const Attempts run = Drive(schedule, 0, 3600000);
    const std::vector<qint64>& at = run.attempts.at(7);
    ASSERT_GE(at.size(), 6u);
    EXPECT_EQ(std::vector<qint64>(at.begin(), at.begin() + 6),
              (std::vector<qint64>{0, 1000, 2000, 7000, 12000, 17000}));
    qint64 longest = 0;
    for (size_t i = 1; i < at.size(); ++i)
    {
        const qint64 gap = at[i] - at[i - 1];
        EXPECT_GE(gap, at[i - 1] < 2000 ? 1000 : 5000) << "at " << at[i - 1];
        EXPECT_LE(gap, 60000) << "at " << at[i - 1];
        if (at[i - 1] < 60000 && i >= 3)
            EXPECT_EQ(gap, 5000) << "at " << at[i - 1];
        longest = std::max(longest, gap);
    }
    // Silent for long: every 50 s, with room left in the minute for the wait and the login.
    EXPECT_EQ(longest, LoginSchedule::kLongestGapMs);
    EXPECT_EQ(at.back() - at[at.size() - 2], LoginSchedule::kLongestGapMs);
    EXPECT_LT(LoginSchedule::kLongestGapMs, 60000);
}

// A login that takes 3 s to fail does not stretch the rhythm: the gap counts from when an attempt
// began, and the next one never starts before the last has ended.
TEST(LoginScheduleTest, SlowFailuresKeepTheRhythm)
{
    LoginSchedule schedule;
    schedule.Add(7, true, 0);
    std::vector<qint64> starts;
    qint64 now = 0;
    LoginSchedule::Entry e;
    while (starts.size() < 7)
    {
        now = schedule.NextWakeMs(now);
        ASSERT_TRUE(schedule.TakeDue(now, e));
        starts.push_back(now);
        now += 3000;
        schedule.Failed(e, starts.back(), now);
    }
    EXPECT_EQ(starts, (std::vector<qint64>{0, 3000, 6000, 11000, 16000, 21000, 26000}));
}

// A device that dropped and answers again after a while, its logins failing after `failMs` while it
// is away: taken for an attempt it waits no more until that attempt has ended, so it is never tried
// twice at once, and wherever in an attempt it answers it is taken again within `backMs` of that.
TEST(LoginScheduleTest, ADroppedDeviceIsTriedOnceAtATimeAndSoonAfterItAnswers)
{
    struct Case
    {
        qint64 failMs;
        qint64 backMs;
    };
    for (const Case& c : {Case{0, 10000}, Case{3000, 10000}, Case{20000, 25000}})
    {
        qint64 slowest = 0;
        // Answering at every moment of its attempts' rhythm over its first half minute away.
        for (qint64 answersAt = 500; answersAt <= 30000; answersAt += 500)
        {
            SCOPED_TRACE(testing::Message()
                         << "failing after " << c.failMs << " ms, answering at " << answersAt);
            LoginSchedule schedule;
            schedule.Add(5, true, 0);
            qint64 now = 0;
            LoginSchedule::Entry e;
            while (true)
            {
                now = std::max(now, schedule.NextWakeMs(now));
                ASSERT_TRUE(schedule.TakeDue(now, e));
                if (now >= answersAt)
                    break;
                // Its attempt runs: nothing of it waits or falls due meanwhile.
                EXPECT_FALSE(schedule.Contains(5));
                EXPECT_EQ(schedule.NextWakeMs(now), LoginSchedule::kNever);
                schedule.Failed(e, now, now + c.failMs);
                now += c.failMs;
            }
            slowest = std::max(slowest, now - answersAt);
        }
        EXPECT_LE(slowest, c.backMs) << "failing after " << c.failMs << " ms";
    }
}

TEST(LoginScheduleTest, GapsByAttemptsAndSilence)
{
    struct Case
    {
        int attempts;
        qint64 waitedMs;
        qint64 gapMs;
    };
    for (const Case& c : {Case{1, 0, 1000}, Case{2, 1000, 1000}, Case{3, 2000, 5000}, Case{9, 59999, 5000},
                          Case{12, 60000, 10000}, Case{20, 130000, 20000}, Case{30, 300000, 40000},
                          Case{40, 500000, 50000}, Case{500, 86400000, 50000}})
        EXPECT_EQ(LoginSchedule::GapAfter(c.attempts, c.waitedMs), c.gapMs)
            << c.attempts << " attempts, " << c.waitedMs << " ms";
}

// A device that was online and dropped is taken before devices that never answered, even when they
// have waited longer and the fast bound is spent on them.
TEST(LoginScheduleTest, ADroppedDeviceGoesBeforeDevicesThatNeverAnswered)
{
    LoginPacing pacing;
    pacing.fastBurst = 3;
    LoginSchedule schedule(pacing);
    for (int id = 100; id < 110; ++id)
        schedule.Add(id, false, 0);
    schedule.Add(5, true, 500);
    LoginSchedule::Entry dropped;
    ASSERT_TRUE(schedule.TakeDue(500, dropped));
    EXPECT_EQ(dropped.deviceId, 5);
    EXPECT_EQ(dropped.lane, LoginSchedule::LANE_DROPPED);
    LoginSchedule::Entry e;
    ASSERT_TRUE(schedule.TakeDue(500, e));
    EXPECT_EQ(e.deviceId, 100);

    // Due again a second later while the others have spent the bound: it goes first as soon as one
    // attempt is allowed, not when a burst has built up.
    schedule.Failed(dropped, 600, 600);
    while (schedule.TakeDue(1599, e))
        EXPECT_NE(e.deviceId, 5);
    EXPECT_FALSE(schedule.TakeDue(1600, e));
    const qint64 wake = schedule.NextWakeMs(1600);
    EXPECT_LE(wake, 1600 + 1000 / pacing.fastPerSecond + 1);
    ASSERT_TRUE(schedule.TakeDue(wake, e));
    EXPECT_EQ(e.deviceId, 5);

    // Its order by hand is the same.
    schedule.Failed(e, 2000, 2000);
    EXPECT_EQ(schedule.Waiting().front().deviceId, 5);
}

// 30,000 devices that never answer: in their first minutes every one is tried within the round the
// fast bound allows, so a device that first answers then is reached soon; afterwards the site costs the
// slow bound's most, every device tried within 100 s, started a burst per wake.
TEST(LoginScheduleTest, ALargeSiteIsGoneThroughFastAtFirstThenCheaplyAtRest)
{
    const LoginPacing pacing;
    const int devices = 30000;
    LoginSchedule schedule(pacing);
    QueueSilentSite(schedule, devices);

    const Attempts fresh = Drive(schedule, 0, pacing.freshForMs);
    const qint64 round = qint64(devices) * 1000 / pacing.fastPerSecond;
    qint64 attempts = 0;
    for (const auto& [id, at] : fresh.attempts)
    {
        attempts += qint64(at.size());
        ASSERT_LE(at.front(), round + 1000) << id;
        for (size_t i = 1; i < at.size(); ++i)
            ASSERT_LE(at[i] - at[i - 1], round + 1000) << id;
    }
    EXPECT_EQ(fresh.attempts.size(), size_t(devices));
    EXPECT_LE(attempts, pacing.fastPerSecond * pacing.freshForMs / 1000 + pacing.fastBurst);
    // The burst is taken per wake, not one attempt per wake.
    EXPECT_LE(fresh.wakes, attempts / (pacing.fastBurst / 2));

    // At rest: from a while after the fast phase, the slow bound, a burst at a time.
    const qint64 from = pacing.freshForMs + 60000;
    Drive(schedule, pacing.freshForMs, from);
    std::vector<qint64> wakes;
    const Attempts rest = Drive(schedule, from, from + 600000, &wakes);
    qint64 restAttempts = 0;
    for (const auto& [id, at] : rest.attempts)
        restAttempts += qint64(at.size());
    // The slow bound of so many waiting devices: its most, a round of 100 s.
    const int perSecond = schedule.SlowPerSecond();
    EXPECT_EQ(perSecond, pacing.slowMostPerSecond);
    const int burst = std::max(pacing.slowBurst, perSecond / 4);
    EXPECT_LE(restAttempts, perSecond * 600 + burst);
    EXPECT_GE(restAttempts, perSecond * 600 - burst);
    EXPECT_LE(qint64(wakes.size()), restAttempts / burst + 1);
}

// Workers that end their logins together go on with the next devices a while ahead of the slow
// bound, instead of waiting to be called; the scheduler then leaves the bound alone until a
// burst has built up again, and over time the bound holds.
TEST(LoginScheduleTest, WorkersGoingOnTakeAWhileAheadOfTheSlowBound)
{
    const LoginPacing pacing = SlowFromTheStart();
    LoginSchedule schedule(pacing);
    QueueSilentSite(schedule, 30000);
    const int perSecond = schedule.SlowPerSecond();
    const int burst = perSecond / 4;
    const int ahead = int(perSecond * pacing.slowAheadMs / 1000);
    ASSERT_EQ(perSecond, pacing.slowMostPerSecond);

    const auto takeAll = [&](qint64 now, bool goingOn)
    {
        int taken = 0;
        LoginSchedule::Entry e;
        while (schedule.TakeDue(now, e, goingOn))
        {
            ++taken;
            schedule.Failed(e, now, now + 3000);
        }
        return taken;
    };
    EXPECT_EQ(schedule.Available(1000), burst) << "a whole burst built up: the scheduler hands it out";
    // What the bound has kept meanwhile, two bursts at most, a worker takes one by one.
    EXPECT_EQ(takeAll(1000, false), 2 * burst);
    EXPECT_EQ(takeAll(1000, true), ahead);
    EXPECT_EQ(schedule.Available(1000), 0);
    const qint64 madeUp = 1000 + 1000 * ahead / perSecond;
    EXPECT_EQ(schedule.Available(madeUp), 0) << "the advance is made up first";
    EXPECT_EQ(schedule.Available(madeUp + 500 * burst / perSecond), 0)
        << "half a burst: left to the workers going on";
    EXPECT_EQ(schedule.Available(madeUp + 1000 * burst / perSecond), burst);

    // Going on at every look for a minute: never more than the bound lets through, the bursts it
    // keeps and what goes ahead.
    int taken = 0;
    for (qint64 now = 2000; now < 62000; now += 7)
        taken += takeAll(now, true);
    EXPECT_LE(taken, perSecond * 60 + 2 * burst + ahead);
    EXPECT_GE(taken, perSecond * 60 - burst);
}

// The scheduler hands out the slow bound's devices a burst at a time as the burst has built up; on
// a busy machine its wake comes late, and the bound keeps what came meanwhile: 30,000 devices are
// still tried at the bound's rate, a round within two minutes.
TEST(LoginScheduleTest, ASchedulerThatWakesLateLosesNoneOfTheSlowBound)
{
    const LoginPacing pacing = SlowFromTheStart();
    LoginSchedule schedule(pacing);
    QueueSilentSite(schedule, 30000);
    const int perSecond = schedule.SlowPerSecond();
    const qint64 untilMs = 600000;
    qint64 attempts = 0;
    for (qint64 now = 0;;)
    {
        now = std::max(now, schedule.NextWakeMs(now)) + 20; // 20 ms late
        if (now >= untilMs)
            break;
        const int available = schedule.Available(now);
        LoginSchedule::Entry e;
        for (int i = 0; i < available && schedule.TakeDue(now, e); ++i, ++attempts)
            schedule.Failed(e, now, now + 3000);
    }
    const qint64 bound = qint64(perSecond) * untilMs / 1000;
    EXPECT_GE(attempts, bound - perSecond / 4);
    EXPECT_LE(attempts, bound + 2 * (perSecond / 4)) << "within the bound and what it keeps";
}

TEST(LoginScheduleTest, AddingTwiceKeepsOneAndRemovingTakesItOut)
{
    LoginSchedule schedule;
    EXPECT_TRUE(schedule.Add(7, false, 0));
    EXPECT_FALSE(schedule.Add(7, true, 10));
    EXPECT_TRUE(schedule.Add(8, false, 0));
    EXPECT_EQ(schedule.Size(), 2u);
    EXPECT_TRUE(schedule.Remove(7));
    EXPECT_FALSE(schedule.Contains(7));
    EXPECT_EQ(schedule.NextWakeMs(0), 0);
    EXPECT_TRUE(schedule.Remove(8));
    EXPECT_EQ(schedule.NextWakeMs(0), LoginSchedule::kNever);
}
