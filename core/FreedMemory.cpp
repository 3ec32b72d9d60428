#include "core/FreedMemory.h"

#include "core/CoreLog.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
std::atomic<int> g_settleMs{FreedMemory::kSettleMs};
std::atomic<quint64> g_handBacks{0};
// Set once the hand-back's own state is gone at the process's end; trivially destructible, so it
// outlives that state for a late ask.
std::atomic<bool> g_ended{false};

void HandBackNow()
{
    QElapsedTimer clock;
    clock.start();
#if defined(__GLIBC__)
    // Gives back every whole free page of every arena, not only the tops of their heaps.
    malloc_trim(0);
#endif
    g_handBacks.fetch_add(1, std::memory_order_relaxed);
    qCDebug(lcCore) << "freed memory handed back in" << clock.nsecsElapsed() / 1000 << "us";
}

// A thread of its own waits out the settle time, started by an ask and ended once no hand-back is
// due: at rest none runs. m_mutex guards every member.
class HandBacker
{
public:
    ~HandBacker()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            ending = std::move(m_thread);
        }
        g_ended = true;
        m_wake.notify_all();
        if (ending.joinable())
            ending.join();
    }

    void Ask()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || m_due)
            return;
        m_due = true;
        m_dueAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_settleMs.load());
        if (m_running)
            return; // it hands back again once the hand-back under way is done
        // The last thread has left its loop: it only returns now.
        if (m_thread.joinable())
            m_thread.join();
        try
        {
            m_thread = std::thread([this] { Run(); });
            m_running = true;
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the next close asks again.
            m_due = false;
        }
    }

    void SettleNow()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_due)
            return;
        m_dueAt = std::chrono::steady_clock::now();
        m_wake.notify_all();
    }

    bool Due()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_due;
    }

    bool WaitForHandBacks(quint64 count, int boundMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_handedBack.wait_for(lock, std::chrono::milliseconds(boundMs),
                                     [count] { return g_handBacks.load() >= count; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_due && !m_stop)
        {
            // The due time is read again at each wake: a settle cut short moves it.
            while (!m_stop && std::chrono::steady_clock::now() < m_dueAt)
                m_wake.wait_until(lock, m_dueAt);
            if (m_stop)
                break;
            m_due = false;
            lock.unlock();
            HandBackNow();
            lock.lock();
            m_handedBack.notify_all();
        }
        m_running = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;       // the process's end, or a settle cut short
    std::condition_variable m_handedBack; // a hand-back is counted
    std::thread m_thread;
    bool m_running = false; // m_thread is in its loop
    bool m_due = false;
    std::chrono::steady_clock::time_point m_dueAt;
    bool m_stop = false;
};

HandBacker& TheHandBacker()
{
    static HandBacker handBacker;
    return handBacker;
}
} // namespace

namespace FreedMemory
{
void KeepArenasFew()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void HandBackSoon()
{
    if (!g_ended)
        TheHandBacker().Ask();
}

quint64 HandBacks()
{
    return g_handBacks.load(std::memory_order_relaxed);
}

void SetSettleMs(int ms)
{
    g_settleMs = ms < 0 ? kSettleMs : ms;
}

void SettleNow()
{
    if (!g_ended)
        TheHandBacker().SettleNow();
}

bool HandBackDue()
{
    return !g_ended && TheHandBacker().Due();
}

bool WaitForHandBacks(quint64 count, int boundMs)
{
    if (g_ended)
        return HandBacks() >= count;
    return TheHandBacker().WaitForHandBacks(count, boundMs);
}
} // namespace FreedMemory
