// Brontel record search, playback (speed, pause, seek), download progress and LAN search.
#include "BrontelHost.h"
#include "PluginRecordSinks.h"

#include "AviFile.h"
#include <QFileInfo>

#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

namespace
{

// Exercises recordings and LAN search through the plugin's api, comparing the recorded SDK calls
// with what the host gets back. Helpers place recordings on the hub from a fixed base time and
// build a query whose window spans them. Searches, playback data and download progress arrive
// through callbacks, which fill sinks under a mutex while the test waits on them. Playbacks and
// downloads are then ended by their own stop calls, after which their handles must be refused.
struct PlaySink
{
    Waiter waiter;
    // A set, so repeated blocks of one playback collapse to one entry and a foreign handle would
    // show up as a second.
    std::set<int> handles;
    int blocks = 0;
};

int OnPlayData(int handle, int dataType, const char* data, int length, void* user)
{
    auto* s = static_cast<PlaySink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->handles.insert(handle);
        ++s->blocks;
        s->waiter.Notify(lock);
    }
    return 0;
}

struct ProgressSink
{
    Waiter waiter;
    // Two downloads can share one sink, so the reports are kept apart by handle. A position of -1
    // marks the end.
    std::map<int, std::vector<int>> positions; // by handle
    std::map<int, int> totals;
};

void OnProgress(int handle, int total, int position, void* user)
{
    auto* s = static_cast<ProgressSink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->positions[handle].push_back(position);
        s->totals[handle] = total;
        s->waiter.Notify(lock);
    }
}

constexpr int64_t kBase = 1700000000; // a fixed time for recordings made by the tests

// Starts lie 100 seconds apart and names and sizes count up, so a record can be told by its index:
// number 3 runs from kBase + 300 to kBase + 360 by default, with 1003 bytes.
std::vector<simdev::Recording> Recordings(int n, int channel, int type = 0, int spanSeconds = 60)
{
    std::vector<simdev::Recording> out;
    for (int i = 0; i < n; ++i)
    {
        simdev::Recording r;
        r.channel = channel;
        r.start = kBase + i * 100;
        r.end = r.start + spanSeconds;
        r.type = type;
        r.fileName = "file" + std::to_string(i);
        r.sizeBytes = 1000 + i;
        out.push_back(r);
    }
    return out;
}

Record_Query_Cond Query(int login, int channel, int recordType = 0)
{
    Record_Query_Cond q{};
    q.login = login;
    q.deviceId = 42;
    q.channel = channel;
    q.startTime = static_cast<int32_t>(kBase - 10);
    // Both ends still fit in 32 bits, which the casts depend on.
    q.endTime = static_cast<int32_t>(kBase + 100000);
    q.recordType = recordType;
    // Far above the 60 records that the plugin reports at most, so this value is not what limits
    // the search test.
    q.maxCount = 500;
    return q;
}

} // namespace

TEST_F(BrontelTest, SearchReportsAtMostSixtyFilesInTheHostsRecord)
{
    hub.SetRecordings("10.0.0.1", Recordings(75, 5));
    const int login = LoginDvr();
    QuerySink sink;
    const Record_Query_Cond q = Query(login, 5);
    ASSERT_TRUE(StartQuery(api, q, &sink));
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.calls == 1; }));
    ASSERT_EQ(sink.count, 60);
    const Record_File_Info& r = sink.records[3];
    EXPECT_EQ(r.deviceId, 42);
    EXPECT_EQ(r.picture, 0);
    EXPECT_EQ(r.channel, 5);
    EXPECT_EQ(r.startTime, kBase + 300);
    EXPECT_EQ(r.endTime, kBase + 360);
    EXPECT_STREQ(r.fileName, "file3");
    EXPECT_EQ(r.fileSize, 1003);
    EXPECT_EQ(r.reserved1, 0);
    const auto find = Last("NET_DVR_FindFile");
    EXPECT_EQ(find.ints[1], 34); // host channel 5 is the second IP channel
    EXPECT_EQ(find.ints[3], kBase - 10);
    // The find handle may be closed after the report has gone out, so the test waits for the close
    // before checking that it happened just once.
    ASSERT_TRUE(WaitForCalls("NET_DVR_FindClose_V30", 1));
    EXPECT_EQ(Calls("NET_DVR_FindClose_V30").size(), 1u);
}

