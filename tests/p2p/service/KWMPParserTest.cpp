/*
 * Checks KWMP packets from both ends: the builders that write them, and the parser, head search
 * and TLV walker that read them. The expected bytes are put together by hand from small helpers,
 * so the cutting tests do not lean on the builders under test. For cutting, a recording subclass
 * of the parser is fed a byte stream and keeps a copy of each packet it accepts; the tests then
 * compare those copies and the count of bytes still buffered. Tables of cases hold the edge
 * conditions, with sizes worked out from the packet layout.
 */
#include "p2p/service/KWMPParser.h"
#include "p2p/service/kwmp_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarvik;

namespace
{
using Bytes = std::vector<uint8_t>;

// Most significant byte first whatever the host's byte order: 24 becomes 0, 0, 0, 0x18.
Bytes be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A packet with one TLV whose value is `size` bytes of `fill`.
Bytes packet(uint16_t type, uint16_t size, uint8_t fill = 0x5a)
{
    // The length field leaves out its own four bytes but counts the zero word, the TLV head and
    // the value, hence size + 8. With size 2 it says 10 and the whole packet is 14 bytes.
    Bytes out = cat({be32(size + 8u),
                     {0, 0, 0, 0},
                     {uint8_t(type), uint8_t(type >> 8), uint8_t(size), uint8_t(size >> 8)}});
    out.insert(out.end(), size, fill);
    return out;
}

// The return value of onParse decides a packet's fate: 0 takes it, 1 leaves it in the buffer to be
// offered again.
class RecordingParser : public KWMPParser
{
public:
    explicit RecordingParser(uint32_t capacity) : KWMPParser(capacity) {}
    std::vector<Bytes> packets;
    // How many of the coming onParse calls are refused; each refusal counts it down.
    int refuse = 0;

    // Plays the part of a socket reader: copy into the parser's free space, then report the count,
    // as often as the input needs.
    void feed(const Bytes& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            // Room has to be made before the copy. With no free space n would be 0 and done would
            // stand still.
            if (getFreeSize() == 0)
                resetDataBuffer();
            const size_t n = std::min<size_t>(getFreeSize(), bytes.size() - done);
            std::memcpy(getFreeBuffer(), bytes.data() + done, n);
            handleDataBytes(int(n));
            done += n;
        }
    }

protected:
    int onParse(uint8_t* p, uint32_t size) override
    {
        if (refuse > 0)
        {
            --refuse;
            return 1;
        }
        // Copies the bytes, because p points at storage that the parser may reuse for later input.
        packets.emplace_back(p, p + size);
        return 0;
    }
};
} // namespace

// The length argument 20 is written as 24, since the field also counts the four-byte word behind
// it. The word is read back with memcpy, so it is expected in host order. One byte less than the 8
// of the head gives -1.
TEST(KwmpBuilders, HeadWritesBigEndianLengthPlusFourAndTheWordAsItIs)
{
    uint8_t buffer[8] = {};
    EXPECT_EQ(kwmp_head(buffer, sizeof buffer, 0x11223344u, nullptr, 20), 8);
    EXPECT_EQ(Bytes(buffer, buffer + 4), be32(24));
    uint32_t word = 0;
    std::memcpy(&word, buffer + 4, 4);
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(kwmp_head(buffer, 7, 0, nullptr, 20), -1);
}

TEST(KwmpBuilders, TlvIsLittleEndianTypeAndLengthThenTheValue)
{
    uint8_t buffer[16] = {};
    uint8_t value[3] = {1, 2, 3};
    EXPECT_EQ(packetTLV(buffer, sizeof buffer, 0x1234, value, 3), 7);
    EXPECT_EQ(Bytes(buffer, buffer + 7), (Bytes{0x34, 0x12, 3, 0, 1, 2, 3}));
    // Four bytes of head and three of value need 7, so 6 is the largest size that must fail.
    EXPECT_EQ(packetTLV(buffer, 6, 0x1234, value, 3), -1) << "a TLV longer than the buffer is refused";
}

struct WholePacketCase
{
    uint16_t type;
    uint16_t length;
    size_t expectedSize;
};

class KwmpWholePacket : public ::testing::TestWithParam<WholePacketCase>
{
};

