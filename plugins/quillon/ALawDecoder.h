// G.711 A-law to 16-bit linear PCM, for the sound of downloads kept as AVI.
#pragma once

#include <cstdint>

namespace ALawDecoder
{
// One A-law byte to its linear sample.
int16_t Expand(uint8_t alaw);
// Expands `length` bytes into `samples` (room for `length` samples); *byteCount = 2 x length. Returns 1.
int Decode(const uint8_t* data, int16_t* samples, int length, int* byteCount);
} // namespace ALawDecoder
