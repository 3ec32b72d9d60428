// Quillon's configuration commands through the plain Kavo_GetDevConfig / Kavo_SetDevConfig exports.
#include "QuillonHost.h"

#include "CQuillonConfig.h"

#include <cstring>
#include <string>

namespace
{

// Fills byte i with seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17 and so on. As 7 is odd,
// each run of 256 bytes holds every value once, and a block shifted by a few bytes no longer
// matches.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Writes 4 bytes in the machine's own byte order. memcpy allows offsets that are not aligned; the
// caller must keep at + 4 within the vector.
void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

} // namespace

// One row of the table: the host's command, and the device command, block size and channel that
// the SDK call must show for it.
struct ReadCase
{
    int command;
    int64_t device;
    int64_t size;
    int64_t channel; // -2: the caller's channel
    // Differs from the block size for command 49, where 552 bytes of a 214660-byte device block
    // are handed back.
    size_t copied;   // bytes of the device block that reach `out`
};

class QuillonReadTest : public QuillonTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(QuillonReadTest, CommandReadsItsDeviceBlock)
{
    const ReadCase c = GetParam();
    const int login = LoginDvr();
    const int64_t channel = c.channel == -2 ? 3 : c.channel;
    // Seeding with the command number gives each command its own content, so bytes of another
    // command's block would not match.
    const auto block = Pattern(static_cast<size_t>(c.size), static_cast<uint8_t>(c.command));
    ASSERT_TRUE(
        hub.SetBlock("10.0.0.1", "libmodel", static_cast<int>(c.device), static_cast<int>(channel), block));
    // The 16 extra bytes keep a marker behind the largest possible answer, so out[c.copied] exists
    // even when the whole block is copied.
    std::vector<uint8_t> out(static_cast<size_t>(c.size) + 16, 0xEE);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, c.command, 3, nullptr, out.data(), 0, 0, false));
    const auto read = Last("LM_GetConfig");
    // The caller passed a timeout of 0, which becomes 2000 here.
    EXPECT_EQ(read.ints, (std::vector<int64_t>{login, c.device, channel, c.size, 2000, 0}));
    EXPECT_EQ(memcmp(out.data(), block.data(), c.copied), 0);
    EXPECT_EQ(out[c.copied], 0xEE); // nothing past what the command hands back
}

// The cast matters for the last row: 0x8000019B does not fit a signed 32-bit int and becomes
// -2147483237, and it is this negative number, widened to 64 bits, that the recorded call has to
// match.
INSTANTIATE_TEST_SUITE_P(Commands, QuillonReadTest,
                         ::testing::Values(ReadCase{3, 90, 9224, -2, 9224}, ReadCase{5, 43, 2624, -1, 2624},
                                           ReadCase{6, 112, 224, -2, 224}, ReadCase{49, 105, 214660, -2, 552},
                                           ReadCase{51, static_cast<int32_t>(0x8000019B), 52, -2, 52}));

TEST_F(QuillonTest, FailedReadLeavesTheCallersBlockAlone)
{
    const int login = LoginDvr();
    std::vector<uint8_t> out(9224, 0xEE);
    hub.ForceResult("LM_GetConfig", 0);
    EXPECT_FALSE(api.Kavo_GetDevConfig(login, 3, 0, nullptr, out.data(), 500, 0, false));
    // A timeout other than 0 is passed on as given.
    EXPECT_EQ(Last("LM_GetConfig").ints[4], 500);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), 9224);
    // Three refusals by argument: no output buffer, an unknown command, and a sub type of command
    // 62 beyond the known 0 to 2. The last is refused although the raw flag is set.
    EXPECT_FALSE(api.Kavo_GetDevConfig(login, 3, 0, nullptr, nullptr, 0, 0, false));
    EXPECT_FALSE(api.Kavo_GetDevConfig(login, 77, 0, nullptr, out.data(), 0, 0, false));
    EXPECT_FALSE(api.Kavo_GetDevConfig(login, 62, 0, nullptr, out.data(), 0, 3, true));
}

