// Small helpers shared across the connection service: socket errors to connection error codes, text
// splitting, IPv4 texts, sleeps, an H.264 key-frame test, HTTP dates, the C library's random numbers
// and the writers of packet fields.
#pragma once

#include "p2p/foundation/AString.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/Vector.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{
// Windows socket error -> connection error code (-4101 unreachable network, -4110 timed out,
// -4111 refused, -4113 unreachable host, -4000 anything else).
ZELKIO_EXPORT int zelk_get_errcode(int socketError);
// The pieces between separators; consecutive separators give empty pieces, a separator at the very
// end no trailing piece, an empty text no piece.
ZELKIO_EXPORT void splitString(const char* text, char separator, Vector<AString>& out);
// Dotted text of an IPv4 address held in network byte order; 0.
ZELKIO_EXPORT int intToInetAddress(char* buffer, size_t size, uint32_t address);
ZELKIO_EXPORT void delay(int ms);
ZELKIO_EXPORT void sleepMs(int ms);
ZELKIO_EXPORT bool isIframe(const uint8_t* data, int length);
ZELKIO_EXPORT int getGMTDate(char* buffer, size_t size, int64_t secondsSince1970);
ZELKIO_EXPORT int zelk_create_random();
ZELKIO_EXPORT void zelk_create_srandom(unsigned seed);
// True for a dotted IPv4 address of four decimal parts 0..255 (no other characters).
ZELKIO_EXPORT bool isDottedIPv4(const char* text);
// Little-endian fields written into the servers' packets (p2p/foundation/Utils.h reads them back).
void putLe16(uint8_t* p, uint16_t v);
void putLe32(uint8_t* p, uint32_t v);
// A text field of a packet: the text cut to fill all `size` bytes (the wire needs no terminator), the
// rest zeroed; a null text gives a zeroed field.
void putTextField(uint8_t* field, size_t size, const char* text);
} // namespace tarvik
