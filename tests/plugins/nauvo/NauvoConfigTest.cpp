/*
 * Checks how Kavo_GetDevConfig and Kavo_SetDevConfig turn a host command number into SDK
 * configuration calls and convert the blocks between the two layouts. A typical test places an SDK
 * block in the simulator, runs a command, then compares the recorded call and the bytes at known
 * offsets. For the plain get and set calls the recorded integers are login, configuration number,
 * channel, size and time-out, in that order. The fixture logs in and then clears the call log, so
 * what a test finds there comes from its own commands. Parameter tables cover the blocks copied
 * unchanged, the refusals and the build-date gates.
 */
#include "NauvoHost.h"

#include <cstring>
#include <ctime>
#include <numeric>
#include <utility>

using simdev::DeviceKind;
using simdev::SimCall;

namespace
{

const char kSpace[] = "netsdk"; // the stand-in's configuration space in the simulator

// Each byte is the seed plus seven times its index, modulo 256: seed 3 gives 3, 10, 17. Since 7 is
// odd the sequence repeats only after 256 bytes, so a copy shifted by less than that differs in
// each byte.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// memcpy reads the integer in this machine's byte order at any offset, aligned or not.
int32_t I(const uint8_t* p, int offset)
{
    int32_t v;
    memcpy(&v, p + offset, 4);
    return v;
}

void PutI(uint8_t* p, int offset, int32_t v)
{
    memcpy(p + offset, &v, 4);
}

class NauvoConfigTest : public NauvoTest
{
protected:
    void SetUp() override
    {
        NauvoTest::SetUp();
        login = LoginDvr();
        ASSERT_GT(login, 0);
        // The calls made by the login are dropped here. NauvoRefusedTest relies on it, as it
        // expects an empty log after a refused command.
        hub.ClearCalls();
    }
    void TearDown() override
    {
        api.Kavo_Logout(login);
        NauvoTest::TearDown();
    }
    // The last argument, false, sends the command through the plugin's table;
    // RawAccessBypassesTheTable passes true instead. A timeoutMs of 0 leaves the time-out to the
    // plugin: command 53 then uses 2000.
    bool Get(int command, int channel, void* out, int timeoutMs = 0, int subType = 0,
             const void* cond = nullptr)
    {
        return api.Kavo_GetDevConfig(login, command, channel, cond, out, timeoutMs, subType, false);
    }
    bool Set(int command, int channel, const void* in, int subType = 0)
    {
        return api.Kavo_SetDevConfig(login, command, channel, in, subType, false);
    }
    // A device with the given build date and firmware, logged in.
    int LoginDevice(const std::string& address, int year, int month, int day, const std::string& firmware)
    {
        simdev::DeviceConfig d = MakeDevice(address, DeviceKind::Nvr, 0, 8);
        d.buildYear = year;
        d.buildMonth = month;
        d.buildDay = day;
        d.firmware = firmware;
        hub.AddDevice(d);
        Dev_Login_Info info{};
        // This login bypasses Login(), so the handle is not in m_logins and the tests that use it
        // call Kavo_Logout themselves.
        return api.Kavo_LoginDevice(address.c_str(), 8000, "admin", "pw", &info, KAVO_LOGIN_DIRECT);
    }
    int login = 0;
};

// ---- blocks passed unchanged -----------------------------------------------------------------------

struct CopyGetCase
{
    // What the host passes. Not each command honours timeoutArg: 53 with 4500 expects 4500 at the
    // SDK, while 46 with 700 still expects 2000.
    int command, channel, timeoutArg;
    // What the SDK must receive, and outOffset, the place in the host's buffer where the block
    // must land.
    int cfg, size, sdkChannel, sdkTimeout, outOffset;
};

class NauvoCopyGetTest : public NauvoConfigTest, public ::testing::WithParamInterface<CopyGetCase>
{
};

TEST_P(NauvoCopyGetTest, ReadsTheSdkConfiguration)
{
    const CopyGetCase& c = GetParam();
    const auto block = Pattern(static_cast<size_t>(c.size), static_cast<uint8_t>(c.command));
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, c.cfg, c.sdkChannel, block));
    // Sixteen guard bytes follow the block, and the last of them is checked at the end. For
    // command 50 on channel 2 the buffer is 792 + 396 + 16 = 1204 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(c.outOffset + c.size) + 16, 0xEE);
    ASSERT_TRUE(Get(c.command, c.channel, out.data(), c.timeoutArg));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints,
              (std::vector<int64_t>{login, c.cfg, c.sdkChannel, c.size, c.sdkTimeout}));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin() + c.outOffset));
    EXPECT_EQ(out.back(), 0xEE);
}

