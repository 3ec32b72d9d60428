// An event environment with its loop thread and a frozen clock for the service components' tests:
// code runs on the loop thread through onLoop, time moves only when a test advances it, and results
// that arrive on the loop thread are waited for with a bound.
#pragma once

#include "platform/p2pposix/P2pPosix.h"
#include "tests/p2p/transport/LoopTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace svctest
{
using looptest::waitFor;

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

struct LoopClockFixture : looptest::LoopFixture
{
    void SetUp() override
    {
        p2pposix::ClockControl::freeze();
        LoopFixture::SetUp();
    }
    void TearDown() override
    {
        LoopFixture::TearDown();
        p2pposix::ClockControl::release();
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
