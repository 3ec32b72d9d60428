/*
 * Reads two clocks and turns them into the units and structures callers ask for. The interval
 * functions go through Win32Clock_gettime, which reads the monotonic clock, so their values cannot
 * be taken as dates; the calendar numbers go through realUs, and the two text functions through
 * calendarFields. No state is kept between calls.
 */
#include "os_time.h"

#include "platform/p2pposix/P2pPosix.h"

#include <cstdio>
#include <sys/select.h>

namespace
{
constexpr int64_t kNsPerUs = 1000;
constexpr int64_t kUsPerSecond = 1000000;

// Calendar microseconds, cut to whole milliseconds as the calendar clock has always read.
int64_t realUs()
{
    // Integer division drops the part below a millisecond: 1234567890 ns becomes 1234 ms and is
    // returned as 1234000.
    const int64_t ms = p2pposix::realTimeNs() / 1000000;
    return ms * 1000;
}

bool calendarFields(bool utc, struct tm* out)
{
    const time_t seconds = time_t(p2pposix::realTimeNs() / 1000000000);
    // The _r forms fill the caller's struct instead of a shared one, and yield null when the time
    // cannot be expressed, which callers see as false.
    return utc ? gmtime_r(&seconds, out) != nullptr : localtime_r(&seconds, out) != nullptr;
}
} // namespace

extern "C"
{

    uint64_t Win32Clock_gettime(void)
    {
        return uint64_t(p2pposix::monotonicNs() / kNsPerUs);
    }

    int64_t get64systime(int64_t* out)
    {
        // Goes through microseconds, so the result is a multiple of 1000 ns.
        const int64_t ns = int64_t(Win32Clock_gettime()) * kNsPerUs;
        if (out)
            *out = ns;
        return ns;
    }

    int64_t get64nowtime(void)
    {
        return int64_t(Win32Clock_gettime());
    }

    // Monotonic time in a timeval, not the time of day: 2500000 us gives 2 s and 500000 us. A null
    // tv gives -1.
    int getsystimeofday(struct timeval* tv)
    {
        if (tv == nullptr)
            return -1;
        const int64_t us = int64_t(Win32Clock_gettime());
        tv->tv_sec = time_t(us / kUsPerSecond);
        tv->tv_usec = suseconds_t(us % kUsPerSecond);
        return 0;
    }

    int getsystimespec(struct timespec* ts)
    {
        if (ts == nullptr)
            return -1;
        const int64_t us = int64_t(Win32Clock_gettime());
        ts->tv_sec = time_t(us / kUsPerSecond);
        ts->tv_nsec = long((us % kUsPerSecond) * kNsPerUs);
        return 0;
    }

    int zelk_gettimeofday(struct timeval* tv)
    {
        if (tv == nullptr)
            return -1;
        const int64_t us = realUs();
        tv->tv_sec = time_t(us / kUsPerSecond);
        tv->tv_usec = suseconds_t(us % kUsPerSecond);
        return 0;
    }

    int getrealtimespec(struct timespec* ts)
    {
        if (ts == nullptr)
            return -1;
        struct timeval tv;
        // The return value can be ignored because tv is a local and its address is never null.
        zelk_gettimeofday(&tv);
        ts->tv_sec = tv.tv_sec;
        ts->tv_nsec = long(tv.tv_usec) * 1000;
        return 0;
    }

    int64_t get64realtime(void)
    {
        return realUs();
    }

    int64_t get_real_time_usec(void)
    {
        return realUs();
    }

    int64_t get_real_time_msec(void)
    {
        return realUs() / 1000;
    }

    char* get_common_time(char* buf, size_t size)
    {
        if (buf == nullptr || size == 0)
            return buf;
        struct tm t
        {
        };
        if (!calendarFields(true, &t))
        {
            buf[0] = '\0';
            return buf;
        }
        // tm_year counts from 1900 and tm_mon from 0, hence the two additions. A size of 11 keeps
        // just the date.
        std::snprintf(buf, size, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        return buf;
    }

    char* get_time_mdhms(char* buf, size_t size)
    {
        if (buf == nullptr || size == 0)
            return buf;
        struct tm t
        {
        };
        if (!calendarFields(false, &t))
        {
            buf[0] = '\0';
            return buf;
        }
        std::snprintf(buf, size, "%02d-%02d-%02d_%02d_%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                      t.tm_sec);
        return buf;
    }

    void sleep_usec(int64_t usec)
    {
        // A zero or negative time returns at once; select would refuse a negative timeout.
        if (usec <= 0)
            return;
        struct timeval tv;
        tv.tv_sec = time_t(usec / kUsPerSecond);
        tv.tv_usec = suseconds_t(usec % kUsPerSecond);
        select(0, nullptr, nullptr, nullptr, &tv);
    }

    void sleep_msec(int64_t msec)
    {
        sleep_usec(msec * 1000);
    }
}
