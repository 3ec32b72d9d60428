/*
 * Tests how MyUsageEnvironment hands work from other threads to the single thread that runs its
 * event loop. A test posts a function with raw data or with two reference-counted objects, the
 * loop thread runs it at once or after a delay, and the test polls atomics, a locked log or the
 * environment's counters until the effect shows. The fixture starts the environment before the
 * loop and stops them in the reverse order. Delays are tested partly in real time and partly on a
 * frozen clock that the test advances itself. Data posted as a raw pointer has to outlive its
 * task, which is why most tests wait before they return.
 */
#include "p2p/transport/MyUsageEnvironment.h"
#include "LoopTestSupport.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/SchedulerThread.h"
#include "platform/p2pposix/P2pPosix.h"
#include "tests/common/ThreadsEndedAtExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvik;

namespace
{
// The shared wait with a shorter default limit of 3 seconds. It returns false on a time-out, so
// callers have to check the result.
template <class Pred> bool waitFor(Pred pred, int ms = 3000)
{
    return looptest::waitFor(pred, ms);
}

// What the tasks record, from the loop thread.
struct Log
{
    // Guards both vectors while tasks are still running. The tests read them without the lock once
    // size() has shown that the last expected task has logged.
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    void add(int v)
    {
        std::lock_guard<std::mutex> l(lock);
        order.push_back(v);
        // Stored under the same lock as the value, so equal indexes in order and threads belong to
        // the same task.
        threads.push_back(std::this_thread::get_id());
    }
    size_t size()
    {
        std::lock_guard<std::mutex> l(lock);
        return order.size();
    }
};

// Counts its living instances in a counter owned by the test, which lets a test see when the
// environment has dropped its last reference. The counter has to outlive the objects, as each
// destructor writes to it.
struct Tracked : RefBase
{
    explicit Tracked(std::atomic<int>& alive) : mAlive(alive) { ++mAlive; }
    ~Tracked() override { --mAlive; }
    std::atomic<int>& mAlive;
    int value = 0;
};

// Gives each test a running loop whose thread id is known. When SetUp has succeeded, the loop has
// already executed one task, so a test does not depend on how long the thread takes to start.
struct EnvFixture : testing::Test
{
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    sp<SchedulerThread> loop = new SchedulerThread(env);
    std::thread::id loopThread;

