// The event-loop support every p2p suite shares: a bounded wait on a condition, running code on an
// environment's loop thread (opening, disconnecting and the TCP connector touch the scheduler) and
// waiting for it, and a fixture owning an environment with its loop thread.
#pragma once

#include "p2p/transport/MyUsageEnvironment.h"
#include "p2p/transport/SchedulerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace looptest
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

// Runs fn on env's loop thread and returns once it has run.
inline void runOnLoop(const tarvik::sp<tarvik::MyUsageEnvironment>& env, const std::function<void()>& fn)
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

struct LoopFixture : testing::Test
{
    tarvik::sp<tarvik::MyUsageEnvironment> env = tarvik::MyUsageEnvironment::Create();
    tarvik::sp<tarvik::SchedulerThread> loop = new tarvik::SchedulerThread(env);

    void SetUp() override
    {
        env->start();
        ASSERT_TRUE(loop->start());
    }
    void TearDown() override
    {
        loop->stop(true);
        env->stop();
    }

    // Runs fn on the loop thread and returns once it has run.
    void onLoop(const std::function<void()>& fn) { runOnLoop(env, fn); }
};
} // namespace looptest
