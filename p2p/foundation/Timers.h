// The library's clock for intervals: monotonic nanoseconds, so that setting the date or a change of
// daylight saving time moves no timer.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstdint>

extern "C"
{
    typedef int64_t nsecs_t;

    enum
    {
        SYSTEM_TIME_REALTIME = 0,
        SYSTEM_TIME_MONOTONIC = 1,
        SYSTEM_TIME_PROCESS = 2,
        SYSTEM_TIME_THREAD = 3
    };

    // Monotonic nanoseconds with a resolution of one microsecond; the clock kind is ignored.
    ZELKIO_EXPORT nsecs_t systemTime(int clock);
    // Milliseconds from referenceTime to timeoutTime rounded up; 0 when the time-out is not later, -1 when
    // the difference is beyond 2147483646 seconds.
    ZELKIO_EXPORT int toMillisecondTimeoutDelay(nsecs_t referenceTime, nsecs_t timeoutTime);
}

inline nsecs_t s2ns(nsecs_t v)
{
    return v * 1000000000;
}
inline nsecs_t ms2ns(nsecs_t v)
{
    return v * 1000000;
}
inline nsecs_t us2ns(nsecs_t v)
{
    return v * 1000;
}
inline nsecs_t ns2ms(nsecs_t v)
{
    return v / 1000000;
}
inline nsecs_t ns2us(nsecs_t v)
{
    return v / 1000;
}
