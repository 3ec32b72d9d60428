// Threads, the recursive mutex and condition variables of libzelkio, on POSIX threads. Loopers and
// the event loop run on Thread subclasses; every lock is held through Mutex::Autolock for a scope.
#pragma once

#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

extern "C"
{
    // Thread ids are the library's own numbers, one per thread from its first use, never -1 (which
    // stands for no thread).
    typedef int32_t android_thread_id_t;
    typedef int (*android_thread_func_t)(void*);
    typedef int (*android_create_thread_fn)(android_thread_func_t entryFunction, void* userData,
                                            const char* threadName, int32_t threadPriority,
                                            size_t threadStackSize, android_thread_id_t* threadId);

    // Starts a detached thread running entryFunction(userData), named threadName (cut to what Linux
    // keeps) when one is given; priority and stack size are not used. 1 on success, 0 on failure.
    ZELKIO_EXPORT int androidCreateRawThreadEtc(android_thread_func_t entryFunction, void* userData,
                                                const char* threadName, int32_t threadPriority,
                                                size_t threadStackSize, android_thread_id_t* threadId);
    // The same through the current creation hook.
    ZELKIO_EXPORT int androidCreateThreadEtc(android_thread_func_t entryFunction, void* userData,
                                             const char* threadName, int32_t threadPriority,
                                             size_t threadStackSize, android_thread_id_t* threadId);
    ZELKIO_EXPORT int androidCreateThread(android_thread_func_t fn, void* arg);
    ZELKIO_EXPORT int androidCreateThreadGetID(android_thread_func_t fn, void* arg, android_thread_id_t* id);
    // Replaces the process-wide creation hook (initially androidCreateRawThreadEtc).
    ZELKIO_EXPORT void androidSetCreateThreadFunc(android_create_thread_fn func);
    ZELKIO_EXPORT android_thread_id_t androidGetThreadId(void);
    // The kernel's id of the calling thread.
    ZELKIO_EXPORT pid_t androidGetTid(void);
}

namespace tarvik
{

// Recursive: the owning thread may lock again and must unlock as often. Never shared between
// processes; names and types are accepted and ignored.
class ZELKIO_EXPORT Mutex
{
public:
    enum
    {
        PRIVATE = 0,
        SHARED = 1
    };

    Mutex();
    explicit Mutex(const char* name);
    Mutex(int type, const char* name = nullptr);
    ~Mutex();

    // 0 when acquired, -1 otherwise.
    status_t lock();
    void unlock();
    // 0 when acquired, -1 when another thread holds it (or on any other failure, with a warning).
    status_t tryLock();

    // Holds the mutex for a scope.
    class Autolock
    {
    public:
        explicit Autolock(Mutex& mutex) : mLock(mutex) { mLock.lock(); }
        explicit Autolock(Mutex* mutex) : mLock(*mutex) { mLock.lock(); }
        ~Autolock() { mLock.unlock(); }
        Autolock(const Autolock&) = delete;
        Autolock& operator=(const Autolock&) = delete;

    private:
        Mutex& mLock;
    };

private:
    friend class Condition;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    pthread_mutex_t mMutex;
};

using AutoMutex = Mutex::Autolock;

// Waits run on the monotonic clock. wait/waitRelative return 0 when woken and -1 otherwise (a time-out
// included); the caller's mutex is held again on return. A signal without waiters is lost.
class ZELKIO_EXPORT Condition
{
public:
    Condition();
    ~Condition();

    status_t wait(Mutex& mutex);
    // The wait is truncated to whole milliseconds: under one millisecond it returns -1 at once.
    status_t waitRelative(Mutex& mutex, int64_t reltime);
    void signal();
    void broadcast();

private:
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    pthread_cond_t mCond;
};

// A thread whose subclass does its work in threadLoop, called again while it returns true and no exit
// was requested. The running body keeps the object alive only while it runs threadLoop.
class ZELKIO_EXPORT Thread : virtual public RefBase
{
public:
    explicit Thread(bool canCallJava = true);
    ~Thread() override;

    // -40 when already running, 0x80000000 when the thread cannot be created, else 0.
    virtual status_t run(const char* name = nullptr, int32_t priority = 0, size_t stack = 0);
    virtual void requestExit();
    virtual status_t readyToRun();
    // 0x80000004 when called from this thread itself; else the thread's status once it stopped.
    status_t requestExitAndWait();
    status_t join();
    bool isRunning() const;

protected:
    bool exitPending() const;

private:
    virtual bool threadLoop() = 0;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    static int _threadLoop(void* user);

    const bool mCanCallJava;     // create through the replaceable creation hook
    android_thread_id_t mThread; // -1 when not running
    mutable Mutex mLock;         // guards every field below
    Condition mThreadExitedCondition;
    status_t mStatus;
    bool mExitPending;
    bool mRunning;
    sp<Thread> mHoldSelf; // from run until the body has taken its own reference
};

} // namespace tarvik
