// The simulated devices' file and what the hub keeps of a device: what a load reads, the local day
// its recordings lie on, who answers a search, written blocks over a restart, a network change.
#include "SimHubFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

using namespace simdev;
using simhubtest::Camera;
using simhubtest::SimHubTest;

namespace
{

TEST_F(SimHubTest, LoadsDevicesFromFile)
{
    hub.ClearDevices();
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_TEST_FIXTURES) + "/simdevice/TwoDevices.xml"));
    const auto devices = hub.Devices();
    ASSERT_EQ(devices.size(), 2u);
    DeviceConfig dvr;
    ASSERT_TRUE(hub.FindDevice("10.1.1.10", &dvr));
    EXPECT_EQ(dvr.model, "ZT-4000");
    EXPECT_EQ(dvr.analogChannels, 4);
    EXPECT_EQ(dvr.alarmInputs, 2);
    EXPECT_EQ(dvr.buildYear, 2016);
    EXPECT_EQ(dvr.buildDay, 21);
    EXPECT_EQ(dvr.buildSecond, 3);
    DeviceConfig cam;
    ASSERT_TRUE(hub.FindDevice("10.1.1.11", &cam));
    EXPECT_EQ(cam.kind, DeviceKind::Ipc);
    EXPECT_EQ(cam.port, 9000);
    EXPECT_EQ(hub.P2PState(""), -1);
    EXPECT_FALSE(hub.LoadFile("/nonexistent/SimDevices.xml"));
}

TEST_F(SimHubTest, DemoDeviceFileLoads)
{
    hub.ClearDevices();
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_SOURCE_DIR) + "/demo/SDK/SimDevices.xml"));
    const auto devices = hub.Devices();
    ASSERT_EQ(devices.size(), 9u);
    for (const DeviceConfig& d : devices)
    {
        EXPECT_FALSE(d.name.empty());
        EXPECT_GT(d.analogChannels + d.ipChannels, 0) << d.address;
        EXPECT_FALSE(d.mac.empty()) << d.address;
    }
    // The hall recorder keeps recordings of every type and pictures of today on channel 0.
    int error = -1;
    const int s = hub.Login("192.168.1.69", 8000, "admin", "admin", {}, nullptr, &error);
    ASSERT_GT(s, 0);
    const int64_t now = time(nullptr);
    const auto all = hub.FindRecordings(s, 0, now - 2 * 86400, now + 86400, 0);
    std::set<int> types;
    for (const Recording& r : all)
        types.insert(r.type);
    EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(hub.FindRecordings(s, 0, now - 2 * 86400, now + 86400, 1).size(), 2u);
    EXPECT_EQ(hub.FindPictures(s, 0, now - 2 * 86400, now + 86400, 0).size(), 2u);
}

// The device file's recordings lie on the local day of the moment it was loaded, in the zone in
// force then, at any hour: day="0" at 09:00 is nine o'clock of that day, day="1" the day before.
// A zone ahead of UTC and one behind it put that day on either side of UTC's for half the day.
struct ZoneCase
{
    const char* name;
    const char* zone; // TZ; empty: the process's own
};