TEST_F(BrontelTest, SecondSearchWhileTheFirstRunsIsRefused)
{
    hub.SetRecordings("10.0.0.1", Recordings(2, 0));
    const int login = LoginDvr();
    QuerySink first, second;
    const Record_Query_Cond q = Query(login, 0);
    // Holds the first search inside the SDK. Without the gate it could finish before the second
    // request and nothing would be refused.
    hub.CloseGate("NET_DVR_FindFile");
    ASSERT_TRUE(StartQuery(api, q, &first));
    EXPECT_EQ(api.Kavo_QueryRecrodFile(&q, OnQuery, &second), -1);
    // Must come before the wait, since the first search cannot report while the gate is closed.
    hub.OpenGate("NET_DVR_FindFile");
    ASSERT_TRUE(first.waiter.WaitFor([&] { return first.calls == 1; }));
    EXPECT_EQ(first.count, 2);
    // Once the first reported, a new search is accepted; the refused one never reports.
    QuerySink third;
    ASSERT_TRUE(StartQuery(api, q, &third));
    ASSERT_TRUE(third.waiter.WaitFor([&] { return third.calls == 1; }));
    EXPECT_EQ(second.calls, 0);
}

TEST_F(BrontelTest, FailedOrUnknownSearchReportsMinusOneAndEmptyReportsZero)
{
    const int login = LoginDvr();
    hub.SetRecordings("10.0.0.1", {});
    // Round 0 fails in the SDK, round 1 uses an unknown login and round 2 finds nothing. The last
    // one needs the forced -1 to be no longer in effect.
    for (int round = 0; round < 3; ++round)
    {
        QuerySink sink;
        Record_Query_Cond q = Query(login, 0);
        if (round == 0)
            hub.ForceResult("NET_DVR_FindFile", -1);
        if (round == 1)
            q.login = 1999; // a handle the plugin never gave out
        ASSERT_TRUE(StartQuery(api, q, &sink));
        ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.calls == 1; }));
        // The count alone tells the host a failed search, -1, from an empty one, 0.
        EXPECT_EQ(sink.count, round == 2 ? 0 : -1) << round;
    }
}

// A record type as the host asks for it and the file type expected as the third argument of
// NET_DVR_FindFile.
struct TypeCase
{
    int hostType;
    int64_t sdkType;
};

class BrontelQueryTypeTest : public BrontelTest, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(BrontelQueryTypeTest, HostRecordTypeBecomesTheSdkFileType)
{
    const int login = LoginDvr();
    QuerySink sink;
    const Record_Query_Cond q = Query(login, 0, GetParam().hostType);
    ASSERT_TRUE(StartQuery(api, q, &sink));
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.calls == 1; }));
    EXPECT_EQ(Last("NET_DVR_FindFile").ints[2], GetParam().sdkType);
}

// The numbering differs on the two sides, for example host 1 is sent as 3. Both 0 and 7, which has
// no type of its own, search for all files.
INSTANTIATE_TEST_SUITE_P(Types, BrontelQueryTypeTest,
                         ::testing::Values(TypeCase{1, 3}, TypeCase{2, 1}, TypeCase{3, 0}, TypeCase{4, 6},
                                           TypeCase{0, HC_FILE_ALL}, TypeCase{7, HC_FILE_ALL}));

TEST_F(BrontelTest, SdkFileTypeComesBackAsTheHostRecordType)
{
    std::vector<simdev::Recording> recs;
    const int sdkTypes[] = {0, 1, 2, 3, 6};
    for (int i = 0; i < 5; ++i)
    {
        auto r = Recordings(1, 0, sdkTypes[i]);
        // Recordings(1, ...) begins at kBase each time, so the shift gives each file its own slot,
        // and record i can be matched with type i.
        r[0].start += i * 100;
        r[0].end += i * 100;
        recs.push_back(r[0]);
    }
    hub.SetRecordings("10.0.0.1", recs);
    const int login = LoginDvr();
    QuerySink sink;
    const Record_Query_Cond q = Query(login, 0, 0);
    ASSERT_TRUE(StartQuery(api, q, &sink));
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.calls == 1; }));
    ASSERT_EQ(sink.count, 5);
    // This is not the reverse of the search mapping: SDK type 6 comes back as 3, although the host
    // asks for it with 4. SDK type 2 is returned as 255.
    const int expected[] = {0, 2, 255, 1, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sink.records[i].recordType, expected[i]) << i;
}

