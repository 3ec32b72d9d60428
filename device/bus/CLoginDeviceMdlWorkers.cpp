// The retry scheduler and its pool of login workers.
#include "device/bus/CLoginDeviceMdlPrivate.h"
#include "device/bus/DeviceLog.h"

#include <sys/prctl.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

using LoginClock::AtMs;
using LoginClock::NowMs;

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
        if (!m_schedule.TakeNext(NowMs(), entry))
            return 0;
        m_inFlight[entry.deviceId].entry = entry;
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
    RetryCore::Worker* worker;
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
        const qint64 now = NowMs();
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
                    core->workerWake.notify_one();
                lock.lock();
            }
        }
        else
        {
            wakeMs = self->m_schedule.NextWakeMs(now);
            core->plannedWakeMs = wakeMs;
        }
        WaitCounted(
            core->schedulerWake, lock, AtMs(std::min(wakeMs, now + WakeCount::kRestWaitMs)),
            [&] { return core->stopping || core->schedulerCalled; }, self->m_retryWakes);
        core->schedulerCalled = false;
        core->schedulerWaitsWorkers = false;
    }
    return 0;
}

int CLoginDeviceMdl::CallWorkers(int available, qint64 nowMs)
{
    RetryCore& core = *m_core;
    const int target = PoolTarget(nowMs);
    // Running, starting or called: each of those takes due devices as it comes to them.
    const int active = core.threads - core.idle + core.calls;
    const int want = std::min(available - core.calls - core.starting, target - active);
    if (want <= 0)
        return 0;
    const int fromIdle = std::min(want, core.idle - core.calls);
    const int called = std::max(0, fromIdle);
    core.calls += called;
    if (core.ceiling != INT_MAX && nowMs >= core.ceilingUntilMs)
        core.ceiling = INT_MAX;
    const int room = std::min(m_schedule.Pacing().workers, core.ceiling) - core.threads;
    const int more = std::min(want - fromIdle, room);
    if (more <= 0)
        return called;
    // Once per look, not per thread made: the list holds up to the pool's bound.
    for (auto it = core.workers.begin(); it != core.workers.end();)
    {
        if (!it->done)
        {
            ++it;
            continue;
        }
        pthread_join(it->thread, nullptr); // it only returns
        it = core.workers.erase(it);
    }
    for (int i = 0; i < more; ++i)
        if (!SpawnWorker(nowMs))
            break;
    return called;
}

bool CLoginDeviceMdl::SpawnWorker(qint64 nowMs)
{
    RetryCore::Worker& worker = m_core->workers.emplace_back();
    auto* start = new WorkerStart{m_core, this, &worker};
    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error == 0)
    {
        pthread_attr_setstacksize(&attr, kLoginWorkerStackBytes);
        const ThreadMaker maker = g_threadMaker.load();
        error =
            (maker ? maker : &pthread_create)(&worker.thread, &attr, &CLoginDeviceMdl::WorkerEntry, start);
        pthread_attr_destroy(&attr);
    }
    if (error != 0)
    {
        // Memory or the process's thread limit: fewer logins at once, the due devices wait their turn
        // on the workers there are.
        delete start;
        m_core->workers.pop_back();
        m_core->ceiling = std::max(1, m_core->threads);
        m_core->ceilingUntilMs = nowMs + kRefusedForMs;
        if (m_core->refused++ == 0)
            qCWarning(lcDevice) << "the system made no more login threads (error" << error << "with"
                                << m_core->threads << "running); logins run fewer at once";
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
    WorkerMain(std::move(s->core), s->self, s->worker);
    return nullptr;
}

// A login worker: takes due devices one after another while there are any, then waits to be called;
// one left with nothing to do for long ends, and so does one that ends a login while more workers
// live than the due work needs. Idle workers are called in turn, so after a burst (a site's first
// minutes) none of them would sit idle long enough to end: the pool shrinks as logins end instead.
void CLoginDeviceMdl::WorkerMain(std::shared_ptr<RetryCore> core, CLoginDeviceMdl* self, void* worker)
{
    const qint64 idleMs = self->m_schedule.Pacing().workerIdleMs;
    LoginTimerSlack slack(self->m_schedule.Pacing().silentTimerSlackMs);
    NetworkGuard guard{core};
    std::unique_lock<std::mutex> lock(core->mutex);
    --core->starting;
    bool left = false;    // the module stopped while this worker waited in a plugin
    bool goingOn = false; // this worker has just ended a login
    while (!core->stopping)
    {
        LoginSchedule::Entry entry;
        const qint64 now = NowMs();
        if (self->m_schedule.TakeDue(now, entry, goingOn))
        {
            self->m_inFlight[entry.deviceId].entry = entry;
            const RunningLogins::Handle busy = core->running.Begin(now);
            core->mostAtOnce = std::max(core->mostAtOnce, int(core->running.Size()));
            lock.unlock();
            slack.For(entry);
            const int result = self->Attempt(entry, &guard, &lock); // back held
            core->running.End(busy);
            if (result == LOGIN_ABANDONED)
            {
                left = true;
                break;
            }
            if (core->threads > self->PoolTarget(NowMs()))
                break;
            goingOn = true;
            continue;
        }
        // Out of work: the scheduler plans its next burst now rather than look again and again at
        // a bound that is spent, calling a worker for each attempt it lets through.
        if (core->schedulerWaitsWorkers)
        {
            core->schedulerCalled = true;
            core->schedulerWake.notify_one();
        }
        ++core->idle;
        const bool called = WaitCounted(
            core->workerWake, lock, AtMs(NowMs() + idleMs), [&] { return core->calls > 0 || core->stopping; },
            self->m_retryWakes);
        --core->idle;
        if (!called || core->stopping)
            break;
        --core->calls;
        goingOn = false;
    }
    --core->threads;
    if (!left)
    {
        --core->inModule;
        static_cast<RetryCore::Worker*>(worker)->done = true;
    }
    core->stopWake.notify_all();
    lock.unlock();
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