class SimHubFileDayTest : public SimHubTest, public ::testing::WithParamInterface<ZoneCase>
{
protected:
    void SetUp() override
    {
        SimHubTest::SetUp();
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        oldZone = old ? old : "";
        if (*GetParam().zone)
            setenv("TZ", GetParam().zone, 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadZone)
            setenv("TZ", oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        SimHubTest::TearDown();
    }
    // Local `h`:`m` of the day `daysBack` days before the local day of `when`.
    static int64_t LocalTime(int64_t when, int daysBack, int h, int m)
    {
        const time_t at = static_cast<time_t>(when);
        struct tm t;
        localtime_r(&at, &t);
        t.tm_mday -= daysBack;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = 0;
        t.tm_isdst = -1;
        return static_cast<int64_t>(mktime(&t));
    }
    bool hadZone = false;
    std::string oldZone;
};

TEST_P(SimHubFileDayTest, RecordingsLieOnTheLocalDayTheFileWasLoaded)
{
    hub.ClearDevices();
    const int64_t before = time(nullptr);
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_SOURCE_DIR) + "/demo/SDK/SimDevices.xml"));
    const int64_t loaded = hub.DeviceFileTime();
    EXPECT_GE(loaded, before);
    EXPECT_LE(loaded, static_cast<int64_t>(time(nullptr)));
    int error = -1;
    const int s = hub.Login("192.168.1.69", 8000, "admin", "admin", {}, nullptr, &error);
    ASSERT_GT(s, 0);
    const auto alarms = hub.FindRecordings(s, 0, loaded - 3 * 86400, loaded + 3 * 86400, 1);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].start, LocalTime(loaded, 0, 9, 0));
    EXPECT_EQ(alarms[1].start, LocalTime(loaded, 0, 9, 10));
    const auto timed = hub.FindRecordings(s, 0, loaded - 3 * 86400, loaded + 3 * 86400, 3);
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_EQ(timed[0].start, LocalTime(loaded, 1, 12, 0));
    EXPECT_EQ(timed[1].start, LocalTime(loaded, 0, 8, 0));
}