// Channels are handled in three ways. Command 50 on channel 2 reads one 396-byte entry into its
// place in the host array, 2 * 396 = 792, and with -1 reads 32 entries, 12672 bytes, at offset 0.
// Command 138 passes channel 6 on but writes at offset 0. Command 111 ignores channel 4 and asks
// for -1.
INSTANTIATE_TEST_SUITE_P(
    Commands, NauvoCopyGetTest,
    ::testing::Values(
        CopyGetCase{45, 5, 0, 11, 3204, 0, 2000, 0}, CopyGetCase{46, -1, 700, 84, 3204, 0, 2000, 0},
        CopyGetCase{53, -1, 0, 93, 1028, 0, 2000, 0}, CopyGetCase{53, -1, 4500, 93, 1028, 0, 4500, 0},
        CopyGetCase{54, 3, 0, 9, 252, 3, 3000, 0}, CopyGetCase{50, 2, 0, 19, 396, 2, 2000, 2 * 396},
        CopyGetCase{50, -1, 900, 19, 12672, -1, 900, 0}, CopyGetCase{101, 5, 0, 23, 1360, 5, 3000, 5 * 1360},
        CopyGetCase{111, 4, 0, 36, 516, -1, 1000, 0}, CopyGetCase{112, -1, 0, 15, 324, -1, 1000, 0},
        CopyGetCase{113, -1, 0, 38, 1680, -1, 1000, 0}, CopyGetCase{116, -1, 0, 65, 16, -1, 1000, 0},
        CopyGetCase{120, -1, 0, 67, 1404, -1, 1000, 0}, CopyGetCase{126, -1, 0, 69, 1380, -1, 1000, 0},
        CopyGetCase{129, -1, 0, 82, 68, -1, 1000, 0}, CopyGetCase{138, 6, 0, 34, 2504, 6, 3000, 0},
        CopyGetCase{141, 1, 0, 115, 324, 1, 3000, 0}, CopyGetCase{142, 2, 0, 114, 4, 2, 3000, 0},
        CopyGetCase{143, 3, 0, 116, 2052, 3, 3000, 0}));

struct CopySetCase
{
    int command, channel;
    // hostSize is the whole block the host holds; size and inOffset mark the part of it that goes
    // to the SDK.
    int cfg, size, sdkChannel, sdkTimeout, inOffset, hostSize;
};

class NauvoCopySetTest : public NauvoConfigTest, public ::testing::WithParamInterface<CopySetCase>
{
};

TEST_P(NauvoCopySetTest, WritesTheSdkConfiguration)
{
    const CopySetCase& c = GetParam();
    const auto in = Pattern(static_cast<size_t>(c.hostSize), static_cast<uint8_t>(c.command));
    ASSERT_TRUE(Set(c.command, c.channel, in.data()));
    const SimCall call = Last("NET_SDK_SetDevConfig");
    EXPECT_EQ(call.ints, (std::vector<int64_t>{login, c.cfg, c.sdkChannel, c.size, c.sdkTimeout}));
    // Comparing whole vectors checks the length as well as the bytes. For command 43 on channel 3
    // these are host bytes 180 to 239.
    EXPECT_EQ(call.data, std::vector<uint8_t>(in.begin() + c.inOffset, in.begin() + c.inOffset + c.size));
}

// The one-channel rows include last entries: command 44 on channel 31 starts at 31 * 60 = 1860 and
// ends at 1920, and command 101 on channel 63 starts at 85680 and ends at 87040. Command 141
// differs from its read: the get passes its channel on, the set sends -1.
INSTANTIATE_TEST_SUITE_P(Commands, NauvoCopySetTest,
                         ::testing::Values(CopySetCase{43, 3, 21, 60, 3, 2000, 180, 1920},
                                           CopySetCase{43, -1, 21, 1920, -1, 2000, 0, 1920},
                                           CopySetCase{44, 31, 83, 60, 31, 2000, 1860, 1920},
                                           CopySetCase{101, 63, 23, 1360, 63, 3000, 63 * 1360, 87040},
                                           CopySetCase{111, 2, 36, 516, -1, 2000, 0, 516},
                                           CopySetCase{117, -1, 60, 208, -1, 2000, 0, 208},
                                           CopySetCase{128, -1, 81, 120, -1, 2000, 0, 120},
                                           CopySetCase{132, -1, 3, 4272, -1, 2000, 0, 4272},
                                           CopySetCase{135, -1, 6, 4196, -1, 2000, 0, 4196},
                                           CopySetCase{137, -1, 8, 100, -1, 2000, 0, 100},
                                           CopySetCase{141, 4, 115, 324, -1, 2000, 0, 324},
                                           CopySetCase{142, 4, 114, 4, -1, 2000, 0, 4}));

struct RefusedCase
{
    const char* name;
    bool set;
    int command, channel;
    int subType = 0;
};

class NauvoRefusedTest : public NauvoConfigTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(NauvoRefusedTest, RefusesWithoutCallingTheSdk)
{
    const RefusedCase& c = GetParam();
    // Larger than the biggest block used in these tests, the 678660 bytes of command 49, so a
    // command that ran after all would stay within the buffer.
    std::vector<uint8_t> buffer(700000, 0x5A);
    const bool result = c.set ? Set(c.command, c.channel, buffer.data(), c.subType)
                              : Get(c.command, c.channel, buffer.data(), 0, c.subType);
    EXPECT_FALSE(result);
    EXPECT_TRUE(hub.Calls().empty());
    // A refusal must come before the output is cleared as well as before the SDK is called. A read
    // that fails later may clear it, as Capabilities shows.
    EXPECT_EQ(buffer[0], 0x5A);
}

