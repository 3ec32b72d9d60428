/*
 * Checks recording search, playback and download of the Nauvo plugin against recordings planted in
 * a simulated device. A search runs asynchronously: the export only accepts or refuses it, and the
 * outcome arrives in one callback that a QuerySink stores and wakes the test with. Playback and
 * download report through a PlaySink in the same way, with position -1 marking the end. The sinks
 * are written by callbacks and read by the test, so their fields are guarded by the waiter's
 * mutex. The fixture logs in before each test and logs out after it.
 */
#include "NauvoHost.h"

#include "AviFile.h"

#include <QTemporaryDir>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

using simdev::Recording;
using simdev::SimCall;

namespace
{

// Builds a Unix time from local calendar values, so day boundaries in these tests are those of the
// machine's time zone. struct tm counts years from 1900 and months from 0: March 2024 is stored as
// 124 and 2. A tm_isdst of -1 lets mktime work out daylight saving itself.
int64_t Local(int year, int month, int day, int hour, int minute, int second = 0)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

struct QuerySink
{
    Waiter waiter;
    bool called = false;
    int calls = 0;
    // Starts at -2 because -1 (failed) and 0 (nothing found) are both results a search can report.
    int count = -2;
    std::vector<Record_File_Info> records;

    static void Callback(const Record_File_Info* records, int count, void* user)
    {
        auto* self = static_cast<QuerySink*>(user);
        std::lock_guard<std::mutex> lock(self->waiter.mutex);
        self->called = true;
        // Counted as well as flagged, so that a second callback for the same query would be
        // noticed.
        ++self->calls;
        self->count = count;
        // The records pointer is read only for a positive count. The entries are copied, so the
        // test can look at them after the callback has returned.
        if (count > 0)
            self->records.assign(records, records + count);
        self->waiter.Notify(lock);
    }
    bool Wait()
    {
        return waiter.WaitFor([this] { return called; });
    }
};

class NauvoRecordTest : public NauvoTest
{
protected:
    void SetUp() override
    {
        NauvoTest::SetUp();
        login = LoginDvr();
        ASSERT_GT(login, 0);
    }
    // Runs in reverse order of SetUp: the session is closed while the base fixture is still in
    // place. GoogleTest also calls this when SetUp stopped at its assertion.
    void TearDown() override
    {
        api.Kavo_Logout(login);
        NauvoTest::TearDown();
    }
    // `n` ten-minute files on channel 1 from `first`, one every 15 minutes.
    void MakeFiles(int n, int64_t first)
    {
        std::vector<Recording> files;
        for (int i = 0; i < n; ++i)
        {
            Recording r;
            r.channel = 1;
            // Leaves a gap of 5 minutes between files. Even 90 files fit the one-day query: the
            // last ends at 89 * 900 + 600 = 80700 of 86400 seconds.
            r.start = first + i * 900;
            r.end = r.start + 600;
            r.fileName = "rec" + std::to_string(i) + ".h264";
            r.sizeBytes = 1000 + i;
            r.type = 12;
            files.push_back(r);
        }
        hub.SetRecordings("10.0.0.1", files);
    }
    // Uses the fixture's login, so it is valid only after SetUp. The default record type 0 also
    // finds the files of MakeFiles, which have type 12. Times are narrowed to the 32 bits the
    // structure has.
    Record_Query_Cond Cond(int64_t start, int64_t end, int maxCount, int recordType = 0)
    {
        Record_Query_Cond c{};
        c.login = login;
        c.deviceId = 4711;
        c.channel = 1;
        c.startTime = static_cast<int32_t>(start);
        c.endTime = static_cast<int32_t>(end);
        c.recordType = recordType;
        c.maxCount = maxCount;
        return c;
    }
    int login = 0;
};

TEST_F(NauvoRecordTest, MaximumStopsTheSearchWithinTheFirstPage)
{
    const int64_t day = Local(2024, 3, 10, 0, 0);
    MakeFiles(90, day);
    QuerySink sink;
    const Record_Query_Cond cond = Cond(day, day + 86400, 10, 12);
    ASSERT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &sink), 0);
    ASSERT_TRUE(sink.Wait());
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    ASSERT_EQ(sink.count, 10);
    // All 90 files match and a page holds 64, so a single call shows that the search stopped once
    // its maximum of 10 was reached.
    EXPECT_EQ(Calls("NET_SDK_FindFile").size(), 1u);
    const SimCall find = Last("NET_SDK_FindFile");
    EXPECT_EQ(find.ints[1], 1);  // channel
    EXPECT_EQ(find.ints[2], 12); // record type
    EXPECT_EQ(find.ints[6], 5000);
    const Record_File_Info& r = sink.records[3];
    EXPECT_EQ(r.deviceId, 4711);
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.recordType, 12);
    EXPECT_EQ(r.picture, 1); // record type 10 and above marks snapshots
    EXPECT_STREQ(r.fileName, "rec3.h264");
    EXPECT_EQ(r.fileSize, 1003);
    EXPECT_EQ(r.startTime, day + 3 * 900);
    EXPECT_EQ(r.endTime, day + 3 * 900 + 600);
}

