/*
 * Repacks 4:2:0 planes, stored without row padding, into a caller's buffer whose rows are pitch
 * bytes apart. The two interleaved formats share one loop and differ only in byte order; the
 * planar one copies whole rows. The caller provides a destination large enough for the whole
 * picture.
 */
#include "YuvPacking.h"

#include <cstring>

namespace
{
// Pairs of pixels only: an odd last pixel has no chroma sample of its own and is left alone, so
// nothing past the row is written. The loop is plain enough for the compiler to vectorise.
template <bool UFirst>
void PackPairs(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
               int height)
{
    const int pairs = width / 2;
    const int chromaWidth = width / 2;
    for (int r = 0; r < height; ++r)
    {
        const uint8_t* yr = y + size_t(r) * width;
        // Output rows each carry chroma, so a source chroma row is used twice: rows 0 and 1 both
        // read chroma row 0.
        const uint8_t* ur = u + size_t(r / 2) * chromaWidth;
        const uint8_t* vr = v + size_t(r / 2) * chromaWidth;
        uint8_t* out = dst + size_t(r) * pitch;
        for (int i = 0; i < pairs; ++i)
        {
            if (UFirst)
            {
                out[4 * i] = ur[i];
                out[4 * i + 1] = yr[2 * i];
                out[4 * i + 2] = vr[i];
                out[4 * i + 3] = yr[2 * i + 1];
            }
            else
            {
                out[4 * i] = yr[2 * i];
                out[4 * i + 1] = ur[i];
                out[4 * i + 2] = yr[2 * i + 1];
                out[4 * i + 3] = vr[i];
            }
        }
    }
}
} // namespace

void PackUYVY(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
              int height)
{
    PackPairs<true>(y, u, v, dst, pitch, width, height);
}

void PackYUY2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
              int height)
{
    PackPairs<false>(y, u, v, dst, pitch, width, height);
}

void PackYV12(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
              int height)
{
    // Copied row by row because pitch may exceed width; the padding bytes keep their old contents.
    for (int r = 0; r < height; ++r)
        std::memcpy(dst + size_t(r) * pitch, y + size_t(r) * width, size_t(width));
    const int chromaWidth = width / 2;
    const int chromaPitch = pitch / 2;
    // V precedes U in this format. With pitch 1024 and height 576, V starts at 589824 and U at
    // 737280, their rows 512 bytes apart.
    uint8_t* vOut = dst + size_t(pitch) * height;
    uint8_t* uOut = dst + size_t(pitch) * height * 5 / 4;
    for (int r = 0; r < height / 2; ++r)
    {
        std::memcpy(vOut + size_t(r) * chromaPitch, v + size_t(r) * chromaWidth, size_t(chromaWidth));
        std::memcpy(uOut + size_t(r) * chromaPitch, u + size_t(r) * chromaWidth, size_t(chromaWidth));
    }
}