TEST_P(KwmpWholePacket, HasLengthFieldPlusEightAndTheValue)
{
    const WholePacketCase c = GetParam();
    // Because 7 is odd, the pattern repeats only after 256 bytes, so a shifted or missing piece
    // shows up in the comparison.
    Bytes value(c.length);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = uint8_t(i * 7);
    sp<ABuffer> out;
    ASSERT_EQ(packetKWMP(&out, 0, c.type, value.empty() ? nullptr : value.data(), c.length),
              int(c.expectedSize));
    ASSERT_NE(out.get(), nullptr);
    ASSERT_EQ(out->size(), c.expectedSize);
    const uint8_t* p = out->data();
    EXPECT_EQ(Bytes(p, p + 4), be32(c.length + 8u));
    EXPECT_EQ(Bytes(p + 4, p + 8), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(p + 8, p + 12),
              (Bytes{uint8_t(c.type), uint8_t(c.type >> 8), uint8_t(c.length), uint8_t(c.length >> 8)}));
    EXPECT_EQ(Bytes(p + 12, p + c.expectedSize), value);
}

// Each size is length + 12. The last row takes the largest 16-bit length: 65535 gives a length
// field of 65543 and 65547 bytes in all, which a 16-bit sum would wrap.
INSTANTIATE_TEST_SUITE_P(Sizes, KwmpWholePacket,
                         ::testing::Values(WholePacketCase{1208, 0, 12}, WholePacketCase{57, 2, 14},
                                           WholePacketCase{336, 296, 308},
                                           WholePacketCase{263, 65535, 65547}));

TEST(KwmpBuilders, WholePacketReplacesWhatTheOutPointerHeld)
{
    sp<ABuffer> out = new ABuffer(3);
    ABuffer* before = out.get();
    packetKWMP(&out, 0, 49, "\x01\x00\x00\x00", 4);
    EXPECT_NE(out.get(), before);
    EXPECT_EQ(out->size(), 16u);
}

// ---- cutting ------------------------------------------------------------------------------------

struct CutCase
{
    // Also becomes the test's name, so two rows must still differ once their punctuation is
    // replaced.
    const char* name;
    uint32_t capacity;
    Bytes input;
    std::vector<Bytes> expected;
    uint32_t keptBytes; // what stays in the buffer afterwards
};

class KwmpCutting : public ::testing::TestWithParam<CutCase>
{
};

// Checks what was delivered and what stayed behind, so bytes dropped too early fail even when the
// packets are right.
TEST_P(KwmpCutting, DeliversWholePacketsOnly)
{
    const CutCase& c = GetParam();
    RecordingParser parser(c.capacity);
    parser.feed(c.input);
    EXPECT_EQ(parser.packets, c.expected);
    EXPECT_EQ(parser.getDataSize(), c.keptBytes);
}

// These are 14, 12 and 112 bytes long, which is why the incomplete row keeps 111.
const Bytes kKeepAlive = packet(57, 2, 0x01);
const Bytes kEmpty = packet(1208, 0);
const Bytes kVideo = packet(101, 100, 0x77);

