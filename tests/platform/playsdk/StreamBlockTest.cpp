/*
 * Checks that ParseBlock sorts raw plugin blocks into video, audio or invalid, and that the two
 * G.711 decoders return known sample values. Good blocks come from MakeFrameBlock or are bare NAL
 * units. Malformed ones mostly come from Frame, whose header fields need not agree with the bytes
 * behind them, and run as named cases of one parameterized test.
 */
#include "CStreamBlock.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace playsdk;

namespace
{
// The type is the low five bits of the byte after each start code: 0x67, 0x68 and 0x65 give 7
// (SPS), 8 (PPS) and 5 (IDR slice). The last start code has three bytes instead of four, so both
// lengths are covered.
const uint8_t kH264Idr[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88, 0x84};
const uint8_t kH264P[] = {0, 0, 0, 1, 0x41, 0x9A, 0x20};
// H.265 keeps the type in bits 1 to 6: 0x40 gives 32 (VPS) and 0x26 gives 19 (an IDR slice), while
// the 0x02 of kH265P gives 1, a picture that is no key frame.
const uint8_t kH265Idr[] = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 1, 0x26, 0x01, 0xAF};
const uint8_t kH265P[] = {0, 0, 0, 1, 0x02, 0x01, 0xD0};

// payloadLength only goes into the header and actualPayload sets how many bytes really follow, so
// a case can claim more than it holds.
std::vector<uint8_t> Frame(uint32_t payloadLength, uint16_t headerSize, uint32_t magic, size_t actualPayload)
{
    Kavo_Frame_Header h{};
    h.magic = magic;
    h.headerSize = headerSize;
    h.payloadLength = payloadLength;
    h.wallClockMs = 1234;
    std::vector<uint8_t> out(sizeof h + actualPayload, 0xAB);
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

// The name becomes the suffix of the gtest case, so it must be unique and hold only letters,
// digits and underscores.
struct BadBlock
{
    const char* name;
    int32_t dataType;
    std::vector<uint8_t> bytes;
};

class StreamBlockRefuses : public ::testing::TestWithParam<BadBlock>
{
};
} // namespace

TEST(StreamBlock, ParsesFramedVideoAndAudio)
{
    const auto v = MakeFrameBlock(true, KAVO_CODEC_H264, true, 1704443415000, 352, 288, 25, 7, kH264Idr,
                                  sizeof kH264Idr);
    const StreamBlock b = ParseBlock(KAVO_DATA_VIDEO_FRAME, v.data(), uint32_t(v.size()));
    EXPECT_EQ(b.kind, BlockKind::Video);
    EXPECT_TRUE(b.keyFrame);
    EXPECT_EQ(b.wallClockMs, 1704443415000);
    EXPECT_EQ(b.payloadLength, sizeof kH264Idr);
    EXPECT_EQ(std::memcmp(b.payload, kH264Idr, sizeof kH264Idr), 0);
    // For audio the places of width, height and frame rate carry channels, bits per sample and
    // sample rate. The payload is arbitrary, as only the kind is checked.
    const auto a = MakeFrameBlock(false, KAVO_CODEC_G711A, false, 5, 1, 16, 8000, 0, kH264P, 3);
    EXPECT_EQ(ParseBlock(KAVO_DATA_AUDIO_FRAME, a.data(), uint32_t(a.size())).kind, BlockKind::Audio);
}

// A bare access unit without frame header still plays: codec and key flag come from its NAL units.
TEST(StreamBlock, RecognisesBareAccessUnits)
{
    struct Case
    {
        const uint8_t* data;
        size_t size;
        int codec;
        bool key;
    };
    const Case cases[] = {{kH264Idr, sizeof kH264Idr, KAVO_CODEC_H264, true},
                          {kH264P, sizeof kH264P, KAVO_CODEC_H264, false},
                          {kH265Idr, sizeof kH265Idr, KAVO_CODEC_H265, true},
                          {kH265P, sizeof kH265P, KAVO_CODEC_H265, false}};
    for (const Case& c : cases)
    {
        const StreamBlock b = ParseBlock(KAVO_DATA_VIDEO_FRAME, c.data, uint32_t(c.size));
        EXPECT_EQ(b.kind, BlockKind::Video);
        EXPECT_EQ(b.codec, c.codec);
        EXPECT_EQ(b.keyFrame, c.key);
    }
}

TEST(StreamBlock, DecodesG711)
{
    // Reference points of G.711: silence codes and the loudest codes of each sign.
    EXPECT_EQ(DecodeALaw(0xD5), 8);
    EXPECT_EQ(DecodeALaw(0x55), -8);
    // A-law codes are stored XORed with 0x55: 0xAA becomes 0xFF, so sign positive, exponent 7,
    // mantissa 15, and (15 * 16 + 264) * 64 = 32256.
    EXPECT_EQ(DecodeALaw(0xAA), 32256);
    EXPECT_EQ(DecodeALaw(0x2A), -32256);
    EXPECT_EQ(DecodeMuLaw(0xFF), 0);
    // Mu-law codes are stored inverted: 0x80 becomes 0x7F, exponent 7 and mantissa 15, and (15 * 8
    // + 132) * 128 - 132 = 32124.
    EXPECT_EQ(DecodeMuLaw(0x80), 32124);
    EXPECT_EQ(DecodeMuLaw(0x00), -32124);
}

TEST_P(StreamBlockRefuses, Block)
{
    const BadBlock& c = GetParam();
    const StreamBlock b = ParseBlock(c.dataType, c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(b.kind, BlockKind::Invalid);
}

// In payload_length_wraps, 32 + 0xFFFFFFF0 is 16 in 32-bit arithmetic, which would seem to fit the
// block. In audio_without_header the wrong magic must refuse the block, because only video may
// come as a bare access unit.
INSTANTIATE_TEST_SUITE_P(
    Malformed, StreamBlockRefuses,
    ::testing::Values(
        BadBlock{"payload_past_end", KAVO_DATA_VIDEO_FRAME, Frame(100, 32, KAVO_FRAME_HEADER_MAGIC, 50)},
        BadBlock{"payload_length_wraps", KAVO_DATA_VIDEO_FRAME,
                 Frame(0xFFFFFFF0u, 32, KAVO_FRAME_HEADER_MAGIC, 50)},
        BadBlock{"header_size_past_end", KAVO_DATA_VIDEO_FRAME, Frame(0, 5000, KAVO_FRAME_HEADER_MAGIC, 10)},
        BadBlock{"header_size_too_small", KAVO_DATA_VIDEO_FRAME, Frame(10, 8, KAVO_FRAME_HEADER_MAGIC, 10)},
        BadBlock{"audio_without_header", KAVO_DATA_AUDIO_FRAME, Frame(10, 32, 0x12345678, 10)},
        BadBlock{"unknown_type", 9, Frame(10, 32, KAVO_FRAME_HEADER_MAGIC, 10)},
        BadBlock{"stream_header_short", KAVO_DATA_STREAM_HEADER, std::vector<uint8_t>(10, 0)},
        BadBlock{"stream_header_bad_magic", KAVO_DATA_STREAM_HEADER, std::vector<uint8_t>(64, 0)}),
    [](const auto& info) { return std::string(info.param.name); });
