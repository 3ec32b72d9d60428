/*
 * Checks the bit readers and the byte-order helpers against small byte arrays whose results can be
 * worked out by hand. The fixture collects debug lines in g_lines for the length of one test, so a
 * test can tell whether a reader reported something as well as what it returned. The order of
 * calls matters, because a read, skip or push-back moves the position that later expectations rely
 * on.
 */
#include "p2p/foundation/ABitReader.h"
#include "p2p/foundation/Utils.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvik;

namespace
{
std::vector<std::string> g_lines;
void captureDebug(const char* line)
{
    g_lines.emplace_back(line);
}

class BitReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
};

TEST_F(BitReader, ReadsMostSignificantBitFirst)
{
    const uint8_t bytes[] = {0xA5, 0x0F};
    ABitReader reader(bytes, 2);
    EXPECT_EQ(reader.numBitsLeft(), 16u);
    EXPECT_EQ(reader.getBits(4), 0xAu);
    // The read crosses a byte boundary: the low half of 0xA5 comes first, then the high half of
    // 0x0F.
    EXPECT_EQ(reader.getBits(8), 0x50u);
    EXPECT_EQ(reader.numBitsLeft(), 4u);
    // Four bits of the second byte are still unread, so the pointer stays on that byte.
    EXPECT_EQ(reader.data(), bytes + 1);
    EXPECT_EQ(reader.getBits(4), 0xFu);
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(BitReader, PushedBackBitsAreReadAgain)
{
    const uint8_t bytes[] = {0xA5, 0x0F};
    ABitReader reader(bytes, 2);
    EXPECT_EQ(reader.getBits(4), 0xAu);
    reader.putBits(0xA, 4);
    EXPECT_EQ(reader.getBits(12), 0xA50u);
}

TEST_F(BitReader, WholeWordsAndSkipsAcrossReservoirs)
{
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11};
    ABitReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.getBits(32), 0x12345678u);
    // 32 + 36 = 68 of the 72 bits are now used, which leaves the low half of 0x11.
    reader.skipBits(36);
    EXPECT_EQ(reader.getBits(4), 0x1u);
    EXPECT_EQ(reader.numBitsLeft(), 0u);
    ABitReader again(bytes, sizeof bytes);
    again.getBits(8);
    again.putBits(0x12345678, 32); // gives whole loaded bytes back to make room
    EXPECT_EQ(again.getBits(32), 0x12345678u);
}

TEST_F(BitReader, ReadingPastTheEndGivesZerosAfterTheCheckLine)
{
    const uint8_t bytes[] = {0xFF};
    ABitReader reader(bytes, 1);
    EXPECT_EQ(reader.getBits(12), 0xFF0u);
    EXPECT_EQ(reader.getBits(32), 0u);
    reader.skipBits(1000);
    EXPECT_EQ(reader.numBitsLeft(), 0u);
    EXPECT_FALSE(g_lines.empty());
    EXPECT_EQ(reader.getBits(40), 0u); // more than 32 bits: reported, cut to 32

    // Bits pushed back beyond what was loaded are refused instead of stepping before the data.
    ABitReader empty(bytes, 1);
    empty.putBits(0x3, 30);
    empty.putBits(0x1, 8);
    // The 8 unread data bits and the 30 accepted ones are counted; the second push adds nothing.
    EXPECT_EQ(empty.numBitsLeft(), 8u + 30u);
}

TEST_F(BitReader, NalReaderSkipsEmulationPreventionBytes)
{
    const uint8_t bytes[] = {0x00, 0x00, 0x03, 0x01};
    NALBitReader reader(bytes, 4);
    // The 0x03 after two zeros is dropped, so these four bytes hold 24 payload bits, not 32.
    EXPECT_FALSE(reader.atLeastNumBitsLeft(25));
    EXPECT_TRUE(reader.atLeastNumBitsLeft(24));
    EXPECT_EQ(reader.getBits(24), 0x000001u);
    EXPECT_EQ(reader.numBitsLeft(), 0u);

    const uint8_t single[] = {0x00, 0x03};
    NALBitReader payload(single, 2);
    // A single zero before 0x03 does not make it a prevention byte, so both bytes count.
    EXPECT_TRUE(payload.atLeastNumBitsLeft(16));
    EXPECT_EQ(payload.getBits(16), 0x0003u);

    const uint8_t onlyPrevention[] = {0x00, 0x00, 0x00, 0x00, 0x03};
    NALBitReader tail(onlyPrevention, 5);
    EXPECT_EQ(tail.getBits(32), 0u);
    EXPECT_EQ(tail.getBits(8), 0u); // the prevention byte is no payload: zeros past the end
}

TEST(ByteOrder, BigAndLittleEndianReaders)
{
    const uint8_t word[] = {0x00, 0x00, 0x01, 0x2C};
    EXPECT_EQ(U32_AT(word), 300u);
    // Taken last byte first, the word is 0x2C010000.
    EXPECT_EQ(U32LE_AT(word), 738263040u);
    const uint8_t half[] = {0xFF, 0xFE};
    EXPECT_EQ(U16_AT(half), 65534u);
    EXPECT_EQ(U16LE_AT(half), 65279u);
    const uint8_t wide[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(U64_AT(wide), 0x0102030405060708ULL);
    EXPECT_EQ(U64LE_AT(wide), 0x0807060504030201ULL);
}
} // namespace