TEST_F(QuillonTest, ChannelNamesComeInBothDeviceFormats)
{
    const int login = LoginDvr();
    auto names = std::make_unique<RZ_CHANNELNAME_CFG>();
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, KAVO_CFG_CHANNEL_NAMES, -1, nullptr, names.get(), 0, 0, false));
    EXPECT_EQ(names->entries[2].channel, 2);
    EXPECT_STREQ(names->entries[2].name, "CH03");
    // The simulated device has 4 channels, so the fifth name is empty.
    EXPECT_STREQ(names->entries[4].name, "");

    // Devices that set the name format answer with the compact block, names in their code page.
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", LM_CMD_NAME_FORMAT, -1, {1}));
    std::vector<uint8_t> compact(CQuillonConfig::kNameBlock103, 0);
    // The compact block is a 4-byte head followed by 36-byte entries, each a channel number and
    // then a name. Entry 1 thus starts at 4 + 36 = 40 and its name at 44. The number 9 differs
    // from the index to show that the device's own number is used.
    PutInt(compact, 4 + 36 * 1, 9);
    const char gbk[] = "\xC3\xC5"; // 门
    // Only the two character bytes are copied; the zeros already in the block terminate the name.
    memcpy(compact.data() + 4 + 36 * 1 + 4, gbk, 2);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", 103, -1, compact));
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, KAVO_CFG_CHANNEL_NAMES, -1, nullptr, names.get(), 0, 0, false));
    EXPECT_EQ(names->entries[1].channel, 9);
    // The same character in UTF-8: two bytes from the device become three for the host.
    EXPECT_STREQ(names->entries[1].name, "\xE9\x97\xA8");
}

TEST_F(QuillonTest, TalkFormatsBecomeTheHostsTable)
{
    const int login = LoginDvr();
    auto table = std::make_unique<Kavo_TalkFormatTable>();
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, KAVO_CFG_TALK_FORMATS, -1, nullptr, table.get(), 0, 0, false));
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(table->formats[0].encodeType, 14);
    EXPECT_EQ(table->formats[0].sampleRate, 8000);
    EXPECT_EQ(table->formats[0].reserved, 16);
    // A device count larger than the block holds is cut to what fits.
    std::vector<uint8_t> block(4932, 0);
    PutInt(block, 0, 100000);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", LM_CMD_TALK_FORMATS, -1, block));
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, KAVO_CFG_TALK_FORMATS, -1, nullptr, table.get(), 0, 0, false));
    // The host's table takes 64 formats, so the 100000 the device claims must neither be reported
    // nor used as a loop limit.
    EXPECT_EQ(table->count, 64);
}

// The device block starts with the number of routes, and each route takes 68 bytes: route number,
// number of points, then 4 bytes for each point. So the second point of the first route starts at
// 12 + 4 = 16, and the second route at 4 + 68 = 72.
TEST_F(QuillonTest, CruiseBlockFillsTheHostsRouteList)
{
    const int login = LoginDvr();
    std::vector<uint8_t> block(CQuillonConfig::kCruiseBlockSize, 0);
    PutInt(block, 0, 2);
    PutInt(block, 4, 5); // route 5
    PutInt(block, 8, 2); // two points
    block[12] = 3;       // preset
    block[13] = 10;      // dwell
    block[14] = 4;       // speed
    block[16] = 6;
    PutInt(block, 4 + 68, 7);
    PutInt(block, 4 + 68 + 4, 99); // more points than a device route holds
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", 91, 1, block));
    auto list = std::make_unique<Kavo_CruiseList>();
    // With marker bytes in the list, the zero count of the third route proves that unused routes
    // are cleared and not just skipped.
    memset(list.get(), 0xEE, sizeof *list);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, 4, 1, nullptr, list.get(), 0, 0, false));
    EXPECT_EQ(Last("LM_GetConfig").ints[3], CQuillonConfig::kCruiseBlockSize);
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->routes[0].route, 5);
    EXPECT_EQ(list->routes[0].count, 2);
    EXPECT_EQ(list->routes[0].points[0].preset, 3);
    EXPECT_EQ(list->routes[0].points[0].dwell, 10);
    EXPECT_EQ(list->routes[0].points[0].speed, 4);
    // The device block has no index for a point; it comes from the point's place in the route.
    EXPECT_EQ(list->routes[0].points[1].index, 1);
    EXPECT_EQ(list->routes[0].points[1].preset, 6);
    EXPECT_EQ(list->routes[1].route, 7);
    EXPECT_EQ(list->routes[1].count, CQuillonConfig::kCruisePoints);
    EXPECT_EQ(list->routes[2].count, 0);
}