INSTANTIATE_TEST_SUITE_P(Zones, SimHubFileDayTest,
                         ::testing::Values(ZoneCase{"ProcessZone", ""}, ZoneCase{"Utc", "UTC0"},
                                           ZoneCase{"AheadOfUtc", "IST-5:30"},
                                           ZoneCase{"BehindUtc", "XXX+9:45"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A LAN search of one maker's protocol is answered by the devices that speak it, and by those
// that name none; the demo's devices each answer their own maker's search only.
TEST_F(SimHubTest, SearchIsAnsweredByTheDevicesOfThatProtocol)
{
    DeviceConfig nauvo = Camera("10.0.0.2");
    nauvo.protocol = "Nauvo";
    hub.AddDevice(nauvo);
    const auto addresses = [&](const std::string& protocol)
    {
        std::set<std::string> found;
        for (const DeviceConfig& c : hub.Search(protocol))
            found.insert(c.address);
        return found;
    };
    EXPECT_EQ(addresses("Nauvo"), (std::set<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(addresses("Marq"), (std::set<std::string>{"10.0.0.1"}));

    hub.ClearDevices();
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_SOURCE_DIR) + "/demo/SDK/SimDevices.xml"));
    EXPECT_EQ(addresses("Marq"), (std::set<std::string>{"192.168.1.71", "192.168.1.73"}));
    EXPECT_EQ(addresses("Brontel"), (std::set<std::string>{"192.168.1.67"}));
    EXPECT_EQ(addresses("Quillon"), (std::set<std::string>{"192.168.1.68", "192.168.1.72"}));
    EXPECT_EQ(addresses("Nauvo").size(), 4u);
}

// With a state file, what was written to a device is there again when the device file is loaded
// anew (the client started again); without one, nothing is kept.
TEST_F(SimHubTest, WrittenBlocksOutlastARestartWithAStateFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string demo = std::string(VISTREL_SOURCE_DIR) + "/demo/SDK/SimDevices.xml";
    const std::vector<uint8_t> names = {'L', 'o', 'b', 'b', 'y', 0, 0xff};
    const auto writeAndReload = [&](const std::string& state)
    {
        hub.SetStateFile(state);
        hub.ClearDevices();
        EXPECT_TRUE(hub.LoadFile(demo));
        int error = -1;
        int s = hub.Login("192.168.1.69", 8000, "admin", "admin", {}, nullptr, &error);
        EXPECT_TRUE(hub.WriteBlock(s, "netsdk", 31, -1, names));
        hub.ClearDevices();
        EXPECT_TRUE(hub.LoadFile(demo));
        s = hub.Login("192.168.1.69", 8000, "admin", "admin", {}, nullptr, &error);
        std::vector<uint8_t> read;
        const bool kept = hub.ReadBlock(s, "netsdk", 31, -1, &read);
        hub.SetStateFile({});
        return kept && read == names;
    };
    EXPECT_TRUE(writeAndReload(dir.filePath(QStringLiteral("state")).toStdString()));
    EXPECT_FALSE(writeAndReload({}));
}

// A network change moves a device for later searches and logins, ends its sessions only when its
// address or port changes, and never takes the address of another device.
TEST_F(SimHubTest, ANetworkChangeMovesTheDeviceAndEndsItsSessions)
{
    DeviceConfig other = Camera("10.0.0.2");
    other.mac = "00:00:00:00:00:02";
    hub.AddDevice(other);
    std::atomic<int> cut{0};
    int error = 0;
    const int s = hub.Login(
        "10.0.0.1", 8000, "admin", "pw",
        [&cut](int, const DeviceEvent& e)
        {
            if (e.disconnect)
                cut.fetch_add(1);
        },
        nullptr, &error);
    ASSERT_GT(s, 0);

    ASSERT_TRUE(hub.ChangeSessionNetwork(s, "10.0.0.1", 8000, "255.255.0.0", "10.0.0.254"));
    EXPECT_EQ(cut.load(), 0);
    DeviceConfig seen;
    ASSERT_TRUE(hub.SessionDevice(s, &seen));
    EXPECT_EQ(seen.gateway, "10.0.0.254");

    EXPECT_FALSE(hub.ChangeSessionNetwork(s, "10.0.0.2", 8000, "255.255.255.0", "10.0.0.254"));
    EXPECT_FALSE(hub.ChangeSessionNetwork(s, "10.0.0", 8000, "255.255.255.0", "10.0.0.254"));
    EXPECT_FALSE(hub.ChangeSessionNetwork(s, "10.0.0.9", 0, "255.255.255.0", "10.0.0.254"));
    EXPECT_EQ(cut.load(), 0);

    ASSERT_TRUE(hub.ChangeSessionNetwork(s, "10.0.0.9", 8100, "255.255.255.0", "10.0.0.254"));
    EXPECT_EQ(cut.load(), 1);
    EXPECT_FALSE(hub.SessionDevice(s, nullptr));
    EXPECT_FALSE(hub.FindDevice("10.0.0.1", nullptr));
    EXPECT_EQ(hub.Login("10.0.0.9", 8000, "admin", "pw", {}, nullptr, &error), 0);
    EXPECT_GT(hub.Login("10.0.0.9", 8100, "admin", "pw", {}, nullptr, &error), 0);
    std::set<std::string> found;
    for (const DeviceConfig& c : hub.Search("Marq"))
        found.insert(c.address + ":" + std::to_string(c.port));
    EXPECT_EQ(found, (std::set<std::string>{"10.0.0.2:8000", "10.0.0.9:8100"}));

    // By MAC, without a session: the other device may not land on the moved one.
    EXPECT_FALSE(hub.ChangeNetwork("00:00:00:00:00:02", "10.0.0.9", 8000, "255.255.255.0", "10.0.0.254"));
    EXPECT_FALSE(hub.ChangeNetwork("", "10.0.0.3", 8000, "255.255.255.0", "10.0.0.254"));
    ASSERT_TRUE(hub.ChangeNetwork("00:00:00:00:00:02", "10.0.0.3", 8000, "255.255.255.0", "10.0.0.254"));
    ASSERT_TRUE(hub.FindDevice("10.0.0.3", &seen));
    EXPECT_EQ(seen.mac, "00:00:00:00:00:02");
    ASSERT_TRUE(hub.FindDevice("10.0.0.9", &seen));
    EXPECT_EQ(seen.port, 8100);
}

} // namespace