// Several rows sit just outside an accepted value: channel 32 for command 43, whose last entry is
// 31; sub-types 3 and 7 for command 62, which takes 0, 1 and 2; channel 1 for command 110, which
// answers 0 and 2; and channel 0 for command 139, which works with -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NauvoRefusedTest,
    ::testing::Values(RefusedCase{"GetDecoder5", false, 5, -1}, RefusedCase{"GetUnknown999", false, 999, -1},
                      RefusedCase{"SetChannelNames", true, 1, -1}, RefusedCase{"SetTalkFormats", true, 2, -1},
                      RefusedCase{"Set45", true, 45, -1}, RefusedCase{"Set120", true, 120, -1},
                      RefusedCase{"Get131", false, 131, -1}, RefusedCase{"Capabilities1", false, 110, 1},
                      RefusedCase{"Upgrade139Channel0", true, 139, 0},
                      RefusedCase{"Get43Channel32", false, 43, 32},
                      RefusedCase{"Set61Channel40", true, 61, 40}, RefusedCase{"Linkage3", false, 62, -1, 3},
                      RefusedCase{"SetLinkage7", true, 62, 0, 7},
                      RefusedCase{"UserListWithoutCondition", false, 32, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// In raw mode the command number is used as the configuration number: 77 reaches the SDK as 77,
// with the channel unchanged, size 0 and a time-out of 2000.
TEST_F(NauvoConfigTest, RawAccessBypassesTheTable)
{
    uint8_t out[16] = {};
    EXPECT_TRUE(api.Kavo_GetDevConfig(login, 77, 4, nullptr, out, 0, 0, true));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{login, 77, 4, 0, 2000}));
    EXPECT_TRUE(api.Kavo_SetDevConfig(login, 78, 5, out, 0, true));
    EXPECT_EQ(Last("NET_SDK_SetDevConfig").ints, (std::vector<int64_t>{login, 78, 5, 0, 2000}));
}

// ---- converted blocks ------------------------------------------------------------------------------

TEST_F(NauvoConfigTest, ChannelNamesAreConvertedFromTheDeviceCodePage)
{
    // The SDK block holds 32 names of 64 bytes, 2048 in all. Conversion can lengthen a name: the
    // six GBK bytes below become nine in UTF-8.
    std::vector<uint8_t> names(32 * 64, 0);
    memcpy(names.data() + 64, "\xCD\xA8\xB5\xC0\xD2\xBB", 6); // "通道一" in GBK
    memset(names.data() + 2 * 64, 'A', 64);                   // a name filling its field without terminator
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 31, -1, names));
    RZ_CHANNELNAME_CFG cfg;
    // The fill makes the empty name of entry 31 meaningful: its terminator must have been written
    // by the plugin, not left over from a zeroed buffer.
    memset(&cfg, 0xEE, sizeof cfg);
    ASSERT_TRUE(Get(KAVO_CFG_CHANNEL_NAMES, -1, &cfg));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{login, 31, -1, 2048, 1000}));
    EXPECT_EQ(cfg.entries[1].channel, 1);
    EXPECT_STREQ(cfg.entries[1].name, "\xE9\x80\x9A\xE9\x81\x93\xE4\xB8\x80");
    EXPECT_EQ(std::string(cfg.entries[2].name), std::string(64, 'A'));
    EXPECT_EQ(cfg.entries[31].channel, 31);
    EXPECT_STREQ(cfg.entries[31].name, "");
}

TEST_F(NauvoConfigTest, DeviceInformationBlock)
{
    std::vector<uint8_t> out(576, 0);
    ASSERT_TRUE(Get(31, -1, out.data(), 1500));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{login, 17, 0, 400, 1500}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), "DVR");
    // The 400-byte SDK block is rearranged, not copied. In the host block the texts at 16 and 272
    // have 256 bytes each, and the date at 528 has 32, which puts the four integers at 560 to 572.
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 16), "Dev 10.0.0.1");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 272), "V2.63.R01");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 528), "2018-05-06 00:00:00");
    EXPECT_EQ(I(out.data(), 560), 4);
    EXPECT_EQ(I(out.data(), 564), 2);
    EXPECT_EQ(I(out.data(), 568), 4);
    EXPECT_EQ(I(out.data(), 572), 0);
}

TEST_F(NauvoConfigTest, UserListConvertsNamesAndSetRestarts)
{
    std::vector<uint8_t> list(20484, 0);
    PutI(list.data(), 0, 1);
    // The first 4 skips the count and the second skips the start of the first entry, so the name
    // is at offset 8 on both sides. Its four GBK bytes become six in UTF-8.
    memcpy(list.data() + 4 + 4, "\xD3\xC3\xBB\xA7", 4); // "用户"
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 1013, -1, list));
    const uint8_t condition[8] = {};
    std::vector<uint8_t> out(20484, 0);
    ASSERT_TRUE(Get(32, -1, out.data(), 0, 0, condition));
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 8), "\xE7\x94\xA8\xE6\x88\xB7");
    // Command 32 reads the user list on a get but takes no block on a set, where it becomes a
    // device control with code 1. Command 140 sends code 0 with a longer time-out.
    EXPECT_TRUE(Set(32, -1, nullptr));
    EXPECT_EQ(Last("NET_SDK_DeviceControl").ints, (std::vector<int64_t>{login, 1, 2000}));
    EXPECT_TRUE(Set(140, -1, nullptr));
    EXPECT_EQ(Last("NET_SDK_DeviceControl").ints, (std::vector<int64_t>{login, 0, 5000}));
}

