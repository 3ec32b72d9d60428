#include "CPlaneScaler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
struct ScaleCase
{
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

class CPlaneScalerSizes : public ::testing::TestWithParam<ScaleCase>
{
};

// A plane with rows of `stride` bytes: a diagonal ramp with noise, so that every sample position
// shows in the result.
std::vector<uint8_t> Plane(int width, int height, int stride)
{
    std::vector<uint8_t> p(size_t(stride) * height, 0xEE);
    std::mt19937 rng(5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[size_t(y) * stride + x] = uint8_t((x * 3 + y * 2) % 200 + rng() % 16);
    return p;
}
} // namespace

// The SIMD steps give the same bytes as the plain code, touch nothing past a row's width, and read
// nothing past the source plane (the sanitizer build checks the reads).
TEST_P(CPlaneScalerSizes, SimdAndPlainAgreeAndStayInTheRows)
{
    const ScaleCase c = GetParam();
    const int srcStride = c.srcWidth + 3;
    const int dstStride = c.dstWidth + 5;
    const auto src = Plane(c.srcWidth, c.srcHeight, srcStride);
    std::vector<uint8_t> simd(size_t(dstStride) * c.dstHeight, 0x5A);
    std::vector<uint8_t> plain(simd.size(), 0x5A);
    CPlaneScaler s;
    s.Configure(c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight);
    s.Scale(src.data(), srcStride, simd.data(), dstStride);
    s.ScalePlain(src.data(), srcStride, plain.data(), dstStride);
    EXPECT_EQ(simd, plain);
    for (int y = 0; y < c.dstHeight; ++y)
        for (int x = c.dstWidth; x < dstStride; ++x)
            ASSERT_EQ(simd[size_t(y) * dstStride + x], 0x5A) << "row padding written at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CPlaneScalerSizes,
                         ::testing::Values(ScaleCase{704, 576, 480, 360}, ScaleCase{352, 288, 240, 180},
                                           ScaleCase{1280, 720, 480, 360}, ScaleCase{1920, 1080, 480, 360},
                                           ScaleCase{1920, 1080, 240, 135}, ScaleCase{704, 576, 240, 135},
                                           ScaleCase{352, 288, 353, 201}, ScaleCase{176, 144, 1001, 3},
                                           ScaleCase{88, 72, 501, 2}, ScaleCase{2, 2, 7, 5},
                                           ScaleCase{17, 9, 16, 1}, ScaleCase{1, 1, 4, 4}));

// A flat plane stays flat at any size, and the same size gives the plane back unchanged.
TEST(CPlaneScalerTest, FlatStaysFlatAndSameSizeIsACopy)
{
    std::vector<uint8_t> flat(size_t(704) * 576, 77);
    std::vector<uint8_t> out(size_t(480) * 360, 0);
    CPlaneScaler s;
    s.Configure(704, 576, 480, 360);
    s.Scale(flat.data(), 704, out.data(), 480);
    for (uint8_t v : out)
        ASSERT_EQ(v, 77);

    const auto ramp = Plane(64, 48, 64);
    std::vector<uint8_t> same(ramp.size(), 0);
    s.Configure(64, 48, 64, 48);
    s.Scale(ramp.data(), 64, same.data(), 64);
    EXPECT_EQ(same, ramp);
}

// Halving a picture whose left half is dark and right half bright keeps the edge in the middle:
// samples are centred, so the picture is neither shifted nor stretched.
TEST(CPlaneScalerTest, KeepsEdgesInPlace)
{
    const int w = 64, h = 8;
    std::vector<uint8_t> split(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            split[size_t(y) * w + x] = x < w / 2 ? 16 : 235;
    std::vector<uint8_t> out(size_t(w / 2) * h / 2);
    CPlaneScaler s;
    s.Configure(w, h, w / 2, h / 2);
    s.Scale(split.data(), w, out.data(), w / 2);
    for (int y = 0; y < h / 2; ++y)
    {
        EXPECT_EQ(out[size_t(y) * (w / 2) + 15], 16);
        EXPECT_EQ(out[size_t(y) * (w / 2) + 16], 235);
        EXPECT_EQ(out[size_t(y) * (w / 2)], 16);
        EXPECT_EQ(out[size_t(y) * (w / 2) + w / 2 - 1], 235);
    }
}

// An empty source or target leaves nothing to scale: nothing is read or written.
TEST(CPlaneScalerTest, EmptySizeWritesNothing)
{
    const uint8_t src[4] = {1, 2, 3, 4};
    std::vector<uint8_t> out(16, 0x5A);
    CPlaneScaler s;
    for (const auto& [sw, sh, dw, dh] :
         {std::array{0, 2, 4, 4}, std::array{2, 0, 4, 4}, std::array{2, 2, 0, 4}, std::array{2, 2, 4, -1}})
    {
        s.Configure(sw, sh, dw, dh);
        s.Scale(src, 2, out.data(), 4);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5A)) << sw << "x" << sh << " to " << dw << "x" << dh;
    }
}
