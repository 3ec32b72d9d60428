// The one log sink of libzelkio: every line goes to the debugger output and to the standard output
// (priorities up to 5) or the standard error stream (6 and 7), as "[tag] text\n". There is no level
// filter and no lock; lines of different threads may interleave as the C runtime allows.
#pragma once

#include "p2p/foundation/Export.h"

extern "C"
{

    typedef enum android_LogPriority
    {
        ANDROID_LOG_UNKNOWN = 0,
        ANDROID_LOG_DEFAULT,
        ANDROID_LOG_VERBOSE, // 2: trace
        ANDROID_LOG_DEBUG,   // 3
        ANDROID_LOG_INFO,    // 4
        ANDROID_LOG_WARN,    // 5
        ANDROID_LOG_ERROR,   // 6
        ANDROID_LOG_FATAL,   // 7: failed checks; the program goes on
        ANDROID_LOG_SILENT,
    } android_LogPriority;

    // Writes one line; returns the character count written to the standard stream.
    ZELKIO_EXPORT int __android_log_write(int prio, const char* tag, const char* text);
    // Formats (C99 printf rules, text cut at 1023 characters), then __android_log_write.
    ZELKIO_EXPORT int __android_log_print(int prio, const char* tag, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
    // A failed check: written at priority 7, and the call returns.
    ZELKIO_EXPORT void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
}

namespace tarvik
{
// Longest text of one formatted line, and the size of the debugger copy of a whole line.
constexpr int kLogTextMax = 1023;
constexpr int kLogLineBufferSize = 1036;
} // namespace tarvik
