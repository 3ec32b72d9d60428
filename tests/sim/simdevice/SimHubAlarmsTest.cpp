// Events of the simulated devices reach their sessions: alarms raised by hand or by the schedule of the
// device file, and a disconnect that ends the session.
#include "SimHubFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace simdev;
using simhubtest::Camera;
using simhubtest::SimHubTest;

namespace
{

TEST_F(SimHubTest, EventsReachTheDeviceSessionsAndDisconnectEndsThem)
{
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
    ASSERT_TRUE(hub.RaiseEvent("10.0.0.1", alarm)); // nobody listens any more
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, AlarmKind::Motion);
    EXPECT_TRUE(got[1].disconnect);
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
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        count = got.size();
    }
    std::unique_lock<std::mutex> lock(mutex);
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
    hub.ClearDevices();
    EXPECT_TRUE(hub.AlarmSchedule().empty());
}

} // namespace
