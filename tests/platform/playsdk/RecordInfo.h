// What the play library tells about a port's recording through PlayApi_QueryInfo.
#pragma once

#include "PlayApi.h"

#include <cstdint>

// The library's answer of the fixed size T for the information type; -1 when it answers nothing (no
// such port, or another size).
template <typename T> T RecordInfo(int32_t port, int32_t type)
{
    T value = 0;
    int32_t returned = 0;
    if (!PlayApi_QueryInfo(port, type, &value, int32_t(sizeof value), &returned) ||
        returned != int32_t(sizeof value))
        return -1;
    return value;
}
