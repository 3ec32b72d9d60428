/*
 * Times a scope on the monotonic clock and, when it ends, logs the message if the limit was
 * exceeded.
 */
#include "ADebug.h"

#include "Timers.h"

namespace tarvik
{

LogIfSlow::LogIfSlow(const char* logTag, int priority, int limitMs, const char* message)
    : mLogTag(logTag), mPriority(priority), mLimitMs(limitMs), mMessage(message),
      mStartNs(systemTime(SYSTEM_TIME_MONOTONIC))
{
}

LogIfSlow::~LogIfSlow()
{
    // The division truncates, so 10.9 ms counts as 10 and does not exceed a limit of 10.
    const int64_t durationMs = (systemTime(SYSTEM_TIME_MONOTONIC) - mStartNs) / 1000000;
    if (durationMs > mLimitMs)
        __android_log_print(mPriority, mLogTag, "%s: %dms", mMessage, int(durationMs));
}

} // namespace tarvik
