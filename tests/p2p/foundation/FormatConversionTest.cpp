/*
 * Converts codec metadata into a message and back, and compares the codec-specific bytes exactly.
 * Input records are built by hand, stored in a MetaData under numeric keys and passed to
 * convertMetaDataToMessage; the round-trip tests then feed the resulting message to
 * convertMessageToMetaData. The first direction reports bad input through its status, while the
 * tests of incomplete messages look for a warning among the debug lines that the fixture captures.
 */
#include "p2p/foundation/ESDS.h"
#include "p2p/foundation/Utils.h"
#include "p2p/foundation/avc_utils.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// These must equal the keys the conversion looks up; an entry stored under another value would not
// be found.
constexpr uint32_t kKeyMime = 0x6d696d65;
constexpr uint32_t kKeyWidth = 0x77696474;
constexpr uint32_t kKeyHeight = 0x68656967;
constexpr uint32_t kKeyAvcc = 0x61766363;
constexpr uint32_t kKeyHvcc = 0x68766363;
constexpr uint32_t kKeyEsds = 0x65736473;
constexpr uint32_t kKeyChannels = 0x2363686e;
constexpr uint32_t kKeyRate = 0x73727465;
constexpr uint32_t kKeyVorbisInfo = 0x76696e66;
constexpr uint32_t kKeyTimeScale = 0x746d736c;

std::vector<std::string> g_lines;
void captureDebug(const char* line)
{
    // Keeps its own copy of the text, so a test can search it after the hook has returned.
    g_lines.emplace_back(line);
}

class Conversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is shared by the tests in this file, so an old line could satisfy a later
        // logged() check.
        g_lines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
    // Matches a part of a line, so callers need not know the prefix or line end around the text.
    bool logged(const std::string& part) const
    {
        for (const std::string& l : g_lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Passes the size explicitly because the data holds zero bytes, which would end a C string early.
std::string bytesOf(const sp<ABuffer>& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size());
}

TEST(ByteOrder64, PlainConversions)
{
    const uint64_t x = 0x0102030405060708ULL;
    uint8_t bytes[8];
    const uint64_t network = hton64(x);
    // Looking at the bytes in memory checks the layout itself: the most significant byte must come
    // first whatever the host's own order.
    std::memcpy(bytes, &network, 8);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[7], 0x08);
    EXPECT_EQ(ntoh64(network), x);
    EXPECT_EQ(U64_AT(bytes), x);
}

TEST_F(Conversion, AvcRecordBecomesStartCodedParameterSetsAndBack)
{
    sp<MetaData> meta = new MetaData;
    // The low five bits of 0xe1 announce one sequence set, with length 0, 3 and bytes 67 42 00.
    // Then follows one picture set, with length 0, 2 and bytes 68 ce.
    const uint8_t avcc[] = {1, 0x42, 0, 0x1f, 0xff, 0xe1, 0, 3, 0x67, 0x42, 0x00, 1, 0, 2, 0x68, 0xce};
    meta->setCString(kKeyMime, "video/avc");
    meta->setInt32(kKeyWidth, 640);
    meta->setInt32(kKeyHeight, 480);
    meta->setData(kKeyAvcc, kKeyAvcc, avcc, sizeof avcc);
    meta->setInt32(kKeyTimeScale, 90000);
    sp<AMessage> format;
    ASSERT_EQ(convertMetaDataToMessage(meta, &format), NO_ERROR);
    sp<ABuffer> csd0, csd1;
    ASSERT_TRUE(format->findBuffer("csd-0", &csd0));
    ASSERT_TRUE(format->findBuffer("csd-1", &csd1));
    // Each two-byte length is replaced by a four-byte start code, so 3 bytes of set become 7.
    EXPECT_EQ(bytesOf(csd0), std::string("\0\0\0\x01\x67\x42\x00", 7));
    EXPECT_EQ(bytesOf(csd1), std::string("\0\0\0\x01\x68\xce", 6));
    int32_t isCsd = 0;
    EXPECT_TRUE(csd0->meta()->findInt32("csd", &isCsd));
    int32_t width = 0;
    EXPECT_TRUE(format->findInt32("width", &width));
    EXPECT_EQ(width, 640);

    // Set here directly, so the check of the way back does not depend on the first conversion
    // carrying the value over.
    format->setInt32("time-scale", 90000);
    sp<MetaData> back = new MetaData;
    convertMessageToMetaData(format, back);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(back->findData(kKeyAvcc, &type, &data, &size));
    const std::string record(static_cast<const char*>(data), size);
    // The sets and their lengths return unchanged, but the record is not a copy of the input:
    // bytes 1 to 3 are 64 00 0d where avcc had 42 00 1f.
    EXPECT_EQ(record, std::string("\x01\x64\x00\x0d\xff\xe1\x00\x03\x67\x42\x00\x01\x00\x02\x68\xce", 16));
    EXPECT_TRUE(logged("csd0 contains 1 params"));
    int32_t timeScale = 0;
    EXPECT_TRUE(back->findInt32(kKeyTimeScale, &timeScale));
    EXPECT_EQ(timeScale, 90000);
}

