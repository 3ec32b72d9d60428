// The signed 32-bit status codes of libzelkio's foundation; positive results of index operations are
// indexes.
#pragma once

#include <cstdint>

namespace tarvik
{
using status_t = int32_t;

enum : status_t
{
    OK = 0,
    NO_ERROR = 0,
    NO_MEMORY = -12,
    BAD_INDEX = -7,
    BAD_VALUE = -22,
    INVALID_OPERATION = -40,
    NAME_NOT_FOUND = -2,
    UNKNOWN_ERROR = int32_t(0x80000000),
    WOULD_BLOCK = int32_t(0x80000004), // the call would deadlock
    TIMED_OUT = -110,
    ERROR_NEED_MORE_DATA = -11, // no complete unit yet
    NO_INIT = -19,
    ERROR_UNSUPPORTED = -1010,
    ERROR_MALFORMED = -1007,
};
} // namespace tarvik
