/*
 * Implements exported C debugging hooks, several of them empty, around an allocator, a lock call,
 * a one-time flag, trace lines and packet timing. Those that look at a connection go through one
 * helper, which finds the socket and runs a small function on it under the engine mutex. The trace
 * line is written after that mutex is released.
 */
#include "SCTDebug.h"

#include "SCTEngine.h"
#include "p2p/foundation/Log.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace
{
constexpr const char* kTag = "SCTDebug";

std::atomic<bool> gThreadStarted{false};

// The engine's socket `id`, looked at with the engine mutex held.
template <typename F> auto withSocket(int id, F f, decltype(f(nullptr)) unknown)
{
    sct::Engine& e = sct::engine();
    pthread_mutex_lock(&e.mutex);
    sct::Socket* s = sct::findSocket(e, id);
    // The answer is a copied number, so nothing of the socket is used after the unlock. `unknown`
    // has the type `f` returns.
    const auto result = s ? f(s) : unknown;
    pthread_mutex_unlock(&e.mutex);
    return result;
}
} // namespace

extern "C"
{

    void* sctmemerydebug(int operation, void* block, int size)
    {
        // Made on first use, and never destroyed: a caller may free during the process's exit.
        static std::mutex* const memoryMutex = new std::mutex;
        std::lock_guard<std::mutex> lock(*memoryMutex);
        if (operation == SCT_DEBUG_ALLOC)
            return size > 0 ? std::malloc(size_t(size)) : nullptr;
        if (operation == SCT_DEBUG_FREE)
            std::free(block);
        return nullptr;
    }

    int sctmutexdebug(int operation, pthread_mutex_t* mutex)
    {
        if (mutex == nullptr)
            return -1;
        if (operation == SCT_DEBUG_LOCK)
            return pthread_mutex_lock(mutex);
        if (operation == SCT_DEBUG_UNLOCK)
            return pthread_mutex_unlock(mutex);
        return -1;
    }

    void debugthreadinit(void)
    {
    }
    void pthreadname(const char*)
    {
    }
    void debugtimer(void)
    {
    }
    void threadend(void)
    {
    }
    void showpacket(const void*, int)
    {
    }
    void pthreadnameandtime(const char*)
    {
    }

    int threadstart(void)
    {
        // The exchange reads and sets in one atomic step, so of several threads calling together
        // exactly one gets 1.
        return gThreadStarted.exchange(true) ? 0 : 1;
    }

    void sctdebugunited(const char* text)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "%s", text ? text : "");
    }

    void sctdebugpsock(int id, const char* text)
    {
        const int status = withSocket(
            id, [](sct::Socket* s) { return s->status; }, -1);
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "socket %d status %d: %s", id, status, text ? text : "");
    }

    int PKTHistroty_onPktSent(int id)
    {
        return withSocket(
            id,
            [](sct::Socket* s)
            {
                sct::ReceiveWindow& w = s->sndWindow;
                const int64_t now = sct::nowNs();
                // The first send has nothing to be measured against and leaves only its time.
                // Sends at 5000000 ns and 5250000 ns then give a gap of 250 us, kept if it is
                // below the shortest so far.
                if (w.lastArrivalNs != 0)
                {
                    const int64_t gapUs = (now - w.lastArrivalNs) / 1000;
                    if (gapUs >= 0 && gapUs < w.minIntervalUs)
                        w.minIntervalUs = int(gapUs);
                }
                w.lastArrivalNs = now;
                return w.minIntervalUs;
            },
            -1);
    }

    int64_t PKTHistroty_probe1Arrival(int id)
    {
        return withSocket(
            id,
            [](sct::Socket* s)
            {
                s->sndWindow.pairFirstUs = sct::nowUs();
                return s->sndWindow.pairFirstUs;
            },
            int64_t(-1));
    }
}