TEST_F(NauvoConfigTest, NetworkSettingsGet)
{
    std::vector<uint8_t> extra(252, 0);
    PutI(extra.data(), 64, 1);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 9, -1, extra));
    std::vector<uint8_t> flags(144, 0);
    // The value 5 is binary 101. The plugin spreads its bits over bytes, lowest first, so
    // net.flags must read 1, 0, 1, 0.
    PutI(flags.data(), 0, 5);
    PutI(flags.data(), 72, 1);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 37, -1, flags));
    RZ_NET_CONFIGURE net;
    memset(&net, 0xEE, sizeof net);
    ASSERT_TRUE(Get(KAVO_CFG_NETWORK, -1, &net));
    EXPECT_STREQ(net.ip, "10.0.0.1");
    EXPECT_STREQ(net.mask, "255.255.255.0");
    EXPECT_STREQ(net.gateway, "0.0.0.0");
    EXPECT_EQ(net.port, 8000);
    EXPECT_EQ(net.value104, 1);
    EXPECT_EQ(std::vector<uint8_t>(net.flags, net.flags + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(net.text[31], '\0');
}

TEST_F(NauvoConfigTest, NetworkSettingsSetReportsTheWrite)
{
    RZ_NET_CONFIGURE net;
    // The structure is filled by a read first, so the set below differs from the device's settings
    // just in the three fields changed here.
    ASSERT_TRUE(Get(KAVO_CFG_NETWORK, -1, &net));
    strcpy(net.ip, "10.0.0.200");
    net.port = 8100;
    net.value96 = 77;
    hub.ClearCalls();
    ASSERT_TRUE(Set(KAVO_CFG_NETWORK, -1, &net, KAVO_NET_SUBTYPE_ADDRESS));
    const SimCall read = Last("NET_SDK_GetDevConfig");
    // The set reads configuration 20 before it writes the block back, so fields outside the chosen
    // sub-type keep the device's values.
    EXPECT_EQ(read.ints, (std::vector<int64_t>{login, 20, -1, 144, -1}));
    const SimCall write = Last("NET_SDK_SetDevConfig");
    ASSERT_EQ(write.data.size(), 144u);
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 20, -1, 144, 1000}));
    const unsigned char ip[4] = {10, 0, 0, 200};
    // The address is stored as four bytes in reading order: 10, 0, 0, 200.
    EXPECT_EQ(memcmp(write.data.data() + 64, ip, 4), 0);
    EXPECT_EQ(I(write.data.data(), 80), 8100);
    EXPECT_EQ(I(write.data.data(), 76), 0); // sub-type 1 leaves the other fields
    EXPECT_EQ(Calls("NET_SDK_SetDevConfig").size(), 1u);

    // A write the device refuses is reported as a failure.
    hub.ForceResult("NET_SDK_SetDevConfig", 0);
    EXPECT_FALSE(Set(KAVO_CFG_NETWORK, -1, &net, KAVO_NET_SUBTYPE_ADDRESS));
    // Sub-type 0 also writes the flags block when the device has one.
    hub.ClearCalls();
    // A forced result serves one call. The refusal above was used up by the failed write, so both
    // writes here succeed without clearing it.
    ASSERT_TRUE(Set(KAVO_CFG_NETWORK, -1, &net, KAVO_NET_SUBTYPE_ALL));
    const auto writes = Calls("NET_SDK_SetDevConfig");
    ASSERT_EQ(writes.size(), 2u);
    // Offset 76 now holds value96, which the address sub-type left at 0. The order also matters:
    // configuration 20 is written first, then 37.
    EXPECT_EQ(I(writes[0].data.data(), 76), 77);
    EXPECT_EQ(writes[1].ints[1], 37);
    // Nothing is written when the first read fails.
    hub.ClearCalls();
    hub.ForceResult("NET_SDK_GetDevConfig", 0);
    EXPECT_FALSE(Set(KAVO_CFG_NETWORK, -1, &net, KAVO_NET_SUBTYPE_ADDRESS));
    EXPECT_TRUE(Calls("NET_SDK_SetDevConfig").empty());
}

TEST_F(NauvoConfigTest, ChannelDisplayBlock)
{
    // The host block is an 8-byte head and 32 entries of 168 bytes, 5384 in all. The SDK keeps the
    // same data in two blocks, 348 bytes a channel in configuration 30 and 64 bytes a name in
    // configuration 31.
    constexpr int kSize = 8 + 32 * 168;
    std::vector<uint8_t> display(32 * 348, 0);
    display[3 * 348 + 249] = 9;
    PutI(display.data(), 3 * 348 + 232, 1234);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 30, -1, display));
    std::vector<uint8_t> out(kSize, 0);
    ASSERT_TRUE(Get(42, 40, out.data(), 3000)); // an out-of-range channel fills every entry
    const auto reads = Calls("NET_SDK_GetDevConfig");
    ASSERT_EQ(reads.size(), 2u);
    // The command makes two reads and halves the caller's time-out between them, 3000 into 1500
    // each, so the total stays within what was asked.
    EXPECT_EQ(reads[0].ints[4], 1500);
    EXPECT_EQ(reads[1].ints[4], 1500);
    // Entry 3 starts at 8 + 3 * 168 = 512. Within an entry, SDK byte 249 goes to host byte 164 and
    // the integer at 232 goes to 132.
    EXPECT_EQ(out[8 + 3 * 168 + 164], 9);
    EXPECT_EQ(I(out.data(), 8 + 3 * 168 + 132), 1234);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 8 + 3 * 168 + 4), "CH04");

    // Writing the whole device applies every entry, names converted to the device's code page.
    memcpy(out.data() + 8 + 5 * 168 + 4, "\xE9\x80\x9A\0", 4);
    out[8 + 7 * 168 + 165] = 4;
    hub.ClearCalls();
    ASSERT_TRUE(Set(42, -1, out.data()));
    const auto writes = Calls("NET_SDK_SetDevConfig");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].ints[1], 30);
    // Host byte 165 of entry 7 goes to SDK byte 277, at 7 * 348 + 277 = 2713 in the block.
    EXPECT_EQ(writes[0].data[7 * 348 + 277], 4);
    EXPECT_EQ(writes[1].ints[1], 31);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(writes[1].data.data() + 5 * 64)), "\xCD\xA8");
    // Invalid UTF-8 in a name stops the command before anything is written.
    out[8 + 2 * 168 + 4] = 0xFF;
    // The byte 0xFF never occurs in UTF-8. The names are written second, yet they must be
    // converted before the first write, or the display block would already have changed when the
    // command fails.
    hub.ClearCalls();
    EXPECT_FALSE(Set(42, -1, out.data()));
    EXPECT_TRUE(Calls("NET_SDK_SetDevConfig").empty());
    // Without the device's names nothing is written: the names block goes back whole, and zeros
    // would wipe the names of every channel the write does not touch.
    out[8 + 2 * 168 + 4] = 'A';
    // Both the whole-device set and the one-channel set have to stop. The forced results are used
    // in call order, so the first read succeeds and the second fails.
    for (const int channel : {-1, 3})
    {
        hub.ClearCalls();
        hub.ForceResult("NET_SDK_GetDevConfig", 1); // the display block
        hub.ForceResult("NET_SDK_GetDevConfig", 0); // the names
        EXPECT_FALSE(Set(42, channel, out.data())) << channel;
        EXPECT_EQ(Calls("NET_SDK_GetDevConfig").size(), 2u) << channel;
        EXPECT_TRUE(Calls("NET_SDK_SetDevConfig").empty()) << channel;
    }
}