TEST_F(Conversion, TruncatedOrOversizedRecordsAreMalformed)
{
    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMime, "video/avc");
    meta->setInt32(kKeyWidth, 640);
    meta->setInt32(kKeyHeight, 480);
    // The set claims 30 bytes, but only one follows its length.
    const uint8_t cut[] = {1, 0x42, 0, 0x1f, 0xff, 0xe1, 0, 30, 0x67};
    meta->setData(kKeyAvcc, kKeyAvcc, cut, sizeof cut);
    sp<AMessage> format;
    EXPECT_EQ(convertMetaDataToMessage(meta, &format), ERROR_MALFORMED);
    // The failed conversion leaves the caller's pointer null, so no half-filled message gets out.
    EXPECT_EQ(format, nullptr);

    // 31 sets of 60 bytes do not fit the 1024-byte buffer.
    std::vector<uint8_t> big = {1, 0x42, 0, 0x1f, 0xff, 0xe0 | 31};
    // With a start code each set needs 64 bytes, so 31 of them come to 1984; 16 would already fill
    // the buffer.
    for (int i = 0; i < 31; ++i)
    {
        big.push_back(0);
        big.push_back(60);
        big.insert(big.end(), 60, 0x67);
    }
    // A picture set count of zero completes the record, so that its size is the only reason to
    // refuse it.
    big.push_back(0);
    meta->setData(kKeyAvcc, kKeyAvcc, big.data(), big.size());
    EXPECT_EQ(convertMetaDataToMessage(meta, &format), ERROR_MALFORMED);

    sp<MetaData> noMime = new MetaData;
    EXPECT_EQ(convertMetaDataToMessage(noMime, &format), BAD_VALUE);
    sp<MetaData> noHeight = new MetaData;
    // The upper-case type must still be recognised as video, since the missing height is what gets
    // refused.
    noHeight->setCString(kKeyMime, "VIDEO/avc");
    noHeight->setInt32(kKeyWidth, 1);
    EXPECT_EQ(convertMetaDataToMessage(noHeight, &format), BAD_VALUE);
}

