// The Marq plugin stand-in over simulated devices: the figures of a login, the configuration blocks
// it answers (by default and as written), live video, and what a device that went away leaves.
#include <Kavo.h>
#include <SimHub.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
using simdev::SimHub;

simdev::DeviceConfig Recorder(const std::string& address)
{
    simdev::DeviceConfig c;
    c.name = "Office";
    c.address = address;
    c.port = 8000;
    c.password = "pw";
    c.kind = simdev::DeviceKind::Nvr;
    // Two analog and three IP channels make the total of 5 that the login reports, and name
    // entries 0 to 4.
    c.analogChannels = 2;
    c.ipChannels = 3;
    c.alarmInputs = 4;
    c.alarmOutputs = 1;
    c.audioChannels = 2;
    c.talkChannels = 1;
    c.gateway = "10.9.0.1";
    return c;
}

// Holds the login last reported as gone. 0 can stand for none because a successful login is above
// 0; it is atomic because the report may come on another thread than the one that waits for it.
std::atomic<int> g_disconnected{0};
void OnDisconnect(int login, int, int, void*)
{
    g_disconnected.store(login);
}

// Gives each test a fresh simulated recorder and an open session on it. The hub is shared by the
// whole process, so it is emptied before and after; the device has to be in place before the login
// that looks for it.
class MarqPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimHub::Instance().ClearDevices();
        SimHub::Instance().AddDevice(Recorder("10.9.0.5"));
        ASSERT_TRUE(Kavo_InitSDK(0));
        login = Kavo_LoginDevice("10.9.0.5", 8000, "admin", "pw", &info, 0);
        ASSERT_GT(login, 0);
    }
    void TearDown() override
    {
        Kavo_Logout(login);
        SimHub::Instance().ClearDevices();
    }

    Dev_Login_Info info{};
    int login = 0;
};
} // namespace

TEST_F(MarqPluginTest, LoginReportsTheDeviceFiguresAndRefusesAWrongPassword)
{
    EXPECT_EQ(info.TotalChannel, 5);
    EXPECT_EQ(info.DigitChannel, 3);
    EXPECT_EQ(info.AlarmChannel, 4);
    EXPECT_EQ(info.AlarmOutChannel, 1);
    EXPECT_EQ(info.AudioChannel, 2);
    EXPECT_EQ(info.TalkChannel, 1);
    EXPECT_EQ(info.DevType, KAVO_DEVTYPE_NVR);
    Dev_Login_Info other{};
    // A refused login returns 0. The first attempt has the wrong password, the second the right
    // one but an address at which no device was added.
    EXPECT_EQ(Kavo_LoginDevice("10.9.0.5", 8000, "admin", "wrong", &other, 0), 0);
    EXPECT_EQ(Kavo_LoginDevice("10.9.0.6", 8000, "admin", "pw", &other, 0), 0);
}

TEST_F(MarqPluginTest, ChannelNamesAreTheDevicesUntilWrittenThenAsWritten)
{
    RZ_CHANNELNAME_CFG names{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 1, -1, nullptr, &names, 1000, 0, false));
    // Default names count from 1 while entries count from 0, so entry 0 is CH01 and the fifth
    // channel, entry 4, is CH05. Entries past the last channel have an empty name but still carry
    // their index.
    EXPECT_STREQ(names.entries[0].name, "CH01");
    EXPECT_STREQ(names.entries[4].name, "CH05");
    EXPECT_STREQ(names.entries[5].name, "");
    EXPECT_EQ(names.entries[31].channel, 31);

    std::strcpy(names.entries[1].name, "Gate");
    ASSERT_TRUE(Kavo_SetDevConfig(login, 1, -1, &names, 0, false));
    RZ_CHANNELNAME_CFG again{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 1, -1, nullptr, &again, 1000, 0, false));
    // Compares the whole block byte for byte, so an entry changed by the round trip would show up
    // even if it was not the renamed one.
    EXPECT_EQ(std::memcmp(&names, &again, sizeof names), 0);
    // Another session of the same device reads what the device keeps.
    Dev_Login_Info second{};
    const int other = Kavo_LoginDevice("10.9.0.5", 8000, "admin", "pw", &second, 0);
    ASSERT_GT(other, 0);
    RZ_CHANNELNAME_CFG seen{};
    ASSERT_TRUE(Kavo_GetDevConfig(other, 1, -1, nullptr, &seen, 1000, 0, false));
    EXPECT_STREQ(seen.entries[1].name, "Gate");
    Kavo_Logout(other);
}

