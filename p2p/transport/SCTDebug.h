// SCT's debugging hooks, exported for outside callers: nothing in the library calls them but the
// debug allocator. They trace through the library's log at debug priority with tag "SCTDebug".
#pragma once

#include "p2p/foundation/Export.h"

#include <cstdint>
#include <pthread.h>

enum SCTDebugOperation
{
    SCT_DEBUG_ALLOC = 13,
    SCT_DEBUG_FREE = 14,
    SCT_DEBUG_LOCK = 15,
    SCT_DEBUG_UNLOCK = 16,
};

extern "C"
{

    // 13: `size` bytes from the C allocator (null for a size of 0 or less); 14: frees `block`, null.
    // Serialised by a mutex of its own, made on first use.
    ZELKIO_EXPORT void* sctmemerydebug(int operation, void* block, int size);
    // 15 locks `mutex`, 16 unlocks it: the lock call's result (0 done); -1 for another operation or
    // a null mutex.
    ZELKIO_EXPORT int sctmutexdebug(int operation, pthread_mutex_t* mutex);

    // Hooks that do nothing, kept for callers built against them.
    ZELKIO_EXPORT void debugthreadinit(void);
    ZELKIO_EXPORT void pthreadname(const char* name);
    ZELKIO_EXPORT void debugtimer(void);
    ZELKIO_EXPORT void threadend(void);
    ZELKIO_EXPORT void showpacket(const void* packet, int length);
    ZELKIO_EXPORT void pthreadnameandtime(const char* name);
    // Sets the thread-start flag: 1 for the call that set it, 0 once it is set.
    ZELKIO_EXPORT int threadstart(void);
    // One trace line with `text`.
    ZELKIO_EXPORT void sctdebugunited(const char* text);
    // One trace line with the socket's id and status (-1 for an unknown socket) and `text`.
    ZELKIO_EXPORT void sctdebugpsock(int id, const char* text);

    // The send side's window of socket `id`: a packet went out now. Returns the shortest time between
    // two sends recorded so far in microseconds (INT32_MAX before the second send), -1 for an unknown
    // socket.
    ZELKIO_EXPORT int PKTHistroty_onPktSent(int id);
    // The send side's window of socket `id`: the first packet of a pair went out now. Returns that
    // time in microseconds of the engine's clock, -1 for an unknown socket.
    ZELKIO_EXPORT int64_t PKTHistroty_probe1Arrival(int id);
}