TEST_F(NauvoRecordTest, FullPageContinuesOneSecondAfterTheLastFile)
{
    const int64_t day = Local(2024, 3, 10, 0, 0);
    MakeFiles(70, day);
    QuerySink sink;
    const Record_Query_Cond cond = Cond(day, day + 86400, 200);
    ASSERT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &sink), 0);
    ASSERT_TRUE(sink.Wait());
    const auto pages = Calls("NET_SDK_FindFile");
    ASSERT_EQ(pages.size(), 2u);
    // A full page is 64 files, numbers 0 to 63, and the last of them ends at 63 * 900 + 600 =
    // 57300 seconds into the day. The second page therefore starts at 57301, ahead of file 64 at
    // 57600, so no file is skipped and none is found twice.
    const int64_t lastEndOfPage = day + 63 * 900 + 600;
    EXPECT_EQ(pages[1].ints[3], lastEndOfPage + 1);
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    EXPECT_EQ(sink.count, 70);
    EXPECT_STREQ(sink.records[69].fileName, "rec69.h264");
}

TEST_F(NauvoRecordTest, MidnightAndStartBoundary)
{
    const int64_t start = Local(2024, 3, 10, 22, 0);
    const int64_t end = Local(2024, 3, 11, 2, 0);
    std::vector<Recording> files;
    files.push_back(Recording{1, start - 600, start, 0, "touching.h264", 1});    // ends at the start
    files.push_back(Recording{1, start + 60, start + 120, 0, "inside.h264", 2}); // kept as is
    files.push_back(
        Recording{1, Local(2024, 3, 10, 23, 30), Local(2024, 3, 11, 0, 30), 0, "midnight.h264", 3});
    hub.SetRecordings("10.0.0.1", files);
    QuerySink sink;
    const Record_Query_Cond cond = Cond(start, end, 10);
    ASSERT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &sink), 0);
    ASSERT_TRUE(sink.Wait());
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    // Two of three files remain: one that ends exactly when the query starts does not overlap it
    // and is dropped.
    ASSERT_EQ(sink.count, 2);
    EXPECT_STREQ(sink.records[0].fileName, "inside.h264");
    EXPECT_EQ(sink.records[0].endTime, start + 120);
    EXPECT_EQ(sink.records[0].picture, 0);
    EXPECT_STREQ(sink.records[1].fileName, "midnight.h264");
    EXPECT_EQ(sink.records[1].endTime, end); // a file crossing midnight ends at the query's end
}

// The query export returns 0 in all three cases, because it only tells that the search was
// started. Failure (-1), nothing found (0) and the number of records come through the callback.
struct OutcomeCase
{
    const char* name;
    bool firstPageFails;
    int files;
    int expected;
};

