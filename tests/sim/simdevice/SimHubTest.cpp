#include "SimHub.h"
#include "DecoderRecords.h"
#include "Kavo.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace simdev;

namespace
{

// Couples a mutex with a condition variable for flags that live in the test itself. The mutex is
// public because whoever changes such a flag must hold it while doing so and then call Notify;
// otherwise a wake-up could slip in between the check and the wait.
class Waiter
{
public:
    // Gives false if the condition still does not hold after `ms` milliseconds, so a hang becomes
    // a failed assertion. The predicate runs with the mutex held and must not lock it again.
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    void Notify() { cv.notify_all(); }
    std::mutex mutex;

private:
    std::condition_variable cv;
};

// Collects what a sink receives and lets the test wait for it with a bound.
struct Collector
{
    // Guards `blocks` and `positions`, which the sinks fill from the hub's threads. A test that
    // reads them while a worker may still be running has to hold it.
    std::mutex mutex;
    std::condition_variable cv;
    // Data type and a copy of the bytes, in order of arrival.
    std::vector<std::pair<int, std::vector<uint8_t>>> blocks;
    // Progress values in order of arrival; -1 reports the end of a playback or download.
    std::vector<int> positions;

    // The sink keeps a pointer to this collector, so the collector must outlive the stream that
    // was given the sink.
    DataSink Sink()
    {
        return [this](int, int type, const uint8_t* d, int n)
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Copying the bytes here means that later checks do not depend on how long the hub
            // keeps its buffer.
            blocks.emplace_back(type, std::vector<uint8_t>(d, d + n));
            cv.notify_all();
        };
    }
    ProgressSink Progress()
    {
        return [this](int, int, int pos)
        {
            std::lock_guard<std::mutex> lock(mutex);
            positions.push_back(pos);
            cv.notify_all();
        };
    }
    // The predicate runs under the mutex, so it may read the vectors directly and call
    // VideoFrames, but must not lock again: std::mutex is not recursive.
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }
    // Takes no lock itself, since it is called from WaitFor predicates that already hold the
    // mutex.
    size_t VideoFrames()
    {
        size_t n = 0;
        for (auto& b : blocks)
            n += b.first == KAVO_DATA_VIDEO_FRAME;
        return n;
    }
};

DeviceConfig Camera(const std::string& address)
{
    DeviceConfig c;
    c.name = "Test Cam";
    c.address = address;
    c.port = 8000;
    c.user = "admin";
    c.password = "pw";
    c.analogChannels = 2;
    c.width = 160;
    c.height = 120;
    c.frameRate = 25;
    c.cloudId = "CLOUD-" + address;
    return c;
}

class SimHubTest : public ::testing::Test
{
protected:
    // The hub outlives each test, so leftovers are removed first. That includes the service's
    // reachability, which the port mapping test leaves switched off.
    void SetUp() override
    {
        hub.ClearDevices();
        hub.ClearCalls();
        hub.ClearForcedResults();
        hub.SetServiceReachable(true);
        hub.AddDevice(Camera("10.0.0.1"));
    }
    void TearDown() override { hub.ClearDevices(); }
    // A session id, or 0 if the login was refused. The error code is dropped, so tests that need
    // it call the hub's Login themselves.
    int Login()
    {
        int error = -1;
        return hub.Login("10.0.0.1", 8000, "admin", "pw", {}, nullptr, &error);
    }
    SimHub& hub = SimHub::Instance();
};

TEST_F(SimHubTest, LoadsDevicesFromFile)
{
    // Removes the fixture's camera, which would otherwise count as a third device.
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
    // Tied to the demo file: adding or removing a device there means changing this number, and the
    // search test's counts with it.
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
    // The span runs to a day ahead because a recording of today may lie later than the present
    // hour. Type 0 does not filter.
    const auto all = hub.FindRecordings(s, 0, now - 2 * 86400, now + 86400, 0);
    std::set<int> types;
    for (const Recording& r : all)
        types.insert(r.type);
    // The set folds several recordings of one type into one, so this checks which types occur, not
    // how many files there are.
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
        // The old value is copied into a string, because setenv may invalidate the pointer that
        // getenv returned. `hadZone` keeps an unset TZ apart from one set to nothing, so that
        // TearDown can restore either.
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        oldZone = old ? old : "";
        if (*GetParam().zone)
            setenv("TZ", GetParam().zone, 1);
        // localtime_r is not required to look at TZ again by itself, so the change is made known
        // explicitly, here and when it is undone.
        tzset();
    }
    void TearDown() override
    {
        // The zone belongs to the whole process; left changed, it would shift the local times of
        // tests that run later.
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
        // The day may drop to 0 or below; mktime carries it into the month before. One day back
        // from 1 March gives day 0, the last of February.
        t.tm_mday -= daysBack;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = 0;
        // Lets mktime work out daylight saving for the resulting day. The flag taken over from
        // `when` could be wrong across a change and move the result by an hour.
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
    // The expected times are built from the moment the hub itself recorded, so midnight passing
    // between the load and the checks does not upset them. The two comparisons only pin that
    // moment to the duration of the load.
    const int64_t loaded = hub.DeviceFileTime();
    EXPECT_GE(loaded, before);
    EXPECT_LE(loaded, static_cast<int64_t>(time(nullptr)));
    int error = -1;
    const int s = hub.Login("192.168.1.69", 8000, "admin", "admin", {}, nullptr, &error);
    ASSERT_GT(s, 0);
    // Three days either way take in both day values in any zone; the last argument restricts the
    // result to type 1.
    const auto alarms = hub.FindRecordings(s, 0, loaded - 3 * 86400, loaded + 3 * 86400, 1);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].start, LocalTime(loaded, 0, 9, 0));
    EXPECT_EQ(alarms[1].start, LocalTime(loaded, 0, 9, 10));
    const auto timed = hub.FindRecordings(s, 0, loaded - 3 * 86400, loaded + 3 * 86400, 3);
    ASSERT_EQ(timed.size(), 2u);
    // Yesterday's noon comes before today's eight o'clock: results are expected in order of start,
    // not of the hour.
    EXPECT_EQ(timed[0].start, LocalTime(loaded, 1, 12, 0));
    EXPECT_EQ(timed[1].start, LocalTime(loaded, 0, 8, 0));
}

