// The clock functions of libzelkio: a monotonic clock for timers, timestamps and intervals, and the
// calendar clock (one millisecond resolution) for dates and texts only. The calendar readers carry the
// library's prefix, so that they never take the C library's place in the process.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>
#include <sys/time.h>
#include <time.h>

extern "C"
{
    // Monotonic microseconds.
    ZELKIO_EXPORT uint64_t Win32Clock_gettime(void);
    // Monotonic nanoseconds, stored in *out (when given) and returned.
    ZELKIO_EXPORT int64_t get64systime(int64_t* out);
    // Monotonic microseconds.
    ZELKIO_EXPORT int64_t get64nowtime(void);
    ZELKIO_EXPORT int getsystimeofday(struct timeval* tv);
    ZELKIO_EXPORT int getsystimespec(struct timespec* ts);

    // Calendar time (seconds since 1970, microseconds in whole milliseconds). 0, or -1 for a null tv.
    ZELKIO_EXPORT int zelk_gettimeofday(struct timeval* tv);
    ZELKIO_EXPORT int getrealtimespec(struct timespec* ts);
    // Calendar microseconds (the first two) or milliseconds since 1970.
    ZELKIO_EXPORT int64_t get64realtime(void);
    ZELKIO_EXPORT int64_t get_real_time_usec(void);
    ZELKIO_EXPORT int64_t get_real_time_msec(void);

    // The current UTC time as "YYYY-MM-DD hh:mm:ss" (19 characters) into buf of size bytes; the text is
    // cut to fit and always terminated. Returns buf.
    ZELKIO_EXPORT char* get_common_time(char* buf, size_t size);
    // The local time as "MM-DD-hh_mm_ss" (14 characters), likewise.
    ZELKIO_EXPORT char* get_time_mdhms(char* buf, size_t size);

    // Waits the given time (a select() without sockets; a signal may end it early).
    ZELKIO_EXPORT void sleep_usec(int64_t usec);
    ZELKIO_EXPORT void sleep_msec(int64_t msec);
}