TEST_F(QuillonTest, NetworkSettingsConvertBothWaysAndKeepTheRestOfTheDeviceBlock)
{
    const int login = LoginDvr();
    std::vector<uint8_t> device = Pattern(CQuillonConfig::kNetBlockSize, 1);
    // Clears the part that holds the texts, because they are copied below without terminators. The
    // noise behind it stays, to be compared after the write.
    memset(device.data(), 0, 100);
    memcpy(device.data() + CQuillonConfig::kNetIp, "10.0.0.1", 8);
    memcpy(device.data() + CQuillonConfig::kNetMask, "255.255.0.0", 11);
    memcpy(device.data() + CQuillonConfig::kNetGateway, "10.0.0.254", 10);
    memcpy(device.data() + CQuillonConfig::kNetMac, "00:11:22:33:44:01", 17);
    PutInt(device, CQuillonConfig::kNetPort, 8000);
    PutInt(device, CQuillonConfig::kNetSecondPort, 80);
    device[CQuillonConfig::kNetFlag] = 1;
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", 81, -1, device));
    RZ_NET_CONFIGURE net;
    memset(&net, 0xEE, sizeof net);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, KAVO_CFG_NETWORK, -1, nullptr, &net, 0, 0, false));
    EXPECT_STREQ(net.ip, "10.0.0.1");
    EXPECT_STREQ(net.mask, "255.255.0.0");
    EXPECT_STREQ(net.gateway, "10.0.0.254");
    EXPECT_STREQ(net.text, "00:11:22:33:44:01");
    EXPECT_EQ(net.port, 8000);
    EXPECT_EQ(net.value100, 80);
    EXPECT_EQ(net.value104, 1);
    EXPECT_EQ(net.flags[0], 1);

    strcpy(net.ip, "10.0.0.77");
    net.port = 9000;
    // The caller's channel 0 is not used: the recorded write goes to channel -1, like the read.
    ASSERT_TRUE(api.Kavo_SetDevConfig(login, KAVO_CFG_NETWORK, 0, &net, KAVO_NET_SUBTYPE_ADDRESS, false));
    const auto write = Last("LM_SetConfig");
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 81, -1, CQuillonConfig::kNetBlockSize, 1000}));
    ASSERT_EQ(write.data.size(), static_cast<size_t>(CQuillonConfig::kNetBlockSize));
    EXPECT_STREQ(reinterpret_cast<const char*>(write.data.data()), "10.0.0.77");
    int32_t port;
    memcpy(&port, write.data.data() + CQuillonConfig::kNetPort, 4);
    EXPECT_EQ(port, 9000);
    // From byte 101 on, the device's own noise must come back unchanged. That works only if the
    // write starts from the block the device has now and replaces just the converted fields.
    EXPECT_TRUE(std::equal(device.begin() + 101, device.end(), write.data.begin() + 101));
}

// Like ReadCase, but for writes that pass the caller's block on unchanged. The timeout belongs to
// the command, as the caller has no argument for it: -1, 1000 or 2000.
struct WriteCase
{
    int command;
    int64_t device;
    int64_t size;
    int64_t channel; // -2: the caller's channel
    int64_t timeoutMs;
};

class QuillonWriteTest : public QuillonTest, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(QuillonWriteTest, CommandWritesTheCallersBlock)
{
    const WriteCase c = GetParam();
    const int login = LoginDvr();
    const auto block = Pattern(static_cast<size_t>(c.size), 3);
    // No size is passed, so the plugin takes the length from the command and the caller's buffer
    // must be at least that long. Command 42 needs the raw flag here, since without it the block
    // is converted.
    ASSERT_TRUE(api.Kavo_SetDevConfig(login, c.command, 2, block.data(), 0, c.command == 42));
    const auto write = Last("LM_SetConfig");
    EXPECT_EQ(write.ints,
              (std::vector<int64_t>{login, c.device, c.channel == -2 ? 2 : c.channel, c.size, c.timeoutMs}));
    EXPECT_EQ(write.data, block);
}

