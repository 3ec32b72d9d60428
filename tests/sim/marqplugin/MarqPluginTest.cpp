// The Marq plugin stand-in over simulated devices: the figures of a login, the configuration blocks
// it answers (by default and as written), live video, and what a device that went away leaves.
#include <ConfigureBlocks.h>
#include <Kavo.h>
#include <SimHub.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using simdev::SimHub;

// The address is a parameter so that a test can put several devices side by side; they share the
// port, password and figures unless the test changes them. No mask or MAC is set here, so those
// keep the defaults of DeviceConfig.
simdev::DeviceConfig Recorder(const std::string& address)
{
    simdev::DeviceConfig c;
    c.name = "Office";
    c.address = address;
    c.port = 8000;
    c.password = "pw";
    c.kind = simdev::DeviceKind::Nvr;
    c.analogChannels = 2;
    c.ipChannels = 3;
    c.alarmInputs = 4;
    c.alarmOutputs = 1;
    c.audioChannels = 2;
    c.talkChannels = 1;
    c.gateway = "10.9.0.1";
    c.model = "MQ-8";
    c.firmware = "3.2.1";
    return c;
}

// This holds the login handle of the latest disconnect. Valid handles are above zero, so a test
// stores 0 first to mean that none was reported. It is atomic so that the callback may come from a
// thread other than the test's.
std::atomic<int> g_disconnected{0};
// The function is registered as a void pointer, so the compiler cannot check its signature: a
// change to the parameters here would still compile and go wrong at the call.
void OnDisconnect(int login, int, int, void*)
{
    g_disconnected.store(login);
}

// The hub is one object shared by the whole process, so each test clears it before and after and
// starts with a single recorder at 10.9.0.5. The device must be in the hub before the login, which
// looks for it there.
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
        // GoogleTest also calls TearDown after a fatal failure in SetUp, so login can be 0 here.
        // It can also be a handle whose session has already ended, as in the tests that remove or
        // move the device.
        Kavo_Logout(login);
        SimHub::Instance().ClearDevices();
    }

    Dev_Login_Info info{};
    int login = 0;
};
} // namespace

TEST_F(MarqPluginTest, LoginReportsTheDeviceFiguresAndRefusesAWrongPassword)
{
    // The total is the 2 analog and 3 IP channels of the recorder added together.
    EXPECT_EQ(info.TotalChannel, 5);
    EXPECT_EQ(info.DigitChannel, 3);
    EXPECT_EQ(info.AlarmChannel, 4);
    EXPECT_EQ(info.AlarmOutChannel, 1);
    EXPECT_EQ(info.AudioChannel, 2);
    EXPECT_EQ(info.TalkChannel, 1);
    EXPECT_EQ(info.DevType, KAVO_DEVTYPE_NVR);
    Dev_Login_Info other{};
    // The first attempt has the right address and a wrong password, the second a right password
    // and an address where no device is. Both give the same 0.
    EXPECT_EQ(Kavo_LoginDevice("10.9.0.5", 8000, "admin", "wrong", &other, 0), 0);
    EXPECT_EQ(Kavo_LoginDevice("10.9.0.6", 8000, "admin", "pw", &other, 0), 0);
}

// The client unloads the plugin at its end: a login still waiting on an address that does not answer
// must not hold that up.
TEST_F(MarqPluginTest, ALoginWaitingOnAnAddressThatDoesNotAnswerEndsWithThePlugin)
{
    SimHub& hub = SimHub::Instance();
    // The delay of 60 s is much longer than the 10 s that waitFor allows, so a login that returns
    // in time was ended by the plugin's shutdown and not by the delay running out.
    hub.SetLoginFailDelay(60 * 1000);
    std::atomic<bool> done{false};
    // The start value is neither 0 nor a valid handle, so a 0 at the end was really written by the
    // login.
    std::atomic<int> result{-1};
    std::thread slow(
        [&]
        {
            Dev_Login_Info other{};
            result = Kavo_LoginDevice("10.9.0.200", 8000, "admin", "pw", &other, 0);
            done = true;
        });
    // The condition is tested once more after the loop, so one that becomes true just at the
    // deadline still counts.
    const auto waitFor = [](const auto& pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return pred();
    };
    // Shutting down before the hub holds the login would test nothing, so the test first waits
    // until the hub counts it as delayed.
    EXPECT_TRUE(waitFor([&] { return hub.DelayedLogins() == 1; }));
    Kavo_UnInitSDK();
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    slow.join();
    EXPECT_EQ(result, 0);
    // TearDown still calls into the plugin to log out, so it is started again here.
    ASSERT_TRUE(Kavo_InitSDK(0));
}

