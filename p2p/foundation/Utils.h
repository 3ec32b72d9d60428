// Fixed-width integers read from bytes, big-endian (U16_AT ...) or little-endian (U16LE_AT ...) (the
// caller guarantees that the bytes exist), and the conversions between format messages and metadata,
// which never read or write outside the records and buffers.
#pragma once

#include "p2p/foundation/AMessage.h"
#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/MetaData.h"

#include <cstdint>

namespace tarvik
{
ZELKIO_EXPORT uint16_t U16_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint32_t U32_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint64_t U64_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint16_t U16LE_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint32_t U32LE_AT(const uint8_t* ptr);
ZELKIO_EXPORT uint64_t U64LE_AT(const uint8_t* ptr);

// Plain 64-bit conversions between host and network (big-endian) byte order.
ZELKIO_EXPORT uint64_t ntoh64(uint64_t x);
ZELKIO_EXPORT uint64_t hton64(uint64_t x);

// The format message's items as metadata (codec data as "avcc" or "esds" records).
ZELKIO_EXPORT void convertMessageToMetaData(const sp<AMessage>& msg, sp<MetaData>& meta);
// A new format message from the metadata (codec data as "csd-0" and "csd-1" buffers): 0, -22 for a
// missing "mime" or required value or a Vorbis header without its books, -1007 for a malformed record.
ZELKIO_EXPORT status_t convertMetaDataToMessage(const sp<MetaData>& meta, sp<AMessage>* format);
} // namespace tarvik
