/*
 * Expands A-law sound bytes to 16-bit samples, one for each byte.
 */
#include "ALawDecoder.h"

namespace ALawDecoder
{

int16_t Expand(uint8_t alaw)
{
    const int a = alaw ^ 0x55; // even bits are inverted on the line
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
    {
        // Byte 0x2A becomes 0x7F: 240 + 264 = 504, shifted left by 6 gives 32256, returned as
        // -32256.
        t += 0x108;
        t <<= segment - 1;
    }
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int Decode(const uint8_t* data, int16_t* samples, int length, int* byteCount)
{
    for (int i = 0; i < length; ++i)
        samples[i] = Expand(data[i]);
    if (byteCount)
        *byteCount = 2 * (length > 0 ? length : 0);
    return 1;
}

} // namespace ALawDecoder
