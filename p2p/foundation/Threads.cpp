/*
 * Wraps POSIX threads, mutexes and condition variables, and builds on them a restartable worker
 * object that others can stop and wait for. The built-in creation function hands a heap record to
 * trampoline, which installs the thread's id and name and calls the entry function. For a Thread
 * that entry is _threadLoop, which repeats the subclass's threadLoop until it returns false, an
 * exit is requested or no other reference is left. mLock guards the run state, and
 * mThreadExitedCondition tells waiters that the loop has ended.
 */
#include "Threads.h"

#include "Log.h"

#include "platform/p2pposix/P2pPosix.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<int32_t> g_nextThreadId{1};
thread_local android_thread_id_t t_threadId = -1;

// Masking the sign bit keeps ids positive when the counter wraps: 0x80000000 masks to 0 and is
// skipped, and the next value gives 1.
android_thread_id_t newThreadId()
{
    android_thread_id_t id;
    do
        id = g_nextThreadId.fetch_add(1) & 0x7fffffff;
    while (id <= 0);
    return id;
}

// On the heap because the creator may return before the new thread reads it. The creator owns it
// until pthread_create succeeds, then the new thread does.
struct ThreadStart
{
    android_thread_func_t entry;
    void* arg;
    android_thread_id_t id;
    char name[16];
};

void* trampoline(void* record)
{
    ThreadStart* start = static_cast<ThreadStart*>(record);
    t_threadId = start->id;
    if (start->name[0] != '\0')
        p2pposix::setCurrentThreadName(start->name);
    // Copied out so that the record can be freed before the entry runs, which may take as long as
    // the process lives.
    const android_thread_func_t entry = start->entry;
    void* const arg = start->arg;
    delete start;
    const int result = entry(arg);
    __android_log_print(ANDROID_LOG_VERBOSE, "thread", "thread exiting\n");
    return reinterpret_cast<void*>(intptr_t(result));
}

std::atomic<android_create_thread_fn> g_createThreadFn{androidCreateRawThreadEtc};
} // namespace

extern "C"
{

    int androidCreateRawThreadEtc(android_thread_func_t entryFunction, void* userData, const char* threadName,
                                  int32_t, size_t, android_thread_id_t* threadId)
    {
        ThreadStart* start = new (std::nothrow) ThreadStart{entryFunction, userData, newThreadId(), {}};
        pthread_attr_t attr;
        if (start == nullptr || pthread_attr_init(&attr) != 0)
        {
            delete start;
            __android_log_print(ANDROID_LOG_WARN, "thread", "WARNING: thread create failed\n");
            return 0;
        }
        // The record's name starts zeroed, so copying at most 15 characters leaves a terminator.
        // Without a name, trampoline sets none.
        if (threadName)
            std::strncpy(start->name, threadName, sizeof start->name - 1);
        // Read before pthread_create, since the new thread may delete the record before that call
        // returns.
        const android_thread_id_t id = start->id;
        // Threads are never joined through the system: they end on their own and Thread waits on its
        // exit condition instead.
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        const int result = pthread_create(&thread, &attr, trampoline, start);
        pthread_attr_destroy(&attr);
        if (result != 0)
        {
            delete start;
            __android_log_print(ANDROID_LOG_WARN, "thread", "WARNING: thread create failed\n");
            return 0;
        }
        // The new thread may already be running here, so a variable it also reads needs a lock, as
        // in Thread::run.
        if (threadId)
            *threadId = id;
        return 1;
    }

    int androidCreateThreadEtc(android_thread_func_t entryFunction, void* userData, const char* threadName,
                               int32_t threadPriority, size_t threadStackSize, android_thread_id_t* threadId)
    {
        return g_createThreadFn.load()(entryFunction, userData, threadName, threadPriority, threadStackSize,
                                       threadId);
    }

    int androidCreateThread(android_thread_func_t fn, void* arg)
    {
        return androidCreateThreadEtc(fn, arg, "asp:unnamed_thread", 0, 0, nullptr);
    }

    int androidCreateThreadGetID(android_thread_func_t fn, void* arg, android_thread_id_t* id)
    {
        return androidCreateThreadEtc(fn, arg, "asp:unnamed_thread", 0, 0, id);
    }

    void androidSetCreateThreadFunc(android_create_thread_fn func)
    {
        // Null restores the built-in function, so callers can use the loaded hook without a test.
        g_createThreadFn.store(func ? func : androidCreateRawThreadEtc);
    }

    android_thread_id_t androidGetThreadId(void)
    {
        if (t_threadId == -1)
            t_threadId = newThreadId();
        return t_threadId;
    }

    pid_t androidGetTid(void)
    {
        return pid_t(syscall(SYS_gettid));
    }
}

