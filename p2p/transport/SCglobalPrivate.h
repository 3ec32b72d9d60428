// The engine lock guard and the waits shared by the source files of the exported SCT functions.
#pragma once

#include "SCTEngine.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>

namespace sct
{
struct EngineLock
{
    Engine& e;
    explicit EngineLock(Engine& engine) : e(engine) { pthread_mutex_lock(&e.mutex); }
    ~EngineLock() { pthread_mutex_unlock(&e.mutex); }
};

inline void sleepUs(int64_t us)
{
    if (us > 0)
        usleep(useconds_t(us));
}

// The time-out loop shared by the send and accept variants: try at once, then every step of at most
// 70 ms while the result is negative and budget remains.
template <class Try> int retryNegative(int timeoutMs, Try tryOnce)
{
    int64_t budget = int64_t(timeoutMs) * 1000;
    int r = tryOnce();
    while (r < 0 && budget > 0)
    {
        const int64_t step = std::min<int64_t>(70000, budget);
        sleepUs(step);
        budget -= step;
        r = tryOnce();
    }
    return r;
}
} // namespace sct