TEST_F(Conversion, HvccArraysGoIntoOneBuffer)
{
    // The array count sits at offset 22, after the fixed part. Each array then has a type byte, a
    // two-byte unit count, and a two-byte length before each unit.
    std::vector<uint8_t> hvcc(22, 0);
    hvcc[0] = 1;
    hvcc.push_back(2); // arrays
    hvcc.insert(hvcc.end(), {0x20, 0, 1, 0, 2, 0x40, 0x01});
    hvcc.insert(hvcc.end(), {0x21, 0, 1, 0, 1, 0x42});
    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMime, "video/hevc");
    meta->setInt32(kKeyWidth, 1);
    meta->setInt32(kKeyHeight, 1);
    meta->setData(kKeyHvcc, kKeyHvcc, hvcc.data(), hvcc.size());
    sp<AMessage> format;
    ASSERT_EQ(convertMetaDataToMessage(meta, &format), NO_ERROR);
    sp<ABuffer> csd0;
    ASSERT_TRUE(format->findBuffer("csd-0", &csd0));
    // Both arrays end up in csd-0, one after the other: 4 + 2 and 4 + 1 bytes make 11.
    EXPECT_EQ(bytesOf(csd0), std::string("\0\0\0\x01\x40\x01\0\0\0\x01\x42", 11));
    // Without its last byte, the second array's unit claims one byte where none is left.
    hvcc.resize(hvcc.size() - 1);
    meta->setData(kKeyHvcc, kKeyHvcc, hvcc.data(), hvcc.size());
    EXPECT_EQ(convertMetaDataToMessage(meta, &format), ERROR_MALFORMED);
}

TEST_F(Conversion, AacCodecDataRoundTripsThroughTheDescriptor)
{
    sp<MetaData> meta = MakeAACCodecSpecificData(1, 4, 2);
    sp<AMessage> format;
    ASSERT_EQ(convertMetaDataToMessage(meta, &format), NO_ERROR);
    sp<ABuffer> csd0;
    ASSERT_TRUE(format->findBuffer("csd-0", &csd0));
    // The bits are 00010 0100 0010 000: object type 2 (the profile argument 1 plus one), rate
    // index 4 for 44100 Hz, and 2 channels.
    EXPECT_EQ(bytesOf(csd0), std::string("\x12\x10", 2));
    int32_t rate = 0;
    EXPECT_TRUE(format->findInt32("sample-rate", &rate));
    EXPECT_EQ(rate, 44100);

    sp<MetaData> back = new MetaData;
    convertMessageToMetaData(format, back);
    uint32_t type;
    const void* data;
    size_t size;
    ASSERT_TRUE(back->findData(kKeyEsds, &type, &data, &size));
    // The descriptor adds 31 bytes around the two codec bytes; parsing it again below shows that
    // they can be recovered.
    EXPECT_EQ(size, 2u + 31u);
    ESDS esds(data, size);
    ASSERT_EQ(esds.InitCheck(), NO_ERROR);
    const void* csd;
    size_t csdSize;
    ASSERT_EQ(esds.getCodecSpecificInfo(&csd, &csdSize), NO_ERROR);
    EXPECT_EQ(std::string(static_cast<const char*>(csd), csdSize), std::string("\x12\x10", 2));
    int32_t channels = 0;
    EXPECT_TRUE(back->findInt32(kKeyChannels, &channels));
    EXPECT_EQ(channels, 2);
}

TEST_F(Conversion, VorbisWithoutBooksIsRefusedAndMissingFieldsWarn)
{
    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMime, "audio/vorbis");
    meta->setInt32(kKeyChannels, 2);
    meta->setInt32(kKeyRate, 48000);
    const uint8_t info[] = {1, 'v', 'o', 'r'};
    meta->setData(kKeyVorbisInfo, 0, info, sizeof info);
    sp<AMessage> format;
    EXPECT_EQ(convertMetaDataToMessage(meta, &format), BAD_VALUE);
    EXPECT_EQ(format, nullptr);

    sp<AMessage> empty = new AMessage;
    sp<MetaData> out = new MetaData;
    convertMessageToMetaData(empty, out);
    EXPECT_TRUE(logged("[Utils] did not find mime type"));
    sp<AMessage> video = new AMessage;
    video->setString("mime", "video/avc");
    // Missing dimensions only produce a warning in this direction, whereas the opposite conversion
    // returns BAD_VALUE for them.
    convertMessageToMetaData(video, out);
    EXPECT_TRUE(logged("[Utils] did not find width and/or height"));
}
} // namespace
