#include "CMyThread.h"

#include <atomic>
#include <gtest/gtest.h>

namespace
{
constexpr unsigned long kWaitMs = 10000;

struct Probe
{
    std::atomic<int> calls{0};
    std::atomic<bool> sawStop{false};
    CMyThread* self = nullptr;
};

int CountCall(void* user)
{
    static_cast<Probe*>(user)->calls.fetch_add(1);
    return 42;
}

int LoopUntilStopped(void* user)
{
    auto* probe = static_cast<Probe*>(user);
    probe->calls.fetch_add(1);
    while (!probe->self->StopRequested())
        CMyThread::Msleep(1);
    probe->sawStop.store(true);
    return 0;
}

TEST(CMyThread, WithoutFunctionFinishesAtOnce)
{
    CMyThread worker;
    worker.start();
    EXPECT_TRUE(worker.wait(kWaitMs));
    EXPECT_TRUE(worker.isFinished());
}

TEST(CMyThread, RunsFunctionWithUserAndCanBeRestarted)
{
    Probe probe;
    CMyThread worker;
    worker.SetThreadFunc(&CountCall, &probe);
    worker.start();
    ASSERT_TRUE(worker.wait(kWaitMs));
    EXPECT_EQ(probe.calls.load(), 1);

    Probe other;
    other.self = &worker;
    worker.SetThreadFunc(&LoopUntilStopped, &other);
    worker.start();
    ASSERT_TRUE(worker.StopAndWait(kWaitMs));
    EXPECT_EQ(other.calls.load(), 1);
    EXPECT_TRUE(other.sawStop.load());
    // The stop request belongs to the run it ended: a new start runs until stopped again.
    EXPECT_FALSE(worker.StopRequested());
}

TEST(CMyThread, DestroyingRunningWorkerStopsAndJoinsIt)
{
    Probe probe;
    {
        CMyThread worker;
        probe.self = &worker;
        worker.SetThreadFunc(&LoopUntilStopped, &probe);
        worker.start();
    }
    // The destructor returned only after the function saw the stop and returned.
    EXPECT_TRUE(probe.sawStop.load());
}

TEST(CMyThread, StopBeforeFunctionStartsIsNotLost)
{
    Probe probe;
    CMyThread worker;
    probe.self = &worker;
    worker.SetThreadFunc(&LoopUntilStopped, &probe);
    worker.start();
    worker.RequestStop(); // may land before the function's first look at the flag
    ASSERT_TRUE(worker.wait(kWaitMs));
    EXPECT_TRUE(probe.sawStop.load());
}
} // namespace
