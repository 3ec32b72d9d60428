#include "p2p/foundation/AHandler.h"
#include "p2p/foundation/AHandlerReflector.h"
#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/ALooperRoster.h"
#include "p2p/foundation/AMessage.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvik;

namespace
{
// A message that makes the recorder stop its own looper.
constexpr uint32_t kStop = 0x73746f70;

// Never destroyed: a looper thread's last line may come after the tests ended.
std::vector<std::string>& g_lines = *new std::vector<std::string>;
Mutex& g_linesLock = *new Mutex;
void captureDebug(const char* line)
{
    Mutex::Autolock lock(g_linesLock);
    g_lines.emplace_back(line);
}
bool logged(const std::string& part)
{
    Mutex::Autolock lock(g_linesLock);
    for (const std::string& line : g_lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Records the codes it receives; answers requests; can stop its own looper from a message.
class Recorder : public AHandler
{
public:
    std::vector<uint32_t> received()
    {
        Mutex::Autolock lock(mLock);
        return mReceived;
    }
    // Waits, with a bound, until count messages arrived.
    bool waitFor(size_t count, int timeoutMs = 5000)
    {
        Mutex::Autolock lock(mLock);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (mReceived.size() < count)
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            mChanged.waitRelative(mLock, 10000000);
        }
        return true;
    }
    status_t stopResult = 1;
    bool answer = true;
    std::string threadName;

protected:
    void onMessageReceived(const sp<AMessage>& msg) override
    {
        if (msg->what() == kStop)
            stopResult = looper()->stop();
        uint32_t replyID;
        if (answer && msg->senderAwaitsResponse(&replyID))
        {
            sp<AMessage> reply = new AMessage;
            reply->setInt32("echo", int32_t(msg->what()));
            reply->postReply(replyID);
        }
        Mutex::Autolock lock(mLock);
        threadName = p2pposix::currentThreadName();
        mReceived.push_back(msg->what());
        mChanged.broadcast();
    }

private:
    Mutex mLock;
    Condition mChanged;
    std::vector<uint32_t> mReceived;
};

class Looper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            Mutex::Autolock lock(g_linesLock);
            g_lines.clear();
        }
        p2pposix::setDebugOutputHook(captureDebug);
        looper = new ALooper;
        looper->setName("ZelkDChannel");
        handler = new Recorder;
        ASSERT_GT(looper->registerHandler(handler), 0);
    }
    void TearDown() override
    {
        looper->stop();
        looper->unregisterHandler(handler->id());
        p2pposix::setDebugOutputHook(nullptr);
    }
    void post(uint32_t what, int64_t delayUs) { (new AMessage(what, handler->id()))->post(delayUs); }

    sp<ALooper> looper;
    sp<Recorder> handler;
};

TEST_F(Looper, DeliversByDueTimeAndEqualTimesInPostingOrder)
{
    // Queued before the start, so that every due time is fixed before anything is delivered.
    post(1, 100000);
    post(2, 0);
    post(3, 0);
    post(4, -5000); // a negative delay is due at once, after those already due
    post(5, 100000);
    ASSERT_EQ(looper->start(), NO_ERROR);
    ASSERT_TRUE(handler->waitFor(5));
    EXPECT_EQ(handler->received(), (std::vector<uint32_t>{2, 3, 4, 1, 5}));
    EXPECT_EQ(handler->threadName, "ZelkDChannel");
}

TEST_F(Looper, DelayedMessageIsNotDeliveredBeforeItsTime)
{
    ASSERT_EQ(looper->start(), NO_ERROR);
    const int64_t before = ALooper::GetNowUs();
    post(7, 30000);
    ASSERT_TRUE(handler->waitFor(1));
    EXPECT_GE(ALooper::GetNowUs() - before, 30000);
}

TEST_F(Looper, StartAndStopReportTheirState)
{
    EXPECT_EQ(looper->stop(), INVALID_OPERATION);
    ASSERT_EQ(looper->start(), NO_ERROR);
    EXPECT_EQ(looper->start(), INVALID_OPERATION);
    EXPECT_EQ(looper->stop(), NO_ERROR);
    EXPECT_EQ(looper->stop(), INVALID_OPERATION);
    // Messages posted while stopped wait for the next start.
    post(9, 0);
    ASSERT_EQ(looper->start(), NO_ERROR);
    EXPECT_TRUE(handler->waitFor(1));
}

TEST_F(Looper, StopFromItsOwnHandlerDoesNotWait)
{
    ASSERT_EQ(looper->start(), NO_ERROR);
    post(kStop, 0);
    ASSERT_TRUE(handler->waitFor(1));
    EXPECT_EQ(handler->stopResult, NO_ERROR);
    EXPECT_EQ(looper->stop(), INVALID_OPERATION);
}

