// Quillon's configuration commands through the plain Kavo_GetDevConfig / Kavo_SetDevConfig exports.
#include "QuillonHost.h"

#include "CQuillonConfig.h"

#include <cstring>

namespace
{

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

} // namespace

struct ReadCase
{
    int command;
    int64_t device;
    int64_t size;
    int64_t channel; // -2: the caller's channel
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
    const auto block = Pattern(static_cast<size_t>(c.size), static_cast<uint8_t>(c.command));
    ASSERT_TRUE(
        hub.SetBlock("10.0.0.1", "libmodel", static_cast<int>(c.device), static_cast<int>(channel), block));
    std::vector<uint8_t> out(static_cast<size_t>(c.size) + 16, 0xEE);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, c.command, 3, nullptr, out.data(), 0, 0, false));
    const auto read = Last("LM_GetConfig");
    EXPECT_EQ(read.ints, (std::vector<int64_t>{login, c.device, channel, c.size, 2000, 0}));
    EXPECT_EQ(memcmp(out.data(), block.data(), c.copied), 0);
    EXPECT_EQ(out[c.copied], 0xEE); // nothing past what the command hands back
}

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
    EXPECT_EQ(Last("LM_GetConfig").ints[4], 500);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), 9224);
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
    EXPECT_STREQ(names->entries[4].name, "");

    // Devices that set the name format answer with the compact block, names in their code page.
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", LM_CMD_NAME_FORMAT, -1, {1}));
    std::vector<uint8_t> compact(CQuillonConfig::kNameBlock103, 0);
    PutInt(compact, 4 + 36 * 1, 9);
    const char gbk[] = "\xC3\xC5"; // 门
    memcpy(compact.data() + 4 + 36 * 1 + 4, gbk, 2);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", "libmodel", 103, -1, compact));
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, KAVO_CFG_CHANNEL_NAMES, -1, nullptr, names.get(), 0, 0, false));
    EXPECT_EQ(names->entries[1].channel, 9);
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
    EXPECT_EQ(table->count, 64);
}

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
    memset(list.get(), 0xEE, sizeof *list);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, 4, 1, nullptr, list.get(), 0, 0, false));
    EXPECT_EQ(Last("LM_GetConfig").ints[3], CQuillonConfig::kCruiseBlockSize);
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->routes[0].route, 5);
    EXPECT_EQ(list->routes[0].count, 2);
    EXPECT_EQ(list->routes[0].points[0].preset, 3);
    EXPECT_EQ(list->routes[0].points[0].dwell, 10);
    EXPECT_EQ(list->routes[0].points[0].speed, 4);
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
    ASSERT_TRUE(api.Kavo_SetDevConfig(login, KAVO_CFG_NETWORK, 0, &net, KAVO_NET_SUBTYPE_ADDRESS, false));
    const auto write = Last("LM_SetConfig");
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 81, -1, CQuillonConfig::kNetBlockSize, 1000}));
    ASSERT_EQ(write.data.size(), static_cast<size_t>(CQuillonConfig::kNetBlockSize));
    EXPECT_STREQ(reinterpret_cast<const char*>(write.data.data()), "10.0.0.77");
    int32_t port;
    memcpy(&port, write.data.data() + CQuillonConfig::kNetPort, 4);
    EXPECT_EQ(port, 9000);
    EXPECT_TRUE(std::equal(device.begin() + 101, device.end(), write.data.begin() + 101));
}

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