TEST_F(MarqPluginTest, NetworkAndTalkBlocksAndWhatItDoesNotServe)
{
    RZ_NET_CONFIGURE net{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 41, -1, nullptr, &net, 1000, 0, false));
    EXPECT_STREQ(net.ip, "10.9.0.5");
    EXPECT_STREQ(net.mask, "255.255.255.0");
    EXPECT_STREQ(net.gateway, "10.9.0.1");
    EXPECT_EQ(net.port, 8000);
    Kavo_TalkFormatTable talk{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 2, -1, nullptr, &talk, 1000, 0, false));
    EXPECT_EQ(talk.count, 1);
    char block[64] = {};
    // Block 5 is one the plugin does not serve, so both read and write refuse it. The two calls
    // after that use the served block 1 with a null buffer, which must be refused as well.
    EXPECT_FALSE(Kavo_GetDevConfig(login, 5, -1, nullptr, block, 1000, 0, false));
    EXPECT_FALSE(Kavo_SetDevConfig(login, 5, -1, block, 0, false));
    EXPECT_FALSE(Kavo_GetDevConfig(login, 1, -1, nullptr, nullptr, 1000, 0, false));
    EXPECT_FALSE(Kavo_SetDevConfig(login, 1, -1, nullptr, 0, false));
}

TEST_F(MarqPluginTest, ADeviceThatWentAwayReportsTheDisconnectAndAnswersNoRead)
{
    // The global may still hold a login from earlier, which could end the wait below before the
    // device is gone.
    g_disconnected.store(0);
    // Installed before the device is removed; otherwise the disconnect could be reported while
    // nobody listens. The callback travels as an untyped pointer, so the compiler does not check
    // its signature against what the plugin calls.
    Kavo_SetMessageCallback(3, reinterpret_cast<void*>(&OnDisconnect), nullptr);
    ASSERT_TRUE(SimHub::Instance().RemoveDevice("10.9.0.5"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms for up to ten seconds. Running out of time is not an error here; the check
    // after the loop reports it.
    while (g_disconnected.load() != login && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_disconnected.load(), login);
    // The login number is still held, but with its device gone neither reads nor writes may
    // succeed.
    RZ_CHANNELNAME_CFG names{};
    EXPECT_FALSE(Kavo_GetDevConfig(login, 1, -1, nullptr, &names, 1000, 0, false));
    EXPECT_FALSE(Kavo_SetDevConfig(login, 1, -1, &names, 0, false));
    // Takes the hook out again, so that clearing devices at the end and later tests do not reach
    // it.
    Kavo_SetMessageCallback(3, nullptr, nullptr);
}

namespace
{
std::atomic<int> g_headers{0};
std::atomic<int> g_frames{0};
// Counts stream headers apart from the rest: a block of another type counts as a frame. The
// counters are atomic, as blocks may arrive on a different thread from the one that polls them.
int OnStream(int, int dataType, const char*, int, void*)
{
    (dataType == KAVO_DATA_STREAM_HEADER ? g_headers : g_frames).fetch_add(1);
    return 0;
}
} // namespace

TEST_F(MarqPluginTest, LiveVideoArrivesAsKavoBlocks)
{
    g_headers.store(0);
    g_frames.store(0);
    int error = 0;
    // A positive result is the stream handle needed to stop it; 0 means the stream did not start.
    const int stream = Kavo_StartRealPlay(login, 0, 2, 0, &OnStream, nullptr, &error);
    ASSERT_GT(stream, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Two frames are awaited, so a stream that stalls after its first frame fails the test.
    while (g_frames.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Kavo_StopRealPlay(stream, login, 0), 1);
    EXPECT_GE(g_headers.load(), 1);
    EXPECT_GE(g_frames.load(), 2);
    // The device has five channels, so a request for channel 9 must be turned down.
    EXPECT_EQ(Kavo_StartRealPlay(login, 9, 1, 0, &OnStream, nullptr, &error), 0);
}
