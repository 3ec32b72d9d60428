/*
 * Checks the converters that pack separate Y, U and V planes into UYVY, YUY2 or YV12 surfaces.
 * Each parameterised case fills patterned planes, obtains a converter by format name, runs it on a
 * canary-filled surface and compares the whole buffer with one built by a slow, independent loop.
 * That loop is the reference, so it must not call the code under test. Separate tests pin the
 * packed byte orders with literal values and check the display object's state after a failed
 * start.
 */
#include "YuvPacking.h"
#include "DDrawRander.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr uint8_t kCanary = 0xEE;

struct Planes
{
    // Chroma is halved both ways, rounding down: a 7x2 picture has 14 luma bytes but only 3 in
    // each chroma plane.
    std::vector<uint8_t> y, u, v;
    Planes(int width, int height)
        : y(size_t(width) * height), u(size_t(width / 2) * (height / 2)), v(size_t(width / 2) * (height / 2))
    {
        // The planes use different steps and offsets, so swapped planes or a shifted read change
        // the result.
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(i * 3 + 1);
        for (size_t i = 0; i < u.size(); ++i)
        {
            u[i] = uint8_t(i * 5 + 2);
            v[i] = uint8_t(i * 7 + 200);
        }
    }
};

enum class Format
{
    UYVY,
    YUY2,
    YV12
};

struct PackCase
{
    Format format;
    int width;
    int height;
    // Bytes from one row to the next, not pixels: a packed row takes two bytes per pixel, and YV12
    // chroma rows use half the pitch.
    int pitch;
};

// The surface as the format defines it, built pixel by pixel; bytes the format does not define
// keep the canary.
std::vector<uint8_t> Expected(const PackCase& c, const Planes& p, size_t surfaceBytes)
{
    std::vector<uint8_t> out(surfaceBytes, kCanary);
    const int cw = c.width / 2;
    if (c.format == Format::YV12)
    {
        for (int r = 0; r < c.height; ++r)
            for (int x = 0; x < c.width; ++x)
                out[size_t(r) * c.pitch + x] = p.y[size_t(r) * c.width + x];
        for (int r = 0; r < c.height / 2; ++r)
            for (int x = 0; x < cw; ++x)
            {
                // V precedes U. With pitch 32 and height 6, V starts at byte 192 and U at 240;
                // chroma rows lie 16 bytes apart.
                out[size_t(c.pitch) * c.height + size_t(r) * (c.pitch / 2) + x] = p.v[size_t(r) * cw + x];
                out[size_t(c.pitch) * c.height * 5 / 4 + size_t(r) * (c.pitch / 2) + x] =
                    p.u[size_t(r) * cw + x];
            }
        return out;
    }
    // Pixels go in pairs, so an odd last column keeps the canary: width 7 defines 12 bytes of each
    // row.
    for (int r = 0; r < c.height; ++r)
        for (int x = 0; x + 1 < c.width; x += 2)
        {
            uint8_t* o = &out[size_t(r) * c.pitch + size_t(x) * 2];
            const uint8_t y0 = p.y[size_t(r) * c.width + x], y1 = p.y[size_t(r) * c.width + x + 1];
            // Two rows share one chroma row: rows 2 and 3 both read chroma row 1.
            const uint8_t u = p.u[size_t(r / 2) * cw + x / 2], v = p.v[size_t(r / 2) * cw + x / 2];
            if (c.format == Format::UYVY)
            {
                o[0] = u;
                o[1] = y0;
                o[2] = v;
                o[3] = y1;
            }
            else
            {
                o[0] = y0;
                o[1] = u;
                o[2] = y1;
                o[3] = v;
            }
        }
    return out;
}

class YuvPacking : public ::testing::TestWithParam<PackCase>
{
};
} // namespace

// Byte for byte, including rows whose width is not a multiple of 16 and a pitch wider than the row:
// nothing outside the defined bytes is written.
TEST_P(YuvPacking, PacksEveryByteAndNothingElse)
{
    const PackCase c = GetParam();
    const Planes p(c.width, c.height);
    // The 64 extra bytes reveal writes past the last row.
    const size_t surfaceBytes =
        c.format == Format::YV12 ? size_t(c.pitch) * c.height * 3 / 2 + 64 : size_t(c.pitch) * c.height + 64;
    std::vector<uint8_t> surface(surfaceBytes, kCanary);
    const char* fourcc = c.format == Format::UYVY ? "UYVY" : c.format == Format::YUY2 ? "YUY2" : "YV12";
    const ColorConvertFn convert = DDrawRander::ColorConvertFor(fourcc);
    // Stops here on null, before the pointer is called.
    ASSERT_NE(convert, nullptr);
    convert(p.y.data(), p.u.data(), p.v.data(), surface.data(), c.pitch, c.width, c.height);
    EXPECT_EQ(surface, Expected(c, p, surfaceBytes));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, YuvPacking,
    ::testing::Values(PackCase{Format::UYVY, 16, 2, 32}, PackCase{Format::UYVY, 38, 6, 96},
                      PackCase{Format::UYVY, 352, 4, 704}, PackCase{Format::YUY2, 16, 2, 32},
                      PackCase{Format::YUY2, 22, 4, 64}, PackCase{Format::YUY2, 7, 2, 16},
                      PackCase{Format::YV12, 16, 4, 16}, PackCase{Format::YV12, 20, 6, 32},
                      PackCase{Format::YV12, 352, 4, 384}));

// The byte order of each packed format, spelled out for one pixel pair.
TEST(YuvPackingOrder, OnePixelPair)
{
    const uint8_t y[4] = {0x10, 0x11, 0x12, 0x13};
    const uint8_t u[1] = {0xA0};
    const uint8_t v[1] = {0xB0};
    uint8_t out[8];
    PackUYVY(y, u, v, out, 4, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
              (std::vector<uint8_t>{0xA0, 0x10, 0xB0, 0x11, 0xA0, 0x12, 0xB0, 0x13}));
    PackYUY2(y, u, v, out, 4, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
              (std::vector<uint8_t>{0x10, 0xA0, 0x11, 0xB0, 0x12, 0xA0, 0x13, 0xB0}));
}

// DirectDraw cannot start here: the display object must fall back to the QImage renderer.
TEST(DDrawRanderTest, InitReportsThatDirectDrawCannotStart)
{
    DDrawRander render;
    EXPECT_EQ(render.Init(0, 352, 288, true), DDrawRander::ErrCreateObject);
    EXPECT_EQ(DDrawRander::ColorConvertFor("RGB4"), nullptr);
    // Starting from -1 shows that GetSize really writes the zeros.
    int w = -1, h = -1;
    render.GetSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}
