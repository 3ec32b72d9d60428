#define LOG_TAG "ALooper"

#include "ALooper.h"

#include "AHandler.h"
#include "ALooperRoster.h"
#include "AMessage.h"
#include "Timers.h"

#include "platform/p2pposix/P2pPosix.h"

#include <vector>

namespace tarvik
{

struct ALooper::LooperThread : public Thread
{
    LooperThread(ALooper* looper, bool canCallJava) : Thread(canCallJava), mLooper(looper), mThreadId(-1) {}

    status_t readyToRun() override
    {
        mThreadId.store(androidGetThreadId());
        return Thread::readyToRun();
    }

    // The looper's destructor stops this thread (and waits, unless it runs on it) before the looper goes.
    bool threadLoop() override { return mLooper->loop(); }

    bool isCurrentThread() const { return mThreadId.load() == androidGetThreadId(); }

private:
    ALooper* const mLooper;
    std::atomic<android_thread_id_t> mThreadId;
};

namespace
{
// Looper threads stopped from their own thread (a handler that stops its looper, an object whose last
// reference went in one of its messages) run on to the end of that message with nobody waiting for
// them. The process waits for them as it exits, before the statics made before the wait go, so that
// no such thread is still in a destructor while the process tears down. The list itself is never
// destroyed: a thread may still stop itself after that wait, while the process goes on exiting.
class SelfStoppedThreads
{
public:
    static SelfStoppedThreads& instance()
    {
        static SelfStoppedThreads* const threads = new SelfStoppedThreads;
        return *threads;
    }
    void add(const sp<Thread>& thread)
    {
        Mutex::Autolock lock(mLock);
        // Threads that ended meanwhile are forgotten, so that the list stays short.
        for (size_t i = mThreads.size(); i > 0; --i)
            if (!mThreads[i - 1]->isRunning())
                mThreads.erase(mThreads.begin() + std::ptrdiff_t(i - 1));
        mThreads.push_back(thread);
    }
    // Joins the threads on the list, and those added while it waits.
    void joinAll()
    {
        for (;;)
        {
            std::vector<sp<Thread>> threads;
            {
                Mutex::Autolock lock(mLock);
                threads.swap(mThreads);
            }
            if (threads.empty())
                return;
            for (const sp<Thread>& thread : threads)
                thread->join(); // returns at once on the thread itself (exit called from a handler)
        }
    }

private:
    Mutex mLock;
    std::vector<sp<Thread>> mThreads;
};

// The wait at exit, made on the first looper's construction.
struct ExitWait
{
    ~ExitWait() { SelfStoppedThreads::instance().joinAll(); }
};

void waitForSelfStoppedThreadsAtExit()
{
    static ExitWait wait;
}
} // namespace

// Delayed messages fall due on the monotonic clock, but the wait for them runs on the real one: when
// a test moves the frozen clock, the loop looks at its queue again.
void ALooper::clockMoved(void* context)
{
    ALooper* looper = static_cast<ALooper*>(context);
    Mutex::Autolock autoLock(looper->mLock);
    looper->mQueueChangedCondition.signal();
}

ALooper::ALooper() : mRunningLocally(false)
{
    ALooperRoster::instance().unregisterStaleHandlers();
    p2pposix::ClockControl::addListener(clockMoved, this);
    // Made after the roster, so that at exit the wait for the looper threads comes before it goes.
    SelfStoppedThreads::instance();
    waitForSelfStoppedThreadsAtExit();
}

ALooper::~ALooper()
{
    p2pposix::ClockControl::removeListener(clockMoved, this);
    stop();
    // Queued messages are dropped undelivered.
}

void ALooper::setName(const char* name)
{
    Mutex::Autolock autoLock(mLock);
    mName = name;
}

ALooper::handler_id ALooper::registerHandler(const sp<AHandler>& handler)
{
    return ALooperRoster::instance().registerHandler(this, handler);
}

void ALooper::unregisterHandler(handler_id handlerID)
{
    ALooperRoster::instance().unregisterHandler(handlerID);
}

int64_t ALooper::GetNowUs()
{
    return systemTime(SYSTEM_TIME_MONOTONIC) / 1000LL;
}

status_t ALooper::start(bool runOnCallingThread, bool canCallJava, int32_t priority)
{
    if (runOnCallingThread)
    {
        {
            Mutex::Autolock autoLock(mLock);
            if (mThread != nullptr || mRunningLocally)
                return INVALID_OPERATION;
            mRunningLocally = true;
        }
        do
        {
        } while (loop());
        return NO_ERROR;
    }

    Mutex::Autolock autoLock(mLock);
    if (mThread != nullptr || mRunningLocally)
        return INVALID_OPERATION;
    mThread = new LooperThread(this, canCallJava);
    const status_t err = mThread->run(mName.empty() ? "ALooper" : mName.c_str(), priority);
    if (err != NO_ERROR)
        mThread.clear();
    return err;
}

status_t ALooper::stop()
{
    sp<LooperThread> thread;
    bool runningLocally;
    {
        Mutex::Autolock autoLock(mLock);
        thread = mThread;
        runningLocally = mRunningLocally;
        mThread.clear();
        mRunningLocally = false;
    }
    if (thread == nullptr && !runningLocally)
        return INVALID_OPERATION;
    if (thread != nullptr)
        thread->requestExit();
    {
        Mutex::Autolock autoLock(mLock);
        mQueueChangedCondition.signal();
    }
    if (!runningLocally && !thread->isCurrentThread())
        thread->requestExitAndWait();
    else if (thread != nullptr)
        SelfStoppedThreads::instance().add(thread);
    return NO_ERROR;
}

void ALooper::post(const sp<AMessage>& msg, int64_t delayUs)
{
    Mutex::Autolock autoLock(mLock);
    const int64_t whenUs = delayUs > 0 ? GetNowUs() + delayUs : GetNowUs();
    auto it = mEventQueue.begin();
    while (it != mEventQueue.end() && it->mWhenUs <= whenUs)
        ++it;
    if (it == mEventQueue.begin())
        mQueueChangedCondition.signal();
    mEventQueue.insert(it, Event{whenUs, msg});
}

bool ALooper::loop()
{
    Event event;
    {
        Mutex::Autolock autoLock(mLock);
        if (mThread == nullptr && !mRunningLocally)
            return false;
        if (mEventQueue.empty())
        {
            mQueueChangedCondition.wait(mLock);
            return true;
        }
        const int64_t whenUs = mEventQueue.front().mWhenUs;
        const int64_t nowUs = GetNowUs();
        if (whenUs > nowUs)
        {
            const int64_t delayUs = whenUs - nowUs;
            // Waits are whole milliseconds: a wait under one returns at once, and the next pass looks
            // again, so a message is never delivered before its time.
            mQueueChangedCondition.waitRelative(mLock, delayUs * 1000LL);
            return true;
        }
        event = mEventQueue.front();
        mEventQueue.pop_front();
    }
    // The looper may be destroyed during the delivery: nothing below touches it.
    ALooperRoster::instance().deliverMessage(event.mMessage);
    return true;
}

} // namespace tarvik
