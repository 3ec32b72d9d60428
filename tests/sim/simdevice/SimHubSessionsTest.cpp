// Logins to the simulated devices and what a session then asks of its device: credentials, a port
// mapping, configuration and decoder blocks, PTZ, the device's clock, the call log.
#include "DecoderRecords.h"
#include "SimHubFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace simdev;
using simhubtest::Camera;
using simhubtest::SimHubTest;

namespace
{

// A decoder keeps its division and its output tours in the host's layout: plausible blocks at first,
// then exactly what was written; writes of the wrong size, outputs beyond 32 and other kinds of
// device are refused.
TEST_F(SimHubTest, DecoderKeepsItsBlocksAsWritten)
{
    DeviceConfig decoder = Camera("10.0.0.9");
    decoder.kind = DeviceKind::Decoder;
    // The hub settles a decoder's channel counts itself: the stored copy must show RZ_TOUR_ENTRIES
    // IP channels and no analog ones, not the numbers given here.
    decoder.ipChannels = 40;
    hub.AddDevice(decoder);
    DeviceConfig stored;
    ASSERT_TRUE(hub.FindDevice("10.0.0.9", &stored));
    EXPECT_EQ(stored.ipChannels, RZ_TOUR_ENTRIES);
    EXPECT_EQ(stored.analogChannels, 0);
    int error = -1;
    const int s = hub.Login("10.0.0.9", decoder.port, decoder.user, decoder.password, {}, nullptr, &error);
    ASSERT_GT(s, 0);
    EXPECT_TRUE(hub.IsDecoder(s));

    std::vector<uint8_t> cfg;
    // Index -1 asks for the block as a whole; for the tours below, an index from 0 to 31 picks the
    // record of one output.
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 5, -1, &cfg));
    ASSERT_EQ(cfg.size(), size_t(RZ_DECODER_CFG_SIZE));
    // Starting at -1 means the 0 expected below can only have come from the block. The copy avoids
    // reading an int through a byte pointer that may not be aligned.
    int32_t mode = -1;
    std::memcpy(&mode, cfg.data() + RZ_DECODER_MODE, 4);
    EXPECT_EQ(mode, 0);
    // Only the first byte of the four is changed, which on a little-endian host turns the mode
    // from 0 into 2.
    cfg[RZ_DECODER_MODE] = 2;
    ASSERT_TRUE(hub.WriteDecoderBlock(s, 5, -1, cfg));
    std::vector<uint8_t> back;
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 5, -1, &back));
    EXPECT_EQ(back, cfg);
    EXPECT_FALSE(hub.WriteDecoderBlock(s, 5, -1, std::vector<uint8_t>(100, 0)));

    std::vector<uint8_t> record;
    // Output 31 is the last of the 32, so this covers the upper end that is still allowed; 32 is
    // refused further down.
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 49, 31, &record));
    ASSERT_EQ(record.size(), sizeof(RZ_DIGICHTOUR_CFG));
    RZ_DIGICHTOUR_CFG initial;
    std::memcpy(&initial, record.data(), sizeof initial);
    EXPECT_EQ(initial.enabled, 1);
    EXPECT_EQ(initial.entryCount, 4);
    EXPECT_STREQ(initial.entries[0].address, "192.168.1.65");
    // A counting pattern, wrapping after 255 (byte 300 holds 44), makes no sense as a tour.
    // Getting it back unchanged shows that the hub stores bytes and does not tidy up fields.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i);
    ASSERT_TRUE(hub.WriteDecoderBlock(s, 49, 7, record));
    std::vector<uint8_t> whole;
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 49, -1, &whole));
    ASSERT_EQ(whole.size(), size_t(RZ_DIGICHTOUR_BLOCK));
    // The single record and the whole block must be two views of the same bytes, with output 7
    // lying at RzDigiChTourOffset(7).
    EXPECT_EQ(0, std::memcmp(whole.data() + RzDigiChTourOffset(7), record.data(), record.size()));
    std::vector<uint8_t> seen;
    // This lookup goes by device address and needs no session, yet must see what the session
    // wrote.
    ASSERT_TRUE(hub.DecoderBlock("10.0.0.9", 49, 7, &seen));
    EXPECT_EQ(seen, record);
    EXPECT_FALSE(hub.WriteDecoderBlock(s, 49, 32, record));
    // -1 would mean the whole block, so -2 is the nearest negative index that has to be refused.
    EXPECT_FALSE(hub.WriteDecoderBlock(s, 49, -2, record));
    EXPECT_FALSE(hub.ReadDecoderBlock(s, 49, 32, &seen));
    EXPECT_FALSE(hub.ReadDecoderBlock(s, 7, -1, &seen));

    const int camera = Login();
    EXPECT_FALSE(hub.IsDecoder(camera));
    EXPECT_FALSE(hub.ReadDecoderBlock(camera, 5, -1, &seen));
    EXPECT_FALSE(hub.DecoderBlock("10.0.0.1", 49, 0, &seen));
}

