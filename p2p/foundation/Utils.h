// Fixed-width integers read from bytes, big-endian (U16_AT ...) or little-endian (U16LE_AT ...). The
// caller guarantees that the bytes exist.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstdint>

namespace tarvik
{
ZELKIO_EXPORT uint16_t U16_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint32_t U32_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint64_t U64_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint16_t U16LE_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint32_t U32LE_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint64_t U64LE_AT(const uint8_t* ptr);
} // namespace tarvik