namespace tarvik
{

// ---- Mutex ------------------------------------------------------------------------------------------

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mMutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::Mutex(const char*) : Mutex()
{
}

Mutex::Mutex(int, const char*) : Mutex()
{
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mMutex);
}

status_t Mutex::lock()
{
    return pthread_mutex_lock(&mMutex) == 0 ? 0 : -1;
}

void Mutex::unlock()
{
    if (pthread_mutex_unlock(&mMutex) != 0)
        __android_log_print(ANDROID_LOG_WARN, "thread", "WARNING: bad result from unlocking mutex\n");
}

status_t Mutex::tryLock()
{
    // The owner succeeds here too, as the mutex is recursive; EBUSY means another thread holds it.
    const int result = pthread_mutex_trylock(&mMutex);
    if (result == 0)
        return 0;
    if (result != EBUSY)
        __android_log_print(ANDROID_LOG_WARN, "thread", "WARNING: bad result from try-locking mutex\n");
    return -1;
}

// ---- Condition ----------------------------------------------------------------------------------------

Condition::Condition()
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock waitRelative reads for its deadline; it also keeps changes of the
    // system time from stretching or cutting a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&mCond, &attr);
    pthread_condattr_destroy(&attr);
}

Condition::~Condition()
{
    pthread_cond_destroy(&mCond);
}

// Hold the mutex exactly once, because the wait gives up a single level of a recursive lock. It
// may also return 0 without a signal, so callers test their state in a loop.
status_t Condition::wait(Mutex& mutex)
{
    return pthread_cond_wait(&mCond, &mutex.mMutex) == 0 ? 0 : -1;
}

status_t Condition::waitRelative(Mutex& mutex, int64_t reltime)
{
    // Whole milliseconds, as the waits have always been measured; a wait under one millisecond ends at
    // once. Capped at a year so that the deadline cannot overflow.
    const int64_t kMaxMs = int64_t(366) * 24 * 3600 * 1000;
    int64_t ms = reltime > 0 ? reltime / 1000000 : 0;
    if (ms > kMaxMs)
        ms = kMaxMs;
    if (ms == 0)
        return -1;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Carries excess nanoseconds into seconds, as tv_nsec must stay below one billion: 999500000
    // plus a wait of 1001 ms gives 1000500000, so two seconds are added and 500000 remains.
    const int64_t ns = int64_t(deadline.tv_nsec) + (ms % 1000) * 1000000;
    deadline.tv_sec += time_t(ms / 1000 + ns / 1000000000);
    deadline.tv_nsec = long(ns % 1000000000);
    return pthread_cond_timedwait(&mCond, &mutex.mMutex, &deadline) == 0 ? 0 : -1;
}

void Condition::signal()
{
    pthread_cond_signal(&mCond);
}

void Condition::broadcast()
{
    pthread_cond_broadcast(&mCond);
}

// ---- Thread -------------------------------------------------------------------------------------------

Thread::Thread(bool canCallJava)
    : mCanCallJava(canCallJava), mThread(-1), mStatus(NO_ERROR), mExitPending(false), mRunning(false)
{
}

Thread::~Thread() = default;

status_t Thread::readyToRun()
{
    return NO_ERROR;
}

