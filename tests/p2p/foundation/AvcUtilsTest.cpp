/*
 * Tests the media helpers that take apart H.264 streams, MPEG audio headers, MPEG-4 video headers
 * and ES descriptors. Most inputs are built here: BitWriter packs fields into bytes, the SPS and
 * VOL builders use it, and accessUnit puts start codes in front of the units. The tests then feed
 * whole, cut and altered versions to the parsers and compare the values or the error. The Media
 * fixture captures debug lines, since some results, such as the cropping or a tolerated defect,
 * show in the log.
 */
#include "p2p/foundation/ESDS.h"
#include "p2p/foundation/avc_utils.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// Writes bit fields, most significant bit first, and Exp-Golomb codes.
class BitWriter
{
public:
    // Writes the low n bits of value, highest first; n = 0 writes nothing, which ue(0) relies on.
    void bits(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    // Unsigned Exp-Golomb: v + 1 in binary, preceded by as many zeros as it has bits after the
    // first. For v = 7 the code is 1000, n is 3 and the output is 0001000.
    void ue(uint32_t v)
    {
        const uint32_t code = v + 1;
        int n = 0;
        while ((code >> (n + 1)) != 0)
            ++n;
        bits(0, n);
        bits(code, n + 1);
    }
    // Maps signed values to unsigned codes alternately: 1 becomes 1, -1 becomes 2, 2 becomes 3 and
    // -3 becomes 6.
    void se(int v) { ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v)); }
    std::vector<uint8_t> bytes()
    {
        // Works on a copy and fills the last partial byte with zero bits on the right, so the
        // writer's own state stays as it is.
        std::vector<uint8_t> out = mBytes;
        if (mBits)
            out.push_back(uint8_t(mCurrent << (8 - mBits)));
        return out;
    }

private:
    void bit(int b)
    {
        mCurrent = (mCurrent << 1) | b;
        if (++mBits == 8)
        {
            mBytes.push_back(uint8_t(mCurrent));
            mCurrent = 0;
            mBits = 0;
        }
    }
    std::vector<uint8_t> mBytes;
    // Collects bits until there are eight; mBits counts those pending and stays between 0 and 7
    // between calls.
    unsigned mCurrent = 0;
    int mBits = 0;
};

// 1280 x 720 baseline at level 3.1 with a 4 : 3 sample aspect ratio.
std::vector<uint8_t> baselineSps()
{
    BitWriter w;
    // Profile, constraint flags and level come as plain bytes ahead of the Exp-Golomb fields; 31
    // stands for level 3.1.
    w.bits(66, 8);
    w.bits(0, 8);
    w.bits(31, 8);
    w.ue(0); // sps id
    w.ue(0); // log2_max_frame_num_minus4
    w.ue(0); // pic_order_cnt_type
    w.ue(0); // log2_max_pic_order_cnt_lsb_minus4
    w.ue(1); // max_num_ref_frames
    w.bits(0, 1);
    // Sizes are stored as macroblocks minus one: (79 + 1) * 16 = 1280 and (44 + 1) * 16 = 720.
    w.ue(79);
    w.ue(44);
    w.bits(1, 1); // frame_mbs_only
    w.bits(1, 1); // direct_8x8
    w.bits(0, 1); // no cropping
    w.bits(1, 1); // vui
    w.bits(1, 1); // aspect ratio info
    // 255 says that the ratio follows as two 16-bit numbers and is not taken from the table.
    w.bits(255, 8);
    w.bits(4, 16);
    w.bits(3, 16);
    // The NAL header byte 0x67 holds type 7, a sequence parameter set, in its low five bits.
    std::vector<uint8_t> sps{0x67};
    const std::vector<uint8_t> body = w.bytes();
    sps.insert(sps.end(), body.begin(), body.end());
    return sps;
}

