// The talk frame and the G.711 encoders of voice talk.
#include "CVoiceTalk.h"

#include <gtest/gtest.h>

#include <vector>

// One 16-bit sample with the code expected from each of the two encoders.
struct LawCase
{
    int16_t sample;
    uint8_t alaw;
    uint8_t mulaw;
};

class G711 : public ::testing::TestWithParam<LawCase>
{
};

TEST_P(G711, SamplesEncodeToTheStandardCodes)
{
    EXPECT_EQ(CVoiceTalk::ALawOf(GetParam().sample), GetParam().alaw) << GetParam().sample;
    EXPECT_EQ(CVoiceTalk::MuLawOf(GetParam().sample), GetParam().mulaw) << GetParam().sample;
}

// A sample and its negative differ only in the top bit of the code: 1000 gives 0xFA and 0xCE,
// -1000 gives 0x7A and 0x4E. The 3 shares its codes with 0 because the low bits are lost. -32768
// has no positive counterpart in 16 bits, so it must give the codes of -32767 rather than overflow
// when negated.
INSTANTIATE_TEST_SUITE_P(Codes, G711,
                         ::testing::Values(LawCase{0, 0xD5, 0xFF}, LawCase{3, 0xD5, 0xFF},
                                           LawCase{-1, 0x55, 0x7F}, LawCase{32767, 0xAA, 0x80},
                                           LawCase{-32768, 0x2A, 0x00}, LawCase{-32767, 0x2A, 0x00},
                                           LawCase{1000, 0xFA, 0xCE}, LawCase{-1000, 0x7A, 0x4E}));

TEST(TalkFrame, PcmBytesAreShiftedAndFramed)
{
    std::vector<uint8_t> block = {0x00, 0x7F, 0x80, 0xFF};
    // The 0xEE filling makes the later check of out[12] meaningful, since a byte that BuildFrame
    // left alone would still read 0xEE.
    std::vector<uint8_t> out(CVoiceTalk::kSendBufferBytes, 0xEE);
    // The result is 8 header bytes plus 4 of payload. Bytes 6 and 7 hold the payload length, low
    // byte first. Each payload byte has 0x80 added modulo 256, so 0x7F becomes 0xFF and 0x80
    // becomes 0x00.
    const int n = CVoiceTalk::BuildFrame(1, 16, block.data(), int(block.size()), out.data(), int(out.size()));
    ASSERT_EQ(n, 12);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12),
              (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xF0, 12, 0x02, 4, 0, 0x80, 0xFF, 0x00, 0x7F}))
        << "every byte, not every sample, is shifted";
    EXPECT_EQ(out[12], 0) << "the rest of the buffer is cleared";
    block = {1, 2};
    ASSERT_EQ(CVoiceTalk::BuildFrame(0, 8, block.data(), 2, out.data(), int(out.size())), 10);
    // Byte 4 changes with the format and is not the frame length: it is 7 here although the frame
    // has 10 bytes.
    EXPECT_EQ(out[4], 7);
}

TEST(TalkFrame, G711FramesCarryOneBytePerSample)
{
    std::vector<uint8_t> block(960, 0);
    std::vector<uint8_t> out(CVoiceTalk::kSendBufferBytes);
    // 960 bytes are 480 samples of 16 bits, each encoded to one byte, so the frame has 8 + 480 =
    // 488 bytes. The length 480 is 0x01E0, stored as 0xE0, 0x01, and the first code 0xD5 is the
    // A-law code of silence.
    ASSERT_EQ(CVoiceTalk::BuildFrame(2, 16, block.data(), 960, out.data(), int(out.size())), 488);
    EXPECT_EQ(out[4], 14);
    EXPECT_EQ(out[6], 0xE0);
    EXPECT_EQ(out[7], 0x01);
    EXPECT_EQ(out[8], 0xD5);
    std::vector<uint8_t> small(320, 0);
    // Type 4 works the same way: 320 bytes become 160 codes, 168 with the header.
    ASSERT_EQ(CVoiceTalk::BuildFrame(4, 16, small.data(), 320, out.data(), int(out.size())), 168);
    EXPECT_EQ(out[4], 10);
    EXPECT_EQ(CVoiceTalk::BuildFrame(3, 16, small.data(), 320, out.data(), int(out.size())), 8)
        << "no payload";
}

TEST(TalkFrame, BlocksLongerThanTheCaptureFrameAreRefused)
{
    std::vector<uint8_t> block(4096, 0);
    std::vector<uint8_t> out(CVoiceTalk::kSendBufferBytes);
    EXPECT_EQ(CVoiceTalk::BuildFrame(0, 16, block.data(), 1025, out.data(), int(out.size())), -1);
    // 962 bytes are just one 16-bit sample more than the 960 of type 2.
    EXPECT_EQ(CVoiceTalk::BuildFrame(2, 16, block.data(), 962, out.data(), int(out.size())), -1);
    EXPECT_EQ(CVoiceTalk::BuildFrame(4, 16, block.data(), 4096, out.data(), int(out.size())), -1);
    EXPECT_EQ(CVoiceTalk::BuildFrame(0, 16, block.data(), 1024, out.data(), 512), -1)
        << "nor what does not fit";
    // Shifting in place would have turned this 0 into 0x80, so the check shows that the refusal
    // comes before the data is touched.
    EXPECT_EQ(block[0], 0) << "a refused block is left as it was";
}

TEST(TalkFrame, PortsAndFrameSizesFollowTheEncodeType)
{
    EXPECT_EQ(CVoiceTalk::PlayPortOf(0), 100);
    for (int type : {1, 2, 3, 4, 7})
        EXPECT_EQ(CVoiceTalk::PlayPortOf(type), 99) << type;
    // These are sizes in bytes: 960 is 480 samples of 16 bits and 320 is 160, which gives the 488
    // and 168 byte frames above.
    EXPECT_EQ(CVoiceTalk::CaptureFrameSize(2), 960);
    EXPECT_EQ(CVoiceTalk::CaptureFrameSize(4), 320);
    EXPECT_EQ(CVoiceTalk::CaptureFrameSize(9), 1024);
}
