// What the login module's files share: what the login workers share with the module, and the
// waits on the module's clock.
#pragma once

#include "device/bus/CLoginDeviceMdl.h"
#include "device/bus/LoginClock.h"

#include "core/SanitizerBuild.h"

#include <pthread.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <mutex>

// Waits on the module's clock until `ready` holds or deadlineMs, noting why the wait ended (see
// WaitCounted).
template <class Ready>
bool WaitOnClock(LoginClock& clock, std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 qint64 deadlineMs, const Ready& ready, WakeCount& count)
{
    const LoginReady what(ready);
    return WaitCountedWith([&] { return clock.WaitOnce(wake, lock, deadlineMs, what); }, ready, count);
}

// Login worker threads alive in the process, those a stop left behind included.
extern std::atomic<int> g_loginThreads;

// The login workers' stack. A login runs a plugin's calls and, for a device named by a host name, the
// C library's lookup, which keeps up to a quarter of the stack (at most 64 KiB) for its buffers:
// 256 KiB leaves that room and more, where a thread's default is 8 MiB. The sanitizers make every
// frame several times larger.
#if defined(VISTREL_ASAN_BUILD) || defined(VISTREL_TSAN_BUILD)
constexpr size_t kLoginWorkerStackBytes = size_t(2) * 1024 * 1024;
#else
constexpr size_t kLoginWorkerStackBytes = size_t(256) * 1024;
#endif

// What the login workers share with the module, kept alive by each worker: a worker that a stop
// left waiting in a plugin comes back to it after the module is gone.
struct CLoginDeviceMdl::RetryCore
{
    struct Worker
    {
        pthread_t thread{};
        bool done = false; // it touches nothing of the module any more
    };

    // The schedule's time, and the bound of every wait of the scheduler and the workers.
    std::shared_ptr<LoginClock> clock;
    std::mutex mutex;
    std::condition_variable schedulerWake;
    std::condition_variable workerWake;
    std::condition_variable stopWake;
    bool stopping = false;
    // A worker goes into a plugin and comes back without the lock (each login does, hundreds a second
    // at a large site that does not answer); the stop looks at these every few milliseconds.
    std::atomic<bool> abandoned{false}; // the module is gone: a worker back from a plugin only ends
    std::atomic<int> inModule{0};       // workers running module code
    std::atomic<int> inNetwork{0};      // workers waiting in a plugin, a DDNS query or a name lookup
    int threads = 0;                    // workers alive, those starting included
    int starting = 0;                   // made and not yet up
    int idle = 0;
    int calls = 0;          // idle workers called and not yet up
    RunningLogins running;  // when each running login began
    int runningDropped = 0; // of those, logins of devices that dropped lately or were asked for
    int mostAtOnce = 0;
    LoginPool pool;
    // Logins at once of the devices that did not drop lately: the pool's bound less its room kept
    // for drops.
    int othersMost = 1;
    // The system refused a thread: no more workers than ran then, until ceilingUntilMs.
    int ceiling = INT_MAX;
    qint64 ceilingUntilMs = 0;
    int refused = 0;
    // When the scheduler looks next on its own; anything due earlier wakes it. The lowest value
    // while it works or waits for the workers.
    qint64 plannedWakeMs = std::numeric_limits<qint64>::min();
    bool schedulerCalled = false;
    bool schedulerWaitsWorkers = false;
    // Every worker made and not yet joined. A worker that ends joins the one that ended before it,
    // so that at most one that ended is left to join (by the next to end, or by the stop).
    std::list<Worker> workers;
    std::list<Worker>::iterator lastEnded = workers.end();
};

// Marks the parts of a worker's login that wait on the network: a stop waits for them only so long.
struct CLoginDeviceMdl::NetworkGuard
{
    std::shared_ptr<RetryCore> core;

    // In the network before out of the module, and back the other way, so that a stop never sees a
    // worker in neither while it moves.
    void Enter()
    {
        ++core->inNetwork;
        --core->inModule;
    }
    // False when the module stopped meanwhile: the caller touches nothing of it any more. Back in the
    // module first, then the stop's word read: a stop that has not said it yet waits for this worker.
    bool Leave()
    {
        ++core->inModule;
        --core->inNetwork;
        if (!core->abandoned)
            return true;
        --core->inModule;
        return false;
    }
};

// Takes the module's lock after a login, held only briefly by anyone: the workers whose logins
// time out together are woken together, run on every core at once and meet on it. Trying a moment
// before sleeping on it spares a sleep and a wake.
inline void LockSoon(std::unique_lock<std::mutex>& lock)
{
    for (int i = 0; i < 200; ++i)
    {
        if (lock.try_lock())
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

// Runs a call that waits on the network inside the guard, when there is one.
template <class Call> inline bool OnNetwork(CLoginDeviceMdl::NetworkGuard* guard, Call&& call)
{
    if (!guard)
    {
        call();
        return true;
    }
    guard->Enter();
    call();
    return guard->Leave();
}