TEST_F(Looper, RunsOnTheCallingThreadUntilStopped)
{
    post(kStop, 0);
    EXPECT_EQ(looper->start(true), NO_ERROR); // returns once the handler stopped it
    EXPECT_EQ(handler->received().size(), 1u);
}

TEST_F(Looper, PostingToAnUnregisteredHandlerHasNoEffectAndNoLine)
{
    ASSERT_EQ(looper->start(), NO_ERROR);
    const ALooper::handler_id id = handler->id();
    looper->unregisterHandler(id);
    EXPECT_EQ(handler->id(), 0);
    (new AMessage(1, id))->post();
    EXPECT_EQ(ALooperRoster::instance().postMessage(new AMessage(1, id)), NAME_NOT_FOUND);
    EXPECT_FALSE(logged("failed"));
    ASSERT_GT(looper->registerHandler(handler), 0); // registered anew for TearDown
}

TEST_F(Looper, HandlerGoneWhileItsMessageWaitsIsReportedAtDelivery)
{
    sp<Recorder> shortLived = new Recorder;
    const ALooper::handler_id id = looper->registerHandler(shortLived);
    (new AMessage(1, id))->post();
    shortLived.clear();
    post(2, 0);
    ASSERT_EQ(looper->start(), NO_ERROR);
    ASSERT_TRUE(handler->waitFor(1));
    EXPECT_TRUE(logged("failed to deliver message. Target handler " + std::to_string(id) +
                       " registered, but object gone."));
    EXPECT_EQ(ALooperRoster::instance().findLooper(id), nullptr);
}

TEST_F(Looper, ASecondRegistrationIsRefused)
{
    sp<ALooper> other = new ALooper;
    EXPECT_EQ(other->registerHandler(handler), INVALID_OPERATION);
    EXPECT_TRUE(logged("CHECK(!\"A handler must only be registered once.\") failed."));
    EXPECT_EQ(handler->looper(), looper);
}

TEST_F(Looper, RequestGetsItsReply)
{
    ASSERT_EQ(looper->start(), NO_ERROR);
    sp<AMessage> response;
    EXPECT_EQ((new AMessage(42, handler->id()))->postAndAwaitResponse(&response), NO_ERROR);
    ASSERT_NE(response, nullptr);
    int32_t echo = 0;
    EXPECT_TRUE(response->findInt32("echo", &echo));
    EXPECT_EQ(echo, 42);
    uint32_t replyID;
    EXPECT_FALSE(response->senderAwaitsResponse(&replyID));
}

TEST_F(Looper, RequestWithoutAnswerEndsAtItsLimit)
{
    handler->answer = false;
    ASSERT_EQ(looper->start(), NO_ERROR);
    sp<AMessage> response = new AMessage;
    EXPECT_EQ((new AMessage(1, handler->id()))->postAndAwaitResponse(&response, 30000), TIMED_OUT);
    EXPECT_EQ(response, nullptr);
    // A stopped looper never answers either.
    looper->stop();
    EXPECT_EQ((new AMessage(2, handler->id()))->postAndAwaitResponse(&response, 30000), TIMED_OUT);
    EXPECT_EQ((new AMessage(3, 987654))->postAndAwaitResponse(&response), NAME_NOT_FOUND);
}

TEST_F(Looper, IdsWrapAroundSkippingZeroAndIdsInUse)
{
    ASSERT_EQ(looper->start(), NO_ERROR);
    const ALooper::handler_id inUse = handler->id();
    ALooperRoster::instance().setNextIdsForTest(INT32_MAX, 0xFFFFFFFF);
    sp<Recorder> last = new Recorder, wrapped = new Recorder;
    EXPECT_EQ(looper->registerHandler(last), INT32_MAX);
    const ALooper::handler_id next = looper->registerHandler(wrapped);
    EXPECT_GT(next, 0);
    EXPECT_NE(next, inUse);
    ALooperRoster::instance().setNextIdsForTest(inUse, 0xFFFFFFFF);
    sp<Recorder> third = new Recorder;
    EXPECT_NE(looper->registerHandler(third), inUse);

    // Two requests across the reply counter's wrap both get their answers.
    for (uint32_t what : {1u, 2u})
    {
        sp<AMessage> response;
        EXPECT_EQ((new AMessage(what, handler->id()))->postAndAwaitResponse(&response), NO_ERROR);
        int32_t echo = 0;
        ASSERT_NE(response, nullptr);
        EXPECT_TRUE(response->findInt32("echo", &echo));
        EXPECT_EQ(echo, int32_t(what));
    }
    for (const sp<Recorder>& h : {last, wrapped, third})
        looper->unregisterHandler(h->id());
    ALooperRoster::instance().setNextIdsForTest(1, 1);
}