// 1920 x 1080 high profile: 1088 lines cropped by 4 units of 2 lines, SAR from table entry 1.
std::vector<uint8_t> highSps()
{
    BitWriter w;
    // Profile 100 brings the extra chroma, bit depth and scaling fields after the set's id, which
    // the baseline set lacks.
    w.bits(100, 8);
    w.bits(0, 8);
    w.bits(40, 8);
    w.ue(0);
    w.ue(1); // chroma_format_idc 4:2:0
    w.ue(0);
    w.ue(0);
    w.bits(0, 1);
    w.bits(0, 1); // no scaling matrix
    w.ue(0);
    w.ue(1); // pic_order_cnt_type 1
    w.bits(0, 1);
    w.se(-1);
    w.se(2);
    // The number of signed offsets that follow; it must match the two se() calls below, or later
    // fields are read from the wrong bits.
    w.ue(2);
    w.se(1);
    w.se(-3);
    w.ue(4);
    w.bits(0, 1);
    w.ue(119);
    // (67 + 1) * 16 = 1088 lines, since 1080 is not a multiple of 16; cropping takes off the rest.
    w.ue(67);
    w.bits(1, 1);
    w.bits(1, 1);
    w.bits(1, 1); // cropping
    // The crop order is left, right, top, bottom; the bottom 4 units of 2 lines make 1088 - 8 =
    // 1080.
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.ue(4);
    w.bits(1, 1);
    w.bits(1, 1);
    w.bits(1, 8); // 1 : 1
    std::vector<uint8_t> sps{0x67};
    const std::vector<uint8_t> body = w.bytes();
    sps.insert(sps.end(), body.begin(), body.end());
    return sps;
}

// Puts the four-byte start code 00 00 00 01 in front of each unit; the units bring their own
// header byte.
std::vector<uint8_t> accessUnit(const std::vector<std::vector<uint8_t>>& units)
{
    std::vector<uint8_t> au;
    for (const auto& unit : units)
    {
        au.insert(au.end(), {0, 0, 0, 1});
        au.insert(au.end(), unit.begin(), unit.end());
    }
    return au;
}

sp<ABuffer> bufferOf(const std::vector<uint8_t>& bytes)
{
    return ABuffer::CreateAsCopy(bytes.data(), bytes.size());
}

std::vector<std::string> g_lines;
void captureDebug(const char* line)
{
    g_lines.emplace_back(line);
}

