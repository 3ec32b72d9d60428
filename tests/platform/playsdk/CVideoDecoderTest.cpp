#include "CVideoDecoder.h"

#include "TestStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using playsdk::CVideoDecoder;

namespace
{
// The access units of a test stream (the payloads after each video block's frame header).
std::vector<std::vector<uint8_t>> AccessUnits(const std::vector<TestBlock>& blocks)
{
    std::vector<std::vector<uint8_t>> units;
    for (const TestBlock& b : blocks)
        if (b.dataType == KAVO_DATA_VIDEO_FRAME && b.bytes.size() > sizeof(Kavo_Frame_Header))
            units.emplace_back(b.bytes.begin() + sizeof(Kavo_Frame_Header), b.bytes.end());
    return units;
}

double MeanLumaError(const uint8_t* i420, int width, int height, int n)
{
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sum += std::abs(int(i420[size_t(y) * width + x]) - int(PatternLuma(n, x, y)));
    return sum / (double(width) * height);
}
} // namespace

// Access units are copied into pooled buffers that grow with the largest unit seen: an access unit
// far larger than every one before it (here padded with the zero bytes a byte stream may end with)
// decodes, and the pictures before and after it stay right while the buffers are reused.
TEST(CVideoDecoderTest, DecodesAccessUnitsOfAnySizeFromReusedBuffers)
{
    if (!EncoderAvailable(KAVO_CODEC_H264))
        GTEST_SKIP() << "no H.264 encoder";
    TestStreamSpec spec;
    spec.frames = 12;
    spec.gop = 4;
    auto units = AccessUnits(MakeTestStream(spec));
    ASSERT_EQ(units.size(), 12u);
    units[5].resize(units[5].size() + 300 * 1024, 0); // past the first pool's buffers

    CVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(KAVO_CODEC_H264));
    std::vector<int64_t> tags;
    for (int loop = 0; loop < 2; ++loop)
        for (size_t n = 0; n < units.size(); ++n)
        {
            EXPECT_TRUE(decoder.Decode(units[n].data(), uint32_t(units[n].size()), int64_t(n),
                                       [&](const uint8_t* i420, int w, int h, int64_t tag)
                                       {
                                           ASSERT_EQ(w, spec.width);
                                           ASSERT_EQ(h, spec.height);
                                           EXPECT_LT(MeanLumaError(i420, w, h, int(tag)), 6.0)
                                               << "picture " << tag;
                                           tags.push_back(tag);
                                       }))
                << "access unit " << n;
        }
    ASSERT_EQ(tags.size(), 24u);
    for (size_t i = 0; i < tags.size(); ++i)
        EXPECT_EQ(tags[i], int64_t(i % 12));
}

// An access unit of no bytes, or one too long for a packet, is refused without touching the decoder.
TEST(CVideoDecoderTest, RefusesEmptyAndOversizedAccessUnits)
{
    CVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(KAVO_CODEC_H264));
    const uint8_t byte = 0;
    int pictures = 0;
    auto count = [&](const uint8_t*, int, int, int64_t) { ++pictures; };
    EXPECT_FALSE(decoder.Decode(&byte, 0, 0, count));
    EXPECT_FALSE(decoder.Decode(&byte, 0xFFFFFFFFu, 0, count)); // refused before anything is read
    EXPECT_FALSE(decoder.Decode(nullptr, 10, 0, count));
    EXPECT_EQ(pictures, 0);
}