// The target of a reflector.
class Target : public RefBase
{
public:
    int received = 0;
    void onMessageReceived(const sp<AMessage>&) { ++received; }
};

TEST_F(Looper, ReflectorPassesOnWhileItsTargetLivesAndDropsSilentlyAfter)
{
    sp<Target> target = new Target;
    sp<AHandlerReflector<Target>> reflector = new AHandlerReflector<Target>(target.get());
    const ALooper::handler_id id = looper->registerHandler(reflector);
    (new AMessage(1, id))->post();
    post(2, 0);
    looper->start(); // TearDown stops it; the first batch is awaited through the recorder
    ASSERT_TRUE(handler->waitFor(1));
    EXPECT_EQ(target->received, 1);
    wp<Target> weak = target;
    target.clear();
    EXPECT_EQ(weak.promote(), nullptr); // the reflector did not keep it
    (new AMessage(3, id))->post();
    post(4, 0);
    ASSERT_TRUE(handler->waitFor(2));
    EXPECT_FALSE(logged("failed"));
    looper->unregisterHandler(id);
}

TEST_F(Looper, LoopersGoneLeaveStaleEntriesThatAreRemoved)
{
    sp<ALooper> temporary = new ALooper;
    sp<Recorder> orphan = new Recorder;
    const ALooper::handler_id id = temporary->registerHandler(orphan);
    temporary.clear();
    sp<ALooper> fresh = new ALooper; // its construction removes entries whose looper is gone
    EXPECT_TRUE(logged("Unregistering stale handler " + std::to_string(id)));
    EXPECT_EQ(orphan->looper(), nullptr);
}

TEST_F(Looper, MovingTheFrozenClockDeliversWhatFellDue)
{
    p2pposix::ClockControl::freeze();
    ASSERT_EQ(looper->start(), OK);
    post(1, 60 * 1000000LL); // a minute: the looper waits for it on the real clock
    post(2, 0);
    ASSERT_TRUE(handler->waitFor(1));
    p2pposix::ClockControl::advance(60 * 1000000000LL);
    EXPECT_TRUE(handler->waitFor(2));
    p2pposix::ClockControl::release();
    EXPECT_EQ(handler->received(), (std::vector<uint32_t>{2, 1}));
}

// Owns its looper, as a data channel does: its destructor unregisters and stops it, and then (to show
// that exit waits for it) holds on until the process is exiting before it writes its last line.
struct ExitGate
{
    std::mutex lock;
    std::condition_variable changed;
    bool delivering = false; // the looper holds the owner for its message
    bool released = false;   // the test dropped its reference
    bool destroying = false; // the destructor stopped the looper
    bool exiting = false;    // exit() has begun
    bool finished = false;   // the destructor ran to its end
};
ExitGate& g_gate = *new ExitGate; // never destroyed: used while the process exits

template <class Pred> bool waitGate(Pred pred)
{
    std::unique_lock<std::mutex> l(g_gate.lock);
    return g_gate.changed.wait_for(l, std::chrono::seconds(10), pred);
}

class LooperOwner : public AHandler
{
public:
    explicit LooperOwner(const sp<ALooper>& looper) : mLooper(looper) {}
    ~LooperOwner() override
    {
        mLooper->unregisterHandler(id());
        mLooper->stop();
        {
            std::lock_guard<std::mutex> l(g_gate.lock);
            g_gate.destroying = true;
        }
        g_gate.changed.notify_all();
        if (!waitGate([] { return g_gate.exiting; }))
            return;
        // A destructor with some work left once the process exits (closing sockets, a last callback):
        // half a second in which nothing else happens.
        std::unique_lock<std::mutex> l(g_gate.lock);
        g_gate.changed.wait_for(l, std::chrono::milliseconds(500), [] { return false; });
        g_gate.finished = true;
    }

protected:
    void onMessageReceived(const sp<AMessage>&) override
    {
        // The delivery holds the last reference once the test has let go.
        {
            std::lock_guard<std::mutex> l(g_gate.lock);
            g_gate.delivering = true;
        }
        g_gate.changed.notify_all();
        waitGate([] { return g_gate.released; });
    }

private:
    sp<ALooper> mLooper;
};

// Made before the first looper, so destroyed at exit after whatever the looper code made: it tells
// whether the owner's destructor had finished by then.
struct ExitWitness
{
    ~ExitWitness()
    {
        std::lock_guard<std::mutex> l(g_gate.lock);
        if (g_gate.finished)
            std::fputs("the owner's destructor had finished\n", stderr);
    }
};