// Holds mLock throughout, so the new thread sees the id and flags complete. A stopped object can
// be run again; an exit requested before this call is forgotten.
status_t Thread::run(const char* name, int32_t priority, size_t stack)
{
    Mutex::Autolock _l(mLock);
    if (mRunning)
        return INVALID_OPERATION;

    mStatus = NO_ERROR;
    mExitPending = false;
    mThread = -1;
    // The new thread takes its own reference from here before anybody can drop the last one.
    mHoldSelf = this;
    mRunning = true;

    const int created = mCanCallJava
                            ? androidCreateThreadEtc(_threadLoop, this, name, priority, stack, &mThread)
                            : androidCreateRawThreadEtc(_threadLoop, this, name, priority, stack, &mThread);
    if (created == 0)
    {
        mStatus = UNKNOWN_ERROR;
        mRunning = false;
        mThread = -1;
        mHoldSelf.clear();
        return UNKNOWN_ERROR;
    }
    return NO_ERROR;
}

int Thread::_threadLoop(void* user)
{
    Thread* const self = static_cast<Thread*>(user);
    sp<Thread> strong;
    {
        // run() still holds the lock while it stores the id; taking it here also orders this thread
        // after the whole of run().
        Mutex::Autolock _l(self->mLock);
        // From here the local reference keeps the object alive; clearing mHoldSelf stops the
        // object from holding itself forever.
        strong = self->mHoldSelf;
        self->mHoldSelf.clear();
    }
    wp<Thread> weak(strong);

    bool first = true;
    do
    {
        bool result;
        if (first)
        {
            first = false;
            // Runs once, on the new thread and outside the lock. Another status than NO_ERROR ends
            // the thread before threadLoop and is what waiters get back.
            const status_t status = self->readyToRun();
            {
                Mutex::Autolock _l(self->mLock);
                self->mStatus = status;
            }
            result = (status == NO_ERROR);
            // After an early exit request threadLoop is skipped with result still true; the
            // mExitPending test below then ends the loop.
            if (result && !self->exitPending())
                result = self->threadLoop();
        }
        else
        {
            result = self->threadLoop();
        }

        {
            Mutex::Autolock _l(self->mLock);
            if (!result || self->mExitPending)
            {
                // Set under the lock, so a woken waiter finds mRunning false. strong is still
                // held, which keeps the mutex alive until the scope releases it.
                self->mExitPending = true;
                self->mRunning = false;
                self->mThread = -1;
                self->mThreadExitedCondition.broadcast();
                break;
            }
        }

        // Everybody else may have let go of the thread meanwhile: then it ends without touching it.
        strong.clear();
        strong = weak.promote();
    } while (strong != nullptr);

    return 0;
}

void Thread::requestExit()
{
    Mutex::Autolock _l(mLock);
    mExitPending = true;
}

status_t Thread::requestExitAndWait()
{
    Mutex::Autolock _l(mLock);
    // Ids are positive, so the -1 of a stopped thread matches no caller.
    if (mThread == androidGetThreadId())
    {
        __android_log_print(ANDROID_LOG_WARN, "autils.threads",
                            "Thread (this=%p): don't call waitForExit() from this Thread object's thread. "
                            "It's a guaranteed deadlock!",
                            this);
        return WOULD_BLOCK;
    }
    mExitPending = true;
    // Tested again after each wake-up, which may be spurious. An object that was never run skips
    // the wait and returns NO_ERROR.
    while (mRunning)
        mThreadExitedCondition.wait(mLock);
    // _threadLoop leaves the flag set when it ends; it is cleared once the thread has stopped.
    mExitPending = false;
    return mStatus;
}

// Does not ask the thread to stop: it waits until the loop ends by itself or through a requestExit
// made elsewhere.
status_t Thread::join()
{
    Mutex::Autolock _l(mLock);
    if (mThread == androidGetThreadId())
    {
        __android_log_print(ANDROID_LOG_WARN, "autils.threads",
                            "Thread (this=%p): don't call join() from this Thread object's thread. "
                            "It's a guaranteed deadlock!",
                            this);
        return WOULD_BLOCK;
    }
    while (mRunning)
        mThreadExitedCondition.wait(mLock);
    return mStatus;
}

bool Thread::isRunning() const
{
    Mutex::Autolock _l(mLock);
    return mRunning;
}

bool Thread::exitPending() const
{
    Mutex::Autolock _l(mLock);
    return mExitPending;
}

} // namespace tarvik