// POSIX zone strings count westwards, so the sign is reversed: -5:30 lies five and a half hours
// ahead of UTC and +9:45 lies behind it.
INSTANTIATE_TEST_SUITE_P(Zones, SimHubFileDayTest,
                         ::testing::Values(ZoneCase{"ProcessZone", ""}, ZoneCase{"Utc", "UTC0"},
                                           ZoneCase{"AheadOfUtc", "IST-5:30"},
                                           ZoneCase{"BehindUtc", "XXX+9:45"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A LAN search of one maker's protocol is answered by the devices that speak it, and by those
// that name none; the demo's devices each answer their own maker's search only.
TEST_F(SimHubTest, SearchIsAnsweredByTheDevicesOfThatProtocol)
{
    // The fixture's camera names no protocol and so answers both searches below, while this one
    // answers only its own.
    DeviceConfig nauvo = Camera("10.0.0.2");
    nauvo.protocol = "Nauvo";
    hub.AddDevice(nauvo);
    // Collecting into a set makes the comparison independent of the order in which the hub lists
    // devices.
    const auto addresses = [&](const std::string& protocol)
    {
        std::set<std::string> found;
        for (const DeviceConfig& c : hub.Search(protocol))
            found.insert(c.address);
        return found;
    };
    EXPECT_EQ(addresses("Nauvo"), (std::set<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(addresses("Marq"), (std::set<std::string>{"10.0.0.1"}));

    // Without this the fixture's camera, which answers a search for any protocol, would turn up in
    // each result below.
    hub.ClearDevices();
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_SOURCE_DIR) + "/demo/SDK/SimDevices.xml"));
    EXPECT_EQ(addresses("Marq"), (std::set<std::string>{"192.168.1.71", "192.168.1.73"}));
    EXPECT_EQ(addresses("Brontel"), (std::set<std::string>{"192.168.1.67"}));
    EXPECT_EQ(addresses("Quillon"), (std::set<std::string>{"192.168.1.68", "192.168.1.72"}));
    // With the two, one and two found above, these four account for the demo file's nine devices,
    // so each answers exactly one of the searches.
    EXPECT_EQ(addresses("Nauvo").size(), 4u);
}

// With a state file, what was written to a device is there again when the device file is loaded
// anew (the client started again); without one, nothing is kept.
TEST_F(SimHubTest, WrittenBlocksOutlastARestartWithAStateFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string demo = std::string(VISTREL_SOURCE_DIR) + "/demo/SDK/SimDevices.xml";
    // The zero in the middle and the 0xff at the end would be lost or changed if the state file
    // treated the block as text.
    const std::vector<uint8_t> names = {'L', 'o', 'b', 'b', 'y', 0, 0xff};
    // Writes a block, drops and reloads the devices, and tells whether the block came back intact.
    // It uses EXPECT because the ASSERT macros return without a value and cannot stand in a lambda
    // that returns bool.
    const auto writeAndReload = [&](const std::string& state)
    {
        hub.SetStateFile(state);
        hub.ClearDevices();
        EXPECT_TRUE(hub.LoadFile(demo));
        int error = -1;
        int s = hub.Login("192.168.1.69", 8000, "admin", "admin", {}, nullptr, &error);
        EXPECT_TRUE(hub.WriteBlock(s, "netsdk", 31, -1, names));
        // Stands for the restart: the devices held in memory go, so what the second load brings
        // back must come from the state file.
        hub.ClearDevices();
        EXPECT_TRUE(hub.LoadFile(demo));
        s = hub.Login("192.168.1.69", 8000, "admin", "admin", {}, nullptr, &error);
        std::vector<uint8_t> read;
        const bool kept = hub.ReadBlock(s, "netsdk", 31, -1, &read);
        // Turns the state file off again, so that later tests neither read from it nor write to
        // it.
        hub.SetStateFile({});
        return kept && read == names;
    };
    EXPECT_TRUE(writeAndReload(dir.filePath(QStringLiteral("state")).toStdString()));
    // Run after the case with a file, this also shows that nothing lingers in the hub between the
    // two.
    EXPECT_FALSE(writeAndReload({}));
}

// A decoder keeps its division and its output tours in the host's layout: plausible blocks at first,
// then exactly what was written; writes of the wrong size, outputs beyond 32 and other kinds of
// device are refused.
TEST_F(SimHubTest, DecoderKeepsItsBlocksAsWritten)
{
    DeviceConfig decoder = Camera("10.0.0.9");
    decoder.kind = DeviceKind::Decoder;
    // The count given here must not survive: a decoder is stored with RZ_TOUR_ENTRIES IP channels,
    // and the analog channels that Camera set become 0.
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
    // Number 5 holds the configuration and 49 the tours. With -1 the whole block is meant, which
    // for the configuration is the only form used here.
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 5, -1, &cfg));
    ASSERT_EQ(cfg.size(), size_t(RZ_DECODER_CFG_SIZE));
    int32_t mode = -1;
    std::memcpy(&mode, cfg.data() + RZ_DECODER_MODE, 4);
    EXPECT_EQ(mode, 0);
    // Changes one byte of the block just read, so the write has the right size and differs from
    // the stored block in a known place.
    cfg[RZ_DECODER_MODE] = 2;
    ASSERT_TRUE(hub.WriteDecoderBlock(s, 5, -1, cfg));
    std::vector<uint8_t> back;
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 5, -1, &back));
    EXPECT_EQ(back, cfg);
    EXPECT_FALSE(hub.WriteDecoderBlock(s, 5, -1, std::vector<uint8_t>(100, 0)));

    std::vector<uint8_t> record;
    // The highest valid output. Its record is already filled with a plausible tour of four entries
    // although nothing has been written yet.
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 49, 31, &record));
    ASSERT_EQ(record.size(), sizeof(RZ_DIGICHTOUR_CFG));
    RZ_DIGICHTOUR_CFG initial;
    std::memcpy(&initial, record.data(), sizeof initial);
    EXPECT_EQ(initial.enabled, 1);
    EXPECT_EQ(initial.entryCount, 4);
    EXPECT_STREQ(initial.entries[0].address, "192.168.1.65");
    // The bytes count up and wrap at 256, giving each field an implausible value. If the hub
    // corrected or rebuilt the record, the comparisons below would fail.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i);
    ASSERT_TRUE(hub.WriteDecoderBlock(s, 49, 7, record));
    std::vector<uint8_t> whole;
    ASSERT_TRUE(hub.ReadDecoderBlock(s, 49, -1, &whole));
    ASSERT_EQ(whole.size(), size_t(RZ_DIGICHTOUR_BLOCK));
    // Reading all outputs at once must show the record written for output 7 in its own place
    // within the larger block.
    EXPECT_EQ(0, std::memcmp(whole.data() + RzDigiChTourOffset(7), record.data(), record.size()));
    std::vector<uint8_t> seen;
    ASSERT_TRUE(hub.DecoderBlock("10.0.0.9", 49, 7, &seen));
    EXPECT_EQ(seen, record);
    // One past the last output, then one below the -1 that stands for the whole block: the nearest
    // wrong index on either side.
    EXPECT_FALSE(hub.WriteDecoderBlock(s, 49, 32, record));
    EXPECT_FALSE(hub.WriteDecoderBlock(s, 49, -2, record));
    EXPECT_FALSE(hub.ReadDecoderBlock(s, 49, 32, &seen));
    EXPECT_FALSE(hub.ReadDecoderBlock(s, 7, -1, &seen));

    // The other kind of device: a camera's session may not read decoder blocks, and the lookup by
    // address fails for it as well.
    const int camera = Login();
    EXPECT_FALSE(hub.IsDecoder(camera));
    EXPECT_FALSE(hub.ReadDecoderBlock(camera, 5, -1, &seen));
    EXPECT_FALSE(hub.DecoderBlock("10.0.0.1", 49, 0, &seen));
}