[[noreturn]] void exitWhileALooperThreadEndsItsOwner()
{
    static ExitWitness witness;
    sp<ALooper> looper = new ALooper;
    looper->setName("ZelkDChannel");
    std::atexit(
        []
        {
            {
                std::lock_guard<std::mutex> l(g_gate.lock);
                g_gate.exiting = true;
            }
            g_gate.changed.notify_all();
        });
    sp<LooperOwner> owner = new LooperOwner(looper);
    looper->registerHandler(owner);
    looper->start();
    looper.clear();
    (new AMessage(1, owner->id()))->post();
    if (!waitGate([] { return g_gate.delivering; }))
        std::_Exit(2);
    owner.clear();
    {
        std::lock_guard<std::mutex> l(g_gate.lock);
        g_gate.released = true;
    }
    g_gate.changed.notify_all();
    if (!waitGate([] { return g_gate.destroying; }))
        std::_Exit(3);
    std::exit(0);
}

TEST(LooperExit, ExitWaitsForALooperThreadStillInItsOwnersDestructor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileALooperThreadEndsItsOwner(), ::testing::ExitedWithCode(0),
                "the owner's destructor had finished");
}

// An owner whose last reference goes only after the exit's wait for looper threads has passed: its
// looper is then stopped from its own thread while the process goes on exiting.
struct LateGate
{
    std::mutex lock;
    std::condition_variable changed;
    bool delivering = false; // the looper holds the owner for its message
    bool released = false;   // the test dropped its reference
    bool finished = false;   // the owner's destructor ran to its end
};
LateGate& g_late = *new LateGate; // never destroyed: used while the process exits
// The exit's wait for looper threads is over. Relaxed on purpose: it orders nothing, so that the thread
// sanitizer sees what the looper thread then does beside what the exit did before.
std::atomic<bool> g_waitPassed{false};

template <class Pred> bool waitLate(Pred pred)
{
    std::unique_lock<std::mutex> l(g_late.lock);
    return g_late.changed.wait_for(l, std::chrono::seconds(10), pred);
}

void setLate(bool LateGate::*flag)
{
    {
        std::lock_guard<std::mutex> l(g_late.lock);
        g_late.*flag = true;
    }
    g_late.changed.notify_all();
}

class LateOwner : public AHandler
{
public:
    explicit LateOwner(const sp<ALooper>& looper) : mLooper(looper) {}
    ~LateOwner() override
    {
        mLooper->unregisterHandler(id());
        mLooper->stop();
        setLate(&LateGate::finished);
    }

protected:
    void onMessageReceived(const sp<AMessage>&) override
    {
        setLate(&LateGate::delivering);
        waitLate([] { return g_late.released; });
        for (int i = 0; i < 10000 && !g_waitPassed.load(std::memory_order_relaxed); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    sp<ALooper> mLooper;
};

// Made before the first looper, so destroyed at exit after the wait that the looper code set up: from
// here on the owner may go, and this waits for its destructor to end.
struct LateExitWitness
{
    ~LateExitWitness()
    {
        g_waitPassed.store(true, std::memory_order_relaxed);
        if (waitLate([] { return g_late.finished; }))
            std::fputs("the owner stopped its looper after the exit's wait\n", stderr);
    }
};

[[noreturn]] void exitBeforeALooperThreadEndsItsOwner()
{
    static LateExitWitness witness;
    sp<ALooper> looper = new ALooper;
    looper->setName("ZelkDChannel");
    sp<LateOwner> owner = new LateOwner(looper);
    looper->registerHandler(owner);
    looper->start();
    looper.clear();
    (new AMessage(1, owner->id()))->post();
    if (!waitLate([] { return g_late.delivering; }))
        std::_Exit(2);
    owner.clear();
    setLate(&LateGate::released);
    std::exit(0);
}

TEST(LooperExit, ALooperThreadMayStopItselfAfterTheExitsWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitBeforeALooperThreadEndsItsOwner(), ::testing::ExitedWithCode(0),
                "the owner stopped its looper after the exit's wait");
}

TEST(LooperClock, GetNowUsIsTheMonotonicClockInMicroseconds)
{
    p2pposix::ClockControl::freeze();
    const int64_t now = ALooper::GetNowUs();
    p2pposix::ClockControl::advance(2500000);
    EXPECT_EQ(ALooper::GetNowUs() - now, 2500);
    p2pposix::ClockControl::setRealTime(0);
    EXPECT_EQ(ALooper::GetNowUs() - now, 2500);
    p2pposix::ClockControl::release();
}
} // namespace
