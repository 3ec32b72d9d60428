/*
 * Steps the scheduler by hand on one thread and checks which callbacks ran, in what order and how
 * often. The callbacks are plain functions with a void* context, so small recorder structs on the
 * test's stack are passed as context and read afterwards. Socket tests feed the loop from a
 * connected loopback pair; one test runs the whole loop on a second thread and ends it through a
 * shared flag. The last test leaves the loop alone and checks how failed socket calls are
 * numbered.
 */
#include "platform/eventloop/BasicUsageEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Two connected UDP sockets on 127.0.0.1.
struct UdpPair
{
    int a = -1, b = -1;
    UdpPair()
    {
        a = socket(AF_INET, SOCK_DGRAM, 0);
        b = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        // The port stays 0, so the kernel picks a free one at each bind and the same address can
        // serve both sockets.
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(a, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        bind(b, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        sockaddr_in na{}, nb{};
        socklen_t l = sizeof na;
        // The ports are known only after the binds, so they are read back here before each socket
        // can be connected to the other. The length is both input and output, which is why it is
        // set again before the second call.
        getsockname(a, reinterpret_cast<sockaddr*>(&na), &l);
        l = sizeof nb;
        getsockname(b, reinterpret_cast<sockaddr*>(&nb), &l);
        connect(a, reinterpret_cast<sockaddr*>(&nb), sizeof nb);
        connect(b, reinterpret_cast<sockaddr*>(&na), sizeof na);
    }
    ~UdpPair()
    {
        close(a);
        close(b);
    }
};

struct Fixture : testing::Test
{
    std::unique_ptr<BasicTaskScheduler> scheduler{BasicTaskScheduler::createNew(20000)};

    // Steps the loop until the condition holds, for at most two seconds.
    template <class Pred> bool stepUntil(Pred pred)
    {
        // The condition is tested before each step and once more at the end, so a condition met by
        // the very last step still counts. The deadline is looked at only between steps: a single
        // step that blocks can overrun it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!pred() && std::chrono::steady_clock::now() < end)
            scheduler->singleStep();
        return pred();
    }
};

struct Recorder
{
    std::vector<int> calls;
    static void record(void* data) { static_cast<Recorder*>(data)->calls.push_back(0); }
};

struct Tagged
{
    std::vector<int>* order;
    int tag;
    static void run(void* data)
    {
        auto* t = static_cast<Tagged*>(data);
        t->order->push_back(t->tag);
    }
};

using BasicTaskSchedulerTest = Fixture;

// The task due last is scheduled first, so running in order of scheduling would give 3, 1, 2. The
// two tasks with delay 0 must keep the order in which they were scheduled.
TEST_F(BasicTaskSchedulerTest, RunsDelayedTasksInOrderOfTheirDueTimes)
{
    std::vector<int> order;
    Tagged late{&order, 3}, early{&order, 1}, same{&order, 2};
    scheduler->scheduleDelayedTask(30000, &Tagged::run, &late);
    scheduler->scheduleDelayedTask(0, &Tagged::run, &early);
    scheduler->scheduleDelayedTask(0, &Tagged::run, &same);
    ASSERT_TRUE(stepUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(0u, scheduler->pendingDelayedTasks());
}

TEST_F(BasicTaskSchedulerTest, UnscheduleCancelsClearsTheTokenAndIsHarmlessOnFiredOrNullTokens)
{
    Recorder cancelled, fired;
    TaskToken token = scheduler->scheduleDelayedTask(0, &Recorder::record, &cancelled);
    // Unscheduling clears just the variable handed to it. This token is left alone while its task
    // fires, which makes it the stale token used further down.
    TaskToken firedToken = scheduler->scheduleDelayedTask(0, &Recorder::record, &fired);
    scheduler->unscheduleDelayedTask(token);
    EXPECT_EQ(nullptr, token);
    ASSERT_TRUE(stepUntil([&] { return fired.calls.size() == 1; }));
    // One more step gives the cancelled task a chance to run if it were still queued; without it
    // the check below could pass too early.
    scheduler->singleStep(0);
    EXPECT_TRUE(cancelled.calls.empty());

    // The token of a task that already ran names nothing, not even a task scheduled after it.
    Recorder later;
    // Scheduled before the stale token is used: if a token could come to name a newer task, the
    // next call would cancel this one and the final wait would time out.
    scheduler->scheduleDelayedTask(0, &Recorder::record, &later);
    scheduler->unscheduleDelayedTask(firedToken);
    EXPECT_EQ(nullptr, firedToken);
    TaskToken none = nullptr;
    scheduler->unscheduleDelayedTask(none);
    ASSERT_TRUE(stepUntil([&] { return later.calls.size() == 1; }));
}

struct SocketLog
{
    int sock = -1;
    std::vector<int> masks;
    bool drain = false;
    static void onReady(void* data, int mask)
    {
        auto* log = static_cast<SocketLog*>(data);
        log->masks.push_back(mask);
        if (log->drain)
        {
            char buf[64];
            recv(log->sock, buf, sizeof buf, MSG_DONTWAIT);
        }
    }
};

TEST_F(BasicTaskSchedulerTest, SocketHandlerIsLevelTriggeredUntilRemoved)
{
    UdpPair pair;
    SocketLog log;
    log.sock = pair.b;
    // Two conditions are asked for, but the handler's mask must carry just the one that occurred,
    // as the check on the first mask shows.
    scheduler->setBackgroundHandling(pair.b, SOCKET_READABLE | SOCKET_EXCEPTION, &SocketLog::onReady, &log);
    scheduler->singleStep(0);
    EXPECT_TRUE(log.masks.empty()); // nothing waiting

    ASSERT_EQ(4, send(pair.a, "wake", 4, 0));
    ASSERT_TRUE(stepUntil([&] { return log.masks.size() >= 2; })); // not read: reported again
    EXPECT_EQ(SOCKET_READABLE, log.masks[0]);

    // An empty mask with no handler removes the registration. The datagram is still unread, so a
    // handler left in place would be called again by the next step.
    scheduler->setBackgroundHandling(pair.b, 0, nullptr, nullptr);
    EXPECT_EQ(0u, scheduler->handlerCount());
    const size_t seen = log.masks.size();
    scheduler->singleStep(0);
    EXPECT_EQ(seen, log.masks.size());
}

TEST_F(BasicTaskSchedulerTest, ReportsWritableAndServesDescriptorsAbove1023)
{
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    // Descriptor numbers stay below the soft limit, so 1500 needs a limit of at least 1501. 1023
    // is the highest number a select() descriptor set holds by default.
    if (lim.rlim_cur <= 1500)
        GTEST_SKIP() << "the descriptor limit " << lim.rlim_cur << " is too low for a descriptor above 1023";
    UdpPair pair;
    // The duplicate is a second descriptor for the same socket. UdpPair closes the original, so
    // this one has to be closed here, after the scheduler has let go of it.
    const int high = dup2(pair.a, 1500);
    ASSERT_EQ(1500, high);
    SocketLog log;
    scheduler->setBackgroundHandling(high, SOCKET_WRITABLE, &SocketLog::onReady, &log);
    ASSERT_TRUE(stepUntil([&] { return !log.masks.empty(); }));
    EXPECT_EQ(SOCKET_WRITABLE, log.masks[0]);
    scheduler->disableBackgroundHandling(high);
    close(high);
}

struct Remover
{
    BasicTaskScheduler* scheduler;
    int other;
    int calls = 0;
    static void onReady(void* data, int)
    {
        auto* r = static_cast<Remover*>(data);
        ++r->calls;
        r->scheduler->disableBackgroundHandling(r->other);
    }
};

// Both sockets are writable from the start, so one step finds both ready. Whichever handler runs
// first removes the other, so the sum must be 1 whatever the order; calling the removed handler as
// well would give 2.
TEST_F(BasicTaskSchedulerTest, HandlerRemovedByAnotherHandlerOfTheSameStepIsNotCalled)
{
    UdpPair p1, p2;
    Remover first{scheduler.get(), p2.a}, second{scheduler.get(), p1.a};
    scheduler->setBackgroundHandling(p1.a, SOCKET_WRITABLE, &Remover::onReady, &first);
    scheduler->setBackgroundHandling(p2.a, SOCKET_WRITABLE, &Remover::onReady, &second);
    scheduler->singleStep(0);
    EXPECT_EQ(1, first.calls + second.calls);
}

TEST_F(BasicTaskSchedulerTest, EventLoopEndsWhenTheWatchVariableIsSetFromAnotherThread)
{
    std::atomic<char> watch{0};
    std::atomic<bool> ended{false};
    // While the loop runs, the main thread touches nothing but the atomic flag. If the loop missed
    // the flag, join() would hang rather than let a check fail.
    std::thread loop(
        [&]
        {
            scheduler->doEventLoop(&watch);
            ended = true;
        });
    watch = 1; // nothing is scheduled: the loop notices within one granularity step
    loop.join();
    EXPECT_TRUE(ended);
}

TEST(BasicUsageEnvironment, ReportsSocketErrorsInTheWindowsNumbering)
{
    std::unique_ptr<BasicTaskScheduler> scheduler(BasicTaskScheduler::createNew(20000));
    std::unique_ptr<BasicUsageEnvironment> env(BasicUsageEnvironment::createNew(*scheduler));
    UdpPair pair;
    char buf[4];
    // Nothing was sent, so the non-blocking read fails at once with EWOULDBLOCK. The error is
    // fetched straight after, before another call can change errno.
    ASSERT_LT(recv(pair.b, buf, sizeof buf, MSG_DONTWAIT), 0);
    EXPECT_EQ(10035, env->getErrno());

    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in nowhere{};
    nowhere.sin_family = AF_INET;
    nowhere.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    nowhere.sin_port = htons(1); // nothing listens on port 1 here
    // The socket is blocking, so the refusal is the result of connect() itself and not of a later
    // poll.
    ASSERT_LT(connect(tcp, reinterpret_cast<sockaddr*>(&nowhere), sizeof nowhere), 0);
    EXPECT_EQ(10061, env->getErrno());
    close(tcp);
}
} // namespace
