/*
 * Tests a queue that fires timed events on a worker thread, mostly under a frozen clock that the
 * tests advance by hand. Fired events add their tag to a locked log, and the test thread waits on
 * that log before it checks the order. Warning lines are captured through a debug hook, which also
 * tells a test when the worker has reached a certain point. Queue delays are in microseconds and
 * clock steps in nanoseconds, hence the factors of 1000.
 */
#include "p2p/foundation/TimedEventQueue.h"
#include "p2p/foundation/Threads.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// The fired events' tags, in firing order.
struct FireLog
{
    Mutex lock;
    Condition changed;
    std::vector<int> tags;

    void add(int tag)
    {
        Mutex::Autolock l(lock);
        tags.push_back(tag);
        changed.broadcast();
    }
    // Returns once at least count tags are logged, or false after the time limit. Waiting releases
    // the lock so that add can get in, and the 10 ms slices make sure the limit is checked even if
    // nothing fires.
    bool waitFor(size_t count, int timeoutMs = 5000)
    {
        Mutex::Autolock l(lock);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (tags.size() < count)
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            changed.waitRelative(lock, 10000000);
        }
        return true;
    }
    std::vector<int> snapshot()
    {
        Mutex::Autolock l(lock);
        return tags;
    }
};

struct Tagged : TimedEventQueue::Event
{
    // Keeps a plain pointer to the log, which must outlive the event.
    Tagged(FireLog* log, int tag) : mLog(log), mTag(tag) {}
    void fire(TimedEventQueue*, int64_t) override { mLog->add(mTag); }
    FireLog* mLog;
    int mTag;
};

// The queue's warning lines, taken under a lock since the worker writes them.
Mutex& g_linesLock = *new Mutex;
// Neither object is ever deleted, so both stay valid for a thread that still logs while the
// process exits.
std::vector<std::string>& g_lines = *new std::vector<std::string>;
void captureDebug(const char* line)
{
    Mutex::Autolock l(g_linesLock);
    g_lines.emplace_back(line);
}
size_t countLines(const std::string& part)
{
    Mutex::Autolock l(g_linesLock);
    size_t n = 0;
    // Adds one per line that contains the text, however often it occurs in that line.
    for (const std::string& line : g_lines)
        n += line.find(part) != std::string::npos;
    return n;
}

class EventQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            Mutex::Autolock l(g_linesLock);
            g_lines.clear();
        }
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override
    {
        // The worker stops before the clock and the hook are restored. Some tests have stopped the
        // queue already, so a repeated stop has to be harmless.
        queue.stop();
        p2pposix::ClockControl::release();
        p2pposix::setDebugOutputHook(nullptr);
    }
    // Declared before the queue and so destroyed after it, which keeps the log alive for events
    // the queue still holds.
    FireLog log;
    TimedEventQueue queue;
};

TEST_F(EventQueue, FiresByTimeAndEqualTimesInPostingOrder)
{
    // The frozen clock gives these posts the same starting time, so the two 20000 delays fall due
    // at exactly the same moment.
    p2pposix::ClockControl::freeze();
    queue.start();
    queue.postEventWithDelay(new Tagged(&log, 30), 30000);
    queue.postEventWithDelay(new Tagged(&log, 10), 10000);
    queue.postEventWithDelay(new Tagged(&log, 20), 20000);
    queue.postEventWithDelay(new Tagged(&log, 21), 20000);
    // Goes behind the timed events: 99 comes last although it was posted before 1 and 2.
    queue.postEventToBack(new Tagged(&log, 99));
    queue.postEvent(new Tagged(&log, 1));
    queue.postEvent(new Tagged(&log, 2));
    // Events 1 and 2 fire without the clock moving; the timed ones wait for the advance below.
    ASSERT_TRUE(log.waitFor(2));
    p2pposix::ClockControl::advance(30000 * 1000LL);
    ASSERT_TRUE(log.waitFor(7));
    EXPECT_EQ(log.snapshot(), (std::vector<int>{1, 2, 10, 20, 21, 30, 99}));
}

TEST_F(EventQueue, CancelFindsAnEventOnceAndWakesTheWorkerForTheNextHead)
{
    p2pposix::ClockControl::freeze();
    queue.start();
    const TimedEventQueue::event_id first = queue.postEventWithDelay(new Tagged(&log, 1), 1000000);
    queue.postEventWithDelay(new Tagged(&log, 2), 2000000);
    EXPECT_TRUE(queue.cancelEvent(first));
    // The first cancel took the event out of the queue, so its id no longer matches anything.
    EXPECT_FALSE(queue.cancelEvent(first));
    EXPECT_FALSE(queue.cancelEvent(0));
    EXPECT_EQ(countLines("cancelling event " + std::to_string(first)), 1u);
    // Moves past both due times at once, so a cancelled event still in the queue would show up in
    // the log ahead of 2.
    p2pposix::ClockControl::advance(2000000 * 1000LL);
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.snapshot(), (std::vector<int>{2}));
}