INSTANTIATE_TEST_SUITE_P(Commands, QuillonWriteTest,
                         ::testing::Values(WriteCase{3, 90, 9224, -2, -1}, WriteCase{4, 91, 552, -2, -1},
                                           WriteCase{5, 43, 2624, -1, 1000}, WriteCase{6, 112, 224, -2, 1000},
                                           WriteCase{11, 92, 36, -2, -1}, WriteCase{13, 94, 40, -2, -1},
                                           WriteCase{15, 96, 4, -2, -1}, WriteCase{42, 87, 18364, -2, 2000},
                                           WriteCase{51, static_cast<int32_t>(0x8000019B), 52, -2, 1000}));

// Command 10 uses neither the caller's block nor the caller's channel: whatever is passed, 24 zero
// bytes go to channel 0. The refused commands must fail before a write reaches the SDK.
TEST_F(QuillonTest, WriteTenSendsZerosAndUnknownCommandsFail)
{
    const int login = LoginDvr();
    const auto block = Pattern(64, 9);
    ASSERT_TRUE(api.Kavo_SetDevConfig(login, 10, 5, block.data(), 0, false));
    const auto write = Last("LM_SetConfig");
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 231, 0, 24, 2000}));
    EXPECT_EQ(write.data, std::vector<uint8_t>(24, 0));
    hub.ClearCalls();
    EXPECT_FALSE(api.Kavo_SetDevConfig(login, 2, 0, block.data(), 0, false));
    EXPECT_FALSE(api.Kavo_SetDevConfig(login, 62, 0, block.data(), 5, true));
    EXPECT_FALSE(api.Kavo_SetDevConfig(login, 3, 0, nullptr, 0, false));
    EXPECT_TRUE(Calls("LM_SetConfig").empty());
}

