/*
 * Drives the Nauvo plugin's exports against simulated devices and checks what an export returns,
 * which SDK call the hub recorded with which numbers, and what state the device is left in. PTZ
 * codes go through two tables, one for mapped codes and one for refused ones, and then through a
 * test of their effect on the camera. Talk, clock and LAN search take the same path from export to
 * hub. Tests that need a session log in first and log out last; the search tests use no login.
 */
#include "NauvoHost.h"

#include <cstring>
#include <ctime>

using simdev::DeviceKind;
using simdev::SimCall;

namespace
{

// ---- PTZ ---------------------------------------------------------------------------------------------

struct PtzCase
{
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and made of letters and digits.
    const char* name;
    int code;
    Ptz_Ctrl_Param param;
    int sdkCommand;
    int v1, v2, v3;
    bool ok = true; // the device's answer, passed on (a preset or point it lacks is refused)
};

Ptz_Ctrl_Param P(int p0, int p1, int p2, uint8_t stop = 0)
{
    Ptz_Ctrl_Param p{};
    p.P0 = p0;
    p.P1 = p1;
    p.P2 = p2;
    p.stop = stop;
    return p;
}

class NauvoPtzTest : public NauvoTest, public ::testing::WithParamInterface<PtzCase>
{
};

TEST_P(NauvoPtzTest, SendsTheMappedCommandAndValues)
{
    const PtzCase& c = GetParam();
    const int login = LoginDvr();
    Ptz_Ctrl_Param param = c.param;
    char out[16] = {};
    EXPECT_EQ(api.Kavo_SendPtzCtrl(login, 1, c.code, &param, out, 0, false), c.ok);
    // Looked up for the refused rows too: there the false result has to come from the device,
    // after the command was sent.
    const SimCall call = Last("NET_SDK_PTZControl");
    EXPECT_EQ(call.ints, (std::vector<int64_t>{login, 1, c.sdkCommand, c.v1, c.v2, c.v3, c.param.stop}));
    api.Kavo_Logout(login);
}

// Tilt and pan expect half the speed plus one as first value and the raw speed as second: 6 gives
// 6 / 2 + 1 = 4, 1 gives 1 and 8 gives 5. Diagonals scale both speeds, so (4, 4) becomes (3, 3).
// Focus and iris swap P0 and P1, presets move P1 to the front, and codes 40 to 45 put P0 second.
// Code 14 picks its command by the stop flag, 28 to run and 29 to stop.
INSTANTIATE_TEST_SUITE_P(
    Codes, NauvoPtzTest,
    ::testing::Values(
        PtzCase{"TiltUpSpeed6", 0, P(6, 6, 0), 0, 4, 6, 0},
        PtzCase{"TiltUpSpeed1", 0, P(1, 1, 0), 0, 1, 1, 0},
        PtzCase{"TiltDownStop", 1, P(4, 4, 0, 1), 1, 3, 4, 0}, PtzCase{"PanLeft", 2, P(2, 2, 9), 2, 2, 2, 9},
        PtzCase{"PanRight", 3, P(8, 8, 0), 3, 5, 8, 0}, PtzCase{"ZoomIn", 4, P(3, 3, 0), 9, 3, 3, 0},
        PtzCase{"ZoomOut", 5, P(3, 3, 0), 8, 3, 3, 0}, PtzCase{"FocusNear", 6, P(1, 2, 0), 11, 2, 1, 0},
        PtzCase{"FocusFar", 7, P(1, 2, 0), 10, 2, 1, 0}, PtzCase{"IrisOpen", 8, P(1, 2, 0), 12, 2, 1, 0},
        PtzCase{"IrisClose", 9, P(1, 2, 0), 13, 2, 1, 0},
        PtzCase{"GotoPreset", 11, P(0, 5, 0), 19, 5, 0, 0, false},
        PtzCase{"SetPreset", 12, P(0, 6, 0), 17, 6, 0, 0},
        PtzCase{"ClearPreset", 13, P(0, 6, 0), 18, 6, 0, 0, false},
        PtzCase{"RunCruise", 14, P(2, 0, 0), 28, 2, 0, 0},
        PtzCase{"StopCruise", 14, P(2, 0, 0, 1), 29, 2, 0, 0}, PtzCase{"UpLeft", 32, P(4, 4, 1), 4, 3, 3, 1},
        PtzCase{"UpRight", 33, P(4, 4, 0), 6, 3, 3, 0}, PtzCase{"DownLeft", 34, P(4, 4, 0), 5, 3, 3, 0},
        PtzCase{"DownRight", 35, P(4, 4, 0), 7, 3, 3, 0},
        PtzCase{"AddCruisePoint", 37, P(1, 5, 10), 26, 1, 5, 10},
        PtzCase{"RemoveCruisePoint", 38, P(1, 5, 0), 27, 1, 5, 0, false},
        PtzCase{"DeleteCruise", 39, P(1, 0, 0), 30, 1, 0, 0},
        PtzCase{"AutoPanStart", 40, P(1, 0, 0), 20, 0, 1, 0},
        PtzCase{"AutoPanStop", 41, P(1, 0, 0), 21, 0, 1, 0},
        PtzCase{"Function42", 42, P(7, 0, 0), 22, 0, 7, 0},
        PtzCase{"Function43", 43, P(7, 0, 0), 23, 0, 7, 0},
        PtzCase{"FunctionStart", 44, P(1, 0, 0), 24, 0, 1, 0},
        PtzCase{"FunctionStop", 45, P(1, 0, 0), 25, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class NauvoPtzUnsupportedTest : public NauvoTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(NauvoPtzUnsupportedTest, RefusesWithoutCallingTheSdk)
{
    const int login = LoginDvr();
    Ptz_Ctrl_Param param = P(1, 1, 1);
    // Large enough for a whole cruise list and filled with a marker, so an answer written despite
    // the refusal would show in the first or last byte.
    std::vector<uint8_t> out(sizeof(Kavo_CruiseList), 0xAB);
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 0, GetParam(), &param, out.data(), 1, false));
    EXPECT_TRUE(Calls("NET_SDK_PTZControl").empty());
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out.back(), 0xAB);
    api.Kavo_Logout(login);
}

INSTANTIATE_TEST_SUITE_P(Codes, NauvoPtzUnsupportedTest,
                         ::testing::Values(10, 36, 46, 47, 48, 49, 53, 54, 15, -1));

// The order matters: preset 3 is stored before the cruise point that names it, and the state is
// read after the refused jump to preset 9, which must not have disturbed the pan value or the
// stored entries.
TEST_F(NauvoTest, PtzMovesTheSimulatedCameraAndKeepsPresets)
{
    const int login = LoginDvr();
    Ptz_Ctrl_Param right = P(4, 4, 0);
    ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_PAN_RIGHT, &right, nullptr, 0, false));
    Ptz_Ctrl_Param preset = P(0, 3, 0);
    ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_SET_PRESET, &preset, nullptr, 1, false));
    Ptz_Ctrl_Param point = P(1, 3, 15);
    ASSERT_TRUE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_ADD_CRUISE_POINT, &point, nullptr, 1, false));
    Ptz_Ctrl_Param missing = P(0, 9, 0);
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_GOTO_PRESET, &missing, nullptr, 0, false));
    const simdev::PtzState s = hub.GetPtzState("10.0.0.1", 0);
    EXPECT_EQ(s.pan, 3); // speed 4 -> 4 / 2 + 1
    EXPECT_EQ(s.presets.count(3), 1u);
    ASSERT_EQ(s.cruises.at(1).size(), 1u);
    EXPECT_EQ(s.cruises.at(1)[0].dwell, 15);
    EXPECT_FALSE(api.Kavo_SendPtzCtrl(login, 0, KAVO_PTZ_PAN_RIGHT, nullptr, nullptr, 0, false));
    api.Kavo_Logout(login);
}

