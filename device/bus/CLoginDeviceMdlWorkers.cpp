// The retry scheduler and its pool of login workers.
#include "device/bus/CLoginDeviceMdlPrivate.h"
#include "device/bus/DeviceLog.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

std::atomic<int> g_loginThreads{0};

int CLoginDeviceMdl::PoolTarget(qint64 nowMs)
{
    return m_core->pool.Target(m_schedule.DemandPerSecond(), m_core->pool.LoginMs(m_core->running, nowMs));
}

int CLoginDeviceMdl::RetryTurn()
{
    LoginSchedule::Entry entry;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        if (!m_schedule.TakeNext(m_core->clock->NowMs(), entry))
            return 0;
        Flight(entry.deviceId).entry = entry;
    }
    Attempt(entry, nullptr);
    return entry.deviceId;
}

namespace
{
// While devices are available and the pool may still grow (the time a login takes is still being
// learnt), the scheduler looks again this often.
constexpr qint64 kPoolLookMs = 100;
// After the system refused a thread, no more are asked for this long.
constexpr qint64 kRefusedForMs = 10000;

std::atomic<CLoginDeviceMdl::ThreadMaker> g_threadMaker{nullptr};
} // namespace

// How late the kernel may end this thread's timed waits: coarse for logins of devices silent for
// long, the thread's own otherwise (see LoginPacing::silentTimerSlackMs).
class LoginTimerSlack
{
public:
    explicit LoginTimerSlack(qint64 coarseMs) : m_coarseNs(qMax<qint64>(0, coarseMs) * 1000000)
    {
        const int own = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        m_ownNs = own > 0 ? own : 0;
        m_nowNs = m_ownNs;
    }
    void For(const LoginSchedule::Entry& entry)
    {
        const bool silent =
            entry.lane == LoginSchedule::LANE_SILENT || entry.lane == LoginSchedule::LANE_DROPPED_LONG;
        const qint64 wanted = silent && m_coarseNs > 0 && m_ownNs > 0 ? m_coarseNs : m_ownNs;
        if (wanted == m_nowNs)
            return;
        if (prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(wanted), 0, 0, 0) == 0)
            m_nowNs = wanted;
    }

private:
    qint64 m_coarseNs;
    qint64 m_ownNs = 0;
    qint64 m_nowNs = 0;
};

struct CLoginDeviceMdl::WorkerStart
{
    std::shared_ptr<RetryCore> core;
    CLoginDeviceMdl* self;
    std::list<RetryCore::Worker>::iterator worker;
};

void CLoginDeviceMdl::SetThreadMaker(ThreadMaker maker)
{
    g_threadMaker = maker;
}

// The scheduler: sleeps until a waiting device falls due (or a burst of them, for devices silent
// for long), then hands the due devices to the login workers, calling idle ones and making new ones
// as far as the due work needs: attempts a second times how long a login takes. It runs no login
// itself.
int CLoginDeviceMdl::RetryThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    const std::shared_ptr<RetryCore> core = self->m_core;
    std::unique_lock<std::mutex> lock(core->mutex);
    while (!core->stopping)
    {
        const qint64 now = core->clock->NowMs();
        core->plannedWakeMs = std::numeric_limits<qint64>::min();
        qint64 wakeMs;
        const int available = self->m_schedule.Available(now);
        if (available > 0)
        {
            const int called = self->CallWorkers(available, now);
            // The workers take the due devices one after another; look again while the pool may
            // grow, or when one of them runs out of work.
            core->schedulerWaitsWorkers = true;
            wakeMs = now + kPoolLookMs;
            if (called > 0)
            {
                // Woken once the lock is free: each called worker takes it first thing.
                lock.unlock();
                for (int i = 0; i < called; ++i)
                    core->clock->Wake(core->workerWake, false);
                lock.lock();
            }
        }
        else
        {
            wakeMs = self->m_schedule.NextWakeMs(now);
            core->plannedWakeMs = wakeMs;
        }
        WaitOnClock(
            *core->clock, core->schedulerWake, lock, std::min(wakeMs, now + WakeCount::kRestWaitMs),
            [&] { return core->stopping || core->schedulerCalled; }, self->m_retryWakes);
        core->schedulerCalled = false;
        core->schedulerWaitsWorkers = false;
    }
    return 0;
}