namespace
{

// Selects which host structure a command uses, and with it the device block to plant, the checks
// and the changes.
enum class BlockKind
{
    MainStreams, // command 42
    Streams,     // command 50
    Schedules    // commands 61 and 62
};

// Schedules leaves the switch by break and shares the final return, so every path returns a value
// while the switch still names each kind.
size_t HostSize(BlockKind kind)
{
    switch (kind)
    {
    case BlockKind::MainStreams:
        return sizeof(CQuillonConfig::MainStreamBlock);
    case BlockKind::Streams:
        return sizeof(CQuillonConfig::StreamBlock);
    case BlockKind::Schedules:
        break;
    }
    return sizeof(CQuillonConfig::ScheduleBlock);
}

// Byte offset of a channel's main or sub stream settings in the device block. The channels lie one
// after another, with the sub stream at a fixed distance inside each.
size_t StreamAt(int channel, bool sub)
{
    return LM_STREAMS_FIRST + static_cast<size_t>(channel) * LM_STREAMS_CHANNEL_SIZE +
           (sub ? LM_STREAMS_SUB : 0);
}

size_t ScheduleAt(int channel)
{
    return LM_SCHEDULE_FIRST + static_cast<size_t>(channel) * LM_SCHEDULE_CHANNEL_SIZE;
}

// A device block of noise with sound settings in every channel: bit rates that are whole KiB/s, so that
// every channel the host leaves alone is written back as it was.
std::vector<uint8_t> DeviceBlock(BlockKind kind)
{
    if (kind == BlockKind::Schedules)
    {
        auto block = Pattern(LM_SCHEDULE_SIZE, 5);
        // The count says 4 although all channels are filled in, so the checks on channel 5 and
        // above show that conversion does not stop at the count.
        PutInt(block, LM_SCHEDULE_COUNT, 4);
        for (int c = 0; c < CQuillonConfig::kChannels; ++c)
            block[ScheduleAt(c) + LM_SCHEDULE_ON] = static_cast<uint8_t>(c % 2);
        const size_t week = ScheduleAt(5) + LM_SCHEDULE_SLOTS;
        block[week] = 0x05;                                 // Sunday 00:00 and 01:00 set, 00:30 clear
        // A day takes 6 bytes with one bit for each half hour, lowest bit first. Bit 7 of byte 5
        // is slot 5 * 8 + 7 = 47, the last of the day.
        block[week + 6 * LM_SCHEDULE_DAY_BYTES + 5] = 0x80; // Saturday 23:30 set
        return block;
    }
    auto block = Pattern(LM_STREAMS_SIZE, 11);
    PutInt(block, LM_STREAMS_COUNT, 4);
    for (int c = 0; c < CQuillonConfig::kChannels; ++c)
        for (bool sub : {false, true})
        {
            const size_t at = StreamAt(c, sub);
            block[at + LM_STREAM_VIDEO] = 1;
            block[at + LM_STREAM_AUDIO] = sub ? 0 : 1;
            PutInt(block, at + LM_STREAM_RESOLUTION, sub ? 1 : 3);
            PutInt(block, at + LM_STREAM_FRAME_RATE, 25 - c / 2);
            PutInt(block, at + LM_STREAM_RATE_MODE, c % 2);
            // Channel 5 gets 8192 * 6 = 49152 kbit/s for its main stream, which reads as 6000
            // KiB/s, and a quarter of that, 12288, for its sub stream, which reads as 1500.
            PutInt(block, at + LM_STREAM_BIT_RATE, 8192 * (c + 1) / (sub ? 4 : 1));
            PutInt(block, at + LM_STREAM_QUALITY, c % 6);
            PutInt(block, at + LM_STREAM_KEY_INTERVAL, 50);
        }
    return block;
}

// Repeats the formulas of DeviceBlock, so the two must be changed together. Only the bit rate
// differs, because the host's unit is not the device's.
void ExpectStream(const CQuillonConfig::StreamSettings& s, int channel, bool sub)
{
    EXPECT_EQ(s.resolution, sub ? 1 : 3);
    EXPECT_EQ(s.frameRate, 25 - channel / 2);
    EXPECT_EQ(s.bitRateMode, channel % 2);
    EXPECT_EQ(s.bitRateKiBps, 1000 * (channel + 1) / (sub ? 4 : 1)); // kbit/s × 1000 ÷ 8192
    EXPECT_EQ(s.quality, channel % 6);
    EXPECT_EQ(s.keyFrameInterval, 50);
}

// Checks what a read of DeviceBlock(kind) gives, changes channel 5 of the host's block and returns the
// device block the change must leave behind.
std::vector<uint8_t> CheckAndChange(BlockKind kind, std::vector<uint8_t>& hostBytes,
                                    std::vector<uint8_t> device)
{
    using namespace CQuillonConfig;
    // The host's bytes are changed in place, and they are what the test writes next. `device` is a
    // copy, so the planted block stays as it was and the changed copy becomes the expected write.
    switch (kind)
    {
    case BlockKind::MainStreams:
    {
        auto* host = reinterpret_cast<MainStreamBlock*>(hostBytes.data());
        // The channel the read asked for, while the entries still cover all channels.
        EXPECT_EQ(host->channel, 3);
        EXPECT_EQ(host->count, 4);
        const MainStreamEntry& e = host->entries[5];
        EXPECT_EQ(e.channel, 5);
        EXPECT_EQ(e.video, 1);
        EXPECT_EQ(e.audio, 1);
        ExpectStream(e.settings, 5, false);
        EXPECT_EQ(host->entries[31].channel, 31);
        ExpectStream(host->entries[31].settings, 31, false);

        host->entries[5].video = 0;
        host->entries[5].settings.frameRate = 7;
        // With numbers: 512 * 8192 / 1000 = 4194.304. Sent as 4194 it would read back as 511,
        // because the division drops the fraction; 4195 gives 512 again.
        host->entries[5].settings.bitRateKiBps = 512; // 4194.3 kbit/s: rounded up, so it reads back as 512
        device[StreamAt(5, false) + LM_STREAM_VIDEO] = 0;
        PutInt(device, StreamAt(5, false) + LM_STREAM_FRAME_RATE, 7);
        PutInt(device, StreamAt(5, false) + LM_STREAM_BIT_RATE, 4195);
        return device;
    }
    case BlockKind::Streams:
    {
        auto* host = reinterpret_cast<StreamBlock*>(hostBytes.data());
        EXPECT_EQ(host->count, 4);
        EXPECT_EQ(host->main[5].channel, 5);
        EXPECT_EQ(host->main[5].stream, 0);
        EXPECT_EQ(host->main[5].audio, 1);
        ExpectStream(host->main[5].settings, 5, false);
        EXPECT_EQ(host->sub[5].channel, 5);
        EXPECT_EQ(host->sub[5].stream, 1);
        EXPECT_EQ(host->sub[5].audio, 0);
        ExpectStream(host->sub[5].settings, 5, true);

        host->sub[5].audio = 1;
        host->sub[5].settings.bitRateMode = 1;
        // Rounded up to 525 for the same reason: 524 would read back as 63.
        host->sub[5].settings.bitRateKiBps = 64; // 524.288 kbit/s
        device[StreamAt(5, true) + LM_STREAM_AUDIO] = 1;
        PutInt(device, StreamAt(5, true) + LM_STREAM_RATE_MODE, 1);
        PutInt(device, StreamAt(5, true) + LM_STREAM_BIT_RATE, 525);
        return device;
    }
    case BlockKind::Schedules:
        break;
    }
    auto* host = reinterpret_cast<ScheduleBlock*>(hostBytes.data());
    EXPECT_EQ(host->channel, 3);
    EXPECT_EQ(host->count, 4);
    ScheduleEntry& e = host->entries[5];
    EXPECT_EQ(e.channel, 5);
    EXPECT_EQ(e.on, 1);
    EXPECT_EQ(host->entries[4].on, 0);
    EXPECT_EQ(e.timeSlots[0][0], kSlotSet);
    EXPECT_EQ(e.timeSlots[0][1], kSlotClear);
    EXPECT_EQ(e.timeSlots[0][2], kSlotSet);
    EXPECT_EQ(e.timeSlots[0][3], kSlotClear);
    EXPECT_EQ(e.timeSlots[6][47], kSlotSet);
    // Walks the two-dimensional array as one run. A read must give each half hour one of the two
    // slot values, never 0.
    EXPECT_EQ(std::count(&e.timeSlots[0][0], &e.timeSlots[0][0] + kDays * kDaySlots, 0), 0);

    e.on = 0;
    e.timeSlots[0][0] = kSlotClear;
    e.timeSlots[0][1] = kSlotSet;
    e.timeSlots[0][2] = 0; // neither: the device's slot stays set
    e.timeSlots[6][47] = kSlotClear;
    device[ScheduleAt(5) + LM_SCHEDULE_ON] = 0;
    // 0x05 has bits 0 and 2 set. Clearing slot 0 and setting slot 1 leaves bits 1 and 2, which is
    // 0x06.
    device[ScheduleAt(5) + LM_SCHEDULE_SLOTS] = 0x06;
    device[ScheduleAt(5) + LM_SCHEDULE_SLOTS + 6 * LM_SCHEDULE_DAY_BYTES + 5] = 0x00;
    e.timeSlots[0][2] = kSlotSet; // what the next read shows
    return device;
}

} // namespace

