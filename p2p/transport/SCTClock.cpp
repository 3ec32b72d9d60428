// The engine's clock: the library's monotonic clock, in nanoseconds and microseconds.
#include "SCTEngine.h"

#include "os_time.h"

namespace sct
{
int64_t nowNs()
{
    return get64systime(nullptr);
}

int64_t nowUs()
{
    return get64nowtime();
}
} // namespace sct
