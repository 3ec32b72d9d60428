// Simulated devices that go away for a time and logins that wait seconds to fail: the away times, the
// sessions cut as one begins, the wait that holds nothing of the hub, and the trace a bench reads.
#include "SimHubFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace simdev;
using simhubtest::Camera;
using simhubtest::SimHubTest;

namespace
{

TEST_F(SimHubTest, DeviceFileSetsAwayTimesAndLoginFailDelays)
{
    hub.ClearDevices();
    ASSERT_TRUE(hub.LoadFile(std::string(VISTREL_TEST_FIXTURES) + "/simdevice/AwayTimes.xml"));
    DeviceConfig late;
    ASSERT_TRUE(hub.FindDevice("10.1.1.20", &late));
    // Left out: a time that ends before it begins, a negative or unreadable start, none at all.
    ASSERT_EQ(late.away.size(), 3u);
    EXPECT_EQ(late.away[0].fromMs, 0);
    EXPECT_EQ(late.away[0].untilMs, 86400000);
    EXPECT_EQ(late.away[1].fromMs, 90000000);
    EXPECT_EQ(late.away[1].untilMs, 90010500);
    EXPECT_EQ(late.away[2].fromMs, 100000000);
    EXPECT_LT(late.away[2].untilMs, 0);
    EXPECT_EQ(late.loginFailDelayMs, 3000);
    DeviceConfig steady;
    ASSERT_TRUE(hub.FindDevice("10.1.1.21", &steady));
    EXPECT_TRUE(steady.away.empty());
    EXPECT_LT(steady.loginFailDelayMs, 0); // a negative wait is not read

    EXPECT_FALSE(hub.Answers("10.1.1.20"));
    EXPECT_EQ(hub.LoginFailDelayMs("10.1.1.20"), 3000);
    EXPECT_TRUE(hub.Answers("10.1.1.21"));
    EXPECT_EQ(hub.LoginFailDelayMs("10.1.1.21"), 0);
    EXPECT_FALSE(hub.Answers("10.9.9.9"));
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
        device.away = {{std::max<int64_t>(0, now + c.from), c.until < -kHourMs ? -1 : now + c.until}};
        device.loginFailDelayMs = 0;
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
        const int login = hub.Login("10.0.0.1", 8000, "admin", "pw", {}, nullptr, &e);
        std::lock_guard<std::mutex> lock(mutex);
        again = login;
        error = e;
        disconnected = true;
        changed.notify_all();
    };
    const int session = hub.Login("10.0.0.1", 8000, "admin", "pw", sink, nullptr, &error);
    ASSERT_NE(session, 0);
    DeviceConfig device = Camera("10.0.0.1");
    device.away = {{hub.SimulationMs() + GetParam(), -1}};
    device.loginFailDelayMs = 0;
    hub.AddDevice(device);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return disconnected; }));
    EXPECT_EQ(again, 0);
    EXPECT_EQ(error, 2);
    EXPECT_FALSE(hub.SessionDevice(session, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Start, SimHubAwayTest, ::testing::Values(0, 300));

// A login that nobody answers waits out its delay without holding the hub (the device's own wait when
// it is away, the hub's for an address no device holds); ending the waits ends it at once.
class SimHubFailDelayTest : public SimHubTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SimHubFailDelayTest, AFailingLoginWaitsWithoutHoldingTheHub)
{
    constexpr int64_t kLongMs = 60 * 1000;
    const bool awayDevice = GetParam();
    const std::string address = awayDevice ? "10.0.0.2" : "10.9.9.9";
    if (awayDevice)
    {
        DeviceConfig device = Camera(address);
        device.away = {{0, -1}};
        device.loginFailDelayMs = kLongMs;
        hub.AddDevice(device);
    }
    else
        hub.SetLoginFailDelay(kLongMs);
    ASSERT_EQ(hub.LoginFailDelayMs(address), kLongMs);

    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int result = -1;
    int error = -1;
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
    while (hub.DelayedLogins() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(hub.DelayedLogins(), 1);
    const int other = Login();
    EXPECT_NE(other, 0);
    EXPECT_EQ(hub.DelayedLogins(), 1); // still waiting while the other login went through
    hub.EndLoginWaits();
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    }
    slow.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(hub.DelayedLogins(), 0);
}

INSTANTIATE_TEST_SUITE_P(Address, SimHubFailDelayTest, ::testing::Bool());