struct LoginCase
{
    const char* name;
    const char* address;
    int port;
    const char* user;
    const char* password;
    bool ok;
    // 0 for success, 1 for a wrong user or password, 2 when no device is found at that address and
    // port.
    int error;
};

class SimHubLoginTest : public SimHubTest, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(SimHubLoginTest, ChecksCredentials)
{
    const LoginCase& c = GetParam();
    // Starting at -1 makes the successful cases prove that Login writes 0 rather than leaving the
    // value alone.
    int error = -1;
    DeviceConfig out;
    const int session = hub.Login(c.address, c.port, c.user, c.password, {}, &out, &error);
    EXPECT_EQ(session != 0, c.ok);
    EXPECT_EQ(error, c.error);
    if (c.ok)
    {
        EXPECT_EQ(out.name, "Test Cam");
    }
}

// The cloud id case passes port 0, so the id alone must find the device. A wrong port counts as no
// device (2), not as bad credentials (1). The names become test names and must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimHubLoginTest,
    ::testing::Values(LoginCase{"Right", "10.0.0.1", 8000, "admin", "pw", true, 0},
                      LoginCase{"ByCloudId", "CLOUD-10.0.0.1", 0, "admin", "pw", true, 0},
                      LoginCase{"WrongPassword", "10.0.0.1", 8000, "admin", "x", false, 1},
                      LoginCase{"WrongUser", "10.0.0.1", 8000, "root", "pw", false, 1},
                      LoginCase{"WrongPort", "10.0.0.1", 8001, "admin", "pw", false, 2},
                      LoginCase{"Unknown", "10.0.0.9", 8000, "admin", "pw", false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimHubTest, PortMappingReachesTheDeviceOnLoopback)
{
    ASSERT_TRUE(hub.CreateMappingService("relay.example", 7000));
    const int port = hub.AddPortMapping("CLOUD-10.0.0.1");
    ASSERT_GT(port, 0);
    int error = -1;
    EXPECT_NE(hub.Login("127.0.0.1", port, "admin", "pw", {}, nullptr, &error), 0);
    EXPECT_TRUE(hub.RemovePortMapping(port));
    // The same login fails once the mapping is gone, so it was the mapping that led from loopback
    // to the device.
    EXPECT_EQ(hub.Login("127.0.0.1", port, "admin", "pw", {}, nullptr, &error), 0);
    hub.SetServiceReachable(false);
    EXPECT_FALSE(hub.CreateMappingService("relay.example", 7000));
}

// A client logs in again as soon as it hears of a disconnect: a removed device must refuse that
// login, or the client sees it online while nothing answers.
TEST_F(SimHubTest, ALoginSetOffByTheRemovalsDisconnectFindsNoDevice)
{
    // Neither 0 nor a session id, so a 0 afterwards proves both that the sink ran and that its
    // login was refused.
    int again = -1;
    int error = -1;
    const auto sink = [&](int, const DeviceEvent& event)
    {
        // The login is made from inside the sink, so the hub must accept being entered again while
        // it reports a disconnect.
        if (event.disconnect)
            again = hub.Login("10.0.0.1", 8000, "admin", "pw", {}, nullptr, &error);
    };
    ASSERT_NE(hub.Login("10.0.0.1", 8000, "admin", "pw", sink, nullptr, &error), 0);
    ASSERT_TRUE(hub.RemoveDevice("10.0.0.1"));
    EXPECT_EQ(again, 0);
    EXPECT_EQ(error, 2);
    EXPECT_FALSE(hub.FindDevice("10.0.0.1", nullptr));
}

TEST_F(SimHubTest, PtzKeepsPresetsAndCruises)
{
    const int s = Login();
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::Move, 1, 0, 4, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::PresetSet, 3, 0, 0, false));
    // Moves the camera away from the position saved as preset 3, so that the goto below has
    // something to undo and pan must come back to 4.
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::Move, -1, 1, 2, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::PresetGoto, 3, 0, 0, false));
    EXPECT_FALSE(hub.Ptz(s, 0, PtzOp::PresetGoto, 9, 0, 0, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseAddPoint, 1, 3, 10, false));
    // Preset 4 was never set, and the cruise still takes it. Removing the point for preset 3 then
    // leaves one point, preset 4 with dwell 5.
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseAddPoint, 1, 4, 5, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseRemovePoint, 1, 3, 0, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseRun, 1, 0, 0, false));
    EXPECT_FALSE(hub.Ptz(s, 5, PtzOp::AutoPanStart, 0, 0, 0, false));
    const PtzState p = hub.GetPtzState("10.0.0.1", 0);
    EXPECT_EQ(p.pan, 4);
    EXPECT_EQ(p.tilt, 0);
    ASSERT_EQ(p.cruises.at(1).size(), 1u);
    EXPECT_EQ(p.cruises.at(1)[0].preset, 4);
    EXPECT_EQ(p.cruises.at(1)[0].dwell, 5);
    EXPECT_EQ(p.runningCruise, 1);
}