    void SetUp() override
    {
        env->start();
        ASSERT_TRUE(loop->start());
        std::atomic<bool> seen{false};
        struct Probe
        {
            std::thread::id* id;
            std::atomic<bool>* seen;
        } probe{&loopThread, &seen};
        // The task stores the id before it sets seen, so once the wait below succeeds loopThread
        // can be read without a lock. The wait also keeps probe and seen, which live on this
        // stack, in place until the task has used them.
        env->triggerTask_l(
            [](void* data)
            {
                auto* p = static_cast<Probe*>(data);
                *p->id = std::this_thread::get_id();
                *p->seen = true;
            },
            &probe);
        ASSERT_TRUE(waitFor([&] { return seen.load(); }));
    }
    void TearDown() override
    {
        // Waiting for the loop to end first means that no task is still running when the
        // environment is stopped.
        loop->stop(true);
        env->stop();
        // Some tests freeze the clock. Releasing it here also covers a test that left early on a
        // failed ASSERT, so the next one starts with a running clock.
        p2pposix::ClockControl::release();
    }
};

using MyUsageEnvironmentTest = EnvFixture;

// Data for a task that logs one number. The queue is given its address, so an Item must neither
// move nor die before it has run.
struct Item
{
    Log* log;
    int value;
    static void run(void* data)
    {
        auto* i = static_cast<Item*>(data);
        i->log->add(i->value);
    }
};

TEST_F(MyUsageEnvironmentTest, RunsTasksOfSeveralThreadsInQueueOrderOnTheLoopThread)
{
    Log log;
    std::vector<Item> items;
    items.reserve(300);
    for (int i = 0; i < 300; ++i)
        items.push_back(Item{&log, i});
    std::mutex queueLock; // makes the queue order known to the test
    std::vector<int> queued;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back(
            [&, t]
            {
                // Each thread posts every third number: thread 0 takes 0, 3, 6 and so on, which
                // makes 100 tasks per thread and no number twice.
                for (int i = t; i < 300; i += 3)
                {
                    // Posting and recording share one critical section. Otherwise another thread
                    // could post between the two steps, and queued would no longer match the real
                    // order.
                    std::lock_guard<std::mutex> l(queueLock);
                    ASSERT_NE(nullptr, env->triggerTask_l(&Item::run, &items[size_t(i)]).get());
                    queued.push_back(i);
                }
            });
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(waitFor([&] { return log.size() == 300; }));
    EXPECT_EQ(queued, log.order);
    for (auto id : log.threads)
        EXPECT_EQ(loopThread, id);
}

TEST_F(MyUsageEnvironmentTest, TasksQueuedWhileTheLoopIsBusyAllRunEvenBeyondTheWakeUpBuffer)
{
    // The loop is held in a task while far more tasks are queued than the wake-up pair holds
    // datagrams: every one of them must still run, in queue order.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    } gate;
    env->triggerTask_l(
        [](void* data)
        {
            auto* g = static_cast<Gate*>(data);
            std::unique_lock<std::mutex> l(g->lock);
            g->entered = true;
            g->changed.notify_all();
            // The wait gives up the lock, so the test can take it to set open. The limit of 10
            // seconds lets the loop go on even if nobody opens the gate.
            g->changed.wait_for(l, std::chrono::seconds(10), [g] { return g->open; });
        },
        &gate);
    {
        std::unique_lock<std::mutex> l(gate.lock);
        // Tasks are posted only after the loop is known to sit inside the gate; before that it
        // could still run some of them as they arrive.
        ASSERT_TRUE(gate.changed.wait_for(l, std::chrono::seconds(10), [&] { return gate.entered; }));
    }
    constexpr int kTasks = 3000;
    Log log;
    std::vector<Item> items;
    // Needed for correctness here: addresses of items are queued while the vector is still being
    // filled, and a reallocation would leave the queued pointers dangling.
    items.reserve(kTasks);
    std::vector<int> expected;
    for (int i = 0; i < kTasks; ++i)
    {
        items.push_back(Item{&log, i});
        expected.push_back(i);
        ASSERT_NE(nullptr, env->triggerTask_l(&Item::run, &items.back()).get());
    }
    {
        // Setting open under the lock keeps the notification from falling between the waiter's
        // check of the flag and its going to sleep.
        std::lock_guard<std::mutex> l(gate.lock);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(waitFor([&] { return log.size() == size_t(kTasks); }, 20000)) << log.size() << " ran";
    EXPECT_EQ(expected, log.order);
    EXPECT_EQ(0u, env->pendingTaskCount());
}

// A task that posts another task from the loop thread itself. It logs 1 before posting, so the log
// shows whether the new task was queued or run on the spot.
struct Requeue
{
    MyUsageEnvironment* env;
    Log* log;
    Item* later;
    static void run(void* data)
    {
        auto* r = static_cast<Requeue*>(data);
        r->log->add(1);
        r->env->triggerTask_l(&Item::run, r->later);
    }
};

TEST_F(MyUsageEnvironmentTest, ATaskQueuedByATaskRunsAfterThoseAlreadyQueued)
{
    Log log;
    Item later{&log, 3}, second{&log, 2};
    Requeue first{env.get(), &log, &later};
    // The loop is held until both tasks are queued: otherwise a fast loop runs the first before the
    // second is queued, and the task it queues rightly comes before the second.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    env->triggerTask_l([](void* data)
                       { static_cast<std::shared_future<void>*>(data)->wait_for(std::chrono::seconds(10)); },
                       &released);
    env->triggerTask_l(&Requeue::run, &first);
    env->triggerTask_l(&Item::run, &second);
    // The queue now holds first and second. Running first logs 1 and appends later behind second,
    // so 2 comes next and then 3.
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return log.size() == 3; }));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), log.order);
}