int CLoginDeviceMdl::CallWorkers(int available, qint64 nowMs)
{
    RetryCore& core = *m_core;
    // The devices that did not drop lately never need more than their share of the pool.
    const int target = std::min(PoolTarget(nowMs), core.othersMost + core.runningDropped);
    // Running, starting or called: each of those takes due devices as it comes to them.
    const int active = core.threads - core.idle + core.calls;
    int want = std::min(available - core.calls - core.starting, target - active);
    // A device that dropped lately has a worker at once, beyond what the others' work needs.
    if (const int dropped = m_schedule.DroppedDue(nowMs); dropped > 0)
        want = std::max(want, dropped - core.calls - core.starting);
    if (want <= 0)
        return 0;
    const int fromIdle = std::min(want, core.idle - core.calls);
    const int called = std::max(0, fromIdle);
    core.calls += called;
    if (core.ceiling != INT_MAX && nowMs >= core.ceilingUntilMs)
        core.ceiling = INT_MAX;
    const int room = std::min(core.pool.Most(), core.ceiling) - core.threads;
    const int more = std::min(want - fromIdle, room);
    for (int i = 0; i < more; ++i)
        if (!SpawnWorker(nowMs))
            break;
    return called;
}

bool CLoginDeviceMdl::SpawnWorker(qint64 nowMs)
{
    int error = 0;
    WorkerStart* start = nullptr;
    bool listed = false;
    try
    {
        RetryCore::Worker& worker = m_core->workers.emplace_back();
        listed = true;
        start = new WorkerStart{m_core, this, std::prev(m_core->workers.end())};
        pthread_attr_t attr;
        error = pthread_attr_init(&attr);
        if (error == 0)
        {
            pthread_attr_setstacksize(&attr, kLoginWorkerStackBytes);
            const ThreadMaker maker = g_threadMaker.load();
            error = (maker ? maker : &pthread_create)(&worker.thread, &attr, &CLoginDeviceMdl::WorkerEntry,
                                                      start);
            pthread_attr_destroy(&attr);
        }
    }
    catch (const std::bad_alloc&)
    {
        // The memory for the worker's record ran out: as a thread the system refuses.
        error = ENOMEM;
    }
    if (error != 0)
    {
        // Memory or the process's thread limit: fewer logins at once, the due devices wait their turn
        // on the workers there are.
        delete start;
        if (listed)
            m_core->workers.pop_back();
        m_core->ceiling = std::max(1, m_core->threads);
        m_core->ceilingUntilMs = nowMs + kRefusedForMs;
        if (m_core->refused++ == 0)
        {
            try
            {
                qCWarning(lcDevice) << "the system made no more login threads (error" << error << "with"
                                    << m_core->threads << "running); logins run fewer at once";
            }
            catch (const std::bad_alloc&)
            {
                // No memory for the line either; the pool is smaller all the same.
            }
        }
        return false;
    }
    ++m_core->threads;
    ++m_core->starting;
    ++m_core->inModule;
    g_loginThreads.fetch_add(1);
    return true;
}

void* CLoginDeviceMdl::WorkerEntry(void* start)
{
    std::unique_ptr<WorkerStart> s(static_cast<WorkerStart*>(start));
    WorkerMain(std::move(s->core), s->self, &s->worker);
    return nullptr;
}