TEST_F(NauvoConfigTest, ClockSetWritesThisComputersTime)
{
    // The device clock starts at the beginning of the year 2000, far from the present, so the
    // five-second comparison below can pass only if the command has set it.
    hub.SetClock("10.0.0.1", 946684800);
    // The local year and month before and after the call: at the turn of a month or year the
    // written time may belong to either.
    const auto yearAndMonth = []
    {
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        // The year is made a full year, but the month keeps tm_mon's count from 0, as the SDK
        // block does: January is 0.
        return std::pair<int, int>(local.tm_year + 1900, local.tm_mon);
    };
    const std::pair<int, int> before = yearAndMonth();
    ASSERT_TRUE(Set(47, -1, nullptr));
    const std::pair<int, int> after = yearAndMonth();
    const time_t now = time(nullptr);
    const SimCall write = Last("NET_SDK_SetDevConfig");
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 18, 0, 192, 2000}));
    const std::pair<int, int> written(I(write.data.data(), 0), I(write.data.data(), 4));
    EXPECT_TRUE(written == before || written == after)
        << written.first << "-" << written.second << " is neither " << before.first << "-" << before.second
        << " nor " << after.first << "-" << after.second;
    EXPECT_NEAR(static_cast<double>(hub.DeviceTime("10.0.0.1")), static_cast<double>(now), 5.0);
    std::vector<uint8_t> clock(192, 0);
    // The channel does not matter to the clock: the host passes 3 and the SDK is asked for 0.
    ASSERT_TRUE(Get(47, 3, clock.data()));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{login, 18, 0, 192, 1000}));
    EXPECT_GE(I(clock.data(), 0), before.first);
    EXPECT_LE(I(clock.data(), 0), yearAndMonth().first);
}

TEST_F(NauvoConfigTest, Block48IsTheMiddleOfConfiguration9)
{
    const auto block = Pattern(252, 3);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 9, -1, block));
    std::vector<uint8_t> out(128, 0);
    ASSERT_TRUE(Get(48, 5, out.data()));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{login, 9, -1, 252, 1000}));
    // The host receives 128 of the 252 bytes, 60 to 187. With seed 3 the first of them is 3 + 60 *
    // 7 = 423, which is 167 modulo 256.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), block.begin() + 60));
}

struct GateCase
{
    const char* name;
    int year, month, day;
    // The configuration number and size that command 49 must use on this build date, and the size
    // for command 118.
    int cfg49, size49, size118;
};

class NauvoDateGateTest : public NauvoConfigTest, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(NauvoDateGateTest, BuildDateChoosesTheLayout)
{
    const GateCase& c = GetParam();
    // The firmware is the same for each case, so the build date alone decides the layout.
    const int dev = LoginDevice("10.0.0.20", c.year, c.month, c.day, "V2.63");
    ASSERT_GT(dev, 0);
    // The host block for command 49 is a 4-byte size word and 32 entries of 21208 bytes: 4 + 32 *
    // 21208 = 678660. The SDK side is 32 * 2296 = 73472 bytes in the old layout and 32 * 2952 =
    // 94464 in the new one.
    std::vector<uint8_t> block(678660, 0);
    hub.ClearCalls();
    ASSERT_TRUE(api.Kavo_GetDevConfig(dev, 49, -1, nullptr, block.data(), 0, 0, false));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{dev, c.cfg49, -1, c.size49, 1000}));
    EXPECT_EQ(I(block.data(), 0), 678660);
    EXPECT_EQ(I(block.data(), 4 + 21176), c.year); // the build date closes each channel entry
    ASSERT_TRUE(api.Kavo_GetDevConfig(dev, 118, -1, nullptr, block.data(), 0, 0, false));
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{dev, 59, -1, c.size118, 1000}));
    ASSERT_TRUE(api.Kavo_SetDevConfig(dev, 118, -1, block.data(), 0, false));
    EXPECT_EQ(Last("NET_SDK_SetDevConfig").ints, (std::vector<int64_t>{dev, 59, -1, c.size118, 2000}));
    api.Kavo_Logout(dev);
}