// ---- talk --------------------------------------------------------------------------------------------

struct TalkSink
{
    Waiter waiter;
    int64_t bytes = 0;
    int lastType = -1;
    // Static so that it fits a plain function pointer; the sink comes back through `user`. The
    // fields change under the waiter's mutex, which is still held when Notify is called. Only the
    // low byte of the data type is kept.
    static void Callback(int, const char*, int length, int dataType, void* user)
    {
        auto* self = static_cast<TalkSink*>(user);
        std::lock_guard<std::mutex> lock(self->waiter.mutex);
        self->bytes += length;
        self->lastType = dataType & 0xFF;
        self->waiter.Notify(lock);
    }
};

TEST_F(NauvoTest, TalkCarriesAudioBothWays)
{
    const int login = LoginDvr();
    TalkSink sink;
    TalkParam param{7, 8, 16000, 0}; // not passed on: the device's own format applies
    const int talk = api.Kavo_StartTalk(login, &param, &TalkSink::Callback, &sink);
    ASSERT_GT(talk, 0);
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.bytes > 0; }));
    const std::vector<char> audio(640, 1);
    EXPECT_EQ(api.Kavo_SendTalkData(talk, audio.data(), static_cast<int>(audio.size())), 1);
    EXPECT_EQ(hub.TalkBytesReceived("10.0.0.1"), 640);
    EXPECT_EQ(api.Kavo_SendTalkData(talk, nullptr, 10), 0);
    EXPECT_TRUE(api.Kavo_StopTalk(talk, 0));
    // The first stop ends the handle, so a second stop and any later audio on it are refused.
    EXPECT_FALSE(api.Kavo_StopTalk(talk, 0));
    EXPECT_EQ(api.Kavo_SendTalkData(talk, audio.data(), 10), 0);
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        EXPECT_EQ(sink.lastType, 2);
    }
    // The talk format the plugin reports is the single one this SDK uses, without asking the device.
    hub.ClearCalls();
    Kavo_TalkFormatTable table;
    // The marker bytes ensure that the fields checked below were written by the call.
    memset(&table, 0xEE, sizeof table);
    ASSERT_TRUE(api.Kavo_GetDevConfig(login, KAVO_CFG_TALK_FORMATS, -1, nullptr, &table, 0, 0, false));
    EXPECT_TRUE(hub.Calls().empty());
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(table.formats[0].encodeType, 2);
    EXPECT_EQ(table.formats[0].bitsPerSample, 16);
    EXPECT_EQ(table.formats[0].sampleRate, 8000);
    api.Kavo_Logout(login);
}