// The device commands are reached through conversion here, so no sizes are listed: they follow
// from the kind of block.
struct ConvertCase
{
    int command;
    int subType;
    int64_t device;
    int64_t writeTimeoutMs;
    BlockKind kind;
};

class QuillonConvertTest : public QuillonTest, public ::testing::WithParamInterface<ConvertCase>
{
};

TEST_P(QuillonConvertTest, HostBlockRoundTripsThroughTheDeviceBlock)
{
    const ConvertCase c = GetParam();
    const int login = LoginDvr();
    const std::vector<uint8_t> device = DeviceBlock(c.kind);
    // Planted for channel 3 only, the channel both calls below name.
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", static_cast<int>(c.device), 3, device));

    const size_t hostSize = HostSize(c.kind);
    std::vector<uint8_t> host(hostSize + 16, 0xEE);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, c.command, 3, nullptr, host.data(), 0, c.subType, false));
    EXPECT_EQ(Last("LM_GetConfig").ints,
              (std::vector<int64_t>{login, c.device, 3, int64_t(device.size()), 2000, 0}));
    EXPECT_EQ(host[hostSize], 0xEE); // nothing past the host's block
    const std::vector<uint8_t> expectedDevice = CheckAndChange(c.kind, host, device);
    // The host's reserved bytes are neither filled by a read nor looked at by a write.
    std::fill(host.end() - 16 - 64, host.end() - 16, 0x5A);

    ASSERT_TRUE(api.Kavo_SetDevConfig(login, c.command, 3, host.data(), c.subType, false));
    const auto write = Last("LM_SetConfig");
    EXPECT_EQ(write.ints,
              (std::vector<int64_t>{login, c.device, 3, int64_t(device.size()), c.writeTimeoutMs}));
    // Compares the whole block. The noise in bytes that the host's structure has no field for must
    // survive, and the 0x5A put into the host's last 64 bytes must not appear.
    EXPECT_EQ(write.data, expectedDevice);

    std::vector<uint8_t> again(hostSize + 16, 0xEE);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, c.command, 3, nullptr, again.data(), 0, c.subType, false));
    // The second read starts from a buffer full of 0xEE and is expected to return zeros in these
    // 64 bytes, so they are zeroed here before the comparison. The 16 bytes behind the structure
    // still hold 0xEE in both buffers.
    std::fill(host.end() - 16 - 64, host.end() - 16, 0);
    EXPECT_EQ(again, host);
}