// The two gates have different edges. Command 49 changes on 2016-12-21 itself, with the day before
// still old. Command 118 changes after 2017-10-10: that day still uses 268 bytes and the next uses
// 332.
INSTANTIATE_TEST_SUITE_P(Dates, NauvoDateGateTest,
                         ::testing::Values(GateCase{"Before20161221", 2016, 12, 20, 79, 73472, 268},
                                           GateCase{"On20161221", 2016, 12, 21, 106, 94464, 268},
                                           GateCase{"On20171005", 2017, 10, 5, 106, 94464, 268},
                                           GateCase{"On20171010", 2017, 10, 10, 106, 94464, 268},
                                           GateCase{"On20171011", 2017, 10, 11, 106, 94464, 332}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NauvoConfigTest, IpChannelsConvertBothWays)
{
    const int dev = LoginDevice("10.0.0.21", 2018, 1, 1, "V2.63"); // new layout
    std::vector<uint8_t> sdk(2952, 0);
    PutI(sdk.data(), 0, 11);
    PutI(sdk.data(), 4, 22);
    PutI(sdk.data(), 12, 33);
    PutI(sdk.data(), 20, 9); // more sub-entries than a channel block holds: bounded to 4
    // The sub-entries start after a 24-byte head. On the host side they start at 56 within the
    // channel entry, and the fields inside them are in another order: the user name moves from 1
    // to 552 and the address from 129 to 36.
    uint8_t* sub = sdk.data() + 24;
    sub[0] = 1;
    memcpy(sub + 1, "user", 4);
    memcpy(sub + 129, "192.168.0.9", 11);
    PutI(sub, 724, 2); // protocol 2 -> host 5
    PutI(sub, 652, 66);
    ASSERT_TRUE(hub.SetBlock("10.0.0.21", kSpace, 106, 3, sdk));
    std::vector<uint8_t> block(678660, 0);
    ASSERT_TRUE(api.Kavo_GetDevConfig(dev, 49, 3, nullptr, block.data(), 0, 0, false));
    // Channel 3 starts at 4 + 3 * 21208 = 63628, after the size word and three entries.
    uint8_t* entry = block.data() + 4 + 3 * 21208;
    EXPECT_EQ(I(entry, 0), 11);
    EXPECT_EQ(I(entry, 8), 22);
    EXPECT_EQ(I(entry, 16), 33);
    EXPECT_EQ(I(entry, 52), 4);
    EXPECT_EQ(I(entry, 56), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(entry + 56 + 552), "user");
    EXPECT_STREQ(reinterpret_cast<char*>(entry + 56 + 36), "192.168.0.9");
    EXPECT_EQ(I(entry, 56 + 616), 5);
    EXPECT_EQ(I(entry, 56 + 620), 66);
    EXPECT_EQ(I(block.data(), 0), 0); // one channel leaves the size word alone

    // Protocol numbers are mapped in both directions: SDK 2 was read as host 5 above, and host 1
    // must be written as SDK 1.
    PutI(entry, 56 + 616, 1);
    PutI(entry, 56 + 640, 0);
    hub.ClearCalls();
    ASSERT_TRUE(api.Kavo_SetDevConfig(dev, 49, 3, block.data(), 0, false));
    const SimCall write = Last("NET_SDK_SetDevConfig");
    EXPECT_EQ(write.ints, (std::vector<int64_t>{dev, 106, 3, 2952, 6000}));
    // The bounded count of 4 is what goes back, not the 9 the device first reported.
    EXPECT_EQ(I(write.data.data(), 20), 4);
    EXPECT_EQ(I(write.data.data(), 24 + 724), 1);
    EXPECT_EQ(I(write.data.data(), 24 + 644), 0); // copied from the host for one channel
    EXPECT_EQ(write.data[24], 1);
    // Entry 32 would start at 4 + 32 * 21208 = 678660, exactly the end of the buffer, so the
    // channel has to be refused.
    EXPECT_EQ(api.Kavo_GetDevConfig(dev, 49, 32, nullptr, block.data(), 0, 0, false), false);
    api.Kavo_Logout(dev);
}

TEST_F(NauvoConfigTest, OldLayoutOneChannelSetReadsFirst)
{
    const int dev = LoginDevice("10.0.0.22", 2015, 6, 1, "V2.50");
    std::vector<uint8_t> block(678660, 0);
    hub.ClearCalls();
    ASSERT_TRUE(api.Kavo_SetDevConfig(dev, 49, 2, block.data(), 0, false));
    // A one-channel set in the old layout reads the 2296-byte channel block, then writes it back,
    // so a failed read must stop the write. The second half of the test checks that.
    EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{dev, 79, 2, 2296, 1000}));
    EXPECT_EQ(Last("NET_SDK_SetDevConfig").ints, (std::vector<int64_t>{dev, 79, 2, 2296, 2000}));
    hub.ClearCalls();
    hub.ForceResult("NET_SDK_GetDevConfig", 1); // device information
    hub.ForceResult("NET_SDK_GetDevConfig", 0); // the channel block
    EXPECT_FALSE(api.Kavo_SetDevConfig(dev, 49, 2, block.data(), 0, false));
    EXPECT_TRUE(Calls("NET_SDK_SetDevConfig").empty());
    api.Kavo_Logout(dev);
}

