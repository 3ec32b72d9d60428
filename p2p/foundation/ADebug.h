// Logging checks with generated messages, a timer for slow scopes and the hex dump. A failed check
// writes one line at priority 7 and the code goes on: each caller skips the unsafe step itself.
// A file sets LOG_TAG before its includes to name itself in the lines.
#pragma once

#include "p2p/foundation/AString.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/Log.h"

#include <cstdint>

#ifndef LOG_TAG
#define LOG_TAG nullptr
#endif

#define ZELKIO_LITERAL_TO_STRING_INTERNAL(x) #x
#define ZELKIO_LITERAL_TO_STRING(x) ZELKIO_LITERAL_TO_STRING_INTERNAL(x)
#define ZELKIO_LOCATION __FILE__ ":" ZELKIO_LITERAL_TO_STRING(__LINE__) " "

#define CHECK(condition)                                                                                     \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            __android_log_assert("!(" #condition ")", LOG_TAG, "%s",                                         \
                                 ZELKIO_LOCATION "CHECK(" #condition ") failed.");                           \
    } while (false)

namespace tarvik
{
#define ZELKIO_MAKE_COMPARATOR(suffix, op)                                                                   \
    template <class A, class B> AString Compare_##suffix(const A& a, const B& b)                             \
    {                                                                                                        \
        AString res;                                                                                         \
        if (!(a op b))                                                                                       \
        {                                                                                                    \
            res.append(a);                                                                                   \
            res.append(" vs. ");                                                                             \
            res.append(b);                                                                                   \
        }                                                                                                    \
        return res;                                                                                          \
    }

ZELKIO_MAKE_COMPARATOR(EQ, ==)
ZELKIO_MAKE_COMPARATOR(NE, !=)
ZELKIO_MAKE_COMPARATOR(LE, <=)
ZELKIO_MAKE_COMPARATOR(GE, >=)
ZELKIO_MAKE_COMPARATOR(LT, <)
ZELKIO_MAKE_COMPARATOR(GT, >)
#undef ZELKIO_MAKE_COMPARATOR
} // namespace tarvik

#define CHECK_OP(x, y, suffix)                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        ::tarvik::AString ___res = ::tarvik::Compare_##suffix(x, y);                                         \
        if (!___res.empty())                                                                                 \
        {                                                                                                    \
            ::tarvik::AString ___full = ZELKIO_LOCATION "CHECK_" #suffix "( " #x "," #y ") failed: ";        \
            ___full.append(___res);                                                                          \
            __android_log_assert(nullptr, LOG_TAG, "%s", ___full.c_str());                                   \
        }                                                                                                    \
    } while (false)

#define CHECK_EQ(x, y) CHECK_OP(x, y, EQ)
#define CHECK_NE(x, y) CHECK_OP(x, y, NE)
#define CHECK_LE(x, y) CHECK_OP(x, y, LE)
#define CHECK_LT(x, y) CHECK_OP(x, y, LT)
#define CHECK_GE(x, y) CHECK_OP(x, y, GE)
#define CHECK_GT(x, y) CHECK_OP(x, y, GT)

// A place that is never reached.
#define TRESPASS() __android_log_assert(nullptr, LOG_TAG, "%s", ZELKIO_LOCATION "Should not be here.")

namespace tarvik
{

// Logs "<text>: <n>ms" when the scope took longer than the limit.
class ZELKIO_EXPORT LogIfSlow
{
public:
    LogIfSlow(const char* logTag, int priority, int limitMs, const char* message);
    ~LogIfSlow();
    LogIfSlow(const LogIfSlow&) = delete;
    LogIfSlow& operator=(const LogIfSlow&) = delete;

private:
    const char* mLogTag;
    int mPriority;
    int mLimitMs;
    const char* mMessage;
    int64_t mStartNs;
};

// Lines of 16 bytes: offset, hex columns, printable text. Appended to appendTo, or logged at priority 4
// with tag "hexdump" when it is null. An indent above 80 is cut to 80.
ZELKIO_EXPORT void hexdump(const void* data, size_t size, size_t indent = 0, AString* appendTo = nullptr);

} // namespace tarvik
