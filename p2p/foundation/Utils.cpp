#include "Utils.h"

namespace tarvik
{

uint16_t U16_AT(const uint8_t* ptr)
{
    return uint16_t(ptr[0] << 8 | ptr[1]);
}

uint32_t U32_AT(const uint8_t* ptr)
{
    return uint32_t(ptr[0]) << 24 | uint32_t(ptr[1]) << 16 | uint32_t(ptr[2]) << 8 | ptr[3];
}

uint64_t U64_AT(const uint8_t* ptr)
{
    return uint64_t(U32_AT(ptr)) << 32 | U32_AT(ptr + 4);
}

uint16_t U16LE_AT(const uint8_t* ptr)
{
    return uint16_t(ptr[0] | ptr[1] << 8);
}

uint32_t U32LE_AT(const uint8_t* ptr)
{
    return uint32_t(ptr[3]) << 24 | uint32_t(ptr[2]) << 16 | uint32_t(ptr[1]) << 8 | ptr[0];
}

uint64_t U64LE_AT(const uint8_t* ptr)
{
    return uint64_t(U32LE_AT(ptr + 4)) << 32 | U32LE_AT(ptr);
}

} // namespace tarvik
