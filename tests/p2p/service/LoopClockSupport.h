// An event environment with its loop thread and a frozen clock for the service components' tests:
// code runs on the loop thread through onLoop, time moves only when a test advances it, and results
// that arrive on the loop thread are waited for with a bound.
#pragma once

#include "p2p/transport/MyUsageEnvironment.h"
#include "p2p/transport/SchedulerThread.h"
#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace svctest
{
// Waits (real time, bounded) until pred holds.
template <class Pred> bool waitFor(Pred pred, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One result delivered on some thread, awaited on another.
struct Outcome
{
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    int result = 0;
    int count = 0;

    void set(int r)
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        result = r;
        ++count;
        cv.notify_all();
    }
    bool wait(int ms = 5000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_for(guard, std::chrono::milliseconds(ms), [&] { return done; });
    }
    bool isDone()
    {
        std::lock_guard<std::mutex> guard(lock);
        return done;
    }
};

struct LoopClockFixture : testing::Test
{
    tarvik::sp<tarvik::MyUsageEnvironment> env = tarvik::MyUsageEnvironment::Create();
    tarvik::sp<tarvik::SchedulerThread> loop = new tarvik::SchedulerThread(env);

    void SetUp() override
    {
        p2pposix::ClockControl::freeze();
        env->start();
        ASSERT_TRUE(loop->start());
    }
    void TearDown() override
    {
        loop->stop(true);
        env->stop();
        p2pposix::ClockControl::release();
    }

    // Runs fn on the loop thread and returns once it has run.
    void onLoop(const std::function<void()>& fn)
    {
        struct Call
        {
            const std::function<void()>* fn;
            std::atomic<bool> done{false};
        } call{&fn};
        ASSERT_NE(nullptr, env->triggerTask_l(
                                  [](void* d)
                                  {
                                      auto* c = static_cast<Call*>(d);
                                      (*c->fn)();
                                      c->done = true;
                                  },
                                  &call)
                               .get());
        ASSERT_TRUE(waitFor([&] { return call.done.load(); }));
    }

    // Moves the frozen clock and lets the loop run what became due (one pass of the loop).
    void advanceMs(int64_t ms)
    {
        p2pposix::ClockControl::advance(ms * 1000000);
        onLoop([] {});
        onLoop([] {});
    }
    // Moves the clock in steps, so that timers rescheduled on the way run in order.
    void advanceInSteps(int64_t totalMs, int64_t stepMs)
    {
        for (int64_t done = 0; done < totalMs; done += stepMs)
            advanceMs(std::min(stepMs, totalMs - done));
    }
};
} // namespace svctest
