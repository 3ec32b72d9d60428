// 16- and 32-bit text functions and the conversions between UTF-8, UTF-16 and UTF-32. Every function
// stays within the lengths it is given, whatever the bytes hold: a sequence cut off by the end of the
// source is not decoded.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

extern "C"
{

    ZELKIO_EXPORT size_t strlen16(const char16_t* s);
    ZELKIO_EXPORT size_t strnlen16(const char16_t* s, size_t maxlen);
    ZELKIO_EXPORT size_t strlen32(const char32_t* s);
    ZELKIO_EXPORT size_t strnlen32(const char32_t* s, size_t maxlen);
    ZELKIO_EXPORT char16_t* strcpy16(char16_t* dst, const char16_t* src);
    // Copies at most n units, stopping after a zero unit, and always writes a zero unit behind the copied
    // ones: dst holds n + 1 units.
    ZELKIO_EXPORT char16_t* strncpy16(char16_t* dst, const char16_t* src, size_t n);
    ZELKIO_EXPORT int strcmp16(const char16_t* s1, const char16_t* s2);
    ZELKIO_EXPORT int strncmp16(const char16_t* s1, const char16_t* s2, size_t n);
    // Counted texts compared over the shorter length; when equal there, the shorter text is less.
    ZELKIO_EXPORT int strzcmp16(const char16_t* s1, size_t n1, const char16_t* s2, size_t n2);
    // The same with the second text in big-endian unit order.
    ZELKIO_EXPORT int strzcmp16_h_n(const char16_t* s1H, size_t n1, const char16_t* s2N, size_t n2);

    // Bytes of UTF-8 for n code points (surrogates and values above 0x10FFFF count 0); -1 for null or 0.
    ZELKIO_EXPORT ssize_t utf32_to_utf8_length(const char32_t* src, size_t src_len);
    // Writes the UTF-8 and a zero byte: dst holds utf32_to_utf8_length + 1 bytes.
    ZELKIO_EXPORT void utf32_to_utf8(const char32_t* src, size_t src_len, char* dst);
    // The code point at byte index (-1 when index >= src_len or the sequence is cut off); *next_index is
    // the index of the following one.
    ZELKIO_EXPORT int32_t utf32_from_utf8_at(const char* src, size_t src_len, size_t index,
                                             size_t* next_index);

    // Bytes of UTF-8 for n UTF-16 units (a pair counts 4, a lone surrogate 0); -1 for null or 0.
    ZELKIO_EXPORT ssize_t utf16_to_utf8_length(const char16_t* src, size_t src_len);
    // Writes the UTF-8 (pairs combined, lone surrogates dropped) and a zero byte.
    ZELKIO_EXPORT void utf16_to_utf8(const char16_t* src, size_t src_len, char* dst);

    // Byte length of a zero-terminated UTF-8 text, or -1 when it is not valid UTF-8 (a continuation byte
    // as lead, a cut sequence, a sequence longer than 4 bytes or a code point above 0x10FFFF).
    ZELKIO_EXPORT ssize_t utf8_length(const char* src);
    // Code points in n bytes (0 for null or 0).
    ZELKIO_EXPORT size_t utf8_to_utf32_length(const char* src, size_t src_len);
    // Writes the code points and a zero: dst holds utf8_to_utf32_length + 1 units.
    ZELKIO_EXPORT void utf8_to_utf32(const char* src, size_t src_len, char32_t* dst);

    // The UTF-8 to UTF-16 decoders take the sequence length from the high nibble of the lead byte and do not
    // check continuation bytes.
    // UTF-16 units for n bytes (above 0xFFFF count 2); -1 when the last sequence runs past n.
    ZELKIO_EXPORT ssize_t utf8_to_utf16_length(const uint8_t* src, size_t srcLen);
    // Writes the units (no terminator) and returns the end.
    ZELKIO_EXPORT char16_t* utf8_to_utf16_no_null_terminator(const uint8_t* src, size_t srcLen,
                                                             char16_t* dst);
    // The same plus a zero unit.
    ZELKIO_EXPORT void utf8_to_utf16(const uint8_t* src, size_t srcLen, char16_t* dst);
    // Decodes until dst (dstLen units) is full; a pair that does not fit whole is left out. Returns the end.
    ZELKIO_EXPORT char16_t* utf8_to_utf16_n(const uint8_t* src, size_t srcLen, char16_t* dst, size_t dstLen);
}