TEST_F(BrontelTest, PlaybackByTimeDeliversDataUnderThePluginHandleAndSeeksInPercent)
{
    const int login = LoginDvr();
    PlaySink sink;
    // A span of 200 seconds makes the percentages easy to follow: 50 seconds in is 25 and 150
    // seconds in is 75.
    const int start = static_cast<int>(kBase), end = static_cast<int>(kBase + 200);
    const int handle = api.Kavo_PlaybackByTime(login, 4, start, end, nullptr, OnPlayData, &sink, 0);
    ASSERT_GE(handle, 1000);
    // Host channel 4 is the first IP channel, which the SDK numbers 33.
    EXPECT_EQ(Last("NET_DVR_PlayBackByTime").ints[1], 33);
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.blocks >= 3; }));
    EXPECT_TRUE(api.Kavo_SeekPlayBack(handle, start + 50, -1, 0, 0));
    // The handle is copied from the call itself, so this line checks just the command and the
    // percentage.
    EXPECT_EQ(Last("NET_DVR_PlayBackControl").ints,
              (std::vector<int64_t>{Last("NET_DVR_PlayBackControl").ints[0], HC_PLAYSETPOS, 25}));
    EXPECT_TRUE(api.Kavo_SeekPlayBack(handle, 150, -1, 0, 0)); // an offset into the span
    EXPECT_EQ(Last("NET_DVR_PlayBackControl").ints[2], 75);
    // A seek needs exactly one position, with -1 for the unused one. Giving both a time and a byte
    // offset, or neither, is refused.
    EXPECT_FALSE(api.Kavo_SeekPlayBack(handle, start + 10, 10, 0, 0));
    EXPECT_FALSE(api.Kavo_SeekPlayBack(handle, -1, -1, 0, 0));

    EXPECT_TRUE(api.Kavo_PausePlayback(handle, 0, 0, true));
    EXPECT_EQ(Last("NET_DVR_PlayBackControl_V40").ints[1], HC_PLAYPAUSE);
    EXPECT_TRUE(api.Kavo_PausePlayback(handle, 0, 0, false));
    EXPECT_EQ(Last("NET_DVR_PlayBackControl_V40").ints[1], HC_PLAYRESTART);

    EXPECT_TRUE(api.Kavo_StopPlayback(handle, 0, 0));
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        // One entry equal to the returned handle proves that no block arrived under the SDK's own
        // handle.
        EXPECT_EQ(sink.handles, std::set<int>{handle});
    }
    EXPECT_FALSE(api.Kavo_StopPlayback(handle, 0, 0));
    EXPECT_FALSE(api.Kavo_SeekPlayBack(handle, start, -1, 0, 0));
}

