/*
 * Checks the plugins' time conversion, the CMyThread worker and the layout of the records that
 * plugin and host share. The thread tests hand a function and a user pointer to SetThreadFunc
 * before start(), then wait with a five-second bound before they read what the worker wrote. The
 * layout test compares byte offsets.
 */
#include "CMyThread.h"
#include "Kavo.h"
#include "PluginTime.h"
#include "tests/common/ThreadsEndedAtExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <fstream>
#include <string>

namespace
{

TEST(PluginTime, DateRecordsRoundTripThroughLocalTime)
{
    const int64_t t = 1700000000; // 2023-11-14
    const PluginDate6 d6 = PluginTime::ToDate6(t);
    EXPECT_EQ(PluginTime::FromDate6(d6), t);
    PluginDate7 d7 = PluginTime::ToDate7(t);
    EXPECT_EQ(d7.unused, 0);
    d7.unused = 99; // never read
    EXPECT_EQ(PluginTime::FromDate7(d7), t);
    EXPECT_EQ(d6.year, d7.year);
    // Months count from 1, unlike tm_mon: the November date above gives 11.
    EXPECT_GE(d6.month, 1);
    EXPECT_LE(d6.month, 12);
}

TEST(CMyThread, WithoutFunctionEndsAtOnce)
{
    CMyThread thread;
    thread.start();
    EXPECT_TRUE(thread.wait(QDeadlineTimer(5000)));
}

TEST(CMyThread, RunsTheFunctionOnceWithItsUserPointer)
{
    std::atomic<int> calls{0};
    CMyThread thread;
    // A captureless lambda converts to a plain function pointer, so the counter has to arrive
    // through the user argument.
    thread.SetThreadFunc(
        [](void* user)
        {
            static_cast<std::atomic<int>*>(user)->fetch_add(1);
            return 0;
        },
        &calls);
    thread.start(QThread::InheritPriority);
    ASSERT_TRUE(thread.wait(QDeadlineTimer(5000)));
    EXPECT_EQ(calls.load(), 1);
}

// A worker that its owner waited for may still be ending as the program exits: its thread is one of
// those the test programs' exit waits for (as /proc names it), so that LeakSanitizer's check never
// runs beside it.
TEST(CMyThread, ThreadIsOneTheProgramsExitWaitsFor)
{
    struct Seen
    {
        std::atomic<bool> done{false};
        std::string name;
    } seen;
    CMyThread thread;
    thread.SetThreadFunc(
        [](void* user)
        {
            auto* s = static_cast<Seen*>(user);
            // /proc/thread-self names the thread that reads it, so the file must be read inside
            // the worker, not by the test.
            std::ifstream comm("/proc/thread-self/comm");
            std::getline(comm, s->name);
            s->done.store(true);
            return 0;
        },
        &seen);
    thread.start();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(5000)));
    ASSERT_TRUE(seen.done.load());
    EXPECT_TRUE(ThreadsEndedAtExit::WaitedFor(seen.name)) << seen.name;
}

// The records that cross the plugin boundary keep their offsets.
TEST(KavoContract, RecordOffsets)
{
    // Offsets are in bytes: fileName at 20 and fileSize at 276 leave 256 bytes for the name, and a
    // member added in between would move what follows.
    EXPECT_EQ(offsetof(Dev_Login_Info, DevType), 28u);
    EXPECT_EQ(offsetof(Dev_Login_Info, LimitFlag), 36u);
    EXPECT_EQ(offsetof(Record_Query_Cond, maxCount), 32u);
    EXPECT_EQ(offsetof(Record_File_Info, fileName), 20u);
    EXPECT_EQ(offsetof(Record_File_Info, fileSize), 276u);
    EXPECT_EQ(offsetof(Record_File_Info, pluginData), 536u);
    EXPECT_EQ(offsetof(Search_Dev_Info, port), 224u);
    EXPECT_EQ(offsetof(Search_Dev_Info, devClass), 268u);
    EXPECT_EQ(offsetof(Search_Dev_Info, netBlock), 276u);
    EXPECT_EQ(offsetof(Ptz_Ctrl_Param, stop), 20u);
    EXPECT_EQ(offsetof(RZ_NET_CONFIGURE, port), 92u);
    EXPECT_EQ(offsetof(RZ_NET_CONFIGURE, flags), 108u);
    EXPECT_EQ(offsetof(Kavo_Frame_Header, wallClockMs), 24u);
    EXPECT_EQ(offsetof(Kavo_CruiseRoute, points), 4u);
}

} // namespace
