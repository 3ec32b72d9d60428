// The two listener adapters of the flat interface, built into the test: which events and callbacks
// reach which entry of the C tables.
#include "p2p/cclient/IZelkServiceCListener.h"
#include "p2p/cclient/OtherCDataAdapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Target of the user pointer. The callbacks cast it back and append one line per call, so a test
// compares both the content and the order of the calls.
struct Seen
{
    std::vector<std::string> calls;
};

// The GID is read as a zero-terminated string, so it must not be null.
void statusChanged(void* user, const char* gid, int status)
{
    static_cast<Seen*>(user)->calls.push_back(std::string(gid) + ":" + std::to_string(status));
}

TEST(ServiceCListener, OnlyDeviceStatusEventsReachTheTable)
{
    Seen seen;
    DeviceStatusChangedCListener table = {statusChanged};
    tarvik::sp<IZelkServiceCListener> listener = new IZelkServiceCListener(&table);
    EXPECT_FALSE(listener->haveUserdata());
    EXPECT_TRUE(listener->setUserdata(&seen));
    // A null pointer is refused and the earlier one stays in force: the event below still arrives
    // in seen.
    EXPECT_FALSE(listener->setUserdata(nullptr));
    const char* gid = "DEVICE01";
    const char* push = "DEVICE01:10.0.0.1:9000";
    // The first argument selects the event. Only 1 is passed on, with the second argument as the
    // status, which gives "DEVICE01:2". The last call differs from it in the first argument alone,
    // so the filter cannot rest on the status or the GID.
    listener->notify(2, 0, 0, reinterpret_cast<const uint8_t*>(push));
    listener->notify(1, 2, 0, reinterpret_cast<const uint8_t*>(gid));
    listener->notify(3, 2, 0, reinterpret_cast<const uint8_t*>(gid));
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"DEVICE01:2"}));
}

TEST(ServiceCListener, AMissingTableDropsEverything)
{
    tarvik::sp<IZelkServiceCListener> listener = new IZelkServiceCListener(nullptr);
    // Without a table there is nothing to call, so the test passes if this returns without
    // following the null pointer.
    listener->notify(1, 2, 0, reinterpret_cast<const uint8_t*>("DEVICE01"));
    SUCCEED();
}

// These two callbacks ignore the user pointer and count in globals, which lets the test build its
// adapter with a null one. g_change holds the number of calls, then the three arguments of the
// last call. Nothing resets them, so a second test using them would have to compare differences.
int g_ioctrl = 0;
int g_change[4] = {};
void onIOCtrl(void*, int, const void*, int)
{
    ++g_ioctrl;
}
void onChange(void*, int a, int b, int c)
{
    g_change[0]++;
    g_change[1] = a;
    g_change[2] = b;
    g_change[3] = c;
}
// Writes down the numbers in the order the C entry receives them; the two data pointers are not
// checked.
void onVideoManu(void* user, const void*, unsigned int length, unsigned int w1, unsigned int w2, int key,
                 const void*, unsigned int headerLength)
{
    static_cast<Seen*>(user)->calls.push_back(std::to_string(length) + "," + std::to_string(w1) + "," +
                                              std::to_string(w2) + "," + std::to_string(key) + "," +
                                              std::to_string(headerLength));
}

TEST(DataCAdapter, TheChangeStreamModeAnswerGoesToEntry21AndNotTo10)
{
    DataSourceCListener table;
    // Zeroing makes every entry null, so only the entries assigned below may be called by what the
    // test sends.
    std::memset(&table, 0, sizeof table);
    table.onIOCtrl = onIOCtrl;
    table.onChangeStreamModeResp = onChange;
    OtherCDataAdapter adapter(&table, nullptr);
    const uint8_t word[4] = {7, 0, 0, 0};
    // Entries are numbered from 0, which makes onIOCtrl 10 and onChangeStreamModeResp 21. Type
    // 1072 must reach only the latter, with the 7 from the first byte of the word as its second
    // number. The neighbouring 1071 still takes the general entry.
    adapter.onIOCtrl(1072, word, 4);
    EXPECT_EQ(g_ioctrl, 0);
    EXPECT_EQ(g_change[0], 1);
    EXPECT_EQ(g_change[1], 1);
    EXPECT_EQ(g_change[2], 7);
    EXPECT_EQ(g_change[3], 0);
    adapter.onIOCtrl(1071, word, 4);
    EXPECT_EQ(g_ioctrl, 1);
}

TEST(DataCAdapter, TheMakerHeaderMovesBehindTheOtherArguments)
{
    Seen seen;
    DataSourceCListener table;
    std::memset(&table, 0, sizeof table);
    table.onVideoDataManu = onVideoManu;
    OtherCDataAdapter adapter(&table, &seen);
    const uint8_t data[10] = {};
    const uint8_t header[3] = {};
    // The adapter takes the header and its length right after the data, while the C entry has them
    // last: 10, header, 3, 640, 480, 1 arrives as 10, 640, 480, 1, header, 3.
    adapter.onVideoDataManu(data, 10, header, 3, 640, 480, 1);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"10,640,480,1,3"}));
}

TEST(DataCAdapter, ATableWithAHoleIsIncomplete)
{
    DataSourceCListener table;
    std::memset(&table, 0, sizeof table);
    // The check is static, so a table can be examined before an adapter is built on it. A null
    // table counts as incomplete too.
    EXPECT_FALSE(OtherCDataAdapter::complete(&table));
    EXPECT_FALSE(OtherCDataAdapter::complete(nullptr));
}
} // namespace