// ---- clock -------------------------------------------------------------------------------------------

TEST_F(NauvoTest, SynDeviceTimeSetsTheDeviceClockToNow)
{
    // Starting decades off means the comparison below can pass only if the call set the clock. Its
    // tolerance of 5 seconds covers the time the test itself takes.
    hub.SetClock("10.0.0.1", 946684800); // 2000-01-01
    const int login = LoginDvr();
    ASSERT_TRUE(api.Kavo_SynDeviceTime(login));
    const SimCall call = Last("NET_SDK_SetDevConfig");
    EXPECT_EQ(call.ints, (std::vector<int64_t>{login, 45, -1, 32, 2000}));
    EXPECT_NEAR(static_cast<double>(hub.DeviceTime("10.0.0.1")), static_cast<double>(time(nullptr)), 5.0);
    hub.ForceResult("NET_SDK_SetDevConfig", 0);
    EXPECT_FALSE(api.Kavo_SynDeviceTime(login));
    api.Kavo_Logout(login);
}

// ---- LAN search --------------------------------------------------------------------------------------

TEST_F(NauvoTest, SearchListsTheDevicesOnTheNetwork)
{
    simdev::DeviceConfig nvr = MakeDevice("10.0.0.12", DeviceKind::Mvr, 0, 8);
    nvr.port = 9100;
    hub.AddDevice(nvr);
    std::vector<Search_Dev_Info> out(KAVO_SEARCH_MAX);
    memset(out.data(), 0, out.size() * sizeof(Search_Dev_Info));
    // A marker that the search must overwrite with the second device's class.
    out[1].devClass = -7;
    int count = -1;
    ASSERT_TRUE(api.Kavo_SearchDevice(out.data(), &count, 3000));
    EXPECT_EQ(Last("NET_SDK_SearchDevice").ints, (std::vector<int64_t>{100 * 312, 3000}));
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(out[0].ip, "10.0.0.1");
    EXPECT_STREQ(out[0].name, "10.0.0.1");
    EXPECT_STREQ(out[0].user, "admin");
    EXPECT_STREQ(out[0].password, "");
    EXPECT_STREQ(out[0].mac, "00:11:22:33:44:.1");
    EXPECT_EQ(out[0].port, 8000);
    EXPECT_EQ(out[0].devClass, KAVO_DEVTYPE_DVR);
    EXPECT_EQ(out[0].fac, kFac);
    EXPECT_EQ(out[1].devClass, KAVO_DEVTYPE_MVR);
    EXPECT_EQ(out[1].port, 9100);
    uint32_t ip;
    memcpy(&ip, out[1].netBlock + RZ_CONFIG_NET_COMMON_IPV4_OFFSET, 4);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&ip);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[3], 12);

    // Changing a found device's address over the LAN, whatever the type argument says.
    int32_t newPort = 8123;
    memcpy(out[1].netBlock + RZ_CONFIG_NET_COMMON_PORT_OFFSET, &newPort, 4);
    const unsigned char newIp[4] = {10, 0, 0, 77};
    memcpy(out[1].netBlock + RZ_CONFIG_NET_COMMON_IPV4_OFFSET, newIp, 4);
    // The arguments 5, 3 and 500 do not show up in the recorded call, which carries 20, -1, 144
    // and 10000. No login is passed, so the block taken from the search result has to tell which
    // device is meant.
    EXPECT_GT(api.KAVO_SetConfigOverNet(5, 3, out[1].netBlock, RZ_CONFIG_NET_COMMON_SIZE, 500), 0);
    EXPECT_EQ(Last("NET_SDK_SetConfigOverNet").ints, (std::vector<int64_t>{20, -1, 144, 10000}));
    simdev::DeviceConfig moved;
    ASSERT_TRUE(hub.FindDevice("10.0.0.77", &moved));
    EXPECT_EQ(moved.port, 8123);
}

TEST_F(NauvoTest, FailedOrEmptySearchLeavesTheCount)
{
    std::vector<Search_Dev_Info> out(KAVO_SEARCH_MAX);
    // An arbitrary value that both the empty and the failed search must leave untouched.
    int count = 42;
    hub.ClearDevices();
    EXPECT_FALSE(api.Kavo_SearchDevice(out.data(), &count, 100));
    EXPECT_EQ(count, 42);
    hub.ForceResult("NET_SDK_SearchDevice", 0);
    EXPECT_FALSE(api.Kavo_SearchDevice(out.data(), &count, 100));
    EXPECT_EQ(count, 42);
}

} // namespace
