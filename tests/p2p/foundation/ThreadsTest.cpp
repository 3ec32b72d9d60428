/*
 * Checks thread start, exit and self-wait rules, then mutexes, conditions, time functions,
 * scheduling policy names and scatter/gather I/O. CountingThread is the shared probe: its hooks
 * record what they saw on the new thread, and the tests read the plain fields only after joining
 * it. Where no join is possible, waitFor polls a condition with a time limit. Tests that replace
 * the thread creator or freeze the clock change process-wide state and put it back before they
 * end.
 */
#include "p2p/foundation/Threads.h"
#include "p2p/foundation/Timers.h"
#include "p2p/foundation/sched_policy.h"
#include "p2p/foundation/uio.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include "core/SanitizerBuild.h"

using namespace tarvik;

namespace
{
// Waits, with a bound, until the predicate holds.
template <typename Predicate> bool waitFor(Predicate predicate, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The predicate is tried before the clock is looked at, so a condition that already holds
    // succeeds even with a zero timeout.
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs its loop a given number of times, or until asked to stop; reports what it saw.
class CountingThread : public Thread
{
public:
    // A negative loop count keeps the thread inside its loop until release is set or an exit is
    // requested. The optional counter belongs to the caller and must outlive the thread object.
    CountingThread(int loops, std::atomic<int>* destroyed = nullptr) : mLoops(loops), mDestroyed(destroyed) {}
    ~CountingThread() override
    {
        if (mDestroyed)
            mDestroyed->fetch_add(1);
    }

    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    status_t readyResult = NO_ERROR;
    // Written on the new thread without a lock; reading it is sound only after join, as is the
    // case for selfJoinResult and name.
    status_t selfWaitResult = 0;
    status_t selfJoinResult = 0;
    std::string name;

private:
    // Runs on the new thread before the first loop pass, and a result other than NO_ERROR skips
    // the loop.
    status_t readyToRun() override
    {
        // Must be asked here, because the call reports the name of whichever thread makes it.
        name = p2pposix::currentThreadName();
        return readyResult;
    }
    bool threadLoop() override
    {
        // fetch_add returns the old value, so the self-wait checks run on the first pass only.
        if (calls.fetch_add(1) == 0)
        {
            // The refused wait must not leave an exit request behind: the three-pass test still
            // counts 3 calls after it.
            selfWaitResult = requestExitAndWait();
            selfJoinResult = join();
        }
        while (mLoops < 0 && !release.load() && !exitPending())
            std::this_thread::yield();
        // With 3 loops, passes 1 and 2 return true and pass 3 returns false. A negative count
        // returns true even after release, so such a thread ends through an exit request or
        // because its last outside reference has gone.
        return mLoops < 0 || calls.load() < mLoops;
    }

    const int mLoops;
    std::atomic<int>* mDestroyed;
};

TEST(Thread, RunsItsLoopUntilItReturnsFalseAndJoinGivesTheStatus)
{
    sp<CountingThread> thread = new CountingThread(3);
    ASSERT_EQ(thread->run("ZelkDChannel"), NO_ERROR);
    EXPECT_EQ(thread->join(), NO_ERROR);
    EXPECT_EQ(thread->calls.load(), 3);
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(thread->name, "ZelkDChannel");
}

TEST(Thread, WaitingOnItselfFromItsLoopWouldDeadlock)
{
    sp<CountingThread> thread = new CountingThread(1);
    ::testing::internal::CaptureStdout();
    // Capturing starts before the thread runs because the warnings are printed by the new thread,
    // and join comes before the text is collected so both are in it.
    ASSERT_EQ(thread->run("self"), NO_ERROR);
    thread->join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(thread->selfWaitResult, WOULD_BLOCK);
    EXPECT_EQ(thread->selfJoinResult, WOULD_BLOCK);
    EXPECT_NE(out.find("[autils.threads] Thread (this="), std::string::npos);
    EXPECT_NE(
        out.find("don't call waitForExit() from this Thread object's thread. It's a guaranteed deadlock!"),
        std::string::npos);
    EXPECT_NE(out.find("don't call join() from this Thread object's thread."), std::string::npos);
}

TEST(Thread, RunOnARunningThreadIsRefusedAndTheThreadCanRunAgainOnceStopped)
{
    // The negative count keeps the loop alive, so the second run call is certain to find the
    // thread still running.
    sp<CountingThread> thread = new CountingThread(-1);
    ASSERT_EQ(thread->run(), NO_ERROR);
    EXPECT_EQ(thread->run(), INVALID_OPERATION);
    EXPECT_TRUE(thread->isRunning());
    // The exit request is what ends the yield loop, as release is not set in this test.
    EXPECT_EQ(thread->requestExitAndWait(), NO_ERROR);
    EXPECT_FALSE(thread->isRunning());
}

TEST(Thread, FailedReadyToRunSkipsTheLoopAndIsTheJoinResult)
{
    sp<CountingThread> thread = new CountingThread(5);
    // Set before run, so the new thread sees it without further locking.
    thread->readyResult = -2;
    ASSERT_EQ(thread->run(), NO_ERROR);
    EXPECT_EQ(thread->join(), -2);
    EXPECT_EQ(thread->calls.load(), 0);
}

TEST(Thread, ThreadReleasedByItsCreatorIsDestroyedByItsOwnBody)
{
    std::atomic<int> destroyed{0};
    // The plain pointer stays usable after the sp goes out of scope only because the running
    // thread holds a reference to its own object.
    CountingThread* raw = new CountingThread(-1, &destroyed);
    {
        sp<CountingThread> thread = raw;
        ASSERT_EQ(thread->run(), NO_ERROR);
    }
    EXPECT_EQ(destroyed.load(), 0);
    // Last use of raw: once the store is visible the loop can return and the object may be
    // destroyed at any moment. The test therefore watches its own local counter and cannot join.
    raw->release.store(true);
    EXPECT_TRUE(waitFor([&] { return destroyed.load() == 1; }));
}

// Returning zero reports that no thread was created.
int failingCreator(android_thread_func_t, void*, const char*, int32_t, size_t, android_thread_id_t*)
{
    return 0;
}

TEST(Thread, FailedCreationGivesTheGenericFailureAndLeavesItStopped)
{
    androidSetCreateThreadFunc(failingCreator);
    sp<CountingThread> thread = new CountingThread(1);
    const status_t result = thread->run();
    // Null brings back the default creator; it is restored right after run so that later tests get
    // real threads.
    androidSetCreateThreadFunc(nullptr);
    // The smallest 32-bit integer, which join then reports as well.
    EXPECT_EQ(result, int32_t(0x80000000));
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(thread->join(), int32_t(0x80000000));
    EXPECT_EQ(thread->getStrongCount(), 1); // the self reference was dropped
}

TEST(Thread, ThreadIdsAreStablePerThreadAndDistinct)
{
    const android_thread_id_t mine = androidGetThreadId();
    EXPECT_EQ(androidGetThreadId(), mine);
    EXPECT_GT(mine, 0);
    android_thread_id_t other = 0;
    // Joining before the comparison makes the write to other visible here.
    std::thread([&] { other = androidGetThreadId(); }).join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(androidGetTid(), gettid());
}

TEST(Mutex, IsRecursiveAndTryLockFailsForAnotherThread)
{
    Mutex mutex;
    EXPECT_EQ(mutex.lock(), 0);
    // Each successful lock by the owner, tryLock included, adds one level. Three are taken here,
    // so two unlocks still leave the mutex held.
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.tryLock(), 0);
    int other = 1;
    // The attempt has to come from another thread, since the owner would simply gain a further
    // level.
    std::thread([&] { other = mutex.tryLock(); }).join();
    EXPECT_EQ(other, -1);
    mutex.unlock();
    mutex.unlock();
    std::thread([&] { other = mutex.tryLock(); }).join();
    EXPECT_EQ(other, -1); // still held once
    mutex.unlock();
    std::thread(
        [&]
        {
            other = mutex.tryLock();
            // The thread that took the mutex must also give it back before it ends, because
            // ownership belongs to the thread.
            if (other == 0)
                mutex.unlock();
        })
        .join();
    EXPECT_EQ(other, 0);
}

TEST(Mutex, UnlockingAMutexNotHeldWarns)
{
#if defined(VISTREL_TSAN_BUILD)
    GTEST_SKIP()
        << "the thread sanitizer stops at the deliberate misuse; the AddressSanitizer build runs this";
#endif
    Mutex mutex;
    ::testing::internal::CaptureStdout();
    // The misuse is reported as text and the call returns normally.
    mutex.unlock();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[thread] WARNING: bad result from unlocking mutex\n\n");
}

TEST(Condition, WaitsUnderAMillisecondEndAtOnce)
{
    Mutex mutex;
    Condition condition;
    Mutex::Autolock lock(mutex);
    // 500000 ns is half a millisecond, below the smallest wait, so it gives the timeout result -1
    // at once, as the negative time does.
    EXPECT_EQ(condition.waitRelative(mutex, 500000), -1);
    EXPECT_EQ(condition.waitRelative(mutex, -5), -1);
    const nsecs_t before = systemTime(SYSTEM_TIME_MONOTONIC);
    EXPECT_EQ(condition.waitRelative(mutex, 2000000), -1);
    // Two milliseconds is long enough for a real wait, which must not end early.
    EXPECT_GE(systemTime(SYSTEM_TIME_MONOTONIC) - before, 2000000);
}

TEST(Condition, SignalWakesAWaiterAndBroadcastWakesAll)
{
    Mutex mutex;
    Condition condition;
    int ready = 0;
    int woken = 0;
    auto waiter = [&]
    {
        Mutex::Autolock lock(mutex);
        ++ready;
        // The loop guards against wakeups without a signal. Both counters are touched only with
        // the mutex held.
        while (woken == 0)
            condition.wait(mutex);
        ++woken;
    };
    std::thread a(waiter), b(waiter);
    // A waiter holds the mutex from its increment until wait releases it, so reading 2 under the
    // lock proves that both are already waiting.
    ASSERT_TRUE(waitFor(
        [&]
        {
            Mutex::Autolock lock(mutex);
            return ready == 2;
        }));
    {
        Mutex::Autolock lock(mutex);
        // Starting from 1, each waiter adds one after waking, which makes 3. The first increment
        // keeps the value non-zero, so the second waiter passes its loop test too.
        woken = 1;
        condition.broadcast();
    }
    a.join();
    b.join();
    EXPECT_EQ(woken, 3);

    bool waiting = false;
    bool flag = false;
    // Starts as the timeout value, so the final 0 can only come from a wait that was woken.
    status_t result = -1;
    std::thread c(
        [&]
        {
            Mutex::Autolock lock(mutex);
            waiting = true;
            while (!flag)
                result = condition.waitRelative(mutex, 10000000000LL);
        });
    ASSERT_TRUE(waitFor(
        [&]
        {
            Mutex::Autolock lock(mutex);
            return waiting;
        }));
    {
        Mutex::Autolock lock(mutex);
        // Changed under the mutex, so the waiter cannot test the flag and then miss the signal
        // before it starts to wait.
        flag = true;
        condition.signal();
    }
    c.join();
    EXPECT_EQ(result, 0);
}

struct DelayCase
{
    nsecs_t reference;
    nsecs_t timeout;
    int expected;
};
class TimeoutDelay : public ::testing::TestWithParam<DelayCase>
{
};
TEST_P(TimeoutDelay, RoundsUpToMilliseconds)
{
    EXPECT_EQ(toMillisecondTimeoutDelay(GetParam().reference, GetParam().timeout), GetParam().expected);
}
// Part of a millisecond rounds up, so 1000001 ns gives 2, and a timeout at or before the reference
// gives 0. The largest finite result is 2147483646 ms; one nanosecond more gives -1.
INSTANTIATE_TEST_SUITE_P(Cases, TimeoutDelay,
                         ::testing::Values(DelayCase{0, 1, 1}, DelayCase{0, 1000000, 1},
                                           DelayCase{0, 1000001, 2}, DelayCase{5, 4, 0}, DelayCase{5, 5, 0},
                                           DelayCase{0, 2147483646000000LL, 2147483646},
                                           DelayCase{0, 2147483646000001LL, -1}));

TEST(Timers, SystemTimeIsMonotonicAndFollowsTheTestClock)
{
    // With the clock frozen, readings can be compared for equality instead of within a tolerance.
    p2pposix::ClockControl::freeze();
    const nsecs_t before = systemTime(SYSTEM_TIME_REALTIME);
    p2pposix::ClockControl::setRealTime(0); // a calendar change moves no interval
    EXPECT_EQ(systemTime(SYSTEM_TIME_REALTIME), before);
    p2pposix::ClockControl::advance(250000000);
    EXPECT_EQ(systemTime(SYSTEM_TIME_MONOTONIC), before + 250000000);
    p2pposix::ClockControl::release();
}

TEST(SchedPolicy, NamesAndAFixedForegroundPolicyThatSettingLeavesAsItIs)
{
    EXPECT_STREQ(get_sched_policy_name(SP_BACKGROUND), "bg");
    EXPECT_STREQ(get_sched_policy_name(SP_FOREGROUND), "fg");
    EXPECT_STREQ(get_sched_policy_name(SP_SYSTEM), "  ");
    EXPECT_STREQ(get_sched_policy_name(SP_AUDIO_APP), "aa");
    EXPECT_STREQ(get_sched_policy_name(SP_AUDIO_SYS), "as");
    EXPECT_STREQ(get_sched_policy_name(SP_DEFAULT), "fg");
    EXPECT_STREQ(get_sched_policy_name(SchedPolicy(7)), "error");
    // Starts at a different value so that the foreground result shows the call wrote to it.
    SchedPolicy policy = SP_BACKGROUND;
    EXPECT_EQ(get_sched_policy(0, &policy), 0);
    EXPECT_EQ(policy, SP_FOREGROUND);
    EXPECT_EQ(set_sched_policy(0, SP_BACKGROUND), 0);
}

TEST(Uio, GathersAndScattersEntryByEntrySkippingEmptyOnes)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    char a[] = "abc", b[] = "defg";
    // Entries with length 0 or -1 are passed over, so the total is 3 + 4 = 7.
    zelk_iovec out[] = {{a, 3}, {b, 0}, {b, -1}, {b, 4}};
    EXPECT_EQ(zelk_writev(fds[1], out, 4), 7);
    EXPECT_EQ(zelk_writev(fds[1], out, 0), 0);
    // Closing the write end lets the reader meet the end of the pipe; the buffers ask for 10 bytes
    // and only 7 are there, so it could otherwise wait for more.
    close(fds[1]);
    char x[2] = {}, y[8] = {};
    zelk_iovec in[] = {{x, 2}, {y, 8}};
    EXPECT_EQ(zelk_readv(fds[0], in, 2), 7); // the end of the pipe ends the call with the total
    EXPECT_EQ(std::string(x, 2), "ab");
    EXPECT_EQ(std::string(y, 5), "cdefg");
    close(fds[0]);
    EXPECT_EQ(zelk_readv(fds[0], in, 2), -1); // nothing transferred before the error
}
} // namespace