class NauvoQueryOutcomeTest : public NauvoRecordTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(NauvoQueryOutcomeTest, ReportsFailureNothingOrTheRecords)
{
    const int64_t day = Local(2024, 3, 10, 0, 0);
    MakeFiles(GetParam().files, day);
    if (GetParam().firstPageFails)
        hub.ForceResult("NET_SDK_FindFile", 0);
    QuerySink sink;
    const Record_Query_Cond cond = Cond(day, day + 86400, 10);
    ASSERT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &sink), 0);
    ASSERT_TRUE(sink.Wait());
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    EXPECT_EQ(sink.count, GetParam().expected);
    EXPECT_EQ(sink.calls, 1);
}

// The failing case still has 5 files planted, so its -1 cannot be mistaken for an empty search.
INSTANTIATE_TEST_SUITE_P(Cases, NauvoQueryOutcomeTest,
                         ::testing::Values(OutcomeCase{"FirstPageFails", true, 5, -1},
                                           OutcomeCase{"NothingFound", false, 0, 0},
                                           OutcomeCase{"Found", false, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NauvoRecordTest, SecondQueryIsRefusedWhileTheFirstRuns)
{
    const int64_t day = Local(2024, 3, 10, 0, 0);
    MakeFiles(3, day);
    hub.CloseGate("NET_SDK_FindFile"); // the first search stays inside the SDK until the gate opens
    QuerySink first, second;
    const Record_Query_Cond cond = Cond(day, day + 86400, 10);
    ASSERT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &first), 0);
    // Certain to overlap, because the closed gate holds the first search. The refusal has to be
    // immediate and must not call back on `second`.
    EXPECT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &second), -1);
    hub.OpenGate("NET_SDK_FindFile");
    // The gate must be open before this wait. The next query follows without a pause, so the
    // plugin has to count the first search as finished by the time its callback has run.
    ASSERT_TRUE(first.Wait());
    {
        std::lock_guard<std::mutex> lock(first.waiter.mutex);
        EXPECT_EQ(first.count, 3);
        EXPECT_EQ(first.calls, 1);
    }
    // Once the results are handed over the next query is accepted.
    ASSERT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &second), 0);
    ASSERT_TRUE(second.Wait());
    std::lock_guard<std::mutex> lock(second.waiter.mutex);
    // One call in total: the accepted query reported once and the refused one never did.
    EXPECT_EQ(second.calls, 1);
}

TEST_F(NauvoRecordTest, HugeMaximumIsBounded)
{
    const int64_t day = Local(2024, 3, 10, 0, 0);
    MakeFiles(5, day);
    QuerySink sink;
    // The maximum must not be used directly as a buffer size: INT_MAX records with a 108-byte name
    // field each would need more than 230 GB.
    const Record_Query_Cond cond = Cond(day, day + 86400, INT_MAX);
    ASSERT_EQ(api.Kavo_QueryRecrodFile(&cond, &QuerySink::Callback, &sink), 0);
    ASSERT_TRUE(sink.Wait());
    std::lock_guard<std::mutex> lock(sink.waiter.mutex);
    EXPECT_EQ(sink.count, 5);
}

// ---- playback and download ---------------------------------------------------------------------------

struct PlaySink
{
    Waiter waiter;
    int blocks = 0;
    std::vector<int> positions;
    static int Data(int, int, const char*, int, void* user)
    {
        auto* self = static_cast<PlaySink*>(user);
        std::lock_guard<std::mutex> lock(self->waiter.mutex);
        ++self->blocks;
        self->waiter.Notify(lock);
        return 0;
    }
    static void Pos(int, int, int position, void* user)
    {
        auto* self = static_cast<PlaySink*>(user);
        std::lock_guard<std::mutex> lock(self->waiter.mutex);
        self->positions.push_back(position);
        self->waiter.Notify(lock);
    }
    // Waits until -1 is the latest position reported. The empty check comes first because back()
    // on an empty vector is undefined.
    bool Finished()
    {
        return waiter.WaitFor([this] { return !positions.empty() && positions.back() == -1; });
    }
};

Record_File_Info FileInfo(int64_t start, int64_t end)
{
    Record_File_Info f{};
    f.channel = 1;
    f.fileSize = 123456;
    f.startTime = static_cast<int32_t>(start);
    f.endTime = static_cast<int32_t>(end);
    memset(f.fileName, 'n', sizeof f.fileName); // a name without terminator in its field
    return f;
}