TEST_F(NauvoConfigTest, VersionGateIsKeptPerDevice)
{
    std::vector<uint8_t> block(12672, 0);
    const int oldDev = LoginDevice("10.0.0.23", 2018, 1, 1, "V2.62.R06");
    // Both devices are logged in before either is used. If the version were kept once for the
    // whole plugin, this later login would change how the older device is treated.
    const int newDev = LoginDevice("10.0.0.24", 2018, 1, 1, "V2.62.R07");
    hub.ClearCalls();
    ASSERT_TRUE(api.Kavo_SetDevConfig(oldDev, 50, 1, block.data(), 0, false));
    const auto oldCalls = hub.Calls();
    ASSERT_FALSE(oldCalls.empty());
    EXPECT_EQ(oldCalls.back().function, "NET_SDK_GetDevConfig"); // an older device is read once more
    EXPECT_EQ(oldCalls.back().ints[1], 19);
    hub.ClearCalls();
    ASSERT_TRUE(api.Kavo_SetDevConfig(newDev, 50, 1, block.data(), 0, false));
    const auto newCalls = hub.Calls();
    ASSERT_FALSE(newCalls.empty());
    EXPECT_EQ(newCalls.back().function, "NET_SDK_SetDevConfig");
    EXPECT_EQ(newCalls.back().ints, (std::vector<int64_t>{newDev, 19, 1, 396, 2000}));
    hub.ClearCalls();
    ASSERT_TRUE(api.Kavo_SetDevConfig(newDev, 50, -1, block.data(), 0, false));
    // With channel -1 the 32 entries go in one write: 32 * 396 = 12672 bytes.
    EXPECT_EQ(Calls("NET_SDK_SetDevConfig").back().ints, (std::vector<int64_t>{newDev, 19, -1, 12672, 2000}));
    api.Kavo_Logout(oldDev);
    api.Kavo_Logout(newDev);
}

TEST_F(NauvoConfigTest, ScheduleRoundTrip)
{
    std::vector<uint8_t> sdk(1560, 0);
    sdk[0] = 1;
    PutI(sdk.data(), 24, 0x5);     // bitmap at host 1187
    PutI(sdk.data(), 36, 4242);    // int at host 1220
    sdk[1477] = 7;                 // byte at host 1184
    // Periods take 28 bytes each, from 296 in the SDK block and from 8 in the host entry, so the
    // second is at 324 there and at 36 here.
    PutI(sdk.data(), 296 + 28, 1); // second period on
    PutI(sdk.data(), 296 + 28 + 4, 600);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 27, 2, sdk));
    // An 8-byte head and 32 entries of 1340 bytes make 42888; channel 2 starts at 8 + 2 * 1340 =
    // 2688.
    std::vector<uint8_t> block(42888, 0);
    ASSERT_TRUE(Get(61, 2, block.data()));
    uint8_t* e = block.data() + 8 + 2 * 1340;
    EXPECT_EQ(I(e, 0), 2);
    EXPECT_EQ(e[5], 1);
    EXPECT_EQ(e[1184], 7);
    EXPECT_EQ(std::vector<uint8_t>(e + 1187, e + 1191), (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(I(e, 1220), 4242);
    EXPECT_EQ(e[8 + 28], 1);
    EXPECT_EQ(I(e, 8 + 28 + 4), 600);

    // Host byte 1188 is bit 1 of the map, so 0x5 becomes 0x7. The next line sets the last of 32
    // bytes, which becomes bit 31 of the word at SDK offset 8, 0x80000000.
    e[1187 + 1] = 1;
    e[1225 + 31] = 1;
    hub.ClearCalls();
    ASSERT_TRUE(Set(61, 2, block.data()));
    const SimCall write = Last("NET_SDK_SetDevConfig");
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 27, 2, 1560, 2000}));
    EXPECT_EQ(I(write.data.data(), 24), 0x7);
    EXPECT_EQ(static_cast<uint32_t>(I(write.data.data(), 8)), 0x80000000u);
    EXPECT_EQ(I(write.data.data(), 296 + 28), 1);
}

TEST_F(NauvoConfigTest, LinkageBySubType)
{
    std::vector<uint8_t> sdk(1688, 0);
    // Each matrix row is one 32-bit word in the SDK block and 32 bytes in the host entry. Row 2
    // with the value 0x3 must therefore set host bytes 80 and 81 and leave 82 at 0.
    PutI(sdk.data(), 8 + 4 * 2, 0x3); // matrix row 2: inputs 0 and 1
    PutI(sdk.data(), 24 + 128, 0x1);  // bitmap at host 2795
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 24, 1, sdk));
    // A 16-byte head and 96 entries of 2952 bytes make 283408.
    std::vector<uint8_t> block(283408, 0);
    ASSERT_TRUE(Get(62, 1, block.data(), 0, 0));
    uint8_t* e = block.data() + 16 + 1 * 2952;
    EXPECT_EQ(I(block.data(), 0), 1);
    EXPECT_EQ(I(e, 0), 1);
    EXPECT_EQ(e[16 + 32 * 2], 1);
    EXPECT_EQ(e[16 + 32 * 2 + 1], 1);
    EXPECT_EQ(e[16 + 32 * 2 + 2], 0);
    EXPECT_EQ(e[2795], 1);

    struct Kind
    {
        // The array number stored at host offset 8 is not the sub-type: sub-type 1 stores 2 and
        // sub-type 2 stores 1. Configurations 26 and 25 are crossed in the same way.
        int subType, cfg, size, array;
    };
    for (const Kind& k : {Kind{0, 24, 1688, 0}, Kind{1, 26, 1556, 2}, Kind{2, 25, 1560, 1}})
    {
        hub.ClearCalls();
        ASSERT_TRUE(Get(62, 4, block.data(), 0, k.subType));
        EXPECT_EQ(Last("NET_SDK_GetDevConfig").ints, (std::vector<int64_t>{login, k.cfg, 4, k.size, 2000}));
        EXPECT_EQ(I(block.data(), 8), k.array);
        ASSERT_TRUE(Set(62, 4, block.data(), k.subType));
        EXPECT_EQ(Last("NET_SDK_SetDevConfig").ints, (std::vector<int64_t>{login, k.cfg, 4, k.size, 2000}));
    }
}

