// The retry scheduler and its pool of login workers.
#include "CMyThread.h"
#include "device/bus/CLoginDeviceMdlPrivate.h"

#include <algorithm>
#include <limits>

using LoginClock::AtMs;
using LoginClock::NowMs;

std::atomic<int> g_loginThreads{0};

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

// The scheduler: sleeps until a waiting device falls due (or a burst of them, for devices silent
// for long), then hands the due devices to the login workers, starting one more only while every
// running login has been slow, up to the pool's bound. It runs no login itself.
int CLoginDeviceMdl::RetryThreadFunc(void* user)
{
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    const std::shared_ptr<RetryCore> core = self->m_core;
    const LoginPacing& pacing = self->m_schedule.Pacing();
    std::unique_lock<std::mutex> lock(core->mutex);
    while (!core->stopping)
    {
        const qint64 now = NowMs();
        core->plannedWakeMs = std::numeric_limits<qint64>::min();
        qint64 wakeMs;
        if (self->m_schedule.Available(now) > 0)
        {
            // Nobody is on it yet, or every running login has been slow: one more worker.
            const qint64 lastStart = core->busySince.empty() ? now : *core->busySince.rbegin();
            const bool nobodyUp = core->busySince.empty() && core->calls == 0;
            const bool allSlow = !core->busySince.empty() && now - lastStart >= pacing.slowLoginMs;
            if (core->calls == 0 && (nobodyUp || allSlow))
            {
                if (core->idle > 0)
                {
                    ++core->calls;
                    core->workerWake.notify_one();
                }
                else
                {
                    // As many again as run now: a site whose logins all wait seconds reaches the
                    // pool it needs within a second, not one thread a turn.
                    const int more = std::min({std::max(1, core->threads), pacing.workers - core->threads,
                                               self->m_schedule.Available(now)});
                    for (int i = 0; i < more; ++i)
                        self->SpawnWorker();
                }
            }
            // The workers take the due devices one after another; look again when their logins
            // have become slow, or when one of them runs out of work.
            core->schedulerWaitsWorkers = true;
            const bool canAdd = core->idle > 0 || core->threads < pacing.workers;
            wakeMs = canAdd ? std::max(now, lastStart) + pacing.slowLoginMs : LoginSchedule::kNever;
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

void CLoginDeviceMdl::SpawnWorker()
{
    for (auto it = m_core->workers.begin(); it != m_core->workers.end();)
    {
        if (!it->done)
        {
            ++it;
            continue;
        }
        it->thread.join(); // it only returns
        it = m_core->workers.erase(it);
    }
    ++m_core->threads;
    ++m_core->inModule;
    ++m_core->calls; // taken by the worker as it starts, so that no other is started meanwhile
    g_loginThreads.fetch_add(1);
    RetryCore::Worker& worker = m_core->workers.emplace_back();
    worker.thread = std::thread(&CLoginDeviceMdl::WorkerMain, m_core, this, &worker);
}

// A login worker: takes due devices one after another while there are any, then waits to be called;
// one left with nothing to do for long ends.
void CLoginDeviceMdl::WorkerMain(std::shared_ptr<RetryCore> core, CLoginDeviceMdl* self, void* worker)
{
    const qint64 idleMs = self->m_schedule.Pacing().workerIdleMs;
    NetworkGuard guard{core};
    std::unique_lock<std::mutex> lock(core->mutex);
    --core->calls;
    bool left = false; // the module stopped while this worker waited in a plugin
    while (!core->stopping)
    {
        LoginSchedule::Entry entry;
        const qint64 now = NowMs();
        if (self->m_schedule.TakeDue(now, entry))
        {
            self->m_inFlight[entry.deviceId].entry = entry;
            const auto busy = core->busySince.insert(now);
            core->mostAtOnce = std::max(core->mostAtOnce, int(core->busySince.size()));
            lock.unlock();
            const int result = self->Attempt(entry, &guard);
            lock.lock();
            core->busySince.erase(busy);
            if (result == LOGIN_ABANDONED)
            {
                left = true;
                break;
            }
            continue;
        }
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