TEST_F(MyUsageEnvironmentTest, ObjectCallKeepsBothObjectsAliveUntilItReturned)
{
    std::atomic<int> alive{0};
    std::atomic<int> seenAlive{-1};
    // A lambda without captures is passed as the callback. It cannot reach locals of the test, so
    // the two counters are made available through static pointers.
    static std::atomic<int>* sAlive;
    static std::atomic<int>* sSeen;
    sAlive = &alive;
    sSeen = &seenAlive;
    {
        sp<RefBase> a = new Tracked(alive), b = new Tracked(alive);
        ASSERT_NE(
            nullptr,
            env->triggerTask2_l([](const sp<RefBase>&, const sp<RefBase>&) { *sSeen = sAlive->load(); }, a, b)
                .get());
    } // the caller's references are gone at once
    ASSERT_TRUE(waitFor([&] { return seenAlive.load() != -1; }));
    // The sp variables of the test may be gone by the time the call runs, so a count of 2 means
    // that the queued call holds its own references to both objects.
    EXPECT_EQ(2, seenAlive.load());
    // The references are dropped on the loop thread some time after the callback has set
    // seenAlive, so this has to be waited for.
    EXPECT_TRUE(waitFor([&] { return alive.load() == 0; }));
}

TEST_F(MyUsageEnvironmentTest, DelayedObjectCallRunsWhenItsTimeHasComeAndKeepsItsObjects)
{
    p2pposix::ClockControl::freeze();
    std::atomic<int> alive{0};
    static std::atomic<int> calls;
    // A static keeps its value when the test is repeated in the same process, so it is reset on
    // each run.
    calls = 0;
    env->triggerTask3_l(
        2000000, [](const sp<RefBase>&, const sp<RefBase>&) { ++calls; }, new Tracked(alive), sp<RefBase>());
    // The clock is moved only after the call is counted as delayed, so that its 2 seconds start at
    // the frozen time.
    ASSERT_TRUE(waitFor([&] { return env->delayedTaskCount() == 1; }));
    // The delay is given in microseconds and the clock advances in nanoseconds. This step covers
    // 1.9 of the 2 seconds; the later one adds the missing 0.1, which makes the call due exactly
    // then.
    p2pposix::ClockControl::advance(1900000000LL);
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // a few loop turns: not yet due
    EXPECT_EQ(0, calls.load());
    EXPECT_EQ(1, alive.load());
    p2pposix::ClockControl::advance(100000000LL);
    ASSERT_TRUE(waitFor([&] { return calls.load() == 1; }));
    EXPECT_TRUE(waitFor([&] { return alive.load() == 0 && env->delayedTaskCount() == 0; }));
}

