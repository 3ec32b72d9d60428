/*
 * Checks byte for byte the command packets that DataChannelIOCtrl builds, and checks which
 * listener calls it makes for packets it receives. Expected bytes are assembled independently: Val
 * lays out a value, tlv puts type and length before it, and packetOf joins TLVs under one packet
 * head. On the receive side the same helpers make the input, which the fixture copies into the
 * parser's free buffer before comparing the recorded calls as text. Parser and listener keep state
 * between the feeds of a test, so their order matters. The DsPayloads tests go through a whole
 * DataChannel instead.
 */
#include "RecordingListener.h"

#include "p2p/service/DataChannel.h"
#include "p2p/service/DataChannelIOCtrl.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/kwmp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tarvik;
using namespace zelktest;

namespace
{
using Bytes = std::vector<uint8_t>;

// A value laid out field by field, little-endian.
struct Val
{
    // Bytes that no setter touches stay zero, so a comparison with b also checks the gaps between
    // the fields.
    Bytes b;
    explicit Val(size_t n) : b(n, 0) {}
    Val& u8(size_t at, unsigned v)
    {
        b.at(at) = uint8_t(v);
        return *this;
    }
    // Checks the higher of the two bytes with at() and then steps back to the first, so a field
    // overhanging the end throws instead of writing past the vector.
    Val& u16(size_t at, unsigned v)
    {
        kwmpPutU16(&b.at(at + 1) - 1, v);
        return *this;
    }
    Val& u32(size_t at, unsigned v)
    {
        // The result is unused on purpose: at() throws if the last of the four bytes lies outside,
        // which b[at] below would not notice.
        b.at(at + 3);
        kwmpPutU32(&b[at], v);
        return *this;
    }
    // Adds no terminating zero and does no bounds check: the caller must leave at + s.size() bytes
    // in the value.
    Val& text(size_t at, const std::string& s)
    {
        std::copy(s.begin(), s.end(), b.begin() + long(at));
        return *this;
    }
};

// Type and length are 16-bit little-endian, and the length counts the value without these 4 bytes.
// A value above 65535 bytes would get a length cut to its low 16 bits.
Bytes tlv(uint16_t type, const Bytes& value)
{
    Bytes out = {uint8_t(type), uint8_t(type >> 8), uint8_t(value.size()), uint8_t(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The head is a big-endian length and four zero bytes. The length leaves out its own 4 bytes but
// counts the zeros: a TLV with a 2-byte value gives a body of 6, a length of 10 and 14 bytes in
// total.
Bytes packetOf(std::initializer_list<Bytes> tlvs)
{
    Bytes body;
    for (const Bytes& t : tlvs)
        body.insert(body.end(), t.begin(), t.end());
    const uint32_t l = uint32_t(body.size() + 4);
    Bytes out = {uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l), 0, 0, 0, 0};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A null packet becomes an empty vector, so a failed build shows up as an ordinary mismatch, since
// packetOf returns at least 8 bytes.
Bytes asBytes(const sp<ABuffer>& p)
{
    return p == nullptr ? Bytes{} : Bytes(p->data(), p->data() + p->size());
}

// Steps of 3 modulo 256 make neighbouring bytes differ and repeat after 256 bytes, so data shifted
// by a few bytes is noticed.
Bytes filled(size_t n, uint8_t first)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(first + i * 3);
    return out;
}

// ---- command packets ----------------------------------------------------------------------------

struct CommandCase
{
    const char* name;
    // Holds the call rather than its result, so the packet is built while the test runs and not
    // while the table is set up.
    std::function<sp<ABuffer>()> build;
    uint16_t type;
    Bytes value;
};

// Its parameterised tests are registered under Table/CommandPacket, so the plain TESTs named
// CommandPacket form a separate suite and may use another fixture class.
class CommandPacket : public ::testing::TestWithParam<CommandCase>
{
};

// Thirteen different numbers, so that two swapped fields cannot go unnoticed. The layouts take
// them as one single number and two runs of six.
const int kA[13] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
const int kT[6] = {2026, 12, 14, 19, 30, 59};
// The two halves differ, which shows in which order a packer stores them: low 0x55667788, high
// 0x11223344.
const unsigned long long kM = 0x1122334455667788ull;
const std::string kLongName(300, 'n');

// The low half of kM is at 4 and the high half far behind it at 76. kA[1..6] fill offsets 12 to
// 32, kA[7..12] fill 40 to 60, and kA[0] comes after both at 64. The 999 and 255 are not arguments
// of the call; the packer has to supply them.
Val searchValue()
{
    Val v(80);
    v.u32(4, 0x55667788).u32(36, 999).u32(64, 101).u32(72, 255).u32(76, 0x11223344);
    for (int i = 0; i < 6; ++i)
        v.u32(12 + 4 * size_t(i), unsigned(kA[1 + i])).u32(40 + 4 * size_t(i), unsigned(kA[7 + i]));
    return v;
}

// Differs from searchValue in more than its size: the halves of kM are adjacent at 4 and 8, which
// moves kA and the 999 back by 4 bytes, and there is no 255.
Val search2Value()
{
    Val v(76);
    v.u32(4, 0x55667788).u32(8, 0x11223344).u32(40, 999).u32(68, 101);
    for (int i = 0; i < 6; ++i)
        v.u32(16 + 4 * size_t(i), unsigned(kA[1 + i])).u32(44 + 4 * size_t(i), unsigned(kA[7 + i]));
    return v;
}

// Arguments are chosen to expose conversions. PTZ stores its first argument plus one (3 becomes
// 4), and its short form puts the parameter at 8 for commands 8 and 13 but at 16 for 9 and 12.
// SwitchStream keeps the low 16 bits, 0x10203 becoming 0x0203. The second playback control spreads
// 0x123456 over three 32-bit fields as 0x12, 0x34 and 0x56. A long name stops after 260 bytes, so
// in Download it ends at 264, exactly where the next field begins.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPacket,
    ::testing::Values(
        CommandCase{"PtzShortPutsParameterAtEight",
                    [] { return DataChannelIOCtrl::packPTZCmd(3, 8, 0x0a0b0c0d); }, 51,
                    Val(24).u8(4, 4).u8(5, 8).u16(6, 16).u32(8, 0x0a0b0c0d).b},
        CommandCase{"PtzShortNinePutsParameterAtSixteen",
                    [] { return DataChannelIOCtrl::packPTZCmd(0, 9, 77); }, 51,
                    Val(24).u8(4, 1).u8(5, 9).u16(6, 16).u32(16, 77).b},
        CommandCase{"PtzShortTwelveAtSixteen", [] { return DataChannelIOCtrl::packPTZCmd(0, 12, 5); }, 51,
                    Val(24).u8(4, 1).u8(5, 12).u16(6, 16).u32(16, 5).b},
        CommandCase{"PtzShortThirteenAtEight", [] { return DataChannelIOCtrl::packPTZCmd(0, 13, 5); }, 51,
                    Val(24).u8(4, 1).u8(5, 13).u16(6, 16).u32(8, 5).b},
        CommandCase{
            "PtzLong", [] { return DataChannelIOCtrl::packPTZCmd(1, 30, 1, 2, 3, -1); }, 51,
            Val(24).u8(4, 2).u8(5, 30).u16(6, 16).u32(8, 1).u32(12, 2).u32(16, 3).u32(20, 0xffffffff).b},
        CommandCase{"TalkStart", [] { return DataChannelIOCtrl::packTalkCmd(1); }, 331, Val(8).u8(4, 1).b},
        CommandCase{"TalkStop", [] { return DataChannelIOCtrl::packTalkCmd(2); }, 331, Val(8).u8(4, 2).b},
        CommandCase{"PlaybackControl",
                    [] { return DataChannelIOCtrl::packRemoteFileCtrl(6, 3, 0x1234, 7, 8); }, 1001,
                    Val(16).u8(0, 3).u8(1, 6).u8(2, 0x34).u32(4, 0x1234).u32(8, 7).u32(12, 8).b},
        CommandCase{"RecordingSearch", [] { return DataChannelIOCtrl::packSearchRemoteFile(kM, kA); }, 333,
                    searchValue().b},
        CommandCase{"PlaybackByName",
                    [] { return DataChannelIOCtrl::packRemoteFileRequest(5, "rec/ch01.h264"); }, 336,
                    Val(296).text(4, "rec/ch01.h264").u8(292, 5).u8(293, 1).u8(294, 1).b},
        CommandCase{"PlaybackByNameCutsLongNameTo260",
                    [] { return DataChannelIOCtrl::packRemoteFileRequest(0, kLongName.c_str()); }, 336,
                    Val(296).text(4, std::string(260, 'n')).u8(293, 1).u8(294, 1).b},
        CommandCase{"Download",
                    [] { return DataChannelIOCtrl::packDownloadFile("a.h264", 1, 0x01020304, 3, 4); }, 338,
                    Val(272).text(4, "a.h264").u8(264, 4).u8(265, 1).u8(266, 3).u32(268, 0x01020304).b},
        CommandCase{"DownloadCutsLongNameTo260",
                    [] { return DataChannelIOCtrl::packDownloadFile(kLongName.c_str(), 0, 0, 0, 0); }, 338,
                    Val(272).text(4, std::string(260, 'n')).b},
        CommandCase{"SwitchStream",
                    [] { return DataChannelIOCtrl::packSwitchStream(0x10203, KWMP_STREAM_SUB); }, 431,
                    Val(12).u16(4, 0x0203).u32(8, 1).b},
        CommandCase{"RecordingSearchSecondForm",
                    [] { return DataChannelIOCtrl::packSearchRemoteFile2(kM, kA); }, 1200, search2Value().b},
        CommandCase{
            "PlaybackByTime", [] { return DataChannelIOCtrl::packRemoteFileRequest2(7, kT); }, 1203,
            Val(40).u8(0, 7).u32(12, 2026).u32(16, 12).u32(20, 14).u32(24, 19).u32(28, 30).u32(32, 59).b},
        CommandCase{"PlaybackControlSecondForm",
                    [] { return DataChannelIOCtrl::packRemoteFileCtrl2(1, 2, 9, 0x123456, 0x0a0b0c); }, 1205,
                    Val(36)
                        .u8(0, 1)
                        .u8(1, 2)
                        .u8(2, 9)
                        .u32(8, 0x12)
                        .u32(12, 0x34)
                        .u32(16, 0x56)
                        .u32(20, 0x0a)
                        .u32(24, 0x0b)
                        .u32(28, 0x0c)
                        .b},
        CommandCase{"PlaybackVersion", [] { return DataChannelIOCtrl::packPlayBackVersion(); }, 1208,
                    Bytes{}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Compares the whole packet, so lengths, padding and the absence of further TLVs are checked along
// with the fields.
TEST_P(CommandPacket, IsOnePacketWithTheValueOfTheLayout)
{
    const CommandCase& c = GetParam();
    EXPECT_EQ(asBytes(c.build()), packetOf({tlv(c.type, c.value)}));
}

TEST(CommandPacket, TalkAudioIsTwoTlvsInOnePacket)
{
    const signed char audio[5] = {1, 2, 3, 4, -5};
    // The first argument, 2, is stored plus one as 3, and the sample -5 travels as its byte 0xfb.
    const Bytes expected = packetOf({tlv(97, Val(8).u8(0, 3).u32(4, 0x11).b), tlv(98, {1, 2, 3, 4, 0xfb})});
    const Bytes got = asBytes(DataChannelIOCtrl::packAudioData(2, 0x11, audio, 5));
    EXPECT_EQ(got, expected);
    // The 24 bytes are the 8-byte packet head, two 4-byte TLV heads and the 8-byte value of the
    // first TLV.
    EXPECT_EQ(got.size(), 5u + 24u);
    // 70000 does not fit a 16-bit TLV length (it would be cut to 4464), so null is expected
    // instead of a packet.
    EXPECT_EQ(DataChannelIOCtrl::packAudioData(2, 0x11, audio, 70000), nullptr);
}

TEST(CommandPacket, MakerTalkAudioIsHeaderThenAudio)
{
    const signed char header[3] = {9, 8, 7};
    const signed char audio[4] = {1, 2, 3, 4};
    const Bytes got = asBytes(DataChannelIOCtrl::packAudioDataByManu(header, 3, audio, 4));
    EXPECT_EQ(got, packetOf({tlv(110, {9, 8, 7}), tlv(111, {1, 2, 3, 4})}));
    // The 16 bytes are the packet head of 8 and two TLV heads of 4; here the caller's header is
    // itself the first value.
    EXPECT_EQ(got.size(), 3u + 4u + 16u);
}

// ---- receive side -------------------------------------------------------------------------------

class IOCtrlReceive : public ::testing::Test
{
protected:
    // Must stay declared before ioctrl, which is given its address: members are built in this
    // order and destroyed in reverse.
    RecordingListener listener;
    sp<DataChannelIOCtrl> ioctrl = new DataChannelIOCtrl(&listener, 9, nullptr);

    // The size matters to DsFrameThatDoesNotFitIsDropped, which announces a frame one byte larger
    // than this.
    void SetUp() override { ioctrl->setDataBuffer(64 * 1024); }

    // Plays the part of a socket read: bytes go to the free end of the buffer, then their count is
    // reported. Parsing happens inside that call, so the listener can be inspected right
    // afterwards. A failed ASSERT leaves this function but not the calling test.
    void feed(const Bytes& bytes)
    {
        ASSERT_LE(bytes.size(), ioctrl->getFreeSize());
        std::memcpy(ioctrl->getFreeBuffer(), bytes.data(), bytes.size());
        ioctrl->handleDataBytes(int(bytes.size()));
    }
    // A braced list of TLVs is wrapped into one packet here, while feed(Bytes{...}) passes raw
    // bytes, which the malformed-input tests need.
    void feed(std::initializer_list<Bytes> tlvs) { feed(packetOf(tlvs)); }
    // Opens the key-frame gate with a one-byte key frame and forgets the calls.
    void openGate()
    {
        feed({tlv(100, {0})});
        // All three records are emptied so that index 0 in a test means its own first call and not
        // the key frame's.
        listener.calls.clear();
        listener.payloads.clear();
        listener.pointers.clear();
    }
};

struct DispatchCase
{
    const char* name;
    uint16_t type;
    Bytes value;
    // The expected calls in order, as the listener writes them; an empty list means that the value
    // must be ignored silently.
    std::vector<std::string> calls;
};

// Takes WithParamInterface rather than TestWithParam, because IOCtrlReceive already derives from
// Test and a second Test base would be ambiguous.
class IOCtrlDispatch : public IOCtrlReceive, public ::testing::WithParamInterface<DispatchCase>
{
};

// Offsets are listed in the order in which the listener prints the numbers, not in layout order:
// 272 holds 8 and 300 holds 15. The byte at 329 is printed directly after the name and is the last
// one, so the value cannot be shorter than 330.
Val item335()
{
    Val v(330);
    v.text(0, "record-0001.h264").u8(329, 4);
    const size_t offs[15] = {264, 276, 280, 284, 288, 292, 296, 272, 304, 308, 312, 316, 320, 324, 300};
    for (size_t i = 0; i < 15; ++i)
        v.u32(offs[i], unsigned(i + 1));
    return v;
}

// As in item335, the order is that of the printed call: offset 8 comes seventh with 26 and offset
// 36 last with 33.
Val item1202()
{
    Val v(64);
    v.u8(0, 6);
    const size_t offs[14] = {12, 16, 20, 24, 28, 32, 8, 40, 44, 48, 52, 56, 60, 36};
    for (size_t i = 0; i < 14; ++i)
        v.u32(offs[i], unsigned(i + 20));
    return v;
}

// Distinct numbers show which field reaches which argument: Talk prints the field at 4 after those
// at 12 and 14, and the 302 of SearchResponse comes from the 2 at offset 1 and the 300 at offset
// 2. Types 1000 and 1204 make two calls, the response first and then the format. Types without a
// callback of their own arrive as ioctrl with type and length. The Short cases are one byte below
// the accepted size, such as 19 against 20 for Talk.
INSTANTIATE_TEST_SUITE_P(
    Table, IOCtrlDispatch,
    ::testing::Values(
        DispatchCase{"KeepAlive", 57, Val(2).u16(0, 5).b, {"keeplive(5)"}},
        DispatchCase{"Talk",
                     332,
                     Val(20).u16(0, 1).u32(4, 2).u16(12, 3).u16(14, 4).u16(18, 5).b,
                     {"talking(1,3,4,2,5)"}},
        DispatchCase{"SearchResponse", 334, Val(4).u8(0, 1).u8(1, 2).u16(2, 300).b, {"searchResp(1,302)"}},
        DispatchCase{"SearchItem",
                     335,
                     item335().b,
                     {"searchItem(record-0001.h264,4,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15)"}},
        DispatchCase{"PlaybackResponse", 337, Val(4).u8(0, 3).b, {"fileResp(1,3,0)"}},
        DispatchCase{"DownloadResponse", 339, Val(8).u32(0, 1).u32(4, 4096).b, {"downloadResp(1,4096)"}},
        DispatchCase{"RemoteFileEnd", 354, Val(4).b, {"fileEOF"}},
        DispatchCase{"SwitchStream", 432, Val(24).u32(0, 1).b, {"switchStream(24)"}},
        DispatchCase{"MakerData", 437, Val(6).b, {"manu(6)"}},
        DispatchCase{"MakerControl", 438, Val(3).b, {"manu(3)"}},
        DispatchCase{"DownloadInfo", 455, Val(8).u32(0, 10).u32(4, 20).b, {"downloadInfo(10,20)"}},
        DispatchCase{"DownloadData", 456, Val(7).b, {"downloadData(7)"}},
        DispatchCase{"DownloadEnd", 471, Val(4).u32(0, 2).b, {"downloadEOF(2)"}},
        DispatchCase{
            "PlaybackWithFormat", 1000, Val(52).u8(0, 1).u32(8, 99).b, {"fileResp(2,1,99)", "format(40)"}},
        DispatchCase{"PlaybackControlResponse", 1002, Val(2).u8(0, 1).u8(1, 2).b, {"ctrlResp(1,2)"}},
        DispatchCase{"SearchResponse2", 1201, Val(12).u8(0, 1).u32(4, 3).u32(8, 9).b, {"searchResp2(1,3)"}},
        DispatchCase{
            "SearchItem2", 1202, item1202().b, {"searchItem2(6,20,21,22,23,24,25,26,27,28,29,30,31,32,33)"}},
        DispatchCase{"PlaybackFileInfo",
                     1204,
                     Val(44).u8(0, 1).u8(1, 3).u32(4, 7).b,
                     {"fileResp2(2,1,7)", "format(40)"}},
        DispatchCase{"PlaybackControlResponse2", 1206, Val(8).u8(0, 1).u32(4, 2).b, {"ctrlResp2(1,2)"}},
        DispatchCase{"EndOfPlayback", 1207, Val(4).u32(0, 3).b, {"endPlayback2(3)"}},
        DispatchCase{"PlaybackVersion", 1209, Val(8).u32(0, 2).u32(4, 1).b, {"version(2,1)"}},
        DispatchCase{"ChangeStreamModeReachesIOCtrl", 1072, Val(8).u32(0, 7).b, {"ioctrl(1072,8)"}},
        DispatchCase{"UnknownType", 4321, Val(5).b, {"ioctrl(4321,5)"}},
        DispatchCase{"StreamFormat", 203, filled(40, 1), {"format(40)"}},
        DispatchCase{"ShortTalkValueIsSkipped", 332, Val(19).b, {}},
        DispatchCase{"ShortSearchItemIsSkipped", 335, Val(329).b, {}},
        DispatchCase{"ShortPlaybackFormatIsSkipped", 1000, Val(51).b, {}},
        DispatchCase{"DeviceDropsChannelWithoutOwner", 1228, Val(4).u32(0, 9).b, {}}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// Comparing the complete list also catches extra calls and a wrong order.
TEST_P(IOCtrlDispatch, CallsTheListener)
{
    const DispatchCase& c = GetParam();
    feed({tlv(c.type, c.value)});
    EXPECT_EQ(listener.calls, c.calls);
}

TEST_F(IOCtrlReceive, SearchItemNameFillingItsFieldIsCutAndTerminated)
{
    // The device fills the 264-byte name field without a zero; the numbers behind it are not zero either.
    Val v = item335();
    v.text(0, std::string(264, 'A'));
    feed({tlv(335, v.b)});
    ASSERT_EQ(listener.calls.size(), 1u);
    const std::string& call = listener.calls[0];
    // The 11 is the length of "searchItem("; after the 264 letters the comma must follow at once,
    // with nothing taken from the numbers behind the name.
    EXPECT_EQ(call.substr(0, 11 + 264 + 1), "searchItem(" + std::string(264, 'A') + ",");
}

TEST_F(IOCtrlReceive, PlaybackFileInfoSetsStreamTypeAndFormatBytes)
{
    // Seeds the stored format with known bytes. The temporary vector dies at the end of this
    // statement, so the call must take the bytes over before it returns.
    ioctrl->setStreamFormat(reinterpret_cast<const _TLV_V_StreamDataFormat*>(filled(40, 200).data()));
    Val v(44);
    v.u8(1, 3);
    // Bytes 8 to 43 hold their own offset, which makes it visible where each one lands in the
    // format.
    for (size_t i = 8; i < 44; ++i)
        v.u8(i, unsigned(i));
    feed({tlv(1204, v.b)});
    EXPECT_EQ(ioctrl->getPlayBackStreamType(), 3);
    ASSERT_EQ(listener.payloads.size(), 1u);
    Bytes expected = filled(40, 200);
    // The value carries 36 format bytes, which replace bytes 4 to 39: format byte 4 comes from
    // offset 8 and byte 39 from offset 43. The first four keep their seeded contents.
    for (size_t i = 4; i < 40; ++i)
        expected[i] = uint8_t(i + 4);
    EXPECT_EQ(listener.payloads[0], expected);
}

TEST_F(IOCtrlReceive, MediaWaitsForTheFirstKeyFrame)
{
    feed({tlv(97, Val(8).u32(4, 7).b), tlv(98, {1, 2, 3})});
    feed({tlv(99, Val(16).u32(4, 11).u32(8, 12).b), tlv(101, {4, 5})});
    EXPECT_TRUE(listener.calls.empty()) << "audio and frames before a key frame are dropped";
    // A key frame opens the gate for itself, audio and later frames. It reports 21 and 22 from its
    // own head, not the 11 and 12 that came with the dropped frame.
    feed({tlv(99, Val(16).u32(4, 21).u32(8, 22).b), tlv(100, {6, 7, 8, 9})});
    feed({tlv(97, Val(8).u32(4, 7).b), tlv(98, {1, 2, 3})});
    // Sent without a type 99 head, so it must report the 21 and 22 of the last one: frame
    // information outlives its packet.
    feed({tlv(101, {4, 5})});
    EXPECT_EQ(listener.calls,
              (std::vector<std::string>{"video(4,21,22,1)", "audio(3,7)", "video(2,21,22,0)"}));
    EXPECT_EQ(listener.payloads, (std::vector<Bytes>{{6, 7, 8, 9}, {1, 2, 3}, {4, 5}}));
    EXPECT_TRUE(ioctrl->keyFrameSeen());
}

TEST_F(IOCtrlReceive, MediaRunsToTheEndOfThePacketAndIsNotCopied)
{
    openGate();
    // A length field that says less than the frame holds: the frame still runs to the packet's end.
    Bytes packet = packetOf({{101, 0, 1, 0}});
    const Bytes frame = filled(1000, 1);
    packet.insert(packet.end(), frame.begin(), frame.end());
    // The packet length is brought up to date, 1008 for 1012 bytes, while the TLV length stays 1.
    // That leaves the packet's end as the sole correct bound of the frame.
    const uint32_t l = uint32_t(packet.size() - 4);
    packet[0] = uint8_t(l >> 24), packet[1] = uint8_t(l >> 16), packet[2] = uint8_t(l >> 8),
    packet[3] = uint8_t(l);
    feed(packet);
    ASSERT_EQ(listener.payloads.size(), 1u);
    EXPECT_EQ(listener.payloads[0], frame);
    // Matching bytes alone would not reveal a copy, so the address handed to the listener is
    // checked too. Such a pointer is into memory that later input reuses.
    const auto* p = static_cast<const uint8_t*>(listener.pointers[0]);
    EXPECT_GE(p, ioctrl->getBuffer());
    EXPECT_LT(p, ioctrl->getBuffer() + ioctrl->getBufferSize()) << "a pointer into the receive buffer";
}

TEST_F(IOCtrlReceive, MakerHeaderVariants)
{
    openGate();
    // The maker header stands between the audio head and the audio and must not disturb the 0x33,
    // which is printed as 51.
    feed({tlv(97, Val(8).u32(4, 0x33).b), tlv(110, {0xaa, 0xbb}), tlv(98, {1, 2})});
    feed({tlv(112, {0xcc}), tlv(101, {3})});
    // No type 97 head here, and the expected number is 0 rather than 51: unlike frame information,
    // audio information does not carry over to the next packet.
    feed({tlv(110, {0xdd}), tlv(98, {4})});
    EXPECT_EQ(listener.calls,
              (std::vector<std::string>{"audioManu(2,2,51)", "videoManu(1,1,0,0,0)", "audioManu(1,1,0)"}));
    EXPECT_EQ(listener.payloads, (std::vector<Bytes>{{1, 2}, {0xaa, 0xbb}, {3}, {0xcc}, {4}, {0xdd}}));
}

TEST_F(IOCtrlReceive, DsFragmentsMakeOneKeyFrame)
{
    const Bytes a = filled(100, 1), b = filled(50, 2), c = filled(30, 3);
    // Type 103 begins a key frame, 107 continues it and 108 ends it. The head announces the total
    // at offset 12: 100 + 50 + 30 = 180. No openGate is needed, since this is itself a key frame.
    feed({tlv(99, Val(16).u32(4, 5).u32(8, 6).u32(12, 180).b), tlv(103, a)});
    feed({tlv(107, b)});
    EXPECT_TRUE(listener.calls.empty());
    feed({tlv(108, c)});
    Bytes whole = a;
    whole.insert(whole.end(), b.begin(), b.end());
    whole.insert(whole.end(), c.begin(), c.end());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"video(180,5,6,1)"});
    EXPECT_EQ(listener.payloads, std::vector<Bytes>{whole});

    listener.calls.clear();
    // The announced size is still 180, yet no frame is in progress after the delivery, so a
    // repeated last fragment has nothing to complete.
    feed({tlv(108, c)});
    EXPECT_TRUE(listener.calls.empty()) << "a last fragment without a first one delivers nothing";
}

TEST_F(IOCtrlReceive, DsFrameThatDoesNotFitIsDropped)
{
    // Type 106 begins a frame that is not a key frame, so with the gate shut the test would see no
    // calls for the wrong reason.
    openGate();
    // The announced size is above the parser's buffer.
    feed({tlv(99, Val(16).u32(12, 64 * 1024 + 1).b), tlv(106, {1})});
    feed({tlv(108, {2})});
    // Fragments that overflow the announced size.
    feed({tlv(99, Val(16).u32(12, 4).b), tlv(106, {1, 2, 3})});
    // 3 + 2 = 5 bytes against 4 announced: the frame is dropped as a whole, not delivered cut to
    // 4.
    feed({tlv(108, {4, 5})});
    EXPECT_TRUE(listener.calls.empty());
    // A last fragment without a first one.
    feed({tlv(108, {4})});
    EXPECT_TRUE(listener.calls.empty());
    // Shows that the drops leave the parser usable. No new head is sent; 2 + 2 bytes exactly match
    // the 4 announced last.
    feed({tlv(106, {1, 2})});
    feed({tlv(108, {3, 4})});
    EXPECT_EQ(listener.calls, std::vector<std::string>{"video(4,0,0,0)"});
}

TEST_F(IOCtrlReceive, ShortOrOverrunningTlvEndsTheWalkOfItsPacket)
{
    // The valid keep-alive behind the short value must not be delivered either: one bad TLV ends
    // the walk through its packet.
    feed({tlv(332, Val(4).b), tlv(57, Val(2).u16(0, 1).b)});
    EXPECT_TRUE(listener.calls.empty());
    // The second TLV claims 50 bytes and has 1. What came before it in the packet is still
    // delivered, and the bad packet fed earlier has no effect on this one.
    feed(packetOf({tlv(57, Val(2).u16(0, 2).b), {0x39, 0, 50, 0, 1}}));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"keeplive(2)"});
}

TEST_F(IOCtrlReceive, PacketShorterThanItsHeadIsNeverReadBeyond)
{
    // A length field of 3: the packet ends after 7 bytes; what follows in memory is a keep-alive TLV
    // that must not be taken for part of it.
    Bytes memory = {0, 0, 0, 3, 0, 0, 0, 57, 0, 2, 0, 1, 0};
    // The vector holds 13 bytes but 7 are passed, so reading too far would stay within its memory
    // and show up as a listener call rather than a crash.
    EXPECT_EQ(ioctrl->onParse(memory.data(), 7), 0);
    EXPECT_TRUE(listener.calls.empty());

    // Through the cutter: the short packet is consumed and the next one still comes through.
    feed(Bytes{0, 0, 0, 2, 0x39, 0});
    // The short packet takes 4 + 2 = 6 bytes, so the cutter has to resume exactly at the start of
    // this one.
    feed({tlv(57, Val(2).u16(0, 4).b)});
    EXPECT_EQ(listener.calls, std::vector<std::string>{"keeplive(4)"});
}

TEST(DsPayloads, TheReceiveBufferFollowsTheStreamType)
{
    RecordingListener listener;
    sp<DataChannel> live = DataChannel::Create(nullptr, 7);
    ASSERT_EQ(live->setDataChannelListener(&listener), 0);
    EXPECT_EQ(live->getIOCtrl()->getBufferSize(), 1024u * 1024u);
    ASSERT_EQ(live->setMetaData("ZELKTEST0001", 12, "u", 1, "p", 1, 0, 1, 0), 0);
    EXPECT_EQ(live->getIOCtrl()->getBufferSize(), 1024u * 1024u);

    sp<DataChannel> small = DataChannel::Create(nullptr, 8);
    ASSERT_EQ(small->setDataChannelListener(&listener), 0);
    // The eighth argument is 3 here and 1 above; that is the stream type which selects the 64 KiB
    // buffer instead of 1 MiB.
    ASSERT_EQ(small->setMetaData("ZELKTEST0001", 12, "u", 1, "p", 1, 0, 3, 0), 0);
    EXPECT_EQ(small->getIOCtrl()->getBufferSize(), 64u * 1024u);
}

// A DS server cuts the device's stream anywhere: a payload larger than the parser's free room must not
// cost the packet that earlier payloads began, nor the ones it carries.
TEST(DsPayloads, APayloadLargerThanTheFreeRoomLosesNoPacket)
{
    RecordingListener listener;
    sp<DataChannel> channel = DataChannel::Create(nullptr, 7);
    ASSERT_EQ(channel->setDataChannelListener(&listener), 0);
    // Read from the channel instead of written as a constant, so the sizes below still hit the
    // limit if the buffer size changes.
    const size_t capacity = channel->getIOCtrl()->getBufferSize();
    ASSERT_GT(capacity, 1000u);

    // A key frame whose packet leaves 300 bytes of the buffer free, then a small frame.
    const Bytes key = filled(capacity - 300 - 12, 1);
    // Counts the four zero bytes, the 4-byte TLV head and the frame. The TLV length is left at 1,
    // as the frame is too long for 16 bits and runs to the packet's end anyway.
    const uint32_t l = uint32_t(key.size() + 8);
    Bytes stream = {
        uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l), 0, 0, 0, 0, 100, 0, 1, 0};
    stream.insert(stream.end(), key.begin(), key.end());
    const Bytes frame = filled(300, 7);
    const Bytes small = packetOf({tlv(101, frame)});
    stream.insert(stream.end(), small.begin(), small.end());

    // Payloads of at most 64000 bytes up to the last 100 bytes of the key frame; then one payload of
    // those 100 bytes and the small frame, more than the 300 bytes still free.
    const size_t split = capacity - 300 - 100;
    for (size_t at = 0; at < split;)
    {
        const size_t n = std::min<size_t>(64000, split - at);
        channel->onDSData(stream.data() + at, uint32_t(n));
        at += n;
    }
    // The key frame still lacks its last 100 bytes, so nothing may have been delivered yet.
    EXPECT_TRUE(listener.calls.empty());
    channel->onDSData(stream.data() + split, uint32_t(stream.size() - split));

    // One onDSData call has to deliver both frames in stream order; the second passes the gate
    // because the key frame came first.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"video(" + std::to_string(key.size()) + ",0,0,1)",
                                                        "video(300,0,0,0)"}));
    EXPECT_EQ(listener.payloads, (std::vector<Bytes>{key, frame}));
}

TEST_F(IOCtrlReceive, StreamFormatPersistsAndShorterValueFillsTheStart)
{
    feed({tlv(203, filled(40, 1))});
    // Two bytes overwrite the start of the stored format, and the listener again receives all 40,
    // the rest from the first feed. No key frame is needed for format calls.
    feed({tlv(203, {9, 9})});
    ASSERT_EQ(listener.payloads.size(), 2u);
    Bytes expected = filled(40, 1);
    expected[0] = expected[1] = 9;
    EXPECT_EQ(listener.payloads[1], expected);
}
} // namespace