// Captures debug output for a test and removes the hook afterwards, so lines from one test cannot
// satisfy another.
class Media : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
    // Searches line by line for a part of the text, so callers need not know the tag or the
    // position.
    bool logged(const std::string& part) const
    {
        for (const std::string& l : g_lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(Media, NalUnitsAreWalkedBetweenStartCodes)
{
    const uint8_t stream[] = {0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB};
    const uint8_t* data = stream;
    size_t size = sizeof stream;
    const uint8_t* unit;
    size_t unitSize;
    // Each call moves data and size past the unit it returns, so repeating it walks the stream.
    // The last argument true lets the end of the data close the final unit.
    ASSERT_EQ(getNextNALUnit(&data, &size, &unit, &unitSize, true), NO_ERROR);
    EXPECT_EQ(std::vector<uint8_t>(unit, unit + unitSize), (std::vector<uint8_t>{0x67, 0xAA}));
    ASSERT_EQ(getNextNALUnit(&data, &size, &unit, &unitSize, true), NO_ERROR);
    EXPECT_EQ(std::vector<uint8_t>(unit, unit + unitSize), (std::vector<uint8_t>{0x68, 0xBB}));
    // With the stream used up, the walk ends with the same code as for incomplete data.
    EXPECT_EQ(getNextNALUnit(&data, &size, &unit, &unitSize, true), ERROR_NEED_MORE_DATA);

    // Without a following start code the last unit is not complete yet.
    data = stream;
    size = sizeof stream;
    ASSERT_EQ(getNextNALUnit(&data, &size, &unit, &unitSize, false), NO_ERROR);
    EXPECT_EQ(getNextNALUnit(&data, &size, &unit, &unitSize, false), ERROR_NEED_MORE_DATA);

    struct Bad
    {
        std::vector<uint8_t> bytes;
        status_t expected;
    };
    // Too few bytes to settle the start code ask for more data, while a first byte that is not
    // zero, or a wrong byte after the zeros, is malformed.
    for (const Bad& bad : {Bad{{}, ERROR_NEED_MORE_DATA}, Bad{{0, 0, 0}, ERROR_NEED_MORE_DATA},
                           Bad{{0x67, 0, 0, 1}, ERROR_MALFORMED}, Bad{{0, 1, 0x67}, ERROR_MALFORMED},
                           Bad{{0, 0, 2, 0x67}, ERROR_MALFORMED}})
    {
        data = bad.bytes.data();
        size = bad.bytes.size();
        EXPECT_EQ(getNextNALUnit(&data, &size, &unit, &unitSize, true), bad.expected);
    }
    // Trailing zeros before the next start code belong to it.
    const uint8_t padded[] = {0, 0, 0, 1, 0x41, 0x9A, 0, 0, 0, 0, 1, 0x65};
    data = padded;
    size = sizeof padded;
    ASSERT_EQ(getNextNALUnit(&data, &size, &unit, &unitSize, true), NO_ERROR);
    // The unit is 41 9A; the zeros after it are not counted in its size.
    EXPECT_EQ(unitSize, 2u);
}

TEST_F(Media, FindsUnitsAndTellsIdrAndReferenceFrames)
{
    const std::vector<uint8_t> sps = baselineSps();
    // The header bytes carry the types in their low five bits: 0x67 is 7, 0x68 is 8 (picture
    // parameters) and 0x65 is 5 (an IDR slice).
    const std::vector<uint8_t> idr = accessUnit({sps, {0x68, 0xCE}, {0x65, 0x88, 0x84}});
    EXPECT_TRUE(IsIDR(bufferOf(idr)));
    EXPECT_TRUE(IsAVCReferenceFrame(bufferOf(idr)));
    // Looks for type 8 and gets the unit without its start code, hence two bytes.
    sp<ABuffer> found = FindNAL(idr.data(), idr.size(), 8);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->size(), 2u);
    EXPECT_EQ(FindNAL(idr.data(), idr.size(), 6), nullptr);
    EXPECT_FALSE(IsIDR(bufferOf(accessUnit({{0x41, 0x9A}}))));
    // The two bits above the type tell whether a slice is used for reference: 0x41 has 2 there,
    // 0x01 has 0.
    EXPECT_TRUE(IsAVCReferenceFrame(bufferOf(accessUnit({{0x41, 0x9A}}))));
    EXPECT_FALSE(IsAVCReferenceFrame(bufferOf(accessUnit({{0x01, 0x9A}}))));
    // This buffer holds type 6 alone, with reference bits 0. As no slice decides the matter, the
    // answer is true.
    EXPECT_TRUE(IsAVCReferenceFrame(bufferOf(accessUnit({{0x06, 0x05}}))));
}

TEST_F(Media, ProfileNames)
{
    EXPECT_STREQ(AVCProfileToString(77), "Main");
    EXPECT_STREQ(AVCProfileToString(1), "Unknown");
    EXPECT_STREQ(AVCProfileToString(44), "CAVLC 444 Intra");
    EXPECT_STREQ(AVCProfileToString(244), "High 444");
}

TEST_F(Media, DimensionsAndAspectRatioOfSequenceParameterSets)
{
    int32_t width, height, sarW, sarH;
    // The set is passed as a bare unit, without a start code.
    FindAVCDimensions(bufferOf(baselineSps()), &width, &height, &sarW, &sarH);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(sarW, 4);
    EXPECT_EQ(sarH, 3);
    FindAVCDimensions(bufferOf(highSps()), &width, &height, &sarW, &sarH);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(sarW, 1);
    EXPECT_EQ(sarH, 1);
    EXPECT_TRUE(logged("frame_crop = (0, 0, 0, 4), cropUnitX = 2, cropUnitY = 2"));
    // A truncated set gives no dimensions and reads nothing beyond it.
    std::vector<uint8_t> cut = baselineSps();
    // Keeps the header byte, the three profile and level bytes and one byte of coded fields, so
    // the data ends before the width.
    cut.resize(5);
    // The aspect ratio outputs may be left out. Width and height still hold 1920 and 1080 here, so
    // the zeros below come from this call.
    FindAVCDimensions(bufferOf(cut), &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(Media, AvcCodecDataRecord)
{
    const std::vector<uint8_t> sps = baselineSps();
    const std::vector<uint8_t> pps{0x68, 0xCE, 0x38, 0x80};
    // The slice behind the two parameter sets must not enter the record, as the size check below
    // confirms.
    sp<MetaData> meta = MakeAVCCodecSpecificData(bufferOf(accessUnit({sps, pps, {0x65, 0x88}})));
    ASSERT_NE(meta, nullptr);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->findData(0x61766363, &type, &data, &size));
    // The 11 extra bytes are 6 of fixed header, 2 for the SPS length, 1 for the PPS count and 2
    // for the PPS length.
    ASSERT_EQ(size, sps.size() + pps.size() + 11);
    const uint8_t* rec = static_cast<const uint8_t*>(data);
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec[1], 66);
    EXPECT_EQ(rec[3], 31);
    // The low two bits hold the size of a unit length minus one: 01 means two-byte lengths. The
    // upper six bits are reserved ones.
    EXPECT_EQ(rec[4], 0xFD);
    // Three reserved one bits and a count of 1 sequence parameter set.
    EXPECT_EQ(rec[5], 0xE1);
    EXPECT_EQ((rec[6] << 8) | rec[7], int(sps.size()));
    // The SPS starts at byte 8, so the PPS count comes directly after its last byte.
    EXPECT_EQ(rec[8 + sps.size()], 1);
    int32_t width = 0, sarW = 0;
    EXPECT_TRUE(meta->findInt32(0x77696474, &width));
    EXPECT_EQ(width, 1280);
    EXPECT_TRUE(meta->findInt32(0x73617257, &sarW));
    EXPECT_EQ(sarW, 4);
    EXPECT_TRUE(logged("found AVC codec config (1280 x 720, Baseline-profile level 3.1) SAR 4 : 3"));
    // No picture parameter set: reported, and no record.
    EXPECT_EQ(MakeAVCCodecSpecificData(bufferOf(accessUnit({sps, {0x65, 0x88}}))), nullptr);
    // The opposite case: a picture parameter set alone gives no record either.
    EXPECT_EQ(MakeAVCCodecSpecificData(bufferOf(accessUnit({pps}))), nullptr);
}

TEST_F(Media, AacCodecDataAndItsDescriptor)
{
    // Profile 1, frequency index 4 (44100 Hz) and two channels.
    sp<MetaData> meta = MakeAACCodecSpecificData(1, 4, 2);
    ASSERT_NE(meta, nullptr);
    int32_t rate = 0, channels = 0;
    EXPECT_TRUE(meta->findInt32(0x73727465, &rate));
    EXPECT_EQ(rate, 44100);
    EXPECT_TRUE(meta->findInt32(0x2363686e, &channels));
    EXPECT_EQ(channels, 2);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(meta->findData(0x65736473, &type, &data, &size));
    EXPECT_EQ(size, 24u);
    // The two config bytes pack object type 2 (profile + 1) in 5 bits, index 4 in 4 bits and 2
    // channels in 4 bits: 00010 0100 0010 000 is 0x12 0x10.
    EXPECT_EQ(static_cast<const uint8_t*>(data)[22], 0x12);
    EXPECT_EQ(static_cast<const uint8_t*>(data)[23], 0x10);
    // Parsing the descriptor just built checks that writer and reader agree on its layout.
    ESDS esds(data, size);
    ASSERT_EQ(esds.InitCheck(), NO_ERROR);
    uint8_t oti = 0;
    EXPECT_EQ(esds.getObjectTypeIndication(&oti), NO_ERROR);
    EXPECT_EQ(oti, 0x40);
    const void* csd;
    size_t csdSize;
    ASSERT_EQ(esds.getCodecSpecificInfo(&csd, &csdSize), NO_ERROR);
    ASSERT_EQ(csdSize, 2u);
    EXPECT_EQ(static_cast<const uint8_t*>(csd)[0], 0x12);
    // Index 12 is one beyond the last accepted value, which gives a check line and null.
    EXPECT_EQ(MakeAACCodecSpecificData(1, 12, 2), nullptr);
    EXPECT_TRUE(logged("CHECK_LE( sampling_freq_index,11u) failed: 12 vs. 11"));
}

// For an invalid header the remaining numbers are not compared, so those cases leave them at 0.
struct FrameCase
{
    uint32_t header;
    bool valid;
    size_t frameSize;
    int rate, channels, bitrate, samples;
};
class MpegAudio : public ::testing::TestWithParam<FrameCase>
{
};
TEST_P(MpegAudio, FrameSizesFromHeaders)
{
    // Starts at 99 so that the 0 expected for an invalid header must have been written by the
    // call.
    size_t frameSize = 99;
    int rate, channels, bitrate, samples;
    EXPECT_EQ(GetMPEGAudioFrameSize(GetParam().header, &frameSize, &rate, &channels, &bitrate, &samples),
              GetParam().valid);
    if (!GetParam().valid)
    {
        EXPECT_EQ(frameSize, 0u);
        // For a refused header the other outputs may never have been set, so they are not read.
        return;
    }
    EXPECT_EQ(frameSize, GetParam().frameSize);
    EXPECT_EQ(rate, GetParam().rate);
    EXPECT_EQ(channels, GetParam().channels);
    EXPECT_EQ(bitrate, GetParam().bitrate);
    EXPECT_EQ(samples, GetParam().samples);
}
INSTANTIATE_TEST_SUITE_P(
    Headers, MpegAudio,
    ::testing::Values(FrameCase{0xFFFB9064, true, 417, 44100, 2, 128, 1152}, // MPEG-1 Layer III
                      FrameCase{0xFFFB92C4, true, 418, 44100, 1, 128, 1152}, // padded, mono
                      FrameCase{0xFFF39064, true, 261, 22050, 2, 80, 576},   // MPEG-2 Layer III
                      FrameCase{0xFFFF9064, true, 312, 44100, 2, 288, 384},  // MPEG-1 Layer I
                      FrameCase{0x7FFB9064, false, 0, 0, 0, 0, 0},
                      FrameCase{0xFFEB9064, false, 0, 0, 0, 0, 0}, // sync, version 1
                      FrameCase{0xFFF99064, false, 0, 0, 0, 0, 0},
                      FrameCase{0xFFFB0064, false, 0, 0, 0, 0, 0}, // layer 0, bit rate 0
                      FrameCase{0xFFFBF064, false, 0, 0, 0, 0, 0},
                      FrameCase{0xFFFB9C64, false, 0, 0, 0, 0, 0})); // bit rate 15, rate 3

// Builds a video object layer header for 352 x 288. type and the first marker bit are parameters
// so that a test can spoil one of them and leave the rest valid.
std::vector<uint8_t> volHeader(unsigned type, unsigned marker)
{
    BitWriter w;
    w.bits(0x00000120, 32);
    w.bits(0, 1);
    w.bits(type, 8);
    w.bits(0, 1);
    w.bits(1, 4);
    w.bits(0, 1);
    w.bits(0, 2);
    w.bits(marker, 1);
    // The time resolution decides the width of a later field: 30 ticks need 5 bits, so changing it
    // means changing the 5-bit field below as well.
    w.bits(30, 16);
    w.bits(1, 1);
    w.bits(1, 1); // fixed rate: 5 bits for values up to 29
    w.bits(0, 5);
    w.bits(1, 1);
    w.bits(352, 13);
    w.bits(1, 1);
    w.bits(288, 13);
    w.bits(1, 1);
    w.bits(0, 1);
    return w.bytes();
}

TEST_F(Media, VideoObjectLayerDimensions)
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> vol = volHeader(1, 1);
    EXPECT_TRUE(ExtractDimensionsFromVOLHeader(vol.data(), vol.size(), &width, &height));
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    // Another object type, with all other fields unchanged, is refused.
    vol = volHeader(0x21, 1);
    EXPECT_FALSE(ExtractDimensionsFromVOLHeader(vol.data(), vol.size(), &width, &height));
    // A marker bit must be 1; a 0 there means that the header is not as expected.
    vol = volHeader(1, 0);
    EXPECT_FALSE(ExtractDimensionsFromVOLHeader(vol.data(), vol.size(), &width, &height));
    vol = volHeader(1, 1);
    // The header is 103 bits in 13 bytes. Without the last two bytes 88 bits remain, which end
    // just before the height.
    EXPECT_FALSE(ExtractDimensionsFromVOLHeader(vol.data(), vol.size() - 2, &width, &height));
    // Three bytes are not even a whole start code.
    EXPECT_FALSE(ExtractDimensionsFromVOLHeader(vol.data(), 3, &width, &height));
}