// A login worker: takes due devices one after another while there are any, then waits to be called;
// one left with nothing to do for long ends while more workers live than the due work needs, and so
// does one that ends a login while a quarter more live. Idle workers are called in turn, so after a
// burst (a site's first minutes) none of them would sit idle long enough to end: the pool shrinks as
// logins end instead.
void CLoginDeviceMdl::WorkerMain(std::shared_ptr<RetryCore> core, CLoginDeviceMdl* self, void* worker)
{
    const qint64 idleMs = self->m_schedule.Pacing().workerIdleMs;
    LoginTimerSlack slack(self->m_schedule.Pacing().silentTimerSlackMs);
    NetworkGuard guard{core};
    LoginClock& clock = *core->clock;
    std::unique_lock<std::mutex> lock(core->mutex);
    --core->starting;
    bool left = false;    // the module stopped while this worker waited in a plugin
    bool goingOn = false; // this worker has just ended a login
    while (!core->stopping)
    {
        LoginSchedule::Entry entry;
        const qint64 now = clock.NowMs();
        // The others leave the pool's room for devices that dropped lately.
        const bool room = int(core->running.Size()) - core->runningDropped < core->othersMost;
        if (self->m_schedule.TakeDue(now, entry, goingOn,
                                     room ? LoginSchedule::LANE_COUNT : LoginSchedule::LANE_DROPPED + 1))
        {
            self->Flight(entry.deviceId).entry = entry;
            const bool dropped = entry.lane == LoginSchedule::LANE_DROPPED;
            core->runningDropped += dropped ? 1 : 0;
            const RunningLogins::Handle busy = core->running.Begin(now);
            core->mostAtOnce = std::max(core->mostAtOnce, int(core->running.Size()));
            lock.unlock();
            slack.For(entry);
            const int result = self->Attempt(entry, &guard, &lock); // back held
            core->running.End(busy);
            core->runningDropped -= dropped ? 1 : 0;
            if (result == LOGIN_ABANDONED)
            {
                left = true;
                break;
            }
            // More than a quarter over what the due work needs: the pool gives back a thread.
            // Within that it keeps them, so that it does not end and make threads as the time a
            // login takes moves by a little.
            if (const int target = self->PoolTarget(clock.NowMs()); core->threads > target + target / 4)
                break;
            goingOn = true;
            continue;
        }
        // Out of work: the scheduler plans its next burst now rather than look again and again at
        // a bound that is spent, calling a worker for each attempt it lets through.
        if (core->schedulerWaitsWorkers)
        {
            core->schedulerCalled = true;
            core->clock->Wake(core->schedulerWake, false);
        }
        ++core->idle;
        const bool called = WaitOnClock(
            clock, core->workerWake, lock, clock.NowMs() + idleMs,
            [&] { return core->calls > 0 || core->stopping; }, self->m_retryWakes);
        --core->idle;
        if (core->stopping)
            break;
        goingOn = false;
        if (!called)
        {
            // Idle workers are called in turn, not all of them each time: one may wait long while
            // the pool as a whole is busy. It ends only when the pool holds more than the due work
            // needs, so that no thread is ended to be made again the next moment.
            if (self->m_schedule.Size() == 0 || core->threads > self->PoolTarget(clock.NowMs()))
                break;
            continue;
        }
        --core->calls;
    }
    --core->threads;
    // The worker that ended before this one is joined now, its stack given back; this one is left
    // to the next to end, or to the stop.
    std::optional<pthread_t> before;
    if (!left)
    {
        --core->inModule;
        const auto mine = *static_cast<std::list<RetryCore::Worker>::iterator*>(worker);
        if (core->lastEnded != core->workers.end())
        {
            before = core->lastEnded->thread;
            core->workers.erase(core->lastEnded);
        }
        core->lastEnded = mine;
        mine->done = true;
    }
    core->stopWake.notify_all();
    lock.unlock();
    if (before)
        pthread_join(*before, nullptr); // it only returns
    g_loginThreads.fetch_sub(1);
}

int CLoginDeviceMdl::LoginThreadsRunning()
{
    return g_loginThreads.load();
}

int CLoginDeviceMdl::ThreadsRefused() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->refused;
}

int CLoginDeviceMdl::WorkerThreadsHeld() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return int(m_core->workers.size());
}

int CLoginDeviceMdl::MostLoginsAtOnce() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->mostAtOnce;
}

WakeCount::Counts CLoginDeviceMdl::WorkerWakes(Worker worker) const
{
    switch (worker)
    {
    case WORKER_RETRY:
        return m_retryWakes.Read();
    case WORKER_MESSAGES:
        return m_msgWakes.Read();
    case WORKER_STATUS:
        return m_statusWakes.Read();
    }
    return {};
}