// Recordings and pictures are kept apart, filtered by type and span; a picture downloads as a
// JPEG made by the device, a recording as a stream file.
TEST_F(SimHubTest, PicturesAreFoundApartAndDownloadAsJpeg)
{
    // Each entry gives channel, start, end, type, name, size and whether it is a picture. Every
    // recording has a picture of the same type five seconds after its start, so only the last flag
    // separates the two searches.
    std::vector<Recording> files(4);
    files[0] = {0, 1700000000, 1700000010, 1, "alarm.h264", 1000, false};
    files[1] = {0, 1700000100, 1700000110, 2, "motion.h264", 1000, false};
    files[2] = {0, 1700000005, 1700000006, 1, "alarm.jpg", 100, true};
    files[3] = {0, 1700000105, 1700000106, 2, "motion.jpg", 100, true};
    hub.SetRecordings("10.0.0.1", files);
    const int s = Login();
    EXPECT_EQ(hub.FindRecordings(s, 0, 1700000000, 1700000200, 0).size(), 2u);
    // The size is asserted first because the next line indexes the result.
    ASSERT_EQ(hub.FindRecordings(s, 0, 1700000000, 1700000200, 2).size(), 1u);
    EXPECT_EQ(hub.FindRecordings(s, 0, 1700000000, 1700000200, 2)[0].fileName, "motion.h264");
    ASSERT_EQ(hub.FindPictures(s, 0, 1700000000, 1700000200, 0).size(), 2u);
    EXPECT_EQ(hub.FindPictures(s, 0, 1700000000, 1700000200, 1)[0].fileName, "alarm.jpg");
    // The span from 50 to 100 falls between the pictures, taken at 5 to 6 and at 105 to 106
    // seconds.
    EXPECT_TRUE(hub.FindPictures(s, 0, 1700000050, 1700000100, 0).empty()) << "taken outside the span";
    EXPECT_TRUE(hub.FindPictures(s, 1, 1700000000, 1700000200, 0).empty());

    QTemporaryDir dir;
    const std::string path = dir.filePath("shot.jpg").toStdString();
    Collector c;
    // The file name at the end selects the stored picture; the recording download further down
    // leaves it out and goes by time alone.
    const int dl = hub.StartDownload(s, 0, 1700000005, 1700000006, path, c.Progress(), "alarm.jpg");
    ASSERT_GT(dl, 0);
    // The file is complete only once -1 has been reported, so it must not be opened before that.
    ASSERT_TRUE(c.WaitFor([&] { return !c.positions.empty() && c.positions.back() == -1; }));
    // A finished download keeps its id until it is stopped, so this still succeeds after the end
    // was reported.
    EXPECT_TRUE(hub.StopDownload(dl));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One mebibyte is room for a picture of 160 by 120; the vector is then cut to what was really
    // read, which makes the last two bytes those of the file.
    std::vector<uint8_t> bytes(1 << 20);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8) << "a JPEG starts with SOI";
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes.back(), 0xD9) << "and ends with EOI";
}

struct LoginCase
{
    const char* name;
    const char* address;
    int port;
    const char* user;
    const char* password;
    bool ok;
    // What Login reports: 0 on success, 1 for credentials the device rejects, 2 when nothing is
    // found at the address and port.
    int error;
};

class SimHubLoginTest : public SimHubTest, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(SimHubLoginTest, ChecksCredentials)
{
    const LoginCase& c = GetParam();
    // Not a value that any case expects, so Login has to set it on success too.
    int error = -1;
    DeviceConfig out;
    const int session = hub.Login(c.address, c.port, c.user, c.password, {}, &out, &error);
    EXPECT_EQ(session != 0, c.ok);
    EXPECT_EQ(error, c.error);
    // On a refusal the contents of `out` are not checked.
    if (c.ok)
    {
        EXPECT_EQ(out.name, "Test Cam");
    }
}

// Each failing row spoils one thing, so the code shows which check refused it: user or password
// gives 1, address or port gives 2. The cloud id row succeeds with port 0. gtest builds test names
// from the first field, which must be unique and alphanumeric.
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
    // Takes the cloud id that Camera derived from the address and returns the local port that
    // leads to the device.
    const int port = hub.AddPortMapping("CLOUD-10.0.0.1");
    ASSERT_GT(port, 0);
    int error = -1;
    EXPECT_NE(hub.Login("127.0.0.1", port, "admin", "pw", {}, nullptr, &error), 0);
    EXPECT_TRUE(hub.RemovePortMapping(port));
    // Repeating the login that has just worked shows that removing the mapping closes the way in.
    EXPECT_EQ(hub.Login("127.0.0.1", port, "admin", "pw", {}, nullptr, &error), 0);
    hub.SetServiceReachable(false);
    EXPECT_FALSE(hub.CreateMappingService("relay.example", 7000));
}