TEST_F(MyUsageEnvironmentTest, ADelayedCallNoLongerCountedHoldsNothing)
{
    // A connection's carrier is held by such a call: once the call is off the count, whoever
    // watches the count may take the carrier's socket as closed.
    struct SlowToRelease : Tracked
    {
        using Tracked::Tracked;
        // This sleep runs before the base destructor lowers the counter. If the call left the
        // count before releasing its objects, the test would have 100 ms in which to see alive
        // still at 1.
        ~SlowToRelease() override { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
    };
    static std::atomic<int> calls;
    calls = 0;
    std::atomic<int> alive{0};
    env->triggerTask3_l(
        1000, [](const sp<RefBase>&, const sp<RefBase>&) { ++calls; }, new SlowToRelease(alive),
        sp<RefBase>());
    ASSERT_TRUE(waitFor([&] { return calls.load() == 1 && env->delayedTaskCount() == 0; }));
    // Read once, without waiting: the object must already be gone at the moment the count reaches
    // 0.
    EXPECT_EQ(0, alive.load());
}

TEST_F(MyUsageEnvironmentTest, ManyDelayedObjectCallsEachRunOnce)
{
    static std::atomic<int> calls;
    calls = 0;
    std::atomic<int> alive{0};
    // The delays cycle through 0 to 6 ms, so many calls share a delay and new ones are added while
    // earlier ones come due.
    for (int i = 0; i < 200; ++i)
        env->triggerTask3_l(
            i % 7 * 1000, [](const sp<RefBase>&, const sp<RefBase>&) { ++calls; }, new Tracked(alive),
            sp<RefBase>());
    ASSERT_TRUE(waitFor([&] { return calls.load() == 200; }));
    EXPECT_TRUE(waitFor([&] { return alive.load() == 0; }));
}

TEST_F(MyUsageEnvironmentTest, NothingRunsAfterStop)
{
    static std::atomic<int> calls;
    calls = 0;
    std::atomic<int> alive{0};
    env->triggerTask3_l(
        50000, [](const sp<RefBase>&, const sp<RefBase>&) { ++calls; }, new Tracked(alive), sp<RefBase>());
    // Makes sure that the call is really pending, so that stop has something to cancel.
    ASSERT_TRUE(waitFor([&] { return env->delayedTaskCount() == 1; }));
    loop->stop(true);
    env->stop();
    EXPECT_EQ(0, alive.load()); // released, and cancelled at the scheduler
    // The loop may go on (as after a failed read of the wake-up socket): the call never comes.
    std::atomic<char> watch{0};
    std::thread again([&] { env->scheduler().doEventLoop(&watch); });
    // Longer than the 50 ms delay, so a call still known to the scheduler would come due within
    // this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    watch = 1;
    again.join();
    EXPECT_EQ(0, calls.load());
    // A stopped environment refuses the task with a null token. Item::run is therefore not called
    // with the null data, which it would dereference.
    EXPECT_EQ(nullptr, env->triggerTask_l(&Item::run, nullptr).get());
}

// No loop thread exists in this test, so an accepted task stays in the queue and the pending count
// can be checked exactly.
TEST(MyUsageEnvironment, QueuesNothingWhileStoppedAndStartsOnce)
{
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    TaskToken token = nullptr;
    const auto noop = [](void*) {};
    const auto noobj = [](const sp<RefBase>&, const sp<RefBase>&) {};
    EXPECT_EQ(nullptr, env->triggerTask_l(noop, nullptr).get());
    EXPECT_EQ(nullptr, env->triggerTask2_l(noobj, nullptr, nullptr).get());
    EXPECT_EQ(nullptr, env->triggerTask3_l(0, noobj, nullptr, nullptr).get());
    EXPECT_EQ(nullptr, env->addDelayedTask_l(0, noop, nullptr).get());
    EXPECT_EQ(nullptr, env->addDelayedTask2_l(token, 0, noop, nullptr).get());
    env->delDelayedTask_l(token);
    EXPECT_EQ(0u, env->pendingTaskCount());
    EXPECT_EQ(-1, env->getSocketVer());

    EXPECT_EQ(0, env->start());
    EXPECT_TRUE(env->isRunning());
    EXPECT_EQ(0, env->start()); // unchanged
    EXPECT_NE(nullptr, env->triggerTask_l(noop, nullptr).get());
    EXPECT_EQ(1u, env->pendingTaskCount());
    EXPECT_EQ(0, env->stop());
    EXPECT_FALSE(env->isRunning());
    // Stopping discards the task that was queued but never run.
    EXPECT_EQ(0u, env->pendingTaskCount());
    EXPECT_EQ(nullptr, env->triggerTask_l(noop, nullptr).get());
}

struct Flag
{
    std::atomic<int> count{0};
    static void run(void* data) { ++static_cast<Flag*>(data)->count; }
};

TEST_F(MyUsageEnvironmentTest, DelayedTaskTokensAreWrittenAndCancelled)
{
    p2pposix::ClockControl::freeze();
    Flag ran, cancelled;
    TaskToken token = nullptr, plain = nullptr;
    // On the frozen clock neither of the two one-second tasks can come due before the test
    // advances it, which leaves time to cancel the first.
    env->addDelayedTask2_l(token, 1000000, &Flag::run, &cancelled);
    env->addDelayedTask_l(1000000, &Flag::run, &ran);
    // The token is written on the loop thread; a task queued behind it sees it written.
    std::atomic<bool> written{false};
    struct Check
    {
        TaskToken* token;
        std::atomic<bool>* written;
    } check{&token, &written};
    env->triggerTask_l(
        [](void* d)
        {
            // If the token were still null, written would stay false and the wait below would
            // fail.
            auto* c = static_cast<Check*>(d);
            *c->written = *c->token != nullptr;
        },
        &check);
    ASSERT_TRUE(waitFor([&] { return written.load(); }));
    env->delDelayedTask_l(token);
    // Its delay of 0 makes it run without moving the clock. Once ran reaches 1, the cancel queued
    // before it has been handled as well.
    env->addDelayedTask2_l(plain, 0, &Flag::run, &ran); // behind the cancel in the queue
    ASSERT_TRUE(waitFor([&] { return ran.count.load() == 1; }));
    // One second in nanoseconds, enough for both tasks of 1000000 microseconds. The one that was
    // kept raises ran to 2, while the cancelled one must leave its counter at 0.
    p2pposix::ClockControl::advance(1000000000LL);
    ASSERT_TRUE(waitFor([&] { return ran.count.load() == 2; }));
    EXPECT_EQ(0, cancelled.count.load());
}

struct Readable
{
    std::atomic<int> calls{0};
    int socket = -1;
    static void onReady(void* data, int)
    {
        auto* r = static_cast<Readable*>(data);
        char buf[16];
        // The datagram has to be taken out, since a socket with unread data stays readable.
        // MSG_DONTWAIT keeps the loop thread from blocking if there is nothing to read.
        recv(r->socket, buf, sizeof buf, MSG_DONTWAIT);
        ++r->calls;
    }
};

TEST_F(MyUsageEnvironmentTest, EnablesAndDisablesAConnectionsSocketHandler)
{
    sp<Connection1> rx = new Connection1(env, 1), tx = new Connection1(env, "127.0.0.1", 0, 2);
    // Opening touches the scheduler: on the loop thread.
    struct Open
    {
        Connection1* c;
        std::atomic<bool> done{false};
    } openRx{rx.get()};
    env->triggerTask_l(
        [](void* d)
        {
            auto* o = static_cast<Open*>(d);
            o->c->openConnection(0);
            o->done = true;
        },
        &openRx);
    ASSERT_TRUE(waitFor([&] { return openRx.done.load(); }));
    Readable r;
    r.socket = rx->fInputSocketNum();
    ASSERT_NE(nullptr, env->enableHandling_l(rx, SOCKET_READABLE, &Readable::onReady, &r).get());
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = uint16_t(rx->getLocalPort()); // already network order
    sendto(sender, "a", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(waitFor([&] { return r.calls.load() == 1; }));
    env->disableHandling_l(rx);
    // Queued after the disable request, so once this flag is set the handler has been removed and
    // the second datagram cannot overtake the removal.
    std::atomic<bool> behind{false};
    env->triggerTask_l([](void* d) { *static_cast<std::atomic<bool>*>(d) = true; }, &behind);
    ASSERT_TRUE(waitFor([&] { return behind.load(); }));
    sendto(sender, "b", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Nothing is supposed to happen, so there is no condition to wait for; the loop just gets time
    // in which a wrong call would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(1, r.calls.load());
    close(sender);
    // Done here and not left to TearDown, because rx and tx are destroyed when this body ends,
    // before TearDown runs.
    loop->stop(true); // the connections close their sockets through the scheduler
}

TEST(SchedulerThread, StopWithWaitReturnsAfterTheLoopEndedWithoutWaitAtOnce)
{
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    sp<SchedulerThread> a = new SchedulerThread(env);
    ASSERT_TRUE(a->start());
    EXPECT_EQ(0, a->stop(true));
    EXPECT_FALSE(a->isRunning());
    sp<SchedulerThread> b = new SchedulerThread(env);
    ASSERT_TRUE(b->start());
    EXPECT_EQ(0, b->stop(false));
    // stop(false) only asks the loop to end, so join is what waits for the thread here.
    EXPECT_EQ(0, b->join());
}

// The loop's thread may still be ending, detached, as the program exits (freeing the resolver's state
// of a name it looked up): it is one of the threads the test programs' exit waits for, so that
// LeakSanitizer's check never runs beside it.
TEST_F(EnvFixture, LoopThreadIsOneTheProgramsExitWaitsFor)
{
    struct Seen
    {
        std::string name;
        std::atomic<bool> done{false};
    } seen;
    env->triggerTask_l(
        [](void* data)
        {
            auto* s = static_cast<Seen*>(data);
            // The name is written before done is set, so the test reads a finished string after
            // the wait.
            s->name = p2pposix::currentThreadName();
            s->done = true;
        },
        &seen);
    ASSERT_TRUE(waitFor([&] { return seen.done.load(); }));
    EXPECT_TRUE(ThreadsEndedAtExit::WaitedFor(seen.name)) << seen.name;
}
} // namespace