// A length field of 64 means 68 bytes in all, which a capacity of 64 cannot hold, so it counts as
// garbage: the 11 bytes before the keep-alive go. In the last row 11 of 14 bytes go, and three
// stay because a length field may have begun in them.
INSTANTIATE_TEST_SUITE_P(
    Table, KwmpCutting,
    ::testing::Values(
        CutCase{"one", 1024, kKeepAlive, {kKeepAlive}, 0},
        CutCase{"two back to back", 1024, cat({kKeepAlive, kVideo}), {kKeepAlive, kVideo}, 0},
        CutCase{"incomplete waits",
                1024,
                Bytes(kVideo.begin(), kVideo.end() - 1),
                {},
                uint32_t(kVideo.size() - 1)},
        CutCase{"empty TLV packet of 12 bytes", 1024, kEmpty, {kEmpty}, 0},
        CutCase{"exactly eight bytes are not examined", 1024, cat({be32(4), {0, 0, 0, 0}}), {}, 8},
        CutCase{
            "zero length is four filler bytes", 1024, cat({be32(0), be32(0), kKeepAlive}), {kKeepAlive}, 0},
        CutCase{"packet filling the buffer exactly", 112, packet(101, 100), {packet(101, 100)}, 0},
        CutCase{"garbage length at capacity is dropped up to the next head",
                1024,
                cat({be32(5000), {1, 2, 3, 4, 5}, kKeepAlive}),
                {kKeepAlive},
                0},
        CutCase{"length equal to the capacity followed by a zero word",
                64,
                cat({be32(64), {0, 0, 0, 0}, {9, 9, 9}, kKeepAlive}),
                {kKeepAlive},
                0},
        CutCase{"no head in garbage keeps the last three bytes",
                64,
                Bytes{0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                {},
                3}),
    [](const ::testing::TestParamInfo<CutCase>& info)
    {
        std::string n = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here, so "two back to back"
        // becomes two_back_to_back. The cast is needed because isalnum is undefined for negative
        // char values.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Makes 140 separate calls, so even the length field arrives in pieces.
TEST(KwmpCutting, PacketSplitAcrossManyReadsIsDeliveredOnce)
{
    RecordingParser parser(1024);
    const Bytes stream = cat({kKeepAlive, kVideo, kKeepAlive});
    for (uint8_t b : stream)
        parser.feed(Bytes{b});
    EXPECT_EQ(parser.packets, (std::vector<Bytes>{kKeepAlive, kVideo, kKeepAlive}));
}

// The refused packet must not be retried within the same call, and must come out ahead of the one
// that follows it.
TEST(KwmpCutting, RefusedPacketStaysForTheNextCall)
{
    RecordingParser parser(1024);
    parser.refuse = 1;
    parser.feed(kKeepAlive);
    EXPECT_TRUE(parser.packets.empty());
    EXPECT_EQ(parser.getDataSize(), kKeepAlive.size());
    parser.feed(kVideo);
    EXPECT_EQ(parser.packets, (std::vector<Bytes>{kKeepAlive, kVideo}));
}

// ---- resynchronisation search -------------------------------------------------------------------

struct HeadCase
{
    Bytes data;
    unsigned int maximum;
    unsigned int skip;
};

class KwmpFindHead : public ::testing::TestWithParam<HeadCase>
{
};

TEST_P(KwmpFindHead, ReportsBytesToDrop)
{
    HeadCase c = GetParam();
    // A value no row expects, so the search has to write its result. It returns 0 even when no
    // head is found.
    unsigned int skip = 12345;
    EXPECT_EQ(findKWMPHead(&skip, c.maximum, c.data.data(), unsigned(c.data.size())), 0);
    EXPECT_EQ(skip, c.skip);
}

// In the second row the garbage byte, the length 1000 and its zero word make 9 bytes to drop. In
// the fourth, 0, 0, 0, 0x14 at offset 2 reads as 20, within the maximum of 100.
INSTANTIATE_TEST_SUITE_P(
    Table, KwmpFindHead,
    ::testing::Values(
        // A plausible head right after one garbage byte.
        HeadCase{cat({{0xee}, be32(10), be32(0), {1, 2}}), 100, 1},
        // A head whose length is above the maximum is passed over.
        HeadCase{cat({{0xee}, be32(1000), be32(0), be32(12), be32(0), {1}}), 100, 9},
        // None found: all but the last three bytes go.
        HeadCase{Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 100, 7},
        // None found, but the last four bytes before the end hold a plausible length: keep them.
        HeadCase{Bytes{0xff, 0xff, 0, 0, 0, 0x14, 0xff, 0xff, 0xff}, 100, 2},
        // Too short to search at all.
        HeadCase{Bytes{1, 2, 3, 4, 5}, 100, 2}));

// ---- TLV walk -----------------------------------------------------------------------------------

TEST(KwmpTlvWalk, StopsAtTypeOrLengthZeroAndNeverReadsPastTheEnd)
{
    // The first TLV takes six bytes. The type 0 behind it ends the walk although five value bytes
    // follow.
    const Bytes tlvs = {57, 0, 2, 0, 1, 0, /*type 0 ends*/ 0, 0, 5, 0, 1, 2, 3, 4, 5};
    KwmpTlvWalker walker(tlvs.data(), unsigned(tlvs.size()));
    KwmpTlv tlv;
    ASSERT_TRUE(walker.next(&tlv));
    EXPECT_EQ(tlv.type, 57);
    EXPECT_TRUE(tlv.whole());
    EXPECT_FALSE(walker.next(&tlv));

    // Claims 50 bytes where 3 remain. The walker still hands it out, so a caller must check
    // whole() or available before reading the value.
    const Bytes overrun = {101, 0, 50, 0, 1, 2, 3};
    KwmpTlvWalker w2(overrun.data(), unsigned(overrun.size()));
    ASSERT_TRUE(w2.next(&tlv));
    EXPECT_FALSE(tlv.whole());
    EXPECT_EQ(tlv.available, 3u);
    EXPECT_FALSE(w2.next(&tlv));

    // Three bytes cannot hold the four-byte TLV head, so nothing is returned.
    const Bytes shortHead = {57, 0, 2};
    KwmpTlvWalker w3(shortHead.data(), unsigned(shortHead.size()));
    EXPECT_FALSE(w3.next(&tlv));
}
