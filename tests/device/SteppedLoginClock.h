// A clock for the login module that moves only when nobody can go on: once every thread it counts
// (the module's scheduler and workers, the logins that take their time in the fake plugin, the
// test's own turns) waits on it, none of them has been woken or has what it waits for, it moves to
// the nearest deadline and wakes whoever waited for that. Minutes of a site of thousands pass in
// the time their work takes, the module's own threads doing it.
//
// What a module's waiter waits for is read under the module's lock, which the clock learns from
// the module's first wait; the clock's own lock is taken after it. Each waiter sleeps on a wake-up
// of its own, so that a deadline wakes only its waiter.
#pragma once

#include "device/bus/LoginClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

class SteppedLoginClock final : public LoginClock
{
public:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::max();

    // `threads`: how many threads take part now (each of them runs until it waits on the clock).
    explicit SteppedLoginClock(std::function<int()> threads) : m_threads(std::move(threads)) {}

    qint64 NowMs() override { return m_nowMs.load(); }

    bool WaitOnce(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, qint64 deadlineMs,
                  const LoginReady& ready) override
    {
        if (m_closed)
            return wake.wait_for(lock, kRealBound) != std::cv_status::timeout;
        m_module.store(lock.mutex());
        Waiter w{deadlineMs, &ready, &wake};
        Enter(w); // under the module's lock: a wake-up after it is not missed
        lock.unlock();
        Sleep(w);
        lock.lock();
        return !w.timedOut;
    }

    void Wake(std::condition_variable& wake, bool all) override
    {
        wake.notify_all(); // a waiter of the closed clock
        std::lock_guard<std::mutex> own(m_mutex);
        const auto of = m_byWake.find(&wake);
        if (of == m_byWake.end())
            return;
        for (Waiter* w : of->second)
        {
            if (w->woken)
                continue;
            w->Rouse(false);
            if (!all)
                return;
        }
    }

    // Waits until the clock reaches `ms` (a login that takes its time).
    void SleepUntil(qint64 ms) { Until(ms, false); }
    // The same for the test's own next turn: meanwhile it looks for a clock that stands still (a
    // thread that ended, leaving the others waiting).
    void TurnAt(qint64 ms) { Until(ms, true); }

    // From now on nobody waits for the clock: a stop does not wait for what it would never move to.
    void Close()
    {
        m_closed = true;
        std::lock_guard<std::mutex> own(m_mutex);
        for (Waiter* w : m_waiting)
            w->Rouse(true);
    }

private:
    struct Waiter
    {
        Waiter(qint64 deadline, const LoginReady* what, std::condition_variable* of, bool turn = false)
            : deadlineMs(deadline), ready(what), wake(of), looks(turn)
        {
        }
        qint64 deadlineMs;
        const LoginReady* ready;       // a module's wait: what it waits for
        std::condition_variable* wake; // and the module's wake-up it waits for
        bool looks = false;            // the test's turn
        bool woken = false;
        bool timedOut = false;
        std::condition_variable own;
        std::list<Waiter*>::iterator inAll;
        std::list<Waiter*>::iterator inWake;
        void Rouse(bool timed)
        {
            woken = true;
            timedOut = timedOut || timed;
            own.notify_one();
        }
    };

    void Until(qint64 ms, bool looks)
    {
        std::mutex* module = ModuleMutex();
        if (!module)
            return;
        Waiter w{ms, nullptr, nullptr, looks};
        if (Join(w))
        {
            // Perhaps the last to wait: the clock may move now.
            std::lock_guard<std::mutex> lock(*module);
            std::lock_guard<std::mutex> own(m_mutex);
            AdvanceHeld();
        }
        Sleep(w);
    }
    // The test's own turns look for a clock that stands still this often; any other waiter that
    // nothing wakes looks again after the longer bound.
    static constexpr std::chrono::milliseconds kLookBound{2};
    static constexpr std::chrono::milliseconds kRealBound{60000};

    std::mutex* ModuleMutex()
    {
        // The module's first wait comes as its scheduler starts; nobody moves the clock before it.
        for (int i = 0; i < 10000 && !m_module.load() && !m_closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_module.load();
    }

    // With the module's lock held.
    void Enter(Waiter& w)
    {
        std::lock_guard<std::mutex> own(m_mutex);
        JoinHeld(w);
        AdvanceHeld();
    }
    // Without it: the clock moves only under the module's lock (what its waiters wait for is read
    // under it), so only a waiter that may be the last takes it. True when it may be.
    bool Join(Waiter& w)
    {
        std::lock_guard<std::mutex> own(m_mutex);
        JoinHeld(w);
        return !w.woken && int(m_waiting.size()) >= m_threads();
    }
    void JoinHeld(Waiter& w)
    {
        w.inAll = m_waiting.insert(m_waiting.end(), &w);
        if (w.wake)
        {
            std::list<Waiter*>& of = m_byWake[w.wake];
            w.inWake = of.insert(of.end(), &w);
        }
        if (m_closed || w.deadlineMs <= m_nowMs.load())
            w.Rouse(true);
    }

    // Without the module's lock; leaves the clock's waiters once woken.
    void Sleep(Waiter& w)
    {
        std::unique_lock<std::mutex> own(m_mutex);
        while (!w.woken)
        {
            if (w.own.wait_for(own, w.looks ? kLookBound : kRealBound) == std::cv_status::timeout && !w.woken)
            {
                own.unlock();
                LookAgain();
                own.lock();
                if (w.looks || !w.wake)
                    continue;
                break; // the module's waiter looks at what it waits for again
            }
        }
        m_waiting.erase(w.inAll);
        if (w.wake)
        {
            const auto of = m_byWake.find(w.wake);
            of->second.erase(w.inWake);
            if (of->second.empty())
                m_byWake.erase(of);
        }
    }

    void LookAgain()
    {
        std::mutex* module = m_module.load();
        if (!module)
            return;
        std::lock_guard<std::mutex> lock(*module);
        std::lock_guard<std::mutex> own(m_mutex);
        AdvanceHeld();
    }

    // With the module's lock and the clock's held.
    void AdvanceHeld()
    {
        if (m_closed || int(m_waiting.size()) < m_threads())
            return; // somebody runs
        qint64 next = kNever;
        const qint64 now = m_nowMs.load();
        for (const Waiter* w : m_waiting)
        {
            if (w->woken || w->deadlineMs <= now || (w->ready && (*w->ready)()))
                return; // somebody is about to run
            next = std::min(next, w->deadlineMs);
        }
        if (next == kNever)
            return;
        m_nowMs.store(next);
        for (Waiter* w : m_waiting)
            if (w->deadlineMs <= next)
                w->Rouse(true);
    }

    std::function<int()> m_threads;
    std::atomic<qint64> m_nowMs{0};
    std::atomic<std::mutex*> m_module{nullptr};
    std::atomic<bool> m_closed{false};
    std::mutex m_mutex; // the waiters
    std::list<Waiter*> m_waiting;
    std::unordered_map<std::condition_variable*, std::list<Waiter*>> m_byWake;
};