// A waiting login ends by its own time: one that ends wakes none of the others still waiting, so a
// site of thousands of failing logins costs the hub nothing between their ends.
TEST_F(SimHubTest, ALoginThatEndsWakesNoOtherWaitingLogin)
{
    constexpr int kWaiting = 4;
    DeviceConfig gone = Camera("10.0.0.2");
    gone.away = {{0, -1}};
    gone.loginFailDelayMs = 60 * 1000;
    hub.AddDevice(gone);
    DeviceConfig blip = Camera("10.0.0.3");
    blip.away = {{0, -1}};
    blip.loginFailDelayMs = 20;
    hub.AddDevice(blip);

    std::vector<std::thread> waiting;
    // Whatever the test's outcome, the waits end and their threads are joined.
    struct Joined
    {
        SimHub& hub;
        std::vector<std::thread>& threads;
        ~Joined()
        {
            hub.EndLoginWaits();
            for (std::thread& t : threads)
                t.join();
        }
    } joined{hub, waiting};
    for (int i = 0; i < kWaiting; ++i)
        waiting.emplace_back(
            [this]
            {
                int e = -1;
                EXPECT_EQ(hub.Login("10.0.0.2", 8000, "admin", "pw", {}, nullptr, &e), 0);
            });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hub.DelayedLogins() < kWaiting && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(hub.DelayedLogins(), kWaiting);

    const int64_t before = hub.LoginWaitWakes();
    for (int i = 0; i < 3; ++i)
    {
        int error = -1;
        EXPECT_EQ(hub.Login("10.0.0.3", 8000, "admin", "pw", {}, nullptr, &error), 0);
        EXPECT_EQ(error, 2);
    }
    EXPECT_EQ(hub.LoginWaitWakes() - before, 0);
    EXPECT_EQ(hub.DelayedLogins(), kWaiting);

}

// The trace a benchmark reads from outside the process notes each login a device takes, each away
// time as it begins and each login tried while it lasts, on the clock the away times count on.
TEST_F(SimHubTest, TraceNotesTakenLoginsAndAwayTimes)
{
    const char* path = getenv("VISTREL_SIMTRACE");
    ASSERT_NE(path, nullptr);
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
    const long before = static_cast<long>(readFrom(0).size());
    const int64_t startMs = hub.SimulationMs();
    std::mutex mutex;
    std::condition_variable changed;
    bool disconnected = false;
    const auto sink = [&](int, const DeviceEvent& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        disconnected = disconnected || event.disconnect;
        changed.notify_all();
    };
    int error = 0;
    ASSERT_NE(hub.Login("10.0.0.1", 8000, "admin", "pw", sink, nullptr, &error), 0);
    EXPECT_EQ(hub.Login("10.0.0.1", 8000, "admin", "wrong", {}, nullptr, &error), 0);
    DeviceConfig device = Camera("10.0.0.1");
    device.away = {{startMs + 50, -1}};
    hub.AddDevice(device);
    {
        // The away time is noted before its sessions hear of it.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return disconnected; }));
    }
    EXPECT_EQ(hub.Login("10.0.0.1", 8000, "admin", "pw", {}, nullptr, &error), 0);
    EXPECT_EQ(hub.Login("10.9.9.9", 8000, "admin", "pw", {}, nullptr, &error), 0);
    const std::string added = readFrom(before);
    long long okMs = -1;
    long long awayMs = -1;
    long long refusedMs = -1;
    std::istringstream lines(added);
    std::string line;
    int taken = 0;
    while (std::getline(lines, line))
    {
        long long ms = 0;
        char what[32] = {};
        char address[64] = {};
        if (sscanf(line.c_str(), "%lld %31s %63s", &ms, what, address) != 3)
            continue;
        EXPECT_NE(std::string(address), "10.9.9.9") << "only devices the hub holds are noted";
        if (std::string(address) != "10.0.0.1")
            continue;
        if (std::string(what) == "login-ok")
        {
            okMs = ms;
            ++taken;
        }
        if (std::string(what) == "away")
            awayMs = ms;
        if (std::string(what) == "login-away")
            refusedMs = ms;
    }
    EXPECT_EQ(taken, 1); // the refused one is not noted
    EXPECT_GE(okMs, startMs);
    EXPECT_GE(awayMs, startMs + 50);
    EXPECT_GE(refusedMs, awayMs); // the login tried while it was away
}

} // namespace