TEST_F(SimHubTest, ConfigurationBlocksReadBackWhatWasWritten)
{
    const int s = Login();
    std::vector<uint8_t> out;
    EXPECT_FALSE(hub.ReadBlock(s, "x", 5, 0, &out));
    ASSERT_TRUE(hub.WriteBlock(s, "x", 5, 0, {1, 2, 3}));
    ASSERT_TRUE(hub.ReadBlock(s, "x", 5, 0, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    // Name, number and index together identify a block: changing just one of them finds nothing.
    EXPECT_FALSE(hub.ReadBlock(s, "x", 5, 1, &out));
    EXPECT_FALSE(hub.ReadBlock(s, "y", 5, 0, &out));
}

TEST_F(SimHubTest, ClockFollowsSetTime)
{
    hub.SetClock("10.0.0.1", 1000000);
    // The clock runs on after being set, hence the tolerance of five seconds.
    EXPECT_NEAR(static_cast<double>(hub.DeviceTime("10.0.0.1")), 1000000.0, 5.0);
    const int s = Login();
    ASSERT_TRUE(hub.SetDeviceTime(s, 2000000));
    EXPECT_NEAR(static_cast<double>(hub.SessionTime(s)), 2000000.0, 5.0);
}

TEST_F(SimHubTest, CallLogAndForcedResults)
{
    hub.RecordCall(SimCall{"F", {1, 2}, {"a"}, {}});
    hub.RecordCall(SimCall{"F", {3}, {}, {}});
    SimCall last;
    ASSERT_TRUE(hub.LastCall("F", &last));
    EXPECT_EQ(last.ints, (std::vector<int64_t>{3}));
    EXPECT_EQ(hub.CallsOf("F").size(), 2u);
    EXPECT_FALSE(hub.LastCall("G", nullptr));
    // The result 7 is good for two takes; the third finds none left.
    hub.ForceResult("F", 7, 2);
    int64_t v = 0;
    EXPECT_TRUE(hub.TakeForcedResult("F", &v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(hub.TakeForcedResult("F", &v));
    EXPECT_FALSE(hub.TakeForcedResult("F", &v));
}

} // namespace