TEST_F(BrontelTest, PlaybackByFileSeeksByBytesAndKeepsItsOwnSpeedStep)
{
    hub.SetRecordings("10.0.0.1", Recordings(2, 1, 0, 120));
    const int login = LoginDvr();
    Record_File_Info file{};
    strcpy(file.fileName, "file1");
    // The seek percentage comes from this size in the host's record, not from the 1001 bytes the
    // hub holds for the file: 1000 of 4000 is 25.
    file.fileSize = 4000;
    PlaySink a, b;
    const int first = api.Kavo_PlaybackByRecordFile(login, 1, &file, nullptr, OnPlayData, &a);
    // The same file is opened again to get two independent playbacks, which the speed check below
    // needs.
    const int second = api.Kavo_PlaybackByRecordFile(login, 1, &file, nullptr, OnPlayData, &b);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(Last("NET_DVR_PlayBackByName").texts[0], "file1");
    ASSERT_TRUE(a.waiter.WaitFor([&] { return a.blocks >= 2; }));

    EXPECT_TRUE(api.Kavo_SeekPlayBack(first, -1, 1000, 0, 0));
    EXPECT_EQ(Last("NET_DVR_PlayBackControl").ints[2], 25);
    EXPECT_FALSE(api.Kavo_SeekPlayBack(first, kBase, -1, 0, 0)); // a file is positioned by bytes

    // Removes the seek calls, which use the same SDK function and would upset the count.
    hub.ClearCalls();
    EXPECT_TRUE(api.Kavo_PlaybackControl(first, 1, 2, 0, 0));
    EXPECT_TRUE(api.Kavo_PlaybackControl(first, 1, 2, 0, 0));  // same step: nothing to do
    EXPECT_TRUE(api.Kavo_PlaybackControl(second, 1, 2, 0, 0)); // the other playback has its own step
    EXPECT_TRUE(api.Kavo_PlaybackControl(first, 0, 1, 0, 0));
    const auto controls = Calls("NET_DVR_PlayBackControl");
    // Four requests make three calls, because the repeated step on the first playback succeeds
    // without reaching the SDK. A step shared between playbacks would also have swallowed the
    // second one's request.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].ints[1], HC_PLAYFAST);
    EXPECT_EQ(controls[1].ints[1], HC_PLAYFAST);
    EXPECT_NE(controls[1].ints[0], controls[0].ints[0]);
    EXPECT_EQ(controls[2].ints[1], HC_PLAYSLOW);

    EXPECT_TRUE(api.Kavo_StopPlayback(first, 0, 0));
    EXPECT_TRUE(api.Kavo_StopPlayback(second, 0, 0));
    Record_File_Info missing{};
    strcpy(missing.fileName, "nope");
    EXPECT_EQ(api.Kavo_PlaybackByRecordFile(login, 1, &missing, nullptr, OnPlayData, &a), 0);
}

TEST_F(BrontelTest, EveryRunningDownloadReportsProgressToItsEnd)
{
    hub.SetRecordings("10.0.0.1", Recordings(2, 0, 0, 30));
    const int login = LoginDvr();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProgressSink sink;
    Record_File_Info f0{}, f1{};
    strcpy(f0.fileName, "file0");
    strcpy(f1.fileName, "file1");
    const std::string p0 = dir.filePath("a.h264").toStdString(), p1 = dir.filePath("b.h264").toStdString();
    const int d0 = api.Kavo_DownLoadByRecordFile(login, 0, &f0, p0.c_str(), OnProgress, &sink);
    const int d1 = api.Kavo_DownLoadByRecordFile(login, 0, &f1, p1.c_str(), OnProgress, &sink);
    ASSERT_NE(d0, 0);
    ASSERT_NE(d1, 0);
    ASSERT_TRUE(sink.waiter.WaitFor(
        [&]
        {
            // Indexing the map creates an empty list for a handle that has not reported yet, so
            // empty() has to be tested before back().
            return !sink.positions[d0].empty() && sink.positions[d0].back() == -1 &&
                   !sink.positions[d1].empty() && sink.positions[d1].back() == -1;
        }));
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        // With a total of 100 the positions are percentages. They stay below 100, and the end is
        // told by a single -1.
        EXPECT_EQ(sink.totals[d0], 100);
        for (int p : sink.positions[d1])
            EXPECT_TRUE(p == -1 || (p >= 0 && p < 100)) << p;
        EXPECT_EQ(std::count(sink.positions[d0].begin(), sink.positions[d0].end(), -1), 1);
    }
    // The sizes are read only after both downloads have reported their end.
    EXPECT_GT(QFileInfo(QString::fromStdString(p0)).size(), 0);
    EXPECT_GT(QFileInfo(QString::fromStdString(p1)).size(), 0);
    EXPECT_TRUE(api.Kavo_StopDownLoad(d0, 0, 0));
    EXPECT_TRUE(api.Kavo_StopDownLoad(d1, 0, 0));
    // The handle was given up by the stop before, so stopping again is refused.
    EXPECT_FALSE(api.Kavo_StopDownLoad(d1, 0, 0));
    EXPECT_FALSE(api.Kavo_StopPlayback(d0, 0, 0)); // a download is not a playback
}

