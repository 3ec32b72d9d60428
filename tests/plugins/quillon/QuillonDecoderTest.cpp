// A simulated decoder behind the Quillon plugin: reported as device type 4 with its outputs as
// digital channels; its screen division (command 5) reads and writes whole, and a tour write of
// one output (command 49) reaches exactly that output's record, or is refused when the plugin's
// block does not carry it.
#include "QuillonHost.h"

#include "DecoderRecords.h"

#include <cstring>

namespace
{
// Each test here adds its own decoder at this address, beside the DVR that the fixture sets up.
const char* const kDecoderAddress = "10.0.0.9";

// Copies four bytes instead of casting the pointer, so the offset need not be aligned. The offset
// counts bytes, and offset + 4 must stay within the block because nothing checks it.
int32_t IntAt(const std::vector<uint8_t>& block, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, block.data() + offset, 4);
    return v;
}
} // namespace

TEST_F(QuillonTest, DecoderReportsItsOutputsAsDigitalChannels)
{
    // Both channel counts are compared with the same constant, so the 2 analog channels given here
    // must not be added on top of the digital ones.
    hub.AddDevice(MakeDevice(kDecoderAddress, simdev::DeviceKind::Decoder, 2, 40));
    Dev_Login_Info info{};
    ASSERT_GT(Login(kDecoderAddress, "pw", &info), 0);
    EXPECT_EQ(info.DevType, KAVO_DEVTYPE_NVR);
    EXPECT_EQ(info.DigitChannel, RZ_TOUR_ENTRIES);
    EXPECT_EQ(info.TotalChannel, RZ_TOUR_ENTRIES);
}

TEST_F(QuillonTest, DecoderDivisionReadsBackWhatWasWritten)
{
    hub.AddDevice(MakeDevice(kDecoderAddress, simdev::DeviceKind::Decoder, 0, 4));
    const int login = Login(kDecoderAddress, "pw", nullptr);
    ASSERT_GT(login, 0);
    // With the 0xEE fill, a read that left the buffer untouched could not pass the mode 0 and mask
    // 1 checks below.
    std::vector<uint8_t> cfg(RZ_DECODER_CFG_SIZE, 0xEE);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, 5, -1, nullptr, cfg.data(), 1000, 0, false));
    EXPECT_EQ(IntAt(cfg, RZ_DECODER_MODE), 0);
    EXPECT_EQ(IntAt(cfg, RZ_DECODER_MASK), 1);
    // The mode written is 2, and the mask 0xF sets the lowest four bits; both differ from the
    // values just read.
    const int32_t four = 2;
    const int32_t mask = 0xF;
    std::memcpy(cfg.data() + RZ_DECODER_MODE, &four, 4);
    std::memcpy(cfg.data() + RZ_DECODER_MASK, &mask, 4);
    // Marks the very last byte, so a write or read that stops short of the full size shows up in
    // the comparisons.
    cfg[RZ_DECODER_CFG_SIZE - 1] = 0x42;
    ASSERT_TRUE(api.Kavo_SetDevConfig(login, 5, -1, cfg.data(), 0, false));
    std::vector<uint8_t> stored;
    // Looks at the hub's copy directly, so a matching error in the plugin's write and read paths
    // cannot hide.
    ASSERT_TRUE(hub.DecoderBlock(kDecoderAddress, 5, -1, &stored));
    EXPECT_EQ(stored, cfg);
    std::vector<uint8_t> again(RZ_DECODER_CFG_SIZE, 0);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, 5, -1, nullptr, again.data(), 1000, 0, false));
    EXPECT_EQ(again, cfg);
}

TEST_F(QuillonTest, DecoderTourWriteReachesExactlyThatOutput)
{
    hub.AddDevice(MakeDevice(kDecoderAddress, simdev::DeviceKind::Decoder, 0, 4));
    const int login = Login(kDecoderAddress, "pw", nullptr);
    ASSERT_GT(login, 0);
    // Snapshot of the whole block before the write, later compared on both sides of record 2.
    std::vector<uint8_t> before;
    ASSERT_TRUE(hub.DecoderBlock(kDecoderAddress, 49, -1, &before));
    ASSERT_EQ(before.size(), size_t(RZ_DIGICHTOUR_BLOCK));
    RZ_DIGICHTOUR_CFG initial;
    std::memcpy(&initial, before.data() + RzDigiChTourOffset(1), sizeof initial);
    EXPECT_EQ(initial.entryCount, 4);
    EXPECT_EQ(initial.entries[0].enabled, 1);

    // Only record 2 gets the pattern i * 13, cut to a byte (i = 20 gives 260, stored as 4).
    // Everything else is 0x11, so sending the whole block would overwrite the neighbouring records
    // and fail the checks below.
    std::vector<uint8_t> block(RZ_DIGICHTOUR_BLOCK, 0x11);
    for (size_t i = 0; i < sizeof(RZ_DIGICHTOUR_CFG); ++i)
        block[size_t(RzDigiChTourOffset(2)) + i] = uint8_t(i * 13);
    ASSERT_TRUE(api.Kavo_SetDevConfig(login, 49, 2, block.data(), 0, false));
    std::vector<uint8_t> record;
    ASSERT_TRUE(hub.DecoderBlock(kDecoderAddress, 49, 2, &record));
    EXPECT_EQ(0, std::memcmp(record.data(), block.data() + RzDigiChTourOffset(2), record.size()));
    std::vector<uint8_t> after;
    ASSERT_TRUE(hub.DecoderBlock(kDecoderAddress, 49, -1, &after));
    // The bytes in front of record 2 and those from record 3 onward must match the snapshot; only
    // the span between them may differ.
    EXPECT_EQ(0, std::memcmp(after.data(), before.data(), size_t(RzDigiChTourOffset(2))));
    const size_t tail = size_t(RzDigiChTourOffset(3));
    EXPECT_EQ(0, std::memcmp(after.data() + tail, before.data() + tail, after.size() - tail));

    // An output whose record lies beyond the block the plugin sends is refused, not half written.
    EXPECT_FALSE(api.Kavo_SetDevConfig(login, 49, 12, block.data(), 0, false));
    // Compared with the state after the first write, since record 2 has legitimately changed since
    // the first snapshot.
    std::vector<uint8_t> unchanged;
    ASSERT_TRUE(hub.DecoderBlock(kDecoderAddress, 49, -1, &unchanged));
    EXPECT_EQ(unchanged, after);
}