// Decodes the video blocks and returns the luma plane of the last decoded picture.
std::vector<uint8_t> DecodeLuma(const std::vector<std::vector<uint8_t>>& frames, int* width)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Stays empty, with `width` untouched, if the decoder never yields a picture.
    std::vector<uint8_t> luma;
    for (const auto& f : frames)
    {
        // Skips the frame header that precedes the payload in each video block; a block must be at
        // least that long.
        std::vector<uint8_t> data(f.begin() + sizeof(Kavo_Frame_Header), f.end());
        // libavcodec may read beyond the end of its input and requires zeroed padding there. The
        // packet size below leaves the padding out.
        data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        // The packet merely points at `data` and does not own it, so freeing the packet later does
        // not touch the vector.
        pkt->data = data.data();
        pkt->size = static_cast<int>(f.size() - sizeof(Kavo_Frame_Header));
        // A block the decoder rejects is skipped, and decoding goes on with the next.
        if (avcodec_send_packet(ctx, pkt) < 0)
            continue;
        // One packet may yield no picture or several, so the decoder is drained before the next is
        // sent. Each picture replaces the one before, which leaves the last.
        while (avcodec_receive_frame(ctx, frame) == 0)
        {
            *width = frame->width;
            luma.assign(static_cast<size_t>(frame->width * frame->height), 0);
            // Rows in the frame may be padded, so they are copied one by one. With a width of 160
            // and a line size of 192, row 1 is read from offset 192 and stored at 160.
            for (int y = 0; y < frame->height; ++y)
                memcpy(luma.data() + y * frame->width, frame->data[0] + y * frame->linesize[0],
                       static_cast<size_t>(frame->width));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return luma;
}

TEST_F(SimHubTest, LiveStreamIsH264WithHeaderFirstAndChangingPictures)
{
    ASSERT_NE(avcodec_find_encoder(AV_CODEC_ID_H264), nullptr) << "no H.264 encoder in this libavcodec";
    const int session = Login();
    Collector c;
    const int stream = hub.StartLive(session, 1, 0, c.Sink());
    ASSERT_GT(stream, 0);
    // Twelve frames give the bar time to move, so that the last picture can differ from an early
    // one.
    ASSERT_TRUE(c.WaitFor([&] { return c.VideoFrames() >= 12; }));
    EXPECT_TRUE(hub.StopLive(stream));
    // Stopping consumes the id: a second stop finds no such stream.
    EXPECT_FALSE(hub.StopLive(stream));

    std::lock_guard<std::mutex> lock(c.mutex);
    // A player needs the stream header before the first frame, so it must be the first block and
    // hold nothing else.
    ASSERT_EQ(c.blocks.front().first, KAVO_DATA_STREAM_HEADER);
    Kavo_Stream_Header sh;
    ASSERT_EQ(c.blocks.front().second.size(), sizeof sh);
    memcpy(&sh, c.blocks.front().second.data(), sizeof sh);
    EXPECT_EQ(sh.magic, KAVO_STREAM_HEADER_MAGIC);
    EXPECT_EQ(sh.videoCodec, KAVO_CODEC_H264);
    EXPECT_EQ(sh.width, 160);
    EXPECT_EQ(sh.frameRate, 25u);

    std::vector<std::vector<uint8_t>> video;
    int64_t lastMs = 0;
    for (auto& b : c.blocks)
    {
        if (b.first != KAVO_DATA_VIDEO_FRAME)
            continue;
        Kavo_Frame_Header fh;
        memcpy(&fh, b.second.data(), sizeof fh);
        EXPECT_EQ(fh.magic, KAVO_FRAME_HEADER_MAGIC);
        // The length in the header counts only the bytes after it: header and payload together
        // make up the block.
        EXPECT_EQ(fh.payloadLength + sizeof fh, b.second.size());
        // Times may repeat but must not run backwards.
        EXPECT_GE(fh.wallClockMs, lastMs);
        lastMs = fh.wallClockMs;
        video.push_back(b.second);
    }
    Kavo_Frame_Header first;
    memcpy(&first, video.front().data(), sizeof first);
    // Without a key frame at the start a decoder would have nothing to build the following
    // pictures on.
    EXPECT_TRUE(first.flags & KAVO_FRAME_FLAG_KEY);
    // Live pictures carry the present time in milliseconds, compared here in seconds with a
    // generous margin.
    EXPECT_NEAR(static_cast<double>(first.wallClockMs) / 1000.0, static_cast<double>(time(nullptr)), 30.0);

    int width = 0;
    // The decoder starts afresh on each call, so both runs begin at the key frame: one stops after
    // two frames, the other goes through them all.
    const auto early = DecodeLuma({video.begin(), video.begin() + 2}, &width);
    const auto late = DecodeLuma(video, &width);
    ASSERT_EQ(width, 160);
    // With equal sizes established, a difference can only lie in the pixels.
    ASSERT_EQ(early.size(), late.size());
    EXPECT_NE(early, late) << "the moving bar must change the picture";
}

TEST_F(SimHubTest, LiveStreamNeedsALiveSessionAndAValidChannel)
{
    Collector c;
    // An id that no login in this test returned.
    EXPECT_EQ(hub.StartLive(12345, 0, 0, c.Sink()), 0);
    const int session = Login();
    // The camera has channels 0 and 1, so 2 is the first that does not exist.
    EXPECT_EQ(hub.StartLive(session, 2, 0, c.Sink()), 0);
    ASSERT_TRUE(hub.Logout(session));
    // Channel 0 exists, so only the ended session can be the reason for this refusal.
    EXPECT_EQ(hub.StartLive(session, 0, 0, c.Sink()), 0);
}

// A client logs in again as soon as it hears of a disconnect: a removed device must refuse that
// login, or the client sees it online while nothing answers.
TEST_F(SimHubTest, ALoginSetOffByTheRemovalsDisconnectFindsNoDevice)
{
    // Distinguishes a sink that never ran (-1) from a login that was refused (0).
    int again = -1;
    int error = -1;
    const auto sink = [&](int, const DeviceEvent& event)
    {
        if (event.disconnect)
            again = hub.Login("10.0.0.1", 8000, "admin", "pw", {}, nullptr, &error);
    };
    ASSERT_NE(hub.Login("10.0.0.1", 8000, "admin", "pw", sink, nullptr, &error), 0);
    ASSERT_TRUE(hub.RemoveDevice("10.0.0.1"));
    // Read straight after RemoveDevice without waiting: the disconnect is expected to be delivered
    // before that call returns.
    EXPECT_EQ(again, 0);
    EXPECT_EQ(error, 2);
    EXPECT_FALSE(hub.FindDevice("10.0.0.1", nullptr));
}

TEST_F(SimHubTest, AStreamStoppedFromItsOwnSinkEndsCleanly)
{
    const int session = Login();
    std::atomic<int> stream{0};
    // Counts video frames that arrive after the stop; it must stay at 0.
    std::atomic<int> after{0};
    Waiter done;
    bool stopped = false;
    // The callback may run before StartLive has returned and `stream` is set, which is why it
    // stops the stream by the id it is handed.
    stream = hub.StartLive(session, 0, 0,
                           [&](int id, int type, const uint8_t*, int)
                           {
                               if (type != KAVO_DATA_VIDEO_FRAME)
                                   return;
                               // Read without the lock, which is enough here because the flag is
                               // written only by this same callback.
                               if (stopped)
                               {
                                   ++after;
                                   return;
                               }
                               // Called on the stream's own thread, as a host that stops a stream from its
                               // data callback does.
                               EXPECT_TRUE(hub.StopLive(id));
                               // Set under the waiter's mutex, so the waiting test cannot miss the
                               // change between checking the flag and going to sleep.
                               std::lock_guard<std::mutex> lock(done.mutex);
                               stopped = true;
                               done.Notify();
                           });
    ASSERT_GT(stream.load(), 0);
    ASSERT_TRUE(done.WaitFor([&] { return stopped; }));
    EXPECT_EQ(hub.ActiveStreams(), 0);
    hub.ClearDevices(); // joins the retired worker
    // Meaningful only after the join above: until then the worker could still deliver a frame.
    EXPECT_EQ(after.load(), 0);
}

TEST_F(SimHubTest, PtzKeepsPresetsAndCruises)
{
    const int s = Login();
    // Direction 1 at speed 4 brings pan to 4 and leaves tilt at 0, which the next line saves as
    // preset 3. The second move leaves that position and the goto returns to it, hence the 4 and 0
    // expected at the end.
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::Move, 1, 0, 4, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::PresetSet, 3, 0, 0, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::Move, -1, 1, 2, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::PresetGoto, 3, 0, 0, false));
    // Preset 9 was never set, so there is nowhere to go.
    EXPECT_FALSE(hub.Ptz(s, 0, PtzOp::PresetGoto, 9, 0, 0, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseAddPoint, 1, 3, 10, false));
    // A cruise accepts a point for a preset that was never set. After the removal by preset
    // number, this is the only point left.
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseAddPoint, 1, 4, 5, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseRemovePoint, 1, 3, 0, false));
    ASSERT_TRUE(hub.Ptz(s, 0, PtzOp::CruiseRun, 1, 0, 0, false));
    // The camera has two channels, so channel 5 is refused whatever the operation.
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
    // Before any write there is no block to return, not even an empty one.
    EXPECT_FALSE(hub.ReadBlock(s, "x", 5, 0, &out));
    ASSERT_TRUE(hub.WriteBlock(s, "x", 5, 0, {1, 2, 3}));
    ASSERT_TRUE(hub.ReadBlock(s, "x", 5, 0, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    // The index, then the name, is changed on its own: both are part of what identifies a block.
    EXPECT_FALSE(hub.ReadBlock(s, "x", 5, 1, &out));
    EXPECT_FALSE(hub.ReadBlock(s, "y", 5, 0, &out));
}

TEST_F(SimHubTest, EventsReachTheDeviceSessionsAndDisconnectEndsThem)
{
    // Collected without a lock and read right after the calls: RaiseEvent is expected to deliver
    // to the sinks before it returns.
    std::vector<DeviceEvent> got;
    int error = 0;
    const int s = hub.Login(
        "10.0.0.1", 8000, "admin", "pw", [&got](int, const DeviceEvent& e) { got.push_back(e); }, nullptr,
        &error);
    ASSERT_GT(s, 0);
    DeviceEvent alarm;
    alarm.kind = AlarmKind::Motion;
    alarm.channel = 1;
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", alarm));
    DeviceEvent cut;
    cut.disconnect = true;
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", cut));
    // Still true, because the result says whether the device exists, not whether anyone heard. The
    // unknown address below gives false.
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", alarm)); // nobody listens any more
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, AlarmKind::Motion);
    EXPECT_TRUE(got[1].disconnect);
    // The disconnect ended the session as well as its events, so its id no longer leads to a
    // device.
    EXPECT_FALSE(hub.SessionDevice(s, nullptr));
    EXPECT_FALSE(hub.RaiseEvent("10.9.9.9", alarm));
}