TEST_F(EventQueue, CancelByPredicate)
{
    // The queue is not started yet, so the three events are sure to be waiting when the predicate
    // runs despite their zero delay.
    queue.postEventWithDelay(new Tagged(&log, 1), 0);
    queue.postEventWithDelay(new Tagged(&log, 2), 0);
    queue.postEventWithDelay(new Tagged(&log, 3), 0);
    struct Odd
    {
        static bool match(void*, const sp<TimedEventQueue::Event>& event)
        {
            // The downcast is valid because this test posts nothing but Tagged events.
            return static_cast<Tagged*>(event.get())->mTag % 2 == 1;
        }
    };
    // With false as the last argument the sweep continues after a match, so both 1 and 3 are
    // removed.
    queue.cancelEvents(&Odd::match, nullptr, false);
    queue.start();
    queue.stop(true);
    EXPECT_EQ(log.snapshot(), (std::vector<int>{2}));
}

TEST_F(EventQueue, StopFlushesOnlyWhenAsked)
{
    p2pposix::ClockControl::freeze();
    queue.start();
    queue.postEventWithDelay(new Tagged(&log, 1), 5000000);
    queue.postEventWithDelay(new Tagged(&log, 2), 6000000);
    p2pposix::ClockControl::advance(6000000 * 1000LL); // both due: the flush fires them before it stops
    queue.stop(true);
    EXPECT_EQ(log.snapshot(), (std::vector<int>{1, 2}));

    FireLog none;
    queue.start();
    // The test's own reference keeps the event alive after the queue drops it, so its id can still
    // be read; 0 shows that it is no longer queued.
    sp<Tagged> waiting = new Tagged(&none, 3);
    queue.postEventWithDelay(waiting, 5000000);
    queue.stop(false);
    EXPECT_TRUE(none.snapshot().empty());
    EXPECT_EQ(waiting->eventID(), 0);
}

TEST_F(EventQueue, LongDelaysAreWaitedForInStepsOfTenSeconds)
{
    p2pposix::ClockControl::freeze();
    queue.start();
    // 25 seconds are waited for as 10 + 10 + 5. A warning appears when the remaining time is above
    // ten seconds, at 25 and again at 15, which makes two.
    queue.postEventWithDelay(new Tagged(&log, 25), 25000000);
    const auto waitForWarnings = [](size_t n)
    {
        // Up to 500 rounds of 10 ms allow about five seconds; the final comparison then also
        // rejects a surplus warning.
        for (int i = 0; i < 500 && countLines("delay_us exceeds max timeout") < n; ++i)
        {
            // Nothing else knows this mutex and condition, so the wait is simply a short sleep.
            Mutex m;
            Condition c;
            Mutex::Autolock l(m);
            c.waitRelative(m, 10000000);
        }
        return countLines("delay_us exceeds max timeout") == n;
    };
    // The clock may move only after the worker has announced its wait; advancing earlier could
    // merge two steps and lose a warning.
    ASSERT_TRUE(waitForWarnings(1));
    EXPECT_EQ(countLines("delay_us exceeds max timeout: 25000000 us"), 1u);
    p2pposix::ClockControl::advance(10000000 * 1000LL);
    ASSERT_TRUE(waitForWarnings(2));
    p2pposix::ClockControl::advance(10000000 * 1000LL);
    // 20 of the 25 seconds have passed, so nothing may have fired yet.
    EXPECT_TRUE(log.snapshot().empty());
    p2pposix::ClockControl::advance(5000000 * 1000LL);
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(countLines("delay_us exceeds max timeout"), 2u);
}

TEST_F(EventQueue, NegativeDelayIsReportedAndDueAtOnce)
{
    queue.start();
    // The failed check is only logged; the event is still queued and fires without the test moving
    // any clock.
    queue.postEventWithDelay(new Tagged(&log, 7), -100);
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(countLines("CHECK(delay_us >= 0) failed."), 1u);
}

// An event that posts another from inside its fire: the queue is unlocked while events fire.
struct Chained : TimedEventQueue::Event
{
    explicit Chained(FireLog* log) : mLog(log) {}
    void fire(TimedEventQueue* queue, int64_t) override
    {
        // Logged before the post, so 1 precedes 2 whatever the timing of the second event.
        mLog->add(1);
        queue->postEvent(new Tagged(mLog, 2));
    }
    FireLog* mLog;
};

TEST_F(EventQueue, AnEventMayPostFromItsFire)
{
    queue.start();
    queue.postEvent(new Chained(&log));
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.snapshot(), (std::vector<int>{1, 2}));
}
} // namespace
