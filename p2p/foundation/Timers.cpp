/*
 * Supplies the interval clock and turns a span between two of its readings into a millisecond
 * time-out.
 */
#include "Timers.h"

#include "p2p/transport/os_time.h"

extern "C"
{

    nsecs_t systemTime(int)
    {
        return nsecs_t(get64nowtime()) * 1000;
    }

    int toMillisecondTimeoutDelay(nsecs_t referenceTime, nsecs_t timeoutTime)
    {
        if (timeoutTime <= referenceTime)
            return 0;
        const uint64_t difference = uint64_t(timeoutTime) - uint64_t(referenceTime);
        if (difference > 2147483646000000ULL)
            return -1;
        // A span of 1 ns gives (1 + 999999) / 1000000 = 1.
        return int((difference + 999999) / 1000000);
    }
}