TEST_F(MarqPluginTest, ChannelNamesAreTheDevicesUntilWrittenThenAsWritten)
{
    RZ_CHANNELNAME_CFG names{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 1, -1, nullptr, &names, 1000, 0, false));
    // Unwritten names are made from the channel number counted from one: index 0 gives CH01 and
    // index 4 gives CH05. With five channels, index 5 has no name, yet its channel number is
    // filled in, as it is up to the last index checked, 31.
    EXPECT_STREQ(names.entries[0].name, "CH01");
    EXPECT_STREQ(names.entries[4].name, "CH05");
    EXPECT_STREQ(names.entries[5].name, "");
    EXPECT_EQ(names.entries[31].channel, 31);

    std::strcpy(names.entries[1].name, "Gate");
    ASSERT_TRUE(Kavo_SetDevConfig(login, 1, -1, &names, 0, false));
    RZ_CHANNELNAME_CFG again{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 1, -1, nullptr, &again, 1000, 0, false));
    // The whole block is compared byte by byte, so a write that disturbed any other entry would
    // show. Both structures start zeroed, which keeps unset bytes from differing by chance.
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

TEST_F(MarqPluginTest, TheIdentityKeepsAWrittenNameAndTheDevicesModelAndFirmware)
{
    ConfigureBlocks::DeviceIdentity identity{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 7, -1, nullptr, &identity, 1000, 0, false));
    EXPECT_STREQ(identity.name, "Office");
    EXPECT_STREQ(identity.model, "MQ-8");
    EXPECT_STREQ(identity.firmware, "3.2.1");

    // A name filling its field, and a model the device does not take from the operator.
    std::memset(identity.name, 'N', sizeof identity.name);
    std::strcpy(identity.model, "Other");
    ASSERT_TRUE(Kavo_SetDevConfig(login, 7, -1, &identity, 0, false));
    ConfigureBlocks::DeviceIdentity again{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 7, -1, nullptr, &again, 1000, 0, false));
    // The name was written without a terminator, filling all its bytes. It reads back one
    // character shorter, because the last byte has become the terminator.
    EXPECT_EQ(std::string(again.name), std::string(sizeof again.name - 1, 'N'));
    // The write as a whole succeeds although the model in it is ignored, so a true result does not
    // mean that each field was taken.
    EXPECT_STREQ(again.model, "MQ-8");
}

TEST_F(MarqPluginTest, NetworkAndTalkBlocksAndWhatItDoesNotServe)
{
    RZ_NET_CONFIGURE net{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 41, -1, nullptr, &net, 1000, 0, false));
    EXPECT_STREQ(net.ip, "10.9.0.5");
    // The recorder sets no mask, so this is the default one.
    EXPECT_STREQ(net.mask, "255.255.255.0");
    EXPECT_STREQ(net.gateway, "10.9.0.1");
    EXPECT_EQ(net.port, 8000);
    Kavo_TalkFormatTable talk{};
    ASSERT_TRUE(Kavo_GetDevConfig(login, 2, -1, nullptr, &talk, 1000, 0, false));
    EXPECT_EQ(talk.count, 1);
    char block[64] = {};
    // Block 5 is not served, and reading and writing both say so with false.
    EXPECT_FALSE(Kavo_GetDevConfig(login, 5, -1, nullptr, block, 1000, 0, false));
    EXPECT_FALSE(Kavo_SetDevConfig(login, 5, -1, block, 0, false));
    // Block 1 is served, so these two are refused for the null buffer and not for the block
    // number.
    EXPECT_FALSE(Kavo_GetDevConfig(login, 1, -1, nullptr, nullptr, 1000, 0, false));
    EXPECT_FALSE(Kavo_SetDevConfig(login, 1, -1, nullptr, 0, false));
}

