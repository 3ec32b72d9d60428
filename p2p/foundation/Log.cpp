#include "Log.h"

#include <cstdarg>

#include "platform/p2pposix/P2pPosix.h"

#include <cstdio>
#include <cstring>

namespace
{
int vprint(int prio, const char* tag, const char* fmt, va_list ap)
{
    char text[tarvik::kLogTextMax + 1];
    if (std::vsnprintf(text, sizeof text, fmt, ap) < 0)
        text[0] = '\0';
    return __android_log_write(prio, tag, text);
}
} // namespace

extern "C"
{

    int __android_log_write(int prio, const char* tag, const char* text)
    {
        if (tag == nullptr)
            tag = "";
        if (text == nullptr)
            text = "";
        // Both copies carry the same line, which always fits the debugger buffer with its line end: the
        // text is cut at 1023 characters, and a tag too long for the rest of the buffer is cut as well.
        const int textLength = int(strnlen(text, tarvik::kLogTextMax));
        const int framing = 4; // "[", "] ", "\n"
        const int tagRoom = tarvik::kLogLineBufferSize - 1 - framing - textLength;
        const int tagLength = int(strnlen(tag, size_t(tagRoom)));
        char line[tarvik::kLogLineBufferSize];
        const int length =
            std::snprintf(line, sizeof line, "[%.*s] %.*s\n", tagLength, tag, textLength, text);
        p2pposix::debugOutput(line);
        FILE* stream = (prio == ANDROID_LOG_ERROR || prio == ANDROID_LOG_FATAL) ? stderr : stdout;
        return int(std::fwrite(line, 1, size_t(length), stream));
    }

    int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        const int result = vprint(prio, tag, fmt, ap);
        va_end(ap);
        return result;
    }

    void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...)
    {
        if (fmt != nullptr)
        {
            va_list ap;
            va_start(ap, fmt);
            vprint(ANDROID_LOG_FATAL, tag, fmt, ap);
            va_end(ap);
        }
        else if (cond != nullptr)
        {
            __android_log_print(ANDROID_LOG_FATAL, tag, "Assertion failed: %s", cond);
        }
        else
        {
            __android_log_write(ANDROID_LOG_FATAL, tag, "Unspecified assertion failed");
        }
    }
}