TEST_F(NauvoRecordTest, PlaybackByFileAndItsControls)
{
    const int64_t start = Local(2024, 3, 10, 8, 0);
    Record_File_Info file = FileInfo(start, start + 600);
    PlaySink sink;
    const int pb = api.Kavo_PlaybackByRecordFile(login, 3, &file, &PlaySink::Pos, &PlaySink::Data, &sink);
    ASSERT_GT(pb, 0);
    const SimCall play = Last("NET_SDK_PlayBackByFile");
    EXPECT_EQ(play.ints, (std::vector<int64_t>{login, 1, 123456, start, start + 600}));
    EXPECT_EQ(play.texts[0], std::string(107, 'n')); // the name is cut to its field with a terminator
    // Waits until data flows, so the controls below act on a running playback.
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.blocks >= 2; }));

    // Pairs an export call with the numbers its SDK control call must carry: handle, control code,
    // value. Pause and resume are codes 0 and 1, a seek is 2, and PlaybackControl becomes 3 or 4
    // depending on its first argument. A seek takes either a time or a position, with -1 for the
    // one not used.
    struct Control
    {
        std::function<bool()> call;
        std::vector<int64_t> expected;
    };
    const std::vector<Control> controls = {
        {[&] { return api.Kavo_PausePlayback(pb, 0, 0, true); }, {pb, 0, 0}},
        {[&] { return api.Kavo_PausePlayback(pb, 0, 0, false); }, {pb, 1, 0}},
        {[&] { return api.Kavo_PlaybackControl(pb, 1, 2, 0, 0); }, {pb, 3, 2}},
        {[&] { return api.Kavo_PlaybackControl(pb, 0, 1, 0, 0); }, {pb, 4, 1}},
        {[&] { return api.Kavo_SeekPlayBack(pb, static_cast<int>(start + 60), -1, 0, 0); },
         {pb, 2, start + 60}},
        {[&] { return api.Kavo_SeekPlayBack(pb, -1, 65536, 0, 0); }, {pb, 2, 65536}},
        {[&] { return api.Kavo_SeekPlayBack(pb, -1, -1, 0, 0); }, {pb, 2, -1}},
    };
    for (const Control& c : controls)
    {
        EXPECT_TRUE(c.call());
        EXPECT_EQ(Last("NET_SDK_PlayBackControl").ints, c.expected);
    }
    // Earlier seeks are on record, so the list is emptied to prove that a seek with both a time
    // and a position is refused before it reaches the SDK.
    hub.ClearCalls();
    EXPECT_FALSE(api.Kavo_SeekPlayBack(pb, static_cast<int>(start), 10, 0, 0));
    EXPECT_TRUE(Calls("NET_SDK_PlayBackControl").empty());
    EXPECT_TRUE(api.Kavo_StopPlayback(pb, 0, 0));
    EXPECT_EQ(Last("NET_SDK_StopPlayBack").ints[0], pb);
    EXPECT_FALSE(api.Kavo_StopPlayback(pb, 0, 0));
}

TEST_F(NauvoRecordTest, PlaybackByTimeRunsToItsEnd)
{
    const int64_t start = Local(2024, 3, 10, 8, 0);
    PlaySink sink;
    const int pb = api.Kavo_PlaybackByTime(login, 2, static_cast<int>(start), static_cast<int>(start + 1),
                                           &PlaySink::Pos, &PlaySink::Data, &sink, 0);
    ASSERT_GT(pb, 0);
    EXPECT_EQ(Last("NET_SDK_PlayBackByTime").ints, (std::vector<int64_t>{login, 2, 0, start, start + 1}));
    ASSERT_TRUE(api.Kavo_PlaybackControl(pb, 1, 4, 0, 0));
    ASSERT_TRUE(sink.Finished());
    // A playback that has reached its end keeps its handle until it is stopped, so this stop still
    // succeeds.
    EXPECT_TRUE(api.Kavo_StopPlayback(pb, 0, 0));
    EXPECT_EQ(api.Kavo_PlaybackByTime(login + 1000, 2, 0, 1, &PlaySink::Pos, &PlaySink::Data, &sink, 0), 0);
}