// The schedule raises each alarm at its first time, ends it after its hold and raises it again
// every period; an empty schedule stops it. No alarm comes by itself without a schedule.
TEST_F(SimHubTest, AlarmScheduleRaisesAndEndsAlarmsUntilStopped)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeviceEvent> got;
    int error = 0;
    // The sink runs on the schedule's thread and not on the test's, so the events are collected
    // under a mutex.
    ASSERT_GT(hub.Login(
                  "10.0.0.1", 8000, "admin", "pw",
                  [&](int, const DeviceEvent& e)
                  {
                      std::lock_guard<std::mutex> lock(mutex);
                      got.push_back(e);
                      changed.notify_all();
                  },
                  nullptr, &error),
              0);
    EXPECT_TRUE(hub.AlarmSchedule().empty());
    ScheduledAlarm a;
    a.address = "10.0.0.1";
    a.kind = AlarmKind::AlarmInput;
    a.channel = 2;
    // Raised at 0 ms, ended at 150 and raised again at 400: the three events awaited below are on,
    // off, on.
    a.firstMs = 0;
    a.periodMs = 400;
    a.holdMs = 150;
    hub.SetAlarmSchedule({a});
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= 3; }));
        EXPECT_TRUE(got[0].active);
        EXPECT_FALSE(got[1].active);
        EXPECT_TRUE(got[2].active);
        EXPECT_EQ(got[0].kind, AlarmKind::AlarmInput);
        EXPECT_EQ(got[0].channel, 2);
    }
    hub.SetAlarmSchedule({});
    EXPECT_TRUE(hub.AlarmSchedule().empty());
    // Counted only after the schedule was stopped, so an event that slipped in just before is not
    // mistaken for a late one.
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        count = got.size();
    }
    std::unique_lock<std::mutex> lock(mutex);
    // Waits for something that must not come. 600 ms is longer than the period of 400, so a
    // schedule still running would have raised or ended an alarm within it.
    EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(600), [&] { return got.size() > count; }));
}

TEST_F(SimHubTest, DeviceFileSetsTheAlarmSchedule)
{
    hub.ClearDevices();
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_TEST_FIXTURES) + "/simdevice/AlarmSchedule.xml"));
    const std::vector<ScheduledAlarm> schedule = hub.AlarmSchedule();
    ASSERT_EQ(schedule.size(), 2u); // the entry with an unknown kind is left out
    EXPECT_EQ(schedule[0].address, "10.1.1.10");
    EXPECT_EQ(schedule[0].kind, AlarmKind::Motion);
    EXPECT_EQ(schedule[0].firstMs, 60000);
    EXPECT_EQ(schedule[0].periodMs, 120000);
    EXPECT_EQ(schedule[0].holdMs, 5000);
    EXPECT_EQ(schedule[1].kind, AlarmKind::AlarmInput);
    EXPECT_EQ(schedule[1].channel, 1);
    // The schedule goes with the devices, so one test's alarms do not carry on into the next.
    hub.ClearDevices();
    EXPECT_TRUE(hub.AlarmSchedule().empty());
}

