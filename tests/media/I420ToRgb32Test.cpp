/*
 * Checks the I420 to 32-bit colour conversion in two ways: flat pictures of known colours against
 * expected RGB values, and noise pictures against a second implementation. Both tests build a
 * Picture and pass it through Convert, whose flag picks I420ToRgb32Plain or I420ToRgb32, so the
 * two routines get identical input. The noise test then compares the result with libswscale at
 * widths that are multiples of 16.
 */
#include "I420ToRgb32.h"

extern "C"
{
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Planes are packed without padding, so width and chromaWidth also serve as the strides of the
// luma and chroma rows.
struct Picture
{
    int width, height, chromaWidth;
    std::vector<uint8_t> y, u, v;
};

Picture Noise(int width, int height, unsigned seed)
{
    // Chroma sizes round up so that an odd last column or row still has a sample: width 7 gives a
    // chromaWidth of 4.
    Picture p{width, height, (width + 1) / 2, {}, {}, {}};
    // A fixed seed yields the same bytes on each run, so a failing width can be reproduced.
    std::mt19937 rng(seed);
    p.y.resize(size_t(width) * height);
    p.u.resize(size_t(p.chromaWidth) * ((height + 1) / 2));
    p.v.resize(p.u.size());
    for (auto* plane : {&p.y, &p.u, &p.v})
        for (auto& b : *plane)
            b = uint8_t(rng());
    return p;
}

std::vector<uint8_t> Convert(const Picture& p, bool plain, int dstStride)
{
    // The 0x5A fill marks bytes the conversion did not write; the width test looks for it in the
    // row padding.
    std::vector<uint8_t> out(size_t(dstStride) * p.height, 0x5A);
    (plain ? I420ToRgb32Plain : I420ToRgb32)(p.y.data(), p.width, p.u.data(), p.v.data(), p.chromaWidth,
                                             out.data(), dstStride, p.width, p.height);
    return out;
}

struct ColourCase
{
    uint8_t y, u, v;
    int r, g, b;
};

class I420ToRgb32Colours : public ::testing::TestWithParam<ColourCase>
{
};

class I420ToRgb32Widths : public ::testing::TestWithParam<int>
{
};
} // namespace

// Limited-range BT.601: black and white at 16 and 235, the grey between, and the primaries and a
// skin tone as the standard's equations give them (within one step of rounding).
TEST_P(I420ToRgb32Colours, GivesTheStandardsColours)
{
    const ColourCase c = GetParam();
    for (bool plain : {false, true})
    {
        Picture p{32,
                  2,
                  16,
                  std::vector<uint8_t>(64, c.y),
                  std::vector<uint8_t>(16, c.u),
                  std::vector<uint8_t>(16, c.v)};
        const auto out = Convert(p, plain, 32 * 4);
        // With a stride of exactly 32 * 4 bytes, a pixel index runs on across rows: 0 and 17 lie
        // in the first row, 63 is the last pixel of the second.
        for (int px : {0, 17, 63})
        {
            const uint8_t* bgra = &out[size_t(px) * 4];
            EXPECT_NEAR(bgra[2], c.r, 1) << "plain " << plain << " pixel " << px;
            EXPECT_NEAR(bgra[1], c.g, 1);
            EXPECT_NEAR(bgra[0], c.b, 1);
            EXPECT_EQ(bgra[3], 0xFF);
        }
    }
}

// Grey 128 gives (128 - 16) * 255 / 219, about 130. Luma 0 and 255 lie outside the 16 to 235 range
// and must clamp: 255 would otherwise give about 278.
INSTANTIATE_TEST_SUITE_P(
    Colours, I420ToRgb32Colours,
    ::testing::Values(ColourCase{16, 128, 128, 0, 0, 0}, ColourCase{235, 128, 128, 255, 255, 255},
                      ColourCase{128, 128, 128, 130, 130, 130}, ColourCase{0, 128, 128, 0, 0, 0},
                      ColourCase{255, 128, 128, 255, 255, 255}, ColourCase{81, 90, 240, 255, 0, 0},
                      ColourCase{145, 54, 34, 0, 255, 1}, ColourCase{41, 240, 110, 0, 0, 255},
                      ColourCase{150, 110, 160, 207, 137, 120}));

// The SIMD steps give the same bytes as the plain code at every width (tails included), write
// nothing past a row's pixels, and agree with libswscale's conversion where it converts without
// scaling (even sizes) to within the rounding of its own coefficients.
TEST_P(I420ToRgb32Widths, SimdMatchesPlainAndLibswscale)
{
    const int width = GetParam();
    const int height = 6;
    const Picture p = Noise(width, height, unsigned(width));
    // The 12 spare bytes leave room for three pixels after each row, where an overrun shows
    // without reaching the next row.
    const int stride = width * 4 + 12;
    const auto simd = Convert(p, false, stride);
    EXPECT_EQ(simd, Convert(p, true, stride));
    // Equality with the plain output is not enough here, since both routines could overrun alike.
    for (int row = 0; row < height; ++row)
        for (int b = width * 4; b < stride; ++b)
            ASSERT_EQ(simd[size_t(row) * stride + b], 0x5A) << "row padding written";
    // Of the listed widths, 16, 32, 48, 240 and 480 go on to the libswscale comparison.
    if (width % 16)
        return;
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_RGB32,
                                     SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    std::vector<uint8_t> reference(size_t(stride) * height);
    const uint8_t* src[3] = {p.y.data(), p.u.data(), p.v.data()};
    const int srcStride[3] = {width, p.chromaWidth, p.chromaWidth};
    uint8_t* dst[1] = {reference.data()};
    const int dstStride[1] = {stride};
    sws_scale(sws, src, srcStride, 0, height, dst, dstStride);
    sws_freeContext(sws);
    // Only pixel bytes are compared, as the padding differs: 0x5A in one buffer, zero in the
    // other.
    for (int row = 0; row < height; ++row)
        for (int b = 0; b < width * 4; ++b)
            ASSERT_NEAR(simd[size_t(row) * stride + b], reference[size_t(row) * stride + b], 3)
                << "byte " << b << " of row " << row;
}

INSTANTIATE_TEST_SUITE_P(Widths, I420ToRgb32Widths,
                         ::testing::Values(1, 2, 7, 15, 16, 17, 31, 32, 33, 48, 65, 240, 353, 480));