TEST_F(NauvoRecordTest, DownloadsWriteTheFileAndReportProgress)
{
    // Removes the directory and the downloaded files when the test ends.
    QTemporaryDir dir;
    const int64_t start = Local(2024, 3, 10, 8, 0);
    Record_File_Info file = FileInfo(start, start + 4);
    PlaySink byFile;
    const std::string path1 = dir.filePath("file.h264").toStdString();
    const int dl = api.Kavo_DownLoadByRecordFile(login, 1, &file, path1.c_str(), &PlaySink::Pos, &byFile);
    ASSERT_GT(dl, 0);
    const SimCall call = Last("NET_SDK_DownloadByFile");
    EXPECT_EQ(call.texts[0], std::string(108, 'n')); // the whole name field is passed
    EXPECT_EQ(call.texts[1], path1);
    ASSERT_TRUE(byFile.Finished());
    // The download is stopped before its file is opened for reading. The first block in that file
    // must be the stream header.
    EXPECT_TRUE(api.Kavo_StopDownLoad(dl, 0, 0));
    EXPECT_EQ(Last("NET_SDK_StopDownload").ints[0], dl);
    FILE* f = fopen(path1.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Kavo_Block_Header first{};
    EXPECT_EQ(fread(&first, sizeof first, 1, f), 1u);
    fclose(f);
    EXPECT_EQ(first.dataType, KAVO_DATA_STREAM_HEADER);

    PlaySink byTime;
    const std::string path2 = dir.filePath("span.h264").toStdString();
    const int dl2 = api.KAVO_DownLoadByTime(login, 2, static_cast<int>(start), static_cast<int>(start + 3), 5,
                                            path2.c_str(), true, &PlaySink::Pos, &byTime, 9);
    ASSERT_GT(dl2, 0);
    const SimCall span = Last("NET_SDK_DownloadByTime");
    // The flag `true` arrives as 1, and the 5 and 9 from the call are passed on unchanged.
    EXPECT_EQ(span.ints, (std::vector<int64_t>{login, 2, 5, start, start + 3, 1, 9}));
    EXPECT_EQ(span.texts[0], path2);
    ASSERT_TRUE(byTime.Finished());
    EXPECT_TRUE(api.Kavo_StopDownLoad(dl2, 0, 0));
    EXPECT_FALSE(api.Kavo_StopDownLoad(dl2, 0, 0));
    EXPECT_EQ(api.Kavo_DownLoadByRecordFile(login, 1, &file, nullptr, &PlaySink::Pos, &byFile), 0);
}

// The host asks for ".avi" when the record format setting says so: the file it gets is an AVI that
// AVI readers open, with the download's pictures and start time.
TEST_F(NauvoRecordTest, DownloadNamedAviIsAnAviFile)
{
    QTemporaryDir dir;
    const int64_t start = Local(2024, 3, 10, 8, 0);
    Record_File_Info file = FileInfo(start, start + 4);
    PlaySink sink;
    const std::string path = dir.filePath("file.avi").toStdString();
    const int dl = api.Kavo_DownLoadByRecordFile(login, 1, &file, path.c_str(), &PlaySink::Pos, &sink);
    ASSERT_GT(dl, 0);
    ASSERT_TRUE(sink.Finished());
    EXPECT_TRUE(api.Kavo_StopDownLoad(dl, 0, 0));
    avifile::AviReader reader;
    ASSERT_TRUE(reader.Open(path));
    // The record spans 4 seconds and the simulated download yields 4 pictures for it. The first
    // must be a key frame, as decoding cannot start from any other.
    EXPECT_EQ(reader.Chunks().size(), 4u);
    EXPECT_TRUE(reader.Chunks().front().keyFrame);
    EXPECT_EQ(reader.StartMs(), start * 1000);
}

} // namespace
