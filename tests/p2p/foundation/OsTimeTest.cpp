/*
 * Checks the time helpers against a clock the tests control. Most tests freeze it and place it on
 * a chosen value, so that units and rounding can be compared exactly; two let it run. The fixture
 * releases the clock after each test, so a frozen reading does not leak into the next.
 */
#include "p2p/transport/os_time.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
class ClockHelpers : public ::testing::Test
{
protected:
    void TearDown() override { p2pposix::ClockControl::release(); }
};

TEST_F(ClockHelpers, MonotonicReadersAgreeOnOneReading)
{
    p2pposix::ClockControl::freeze();
    // advance() is relative, so the current reading is subtracted first. This lands exactly on the
    // target only because the clock is already frozen.
    p2pposix::ClockControl::advance(-p2pposix::monotonicNs() + 12345678901234LL);
    // 12345678901234 ns is 12345678901 whole microseconds. The nanosecond readers below return
    // that count times 1000, so the last 234 ns are gone.
    EXPECT_EQ(Win32Clock_gettime(), 12345678901ULL);
    int64_t out = 0;
    EXPECT_EQ(get64systime(&out), 12345678901000LL);
    EXPECT_EQ(out, 12345678901000LL);
    EXPECT_EQ(get64nowtime(), 12345678901LL);
    timeval tv{};
    ASSERT_EQ(getsystimeofday(&tv), 0);
    EXPECT_EQ(tv.tv_sec, 12345);
    EXPECT_EQ(tv.tv_usec, 678901);
    timespec ts{};
    ASSERT_EQ(getsystimespec(&ts), 0);
    EXPECT_EQ(ts.tv_sec, 12345);
    EXPECT_EQ(ts.tv_nsec, 678901000);
}

TEST_F(ClockHelpers, CalendarClockHasMillisecondResolution)
{
    p2pposix::ClockControl::freeze();
    p2pposix::ClockControl::setRealTime(1700000000LL * 1000000000 + 123456789);
    timeval first{}, second{};
    zelk_gettimeofday(&first);
    // 123.456789 ms plus 0.5 ms is 123.956789 ms; cut to whole milliseconds both readings give
    // 123000 microseconds.
    p2pposix::ClockControl::advance(500000); // within the same millisecond
    zelk_gettimeofday(&second);
    EXPECT_EQ(first.tv_sec, 1700000000);
    EXPECT_EQ(first.tv_usec, 123000);
    EXPECT_EQ(second.tv_sec, first.tv_sec);
    EXPECT_EQ(second.tv_usec, first.tv_usec);
    timespec ts{};
    getrealtimespec(&ts);
    EXPECT_EQ(ts.tv_nsec, 123000000);
    EXPECT_EQ(get64realtime(), 1700000000123000LL);
    EXPECT_EQ(get_real_time_usec(), 1700000000123000LL);
    EXPECT_EQ(get_real_time_msec(), 1700000000123LL);
    EXPECT_EQ(zelk_gettimeofday(nullptr), -1);
}

TEST_F(ClockHelpers, RunningCalendarClockKeepsWholeMilliseconds)
{
    // One reading could be a whole millisecond by chance; a hundred make that unlikely.
    for (int i = 0; i < 100; ++i)
    {
        timeval tv{};
        zelk_gettimeofday(&tv);
        EXPECT_EQ(tv.tv_usec % 1000, 0);
    }
}

TEST_F(ClockHelpers, TextsHaveFixedWidth)
{
    p2pposix::ClockControl::freeze();
    // 2023-11-14 22:13:20 UTC.
    p2pposix::ClockControl::setRealTime(1700000000LL * 1000000000);
    char text[32];
    EXPECT_EQ(get_common_time(text, sizeof text), text);
    EXPECT_STREQ(text, "2023-11-14 22:13:20");

    const char* oldTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    get_time_mdhms(text, sizeof text);
    EXPECT_STREQ(text, "11-14-22_13_20");
    // An unset variable is removed again instead of being left empty. tzset() then makes the C
    // library take up the restored zone.
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // The local zone is unknown here, so only the width is checked.
    get_time_mdhms(text, sizeof text);
    EXPECT_EQ(std::strlen(text), 14u);
    // Eight bytes hold seven characters and the terminator, hence "2023-11".
    char small[8];
    get_common_time(small, sizeof small);
    EXPECT_STREQ(small, "2023-11");
}

TEST_F(ClockHelpers, SleepWaitsAtLeastTheGivenTime)
{
    const int64_t before = get64nowtime();
    sleep_msec(5);
    // The reading is in microseconds, so 5 ms is 5000.
    EXPECT_GE(get64nowtime() - before, 5000);
    sleep_usec(0);
}
} // namespace