// Commands 42 and 50 convert the same device block into different host structures. The sub type of
// command 62 selects one of three consecutive device commands.
INSTANTIATE_TEST_SUITE_P(
    Commands, QuillonConvertTest,
    ::testing::Values(ConvertCase{42, 0, LM_CMD_STREAMS, 2000, BlockKind::MainStreams},
                      ConvertCase{50, 0, LM_CMD_STREAMS, 1000, BlockKind::Streams},
                      ConvertCase{61, 0, LM_CMD_RECORD_SCHEDULE, 2000, BlockKind::Schedules},
                      ConvertCase{62, 0, LM_CMD_ALARM_SCHEDULE, 2000, BlockKind::Schedules},
                      ConvertCase{62, 1, LM_CMD_ALARM_SCHEDULE + 1, 2000, BlockKind::Schedules},
                      ConvertCase{62, 2, LM_CMD_ALARM_SCHEDULE + 2, 2000, BlockKind::Schedules}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) {
        // The sub type is part of the name because command 62 occurs three times and GoogleTest
        // requires unique names.
        return "Command" + std::to_string(info.param.command) + "SubType" +
               std::to_string(info.param.subType);
    });

// No block is planted here, so the answers are what the simulated device starts with.
TEST_F(QuillonTest, FreshDeviceAnswersItsOwnStreamSettings)
{
    const int login = LoginDvr();
    CQuillonConfig::StreamBlock streams;
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, 50, -1, nullptr, &streams, 0, 0, false));
    EXPECT_EQ(streams.count, 4);
    EXPECT_EQ(streams.main[0].video, 1);
    // 1024 * 1000 / 8192 is exactly 125, so no rounding is involved.
    EXPECT_EQ(streams.main[0].settings.bitRateKiBps, 125); // 1024 kbit/s
    EXPECT_GT(streams.main[0].settings.frameRate, streams.sub[0].settings.frameRate);
    EXPECT_EQ(streams.main[4].video, 0); // past the device's channels

    auto schedules = std::make_unique<CQuillonConfig::ScheduleBlock>();
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, 61, -1, nullptr, schedules.get(), 0, 0, false));
    EXPECT_EQ(schedules->count, 4);
    // Day 3 counted from Sunday is Wednesday, and slot 20 begins at 10:00.
    EXPECT_EQ(schedules->entries[0].timeSlots[3][20], CQuillonConfig::kSlotClear);
    EXPECT_FALSE(api.Kavo_GetDevConfig(login, 62, -1, nullptr, schedules.get(), 0, 3, false));
}

// The last argument asks for a raw write. Command 42 then passes the caller's bytes through, but
// command 50 still converts, as the device's block size in the recorded write shows.
TEST_F(QuillonTest, StreamSettingsAreConvertedEvenWhenWrittenRaw)
{
    const int login = LoginDvr();
    CQuillonConfig::StreamBlock streams;
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, 50, 0, nullptr, &streams, 0, 0, false));
    streams.main[1].settings.frameRate = 3;
    ASSERT_TRUE(api.Kavo_SetDevConfig(login, 50, 0, &streams, 0, true));
    const auto write = Last("LM_SetConfig");
    ASSERT_EQ(write.data.size(), static_cast<size_t>(LM_STREAMS_SIZE));
    int32_t frameRate = 0;
    memcpy(&frameRate, write.data.data() + StreamAt(1, false) + LM_STREAM_FRAME_RATE, 4);
    EXPECT_EQ(frameRate, 3);
    EXPECT_EQ(write.data[StreamAt(0, false) + LM_STREAM_VIDEO], 1); // the device's own block was the start
}