// A download the host names ".avi" arrives as an AVI file.
TEST_F(BrontelTest, DownloadNamedAviIsAnAviFile)
{
    hub.SetRecordings("10.0.0.1", Recordings(1, 0, 0, 30));
    const int login = LoginDvr();
    QTemporaryDir dir;
    ProgressSink sink;
    Record_File_Info f0{};
    strcpy(f0.fileName, "file0");
    // The capital letters show that the extension is matched without regard to case.
    const std::string path = dir.filePath("a.AVI").toStdString();
    const int d0 = api.Kavo_DownLoadByRecordFile(login, 0, &f0, path.c_str(), OnProgress, &sink);
    ASSERT_NE(d0, 0);
    ASSERT_TRUE(
        sink.waiter.WaitFor([&] { return !sink.positions[d0].empty() && sink.positions[d0].back() == -1; }));
    EXPECT_TRUE(api.Kavo_StopDownLoad(d0, 0, 0));
    avifile::AviReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_GT(reader.Chunks().size(), 0u);
    // The first chunk has to be a key frame, since a decoder cannot start from a frame that
    // depends on earlier ones.
    EXPECT_TRUE(reader.Chunks().front().keyFrame);
}

TEST_F(BrontelTest, LanSearchTakesAHundredDevicesWithoutAProposedPassword)
{
    hub.ClearDevices();
    // Creates 20 devices more than the search may report. The last octet runs from 100 to 199 and
    // then starts again at 100 with the third octet raised by one, so no address repeats.
    for (int i = 0; i < 120; ++i)
    {
        auto c = MakeDevice("10.1." + std::to_string(i / 100) + "." + std::to_string(100 + i % 100),
                            i == 0 ? simdev::DeviceKind::Ipc : simdev::DeviceKind::Nvr, 1, 0);
        c.port = 9000 + i;
        hub.AddDevice(c);
    }
    std::vector<Search_Dev_Info> out(KAVO_SEARCH_MAX);
    // Starts at -1 so that the count checked below must have been written by the plugin.
    int count = -1;
    ASSERT_TRUE(api.Kavo_SearchDevice(out.data(), &count, 10));
    ASSERT_EQ(count, 100);
    EXPECT_EQ(Last("SADP_SetAutoRequestInterval").ints[0], 15);
    // Device 0 is the only camera among recorders, so it is found by its class without relying on
    // the order of the results.
    const auto ipc =
        std::find_if(out.begin(), out.end(), [](const Search_Dev_Info& d) { return d.devClass == 2; });
    ASSERT_NE(ipc, out.end());
    EXPECT_STREQ(ipc->ip, "10.1.0.100");
    // The address field also holds the subnet mask, as a second string beginning at byte 16.
    EXPECT_STREQ(ipc->ip + 16, "255.255.255.0");
    EXPECT_STREQ(ipc->name, "Dev 10.1.0.100");
    EXPECT_STREQ(ipc->user, "admin");
    // The user name is filled in, but the password stays empty, so the host is offered none.
    EXPECT_STREQ(ipc->password, "");
    EXPECT_EQ(ipc->port, 9000);
    EXPECT_STREQ(ipc->mac, "00:11:22:33:44:00");
    EXPECT_EQ(ipc->fac, kFac);
    EXPECT_EQ(out[5].devClass, KAVO_DEVTYPE_NVR);

    hub.ForceResult("SADP_Stop", 0);
    EXPECT_FALSE(api.Kavo_SearchDevice(out.data(), &count, 0));
    EXPECT_EQ(count, 100); // what was found is still handed over
    // A search that cannot start has found nothing, so the count must go back to 0 and not keep
    // the 100 from before.
    hub.ForceResult("SADP_Start_V30", 0);
    EXPECT_FALSE(api.Kavo_SearchDevice(out.data(), &count, 0));
    EXPECT_EQ(count, 0);
}
