// Why a worker that waits for work woke: it was called (something was handed to it, or its stop
// was asked), or the bound of its wait ran out (timed: a duty of its own fell due, or it looked and
// found nothing). A worker at rest wakes by time only for a duty of its own. The counts let a test
// tell a worker that sleeps until it is called from one that polls, without timing anything.
#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class WakeCount
{
public:
    // The bound of a wait with nothing to do. A hand-over or a stop wakes the worker at once; the
    // bound only keeps a wake-up that went astray from holding work for ever.
    static constexpr int kRestWaitMs = 10000;

    struct Counts
    {
        quint64 called = 0;
        quint64 timed = 0;
    };

    void Note(bool timedOut) { (timedOut ? m_timed : m_called).fetch_add(1, std::memory_order_relaxed); }
    Counts Read() const
    {
        return {m_called.load(std::memory_order_relaxed), m_timed.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<quint64> m_called{0};
    std::atomic<quint64> m_timed{0};
};

// Waits with `waitOnce` (one wait on a wake-up; false when its deadline passed) until `ready` holds
// or the deadline passes, and notes in `count` why the wait ended: a wait that ran to its deadline
// is timed even when `ready` holds by then (a hand-over that came without its wake-up). Neither
// waits nor counts when `ready` holds already. Returns the last value of `ready`.
template <class WaitOnce, class Ready>
bool WaitCountedWith(WaitOnce&& waitOnce, Ready&& ready, WakeCount& count)
{
    if (ready())
        return true;
    bool timedOut = false;
    do
    {
        if (!waitOnce())
        {
            timedOut = true;
            break;
        }
    } while (!ready());
    count.Note(timedOut);
    return ready();
}

// The same on `wake` with `mutex` held, until `deadline`.
template <class Ready>
bool WaitCounted(QWaitCondition& wake, QMutex& mutex, QDeadlineTimer deadline, Ready&& ready,
                 WakeCount& count)
{
    return WaitCountedWith([&] { return wake.wait(&mutex, deadline); }, ready, count);
}

template <class Ready>
bool WaitCounted(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 std::chrono::steady_clock::time_point deadline, Ready&& ready, WakeCount& count)
{
    return WaitCountedWith([&] { return wake.wait_until(lock, deadline) != std::cv_status::timeout; }, ready,
                           count);
}