TEST_F(MarqPluginTest, ADeviceThatWentAwayReportsTheDisconnectAndAnswersNoRead)
{
    // The value is cleared before the device goes, since an earlier test may have left the same
    // handle number in it and the wait below would then end at once.
    g_disconnected.store(0);
    Kavo_SetMessageCallback(3, reinterpret_cast<void*>(&OnDisconnect), nullptr);
    ASSERT_TRUE(SimHub::Instance().RemoveDevice("10.9.0.5"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_disconnected.load() != login && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_disconnected.load(), login);
    // The handle has not been logged out yet, but with its device gone both reading and writing
    // fail.
    RZ_CHANNELNAME_CFG names{};
    EXPECT_FALSE(Kavo_GetDevConfig(login, 1, -1, nullptr, &names, 1000, 0, false));
    EXPECT_FALSE(Kavo_SetDevConfig(login, 1, -1, &names, 0, false));
    // The callback is taken out again so that later tests do not reach it through their own
    // disconnects.
    Kavo_SetMessageCallback(3, nullptr, nullptr);
}

namespace
{
std::atomic<int> g_headers{0};
std::atomic<int> g_frames{0};
// Whatever is not a stream header counts as a frame. The counters are atomic because blocks can
// arrive while the test thread is polling them.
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
    const int stream = Kavo_StartRealPlay(login, 0, 2, 0, &OnStream, nullptr, &error);
    ASSERT_GT(stream, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_frames.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The stream is stopped before the counters are checked. The wait ends at two frames or after
    // 20 s, and only the checks below tell which it was.
    EXPECT_EQ(Kavo_StopRealPlay(stream, login, 0), 1);
    EXPECT_GE(g_headers.load(), 1);
    EXPECT_GE(g_frames.load(), 2);
    // The recorder has five channels, so a request for 9 gets no stream.
    EXPECT_EQ(Kavo_StartRealPlay(login, 9, 1, 0, &OnStream, nullptr, &error), 0);
}

namespace
{
// The count goes in as the room in the array and comes out as the number of records filled. A
// failed search and an address not found both give a zeroed record, so callers recognise a missing
// device by its empty ip.
Search_Dev_Info FoundAt(const std::string& address)
{
    std::vector<Search_Dev_Info> found(KAVO_SEARCH_MAX);
    int count = KAVO_SEARCH_MAX;
    Search_Dev_Info none{};
    if (!Kavo_SearchDevice(found.data(), &count, 500))
        return none;
    for (int i = 0; i < count; ++i)
        if (address == found[size_t(i)].ip)
            return found[size_t(i)];
    return none;
}

// The structure starts zeroed and each copy leaves the last byte alone, so the texts stay
// terminated even when one is too long and gets cut.
RZ_NET_CONFIGURE NetSettings(const char* ip, const char* mask, const char* gateway, int port)
{
    RZ_NET_CONFIGURE net{};
    std::strncpy(net.ip, ip, sizeof net.ip - 1);
    std::strncpy(net.mask, mask, sizeof net.mask - 1);
    std::strncpy(net.gateway, gateway, sizeof net.gateway - 1);
    net.port = port;
    return net;
}
} // namespace

TEST_F(MarqPluginTest, SearchReportsEveryDeviceWithItsNetworkBlockAndNoPassword)
{
    simdev::DeviceConfig cam = Recorder("10.9.0.7");
    cam.name = "Lobby";
    cam.kind = simdev::DeviceKind::Ipc;
    cam.mac = "00:AA:BB:CC:DD:07";
    cam.port = 8200;
    cam.mask = "255.255.0.0";
    SimHub::Instance().AddDevice(cam);

    std::vector<Search_Dev_Info> found(KAVO_SEARCH_MAX);
    int count = KAVO_SEARCH_MAX;
    ASSERT_TRUE(Kavo_SearchDevice(found.data(), &count, 500));
    ASSERT_EQ(count, 2);
    const Search_Dev_Info rec = FoundAt("10.9.0.7");
    EXPECT_STREQ(rec.name, "Lobby");
    EXPECT_STREQ(rec.user, "admin");
    // The device does have the password "pw"; the search must leave the field empty instead of
    // giving it out.
    EXPECT_STREQ(rec.password, "");
    EXPECT_EQ(rec.port, 8200);
    EXPECT_STREQ(rec.mac, "00:AA:BB:CC:DD:07");
    EXPECT_EQ(rec.devClass, KAVO_DEVTYPE_IPC);
    EXPECT_EQ(rec.fac, 0);
    // Address, mask and gateway lie one after another, four bytes each in the order they are
    // written. The mask is the one set above and the gateway comes from Recorder.
    const uint8_t want[12] = {10, 9, 0, 7, 255, 255, 0, 0, 10, 9, 0, 1};
    EXPECT_EQ(std::memcmp(rec.netBlock + RZ_CONFIG_NET_COMMON_IPV4_OFFSET, want, sizeof want), 0);
    int32_t port = 0;
    // The port sits inside a byte array, so it is copied out, which needs no alignment. It is read
    // as a 32-bit number in the host's byte order.
    std::memcpy(&port, rec.netBlock + RZ_CONFIG_NET_COMMON_PORT_OFFSET, 4);
    EXPECT_EQ(port, 8200);

    // A caller's array of one record gets one.
    count = 1;
    ASSERT_TRUE(Kavo_SearchDevice(found.data(), &count, 500));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(Kavo_SearchDevice(nullptr, &count, 500));
}

TEST_F(MarqPluginTest, NetworkSettingsWithANewAddressMoveTheDeviceThere)
{
    g_disconnected.store(0);
    Kavo_SetMessageCallback(3, reinterpret_cast<void*>(&OnDisconnect), nullptr);
    const RZ_NET_CONFIGURE net = NetSettings("10.9.1.20", "255.255.0.0", "10.9.1.1", 8100);
    // No waiting loop follows, unlike in the test that removes the device: the disconnect must
    // have been reported by the time this call returns.
    ASSERT_TRUE(Kavo_SetDevConfig(login, 41, -1, &net, 1, false));
    // The device restarted its network: the session that changed it has ended.
    EXPECT_EQ(g_disconnected.load(), login);
    Kavo_SetMessageCallback(3, nullptr, nullptr);

    const Search_Dev_Info rec = FoundAt("10.9.1.20");
    EXPECT_EQ(rec.port, 8100);
    EXPECT_STREQ(FoundAt("10.9.0.5").ip, "");
    Dev_Login_Info again{};
    EXPECT_EQ(Kavo_LoginDevice("10.9.0.5", 8000, "admin", "pw", &again, 0), 0);
    EXPECT_EQ(Kavo_LoginDevice("10.9.1.20", 8000, "admin", "pw", &again, 0), 0);
    const int moved = Kavo_LoginDevice("10.9.1.20", 8100, "admin", "pw", &again, 0);
    ASSERT_GT(moved, 0);
    RZ_NET_CONFIGURE read{};
    ASSERT_TRUE(Kavo_GetDevConfig(moved, 41, -1, nullptr, &read, 1000, 0, false));
    EXPECT_STREQ(read.ip, "10.9.1.20");
    EXPECT_STREQ(read.mask, "255.255.0.0");
    EXPECT_STREQ(read.gateway, "10.9.1.1");
    EXPECT_EQ(read.port, 8100);

    // Only the gateway changes: the device stays where it is and the session goes on.
    const RZ_NET_CONFIGURE gateway = NetSettings("10.9.1.20", "255.255.0.0", "10.9.1.254", 8100);
    // Address, mask and port repeat the current values, and the same handle must still read
    // afterwards. Compare the first write, which changed the address and ended its session.
    ASSERT_TRUE(Kavo_SetDevConfig(moved, 41, -1, &gateway, 1, false));
    ASSERT_TRUE(Kavo_GetDevConfig(moved, 41, -1, nullptr, &read, 1000, 0, false));
    EXPECT_STREQ(read.gateway, "10.9.1.254");
    Kavo_Logout(moved);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct BadNetCase
{
    const char* name;
    const char* ip;
    const char* mask;
    const char* gateway;
    int port;
};

// The plain fixture is combined with a parameter, so each case gets its own fresh recorder and
// login.
class MarqBadNetTest : public MarqPluginTest, public ::testing::WithParamInterface<BadNetCase>
{
};

TEST_P(MarqBadNetTest, SettingsTheDeviceCannotTakeAreRefusedAndItStays)
{
    // Only the AddressInUse case needs this second device, but it is present in all of them.
    SimHub::Instance().AddDevice(Recorder("10.9.0.9")); // holds an address
    const BadNetCase& c = GetParam();
    const RZ_NET_CONFIGURE net = NetSettings(c.ip, c.mask, c.gateway, c.port);
    EXPECT_FALSE(Kavo_SetDevConfig(login, 41, -1, &net, 1, false));
    // The refusal is checked from two sides: the hub still has the device at its old address and
    // port, and the open session still reads the old address.
    simdev::DeviceConfig still;
    ASSERT_TRUE(SimHub::Instance().FindDevice("10.9.0.5", &still));
    EXPECT_EQ(still.port, 8000);
    RZ_NET_CONFIGURE read{};
    EXPECT_TRUE(Kavo_GetDevConfig(login, 41, -1, nullptr, &read, 1000, 0, false)); // session goes on
    EXPECT_STREQ(read.ip, "10.9.0.5");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MarqBadNetTest,
    ::testing::Values(BadNetCase{"EmptyAddress", "", "255.255.255.0", "10.9.0.1", 8000},
                      BadNetCase{"Malformed", "10.9.0.300", "255.255.255.0", "10.9.0.1", 8000},
                      BadNetCase{"Name", "camera.local", "255.255.255.0", "10.9.0.1", 8000},
                      BadNetCase{"BadMask", "10.9.0.6", "255.255.255", "10.9.0.1", 8000},
                      BadNetCase{"PortZero", "10.9.0.6", "255.255.255.0", "10.9.0.1", 0},
                      BadNetCase{"PortTooHigh", "10.9.0.6", "255.255.255.0", "10.9.0.1", 65536},
                      BadNetCase{"AddressInUse", "10.9.0.9", "255.255.255.0", "10.9.0.1", 8000}),
    [](const ::testing::TestParamInfo<BadNetCase>& info) { return std::string(info.param.name); });

TEST_F(MarqPluginTest, TheFoundBlockChangedWithoutALoginMovesTheDeviceNamedByItsMac)
{
    simdev::DeviceConfig cam = Recorder("10.9.0.8");
    cam.mac = "00:AA:BB:CC:DD:08";
    SimHub::Instance().AddDevice(cam);
    Search_Dev_Info rec = FoundAt("10.9.0.8");
    ASSERT_STREQ(rec.mac, "00:AA:BB:CC:DD:08");
    uint8_t* ip = rec.netBlock + RZ_CONFIG_NET_COMMON_IPV4_OFFSET;
    ip[2] = 7;
    ip[3] = 4;
    rec.netBlock[72 + 2] = 7; // gateway's third number
    // No login handle is passed. The device is picked by the MAC that came with the search result,
    // which is why the block is edited and not built anew.
    EXPECT_EQ(KAVO_SetConfigOverNet(1, -1, rec.netBlock, RZ_CONFIG_NET_COMMON_SIZE, 10000), 1);
    simdev::DeviceConfig moved;
    ASSERT_TRUE(SimHub::Instance().FindDevice("10.9.7.4", &moved));
    EXPECT_EQ(moved.mac, "00:AA:BB:CC:DD:08");
    EXPECT_EQ(moved.gateway, "10.9.7.1");
    EXPECT_EQ(moved.port, 8000);
    EXPECT_FALSE(SimHub::Instance().FindDevice("10.9.0.8", nullptr));

    // Another length, another kind of block or a MAC nobody has: nothing moves.
    EXPECT_EQ(KAVO_SetConfigOverNet(1, -1, rec.netBlock, 100, 10000), -1);
    EXPECT_EQ(KAVO_SetConfigOverNet(2, -1, rec.netBlock, RZ_CONFIG_NET_COMMON_SIZE, 10000), -1);
    // The 18 bytes are the 17 characters of the MAC and its terminator. The address is changed as
    // well, so that a wrongly accepted block would show as a device at 10.9.7.5.
    std::memcpy(rec.netBlock + 109, "00:00:00:00:00:00", 18);
    ip[3] = 5;
    EXPECT_EQ(KAVO_SetConfigOverNet(1, -1, rec.netBlock, RZ_CONFIG_NET_COMMON_SIZE, 10000), -1);
    EXPECT_FALSE(SimHub::Instance().FindDevice("10.9.7.5", nullptr));
}