TEST_F(SimHubTest, DeviceFileSetsAwayTimesAndLoginFailDelays)
{
    hub.ClearDevices();
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_TEST_FIXTURES) + "/simdevice/AwayTimes.xml"));
    DeviceConfig late;
    ASSERT_TRUE(hub.FindDevice("10.1.1.20", &late));
    // Left out: a time that ends before it begins, a negative or unreadable start, none at all.
    ASSERT_EQ(late.away.size(), 3u);
    // Milliseconds on the simulation's clock: the first time covers 24 hours from the start, the
    // second begins at 25 hours and lasts 10.5 seconds.
    EXPECT_EQ(late.away[0].fromMs, 0);
    EXPECT_EQ(late.away[0].untilMs, 86400000);
    EXPECT_EQ(late.away[1].fromMs, 90000000);
    EXPECT_EQ(late.away[1].untilMs, 90010500);
    EXPECT_EQ(late.away[2].fromMs, 100000000);
    // A negative end means that the device never comes back.
    EXPECT_LT(late.away[2].untilMs, 0);
    EXPECT_EQ(late.loginFailDelayMs, 3000);
    DeviceConfig steady;
    ASSERT_TRUE(hub.FindDevice("10.1.1.21", &steady));
    EXPECT_TRUE(steady.away.empty());
    EXPECT_LT(steady.loginFailDelayMs, 0); // a negative wait is not read

    // The first away time starts at 0, so the device is already away while this test runs.
    EXPECT_FALSE(hub.Answers("10.1.1.20"));
    EXPECT_EQ(hub.LoginFailDelayMs("10.1.1.20"), 3000);
    EXPECT_TRUE(hub.Answers("10.1.1.21"));
    // The delay left unset in the configuration is reported as 0, not as the negative number
    // stored there.
    EXPECT_EQ(hub.LoginFailDelayMs("10.1.1.21"), 0);
    EXPECT_FALSE(hub.Answers("10.9.9.9"));
    // An address that no device holds gets the hub's own delay, which ClearDevices puts back to 0.
    EXPECT_EQ(hub.LoginFailDelayMs("10.9.9.9"), 2500);
    hub.ClearDevices();
    EXPECT_EQ(hub.LoginFailDelayMs("10.9.9.9"), 0);
}

// Times relative to the moment the device is given them: a device answers before its away time, not
// during it (whatever the credentials), and again once it is over.
TEST_F(SimHubTest, AnAwayDeviceAnswersNoLoginUntilItsTimeIsOver)
{
    constexpr int64_t kHourMs = 3600 * 1000;
    struct Case
    {
        const char* what;
        int64_t from, until; // from now; until below -kHourMs: for good
        bool answers;
    };
    // With a clock at 5000 ms, "away later" runs from 3605000 to 7205000, and "back already" from
    // 4999 to 5000. The latter counts as over, so the end itself no longer belongs to the away
    // time.
    const Case cases[] = {
        {"away now", -1, kHourMs, false},
        {"away for good", -1, -2 * kHourMs, false},
        {"back already", -1, 0, true},
        {"away later", kHourMs, 2 * kHourMs, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int64_t now = hub.SimulationMs();
        DeviceConfig device = Camera("10.0.0.2");
        // Early in the run the clock may stand at 0, so a start just before now is held at 0. An
        // end below minus one hour is turned into the -1 that stands for good.
        device.away = {{std::max<int64_t>(0, now + c.from), c.until < -kHourMs ? -1 : now + c.until}};
        // No wait before a refusal, so the cases pass quickly.
        device.loginFailDelayMs = 0;
        // Uses the same address each time round, so each case replaces the device of the one
        // before.
        hub.AddDevice(device);
        int error = -1;
        const int session = hub.Login("10.0.0.2", 8000, "admin", "pw", {}, nullptr, &error);
        EXPECT_EQ(session != 0, c.answers);
        EXPECT_EQ(error, c.answers ? 0 : 2);
        EXPECT_EQ(hub.Answers("10.0.0.2"), c.answers);
        if (!c.answers)
        {
            EXPECT_EQ(hub.Login("10.0.0.2", 8000, "admin", "wrong", {}, nullptr, &error), 0);
            EXPECT_EQ(error, 2); // nothing there to check the password
        }
        hub.Logout(session);
    }
}

// The sessions with a device hear of a disconnect as its away time begins, whether that is later or
// already at the moment it is given the time; a login their disconnect sets off finds nobody.
class SimHubAwayTest : public SimHubTest, public ::testing::WithParamInterface<int64_t>
{
};

TEST_P(SimHubAwayTest, SessionsAreDisconnectedAsTheDeviceGoesAway)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool disconnected = false;
    int again = -1;
    int error = -1;
    const auto sink = [&](int, const DeviceEvent& event)
    {
        if (!event.disconnect)
            return;
        int e = -1;
        // Logs in before taking the mutex, so the test's lock is never held during a call into the
        // hub.
        const int login = hub.Login("10.0.0.1", 8000, "admin", "pw", {}, nullptr, &e);
        std::lock_guard<std::mutex> lock(mutex);
        again = login;
        error = e;
        // Set last and under the lock: once the waiting test sees it, the other two values are in
        // place.
        disconnected = true;
        changed.notify_all();
    };
    const int session = hub.Login("10.0.0.1", 8000, "admin", "pw", sink, nullptr, &error);
    ASSERT_NE(session, 0);
    DeviceConfig device = Camera("10.0.0.1");
    // The parameter is the distance of the start from now: 0 is already due when the device is
    // given the time, 300 ms lies ahead.
    device.away = {{hub.SimulationMs() + GetParam(), -1}};
    device.loginFailDelayMs = 0;
    // Replaces the camera at the same address. The session opened before must still hear of the
    // away time that comes with the new configuration.
    hub.AddDevice(device);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return disconnected; }));
    EXPECT_EQ(again, 0);
    EXPECT_EQ(error, 2);
    EXPECT_FALSE(hub.SessionDevice(session, nullptr));
}