TEST_F(Media, EsDescriptorsAreCheckedAgainstTheirBytes)
{
    // ES descriptor with a stream dependence, a URL and an OCR id, then the decoder configuration.
    std::vector<uint8_t> full = {0x03, 0,    0x00, 0x01, 0xE0, 0x00, 0x02, 0x02, 'a', 'b', 0x00,
                                 0x03, 0x04, 17,   0x40, 0x15, 0,    0,    0,    0,   0,   0,
                                 0,    0,    0,    0,    0,    0x05, 0x02, 0x12, 0x10};
    // The length byte counts what follows the tag and the length itself: 31 - 2 = 29. The flag
    // byte 0xE0 announces the three optional fields, which shift the configuration behind them.
    full[1] = uint8_t(full.size() - 2);
    ESDS esds(full.data(), full.size());
    ASSERT_EQ(esds.InitCheck(), NO_ERROR);
    const void* csd;
    size_t csdSize;
    ASSERT_EQ(esds.getCodecSpecificInfo(&csd, &csdSize), NO_ERROR);
    EXPECT_EQ(csdSize, 2u);

    // Every cut of it is malformed; nothing beyond the bytes is read (the sanitizer watches).
    for (size_t n = 0; n < full.size(); ++n)
    {
        // The length byte still claims 29 bytes, so the parser has to compare it with the n bytes
        // really given; n = 0 is included.
        ESDS cut(full.data(), n);
        EXPECT_NE(cut.InitCheck(), NO_ERROR) << n;
        uint8_t oti;
        // After a failed parse the accessors return an error too, and oti is not looked at.
        EXPECT_NE(cut.getObjectTypeIndication(&oti), NO_ERROR);
    }
    // The OCR flag without its identifier: tolerated with the warning.
    std::vector<uint8_t> missingOcr = {0x03, 0, 0x00, 0x01, 0x20, 0x04, 13, 0x40, 0x15, 0,
                                       0,    0, 0,    0,    0,    0,    0,  0,    0,    0};
    // Flag 0x20 announces an OCR id, but the decoder configuration tag 0x04 comes right after it;
    // the length is 20 - 2 = 18.
    missingOcr[1] = uint8_t(missingOcr.size() - 2);
    ESDS tolerant(missingOcr.data(), missingOcr.size());
    EXPECT_EQ(tolerant.InitCheck(), NO_ERROR);
    EXPECT_TRUE(logged("Found malformed 'esds' atom, ignoring missing OCR_ES_Id."));
    // The outer tag must be 0x03; a well-formed descriptor of another kind is malformed here.
    const std::vector<uint8_t> wrongTag = {0x05, 0x01, 0x00};
    EXPECT_EQ(ESDS(wrongTag.data(), wrongTag.size()).InitCheck(), ERROR_MALFORMED);
}

TEST(ExpGolomb, UnsignedAndSignedCodes)
{
    BitWriter w;
    // Written back to back without alignment, so the values read back correctly just when each
    // code consumes exactly its own bits. The loops that read must keep the order of those that
    // write.
    for (uint32_t v : {0u, 1u, 2u, 7u, 255u})
        w.ue(v);
    for (int v : {0, 1, -1, 5, -6})
        w.se(v);
    const std::vector<uint8_t> bytes = w.bytes();
    ABitReader br(bytes.data(), bytes.size());
    for (uint32_t v : {0u, 1u, 2u, 7u, 255u})
        EXPECT_EQ(parseUE(&br), v);
    for (int v : {0, 1, -1, 5, -6})
        EXPECT_EQ(parseSE(&br), v);
    const uint8_t zeros[] = {0, 0};
    ABitReader empty(zeros, 2);
    parseUE(&empty); // no one bit: ends at the data's end
    EXPECT_EQ(empty.numBitsLeft(), 0u);
}
} // namespace