TEST_F(NauvoConfigTest, Capabilities)
{
    std::vector<uint8_t> extra(252, 0);
    PutI(extra.data(), 196, 1);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 9, 0, extra));
    uint8_t flags[16];
    // Filled with 0xEE so that the zeros expected below must have been written by the command.
    memset(flags, 0xEE, sizeof flags);
    ASSERT_TRUE(Get(110, 0, flags));
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 16),
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    const auto block = Pattern(4692, 1);
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 10, 0, block));
    std::vector<uint8_t> out(4692, 0xEE);
    // The channel argument selects the kind of answer: 0 gives sixteen flag bytes, 2 gives
    // configuration 10 unchanged.
    ASSERT_TRUE(Get(110, 2, out.data()));
    EXPECT_EQ(out, block);
    hub.ForceResult("NET_SDK_GetDevConfig", 0);
    EXPECT_FALSE(Get(110, 2, out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(4692, 0)); // cleared first
}

TEST_F(NauvoConfigTest, AccountsConvertNamesBothWays)
{
    std::vector<uint8_t> accounts(466708, 0);
    memcpy(accounts.data() + 4104 + 4, "\xD7\xE9", 2);             // "组" in a group entry
    // User entries are 4240 bytes from offset 212308, so the block has room for (466708 - 212308)
    // / 4240 = 60. The second starts at 216548, with its name 4100 bytes in.
    memcpy(accounts.data() + 212308 + 4240 + 4100, "\xD3\xC3", 2); // "用" in the second user entry
    ASSERT_TRUE(hub.SetBlock("10.0.0.1", kSpace, 1, -1, accounts));
    std::vector<uint8_t> out(466708, 0);
    ASSERT_TRUE(Get(130, -1, out.data()));
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 4104 + 4), "\xE7\xBB\x84");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 212308 + 4240 + 4100), "\xE7\x94\xA8");

    std::vector<uint8_t> user(4240, 0);
    memcpy(user.data() + 4100, "\xE7\x94\xA8", 3);
    memcpy(user.data() + 4164, "pw", 2);
    // The name has to be converted to the device's code page before the write. This copy shows
    // that the plugin converts in memory of its own and not in the caller's block.
    const std::vector<uint8_t> original = user;
    ASSERT_TRUE(Set(131, -1, user.data()));
    const SimCall write = Last("NET_SDK_SetDevConfig");
    EXPECT_EQ(write.ints, (std::vector<int64_t>{login, 2, -1, 4240, 2000}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(write.data.data() + 4100)), "\xD3\xC3");
    EXPECT_EQ(user, original); // the caller's block is not changed
    std::vector<uint8_t> group(4164, 0);
    ASSERT_TRUE(Set(136, -1, group.data()));
    EXPECT_EQ(Last("NET_SDK_SetDevConfig").ints, (std::vector<int64_t>{login, 7, -1, 4164, 2000}));
}

struct UpgradeCase
{
    const char* name;
    // The forced answer of the SDK write. For -11401 the plugin must also send a device control
    // and still report success; -3 is a plain failure with no control sent.
    int sdkResult;
    bool control;
    bool expected;
};

class NauvoUpgradeTest : public NauvoConfigTest, public ::testing::WithParamInterface<UpgradeCase>
{
};

TEST_P(NauvoUpgradeTest, AnswersOfTheUpgradeBlock)
{
    const UpgradeCase& c = GetParam();
    hub.ForceResult("NET_SDK_SetDevConfig", c.sdkResult);
    uint8_t block[24] = {};
    EXPECT_EQ(Set(139, -1, block), c.expected);
    // The time-out is 300000, far above the 2000 of the ordinary sets, and must hold whatever the
    // SDK answers.
    EXPECT_EQ(Last("NET_SDK_SetDevConfig").ints, (std::vector<int64_t>{login, 29, -1, 24, 300000}));
    EXPECT_EQ(!Calls("NET_SDK_DeviceControl").empty(), c.control);
    if (c.control)
    {
        EXPECT_EQ(Last("NET_SDK_DeviceControl").ints, (std::vector<int64_t>{login, 0, 5000}));
    }
}

INSTANTIATE_TEST_SUITE_P(Results, NauvoUpgradeTest,
                         ::testing::Values(UpgradeCase{"Accepted", 1, false, true},
                                           UpgradeCase{"RestartNeeded", -11401, true, true},
                                           UpgradeCase{"Refused", -3, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NauvoConfigTest, ConditionalRead144AndBlock52)
{
    const uint8_t condition[32] = {1, 2, 3};
    std::vector<uint8_t> out(10500, 0);
    ASSERT_TRUE(Get(144, 2, out.data(), 0, 0, condition));
    const SimCall call = Last("NET_SDK_GetDevConfigV2");
    // The V2 call records the condition's size, 32, before the output's size, 10500, and its
    // recorded data is the condition, not the answer.
    EXPECT_EQ(call.ints, (std::vector<int64_t>{login, 117, 2, 32, 10500, 3000}));
    EXPECT_EQ(call.data, std::vector<uint8_t>(condition, condition + 32));
    // Without a condition the command must fail, as command 32 does.
    EXPECT_FALSE(Get(144, 2, out.data()));
    std::vector<uint8_t> block(9220, 0);
    ASSERT_TRUE(Get(52, 3, block.data()));
    EXPECT_EQ(Last("NET_SDK_GetBlock9220").ints, (std::vector<int64_t>{login, 3, 15000}));
}

} // namespace