// Both ways the hub can notice an away time: at once as it is set, and later as the clock reaches
// it.
INSTANTIATE_TEST_SUITE_P(Start, SimHubAwayTest, ::testing::Values(0, 300));

// A login that nobody answers waits out its delay without holding the hub (the device's own wait when
// it is away, the hub's for an address no device holds); ending the waits ends it at once.
class SimHubFailDelayTest : public SimHubTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SimHubFailDelayTest, AFailingLoginWaitsWithoutHoldingTheHub)
{
    // Far longer than the ten seconds allowed further down, so the slow login can finish in time
    // only if its wait is cut short.
    constexpr int64_t kLongMs = 60 * 1000;
    const bool awayDevice = GetParam();
    const std::string address = awayDevice ? "10.0.0.2" : "10.9.9.9";
    if (awayDevice)
    {
        DeviceConfig device = Camera(address);
        // Away from the clock's start and for good.
        device.away = {{0, -1}};
        device.loginFailDelayMs = kLongMs;
        hub.AddDevice(device);
    }
    else
        hub.SetLoginFailDelay(kLongMs);
    // Both routes, the device's own delay and the hub's, must lead to the same wait, so the rest
    // of the test need not tell them apart.
    ASSERT_EQ(hub.LoginFailDelayMs(address), kLongMs);

    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int result = -1;
    int error = -1;
    // The slow login needs a thread of its own, because the call blocks until its wait is over.
    std::thread slow(
        [&]
        {
            int e = -1;
            const int login = hub.Login(address, 8000, "admin", "pw", {}, nullptr, &e);
            std::lock_guard<std::mutex> lock(mutex);
            result = login;
            error = e;
            done = true;
            changed.notify_all();
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Goes on only when the hub reports the login as waiting. Otherwise the login below could run
    // before the slow one had begun, and EndLoginWaits could come too early to end anything.
    while (hub.DelayedLogins() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(hub.DelayedLogins(), 1);
    // A login to the fixture's camera must succeed while the other is waiting, which shows that
    // the wait does not block the hub.
    const int other = Login();
    EXPECT_NE(other, 0);
    EXPECT_EQ(hub.DelayedLogins(), 1); // still waiting while the other login went through
    hub.EndLoginWaits();
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    // After the join the thread can no longer write, so the results are read without the lock.
    slow.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(hub.DelayedLogins(), 0);
}

INSTANTIATE_TEST_SUITE_P(Address, SimHubFailDelayTest, ::testing::Bool());

// The trace a benchmark reads from outside the process notes each login a device takes and each away
// time as it begins, on the clock the away times count on.
TEST_F(SimHubTest, TraceNotesTakenLoginsAndAwayTimes)
{
    // Names the trace file. The variable has to be in the environment of the test run, or the test
    // fails here.
    const char* path = getenv("VISTREL_SIMTRACE");
    ASSERT_NE(path, nullptr);
    // Returns the file from `offset` to its end, read in pieces, or an empty text if it cannot be
    // opened.
    const auto readFrom = [path](long offset)
    {
        std::string text;
        if (FILE* f = fopen(path, "rb"))
        {
            fseek(f, offset, SEEK_SET);
            char chunk[4096];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
                text.append(chunk, n);
            fclose(f);
        }
        return text;
    };
    // The trace may already hold lines from earlier tests; remembering its length lets the check
    // below read only what this test adds.
    const long before = static_cast<long>(readFrom(0).size());
    const int64_t startMs = hub.SimulationMs();
    std::mutex mutex;
    std::condition_variable changed;
    bool disconnected = false;
    const auto sink = [&](int, const DeviceEvent& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Once true it stays true, whatever events follow.
        disconnected = disconnected || event.disconnect;
        changed.notify_all();
    };
    int error = 0;
    ASSERT_NE(hub.Login("10.0.0.1", 8000, "admin", "pw", sink, nullptr, &error), 0);
    // Made so that the trace has a refused login to leave out.
    EXPECT_EQ(hub.Login("10.0.0.1", 8000, "admin", "wrong", {}, nullptr, &error), 0);
    DeviceConfig device = Camera("10.0.0.1");
    device.away = {{startMs + 50, -1}};
    hub.AddDevice(device);
    {
        // The away time is noted before its sessions hear of it.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return disconnected; }));
    }
    const std::string added = readFrom(before);
    long long okMs = -1;
    long long awayMs = -1;
    std::istringstream lines(added);
    std::string line;
    int taken = 0;
    while (std::getline(lines, line))
    {
        long long ms = 0;
        char what[32] = {};
        char address[64] = {};
        // The widths 31 and 63 leave room for the terminating zero in the two buffers. Lines of
        // another shape or about another device are skipped.
        if (sscanf(line.c_str(), "%lld %31s %63s", &ms, what, address) != 3 ||
            std::string(address) != "10.0.0.1")
            continue;
        if (std::string(what) == "login-ok")
        {
            okMs = ms;
            ++taken;
        }
        if (std::string(what) == "away")
            awayMs = ms;
    }
    EXPECT_EQ(taken, 1); // the refused one is not noted
    EXPECT_GE(okMs, startMs);
    // The trace must give the start of the away time or later, never a moment before the 50 ms had
    // passed.
    EXPECT_GE(awayMs, startMs + 50);
}

TEST_F(SimHubTest, ClockFollowsSetTime)
{
    hub.SetClock("10.0.0.1", 1000000);
    // The device's clock ticks on from the value it was set to, so it is compared within five
    // seconds.
    EXPECT_NEAR(static_cast<double>(hub.DeviceTime("10.0.0.1")), 1000000.0, 5.0);
    const int s = Login();
    // Here the clock is set through a session, and reading it back through that session must show
    // the new time.
    ASSERT_TRUE(hub.SetDeviceTime(s, 2000000));
    EXPECT_NEAR(static_cast<double>(hub.SessionTime(s)), 2000000.0, 5.0);
}

TEST_F(SimHubTest, PlaybackPausesSeeksAndFinishes)
{
    const int s = Login();
    Collector c;
    const int64_t start = 1700000000;
    // The span is a single second of device time, and the speed-up below shortens the wait for its
    // end.
    const int pb = hub.StartPlayback(s, 0, start, start + 1, c.Sink(), c.Progress());
    ASSERT_GT(pb, 0);
    ASSERT_TRUE(hub.PlaybackControl(pb, PlaybackOp::Faster, 4));
    ASSERT_TRUE(c.WaitFor([&] { return !c.positions.empty() && c.positions.back() == -1; }));
    // Reaching the end does not release the playback: it can still be stopped once, and only then
    // is its id refused.
    EXPECT_TRUE(hub.StopPlayback(pb));
    EXPECT_FALSE(hub.PlaybackControl(pb, PlaybackOp::Pause, 0));
    std::lock_guard<std::mutex> lock(c.mutex);
    Kavo_Frame_Header fh;
    for (auto& b : c.blocks)
        if (b.first == KAVO_DATA_VIDEO_FRAME)
        {
            memcpy(&fh, b.second.data(), sizeof fh);
            // The span is given in seconds and the frames carry milliseconds, so they must lie
            // from 1700000000000 to 1700000001000, both ends included.
            EXPECT_GE(fh.wallClockMs, start * 1000);
            EXPECT_LE(fh.wallClockMs, (start + 1) * 1000);
        }
}

TEST_F(SimHubTest, DownloadWritesBlocksAndReportsTheEnd)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("clip.h264").toStdString();
    const int s = Login();
    Collector c;
    // Five seconds of recording, written to `path` by the hub in the background.
    const int dl = hub.StartDownload(s, 0, 1700000000, 1700000005, path, c.Progress());
    ASSERT_GT(dl, 0);
    ASSERT_TRUE(c.WaitFor([&] { return !c.positions.empty() && c.positions.back() == -1; }));
    EXPECT_TRUE(hub.StopDownload(dl));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int blocks = 0, video = 0;
    Kavo_Block_Header bh;
    // The file is a run of blocks, each a header followed by `length` bytes. Reading a header and
    // skipping its payload leads to the next one, until no full header is left.
    while (fread(&bh, sizeof bh, 1, f) == 1)
    {
        ASSERT_GT(bh.length, 0);
        ASSERT_EQ(fseek(f, bh.length, SEEK_CUR), 0);
        ++blocks;
        video += bh.dataType == KAVO_DATA_VIDEO_FRAME;
    }
    fclose(f);
    // Five frames for the span of five seconds, and one further block that is not video, making
    // six.
    EXPECT_EQ(video, 5);
    EXPECT_EQ(blocks, 6);
}

TEST_F(SimHubTest, CallLogAndForcedResults)
{
    hub.RecordCall(SimCall{"F", {1, 2}, {"a"}, {}});
    hub.RecordCall(SimCall{"F", {3}, {}, {}});
    SimCall last;
    ASSERT_TRUE(hub.LastCall("F", &last));
    // The latest call by that name wins, while CallsOf keeps both.
    EXPECT_EQ(last.ints, (std::vector<int64_t>{3}));
    EXPECT_EQ(hub.CallsOf("F").size(), 2u);
    EXPECT_FALSE(hub.LastCall("G", nullptr));
    // A count of 2 lets the value be taken twice; after that the call is no longer forced.
    hub.ForceResult("F", 7, 2);
    int64_t v = 0;
    EXPECT_TRUE(hub.TakeForcedResult("F", &v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(hub.TakeForcedResult("F", &v));
    EXPECT_FALSE(hub.TakeForcedResult("F", &v));
}

} // namespace

// A network change moves a device for later searches and logins, ends its sessions only when its
// address or port changes, and never takes the address of another device.
TEST_F(SimHubTest, ANetworkChangeMovesTheDeviceAndEndsItsSessions)
{
    DeviceConfig other = Camera("10.0.0.2");
    // Camera sets no MAC, so this device is given one by which ChangeNetwork can find it at the
    // end.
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

    // Same address and port with a new mask and gateway: the device changes, but its session
    // carries on and sees the new gateway.
    ASSERT_TRUE(hub.ChangeSessionNetwork(s, "10.0.0.1", 8000, "255.255.0.0", "10.0.0.254"));
    EXPECT_EQ(cut.load(), 0);
    DeviceConfig seen;
    ASSERT_TRUE(hub.SessionDevice(s, &seen));
    EXPECT_EQ(seen.gateway, "10.0.0.254");

    // Three refusals: an address another device holds, one with only three parts, and port 0. None
    // of them may disturb the session.
    EXPECT_FALSE(hub.ChangeSessionNetwork(s, "10.0.0.2", 8000, "255.255.255.0", "10.0.0.254"));
    EXPECT_FALSE(hub.ChangeSessionNetwork(s, "10.0.0", 8000, "255.255.255.0", "10.0.0.254"));
    EXPECT_FALSE(hub.ChangeSessionNetwork(s, "10.0.0.9", 0, "255.255.255.0", "10.0.0.254"));
    EXPECT_EQ(cut.load(), 0);

    // Now the address and port really change. The session gets a single disconnect, and the old
    // address no longer finds a device.
    ASSERT_TRUE(hub.ChangeSessionNetwork(s, "10.0.0.9", 8100, "255.255.255.0", "10.0.0.254"));
    EXPECT_EQ(cut.load(), 1);
    EXPECT_FALSE(hub.SessionDevice(s, nullptr));
    EXPECT_FALSE(hub.FindDevice("10.0.0.1", nullptr));
    // The old port no longer works at the new address; only the pair that was set does.
    EXPECT_EQ(hub.Login("10.0.0.9", 8000, "admin", "pw", {}, nullptr, &error), 0);
    EXPECT_GT(hub.Login("10.0.0.9", 8100, "admin", "pw", {}, nullptr, &error), 0);
    std::set<std::string> found;
    // Neither device names a protocol, so both answer this search. It must list the moved one
    // under its new address and port.
    for (const DeviceConfig& c : hub.Search("Marq"))
        found.insert(c.address + ":" + std::to_string(c.port));
    EXPECT_EQ(found, (std::set<std::string>{"10.0.0.2:8000", "10.0.0.9:8100"}));

    // By MAC, without a session: the other device may not land on the moved one.
    EXPECT_FALSE(hub.ChangeNetwork("00:00:00:00:00:02", "10.0.0.9", 8000, "255.255.255.0", "10.0.0.254"));
    EXPECT_FALSE(hub.ChangeNetwork("", "10.0.0.3", 8000, "255.255.255.0", "10.0.0.254"));
    ASSERT_TRUE(hub.ChangeNetwork("00:00:00:00:00:02", "10.0.0.3", 8000, "255.255.255.0", "10.0.0.254"));
    ASSERT_TRUE(hub.FindDevice("10.0.0.3", &seen));
    EXPECT_EQ(seen.mac, "00:00:00:00:00:02");
    // The change refused above must have left the moved device as it was, still on port 8100.
    ASSERT_TRUE(hub.FindDevice("10.0.0.9", &seen));
    EXPECT_EQ(seen.port, 8100);
}
