// The engine's clock: nanoseconds and microseconds of the monotonic clock.
#include "SCTEngine.h"

#include <ctime>

namespace sct
{
int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t nowUs()
{
    return nowNs() / 1000;
}
} // namespace sct
