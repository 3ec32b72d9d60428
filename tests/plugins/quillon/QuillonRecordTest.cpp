// Quillon record search (file search and paged reads), playback controls and downloads into plain and
// AVI files, read back frame by frame.
#include "QuillonHost.h"
#include "PluginRecordSinks.h"

#include "AviFile.h"
#include "QuillonFileName.h"

#include <QFile>
#include <QTemporaryDir>

// Drives the plugin's host API against a simulated device, reached through `hub`. A test gives the
// hub some recordings, logs in, starts a search, playback or download, and waits on a sink until
// the callbacks have delivered what it needs. It then checks two sides: what the host received,
// and which library calls the hub logged with which arguments. The sinks are shared with the
// callbacks, so their fields change under the waiter's mutex. The download tests begin with a real
// search, because a download takes the record that a search returned.
extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

namespace
{

// Passed as the user pointer to both callbacks below. It lives on the test's stack, so the
// playback or download that uses it has to be stopped before the test returns.
struct PlaySink
{
    Waiter waiter;
    int blocks = 0;
    // A position of -1 is the end report: Download waits for it, and the plain download test
    // expects exactly one.
    std::vector<std::pair<int, int>> positions; // total, position
};

// Counts the blocks and ignores their content. The count and the notification happen under one
// lock, so a waiting test cannot miss the change between its check and its sleep.
int OnPlayData(int, int, const char*, int, void* user)
{
    auto* s = static_cast<PlaySink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        ++s->blocks;
        s->waiter.Notify(lock);
    }
    return 0;
}

// Keeps the reports in order of arrival, so front() is the first one and back() the latest.
void OnProgress(int, int total, int position, void* user)
{
    auto* s = static_cast<PlaySink*>(user);
    {
        std::lock_guard<std::mutex> lock(s->waiter.mutex);
        s->positions.emplace_back(total, position);
        s->waiter.Notify(lock);
    }
}

// Local midnight of a fixed day, so that recordings can end at a chosen second of a minute.
int64_t Base()
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so month 10 is November.
    t.tm_year = 2023 - 1900;
    t.tm_mon = 10;
    t.tm_mday = 14;
    // -1 leaves it to mktime to find out whether daylight saving time applies.
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

// n recordings on `channel`, one a minute, each ending at second 59 of its minute.
std::vector<simdev::Recording> Recordings(int n, int channel, int spanSeconds = 59)
{
    std::vector<simdev::Recording> out;
    for (int i = 0; i < n; ++i)
    {
        simdev::Recording r;
        r.channel = channel;
        // With the default span, recording 1 runs from Base() + 60 to Base() + 119, which leaves
        // one free second before recording 2 starts.
        r.start = Base() + i * 60;
        r.end = r.start + spanSeconds;
        r.type = 1;
        r.fileName = "rec" + std::to_string(i);
        // Each size is one 4 KiB step larger, so a record can be told by its size: recording 1 has
        // 8192 bytes, which a search reports as 8, and recording 20 has 84 KiB.
        r.sizeBytes = 4096 * (i + 1);
        out.push_back(r);
    }
    return out;
}

// Builds a condition over the 24 hours from Base(), wide enough for the 40 one-minute recordings
// of the paged tests. The device id 77 is only there to be found again in the results.
Record_Query_Cond Query(int login, int channel, uint8_t picture, uint8_t paged, int max)
{
    Record_Query_Cond q{};
    q.picture = picture;
    q.secondFlag = paged;
    q.login = login;
    q.deviceId = 77;
    q.channel = channel;
    q.startTime = static_cast<int32_t>(Base());
    q.endTime = static_cast<int32_t>(Base() + 86400);
    q.recordType = 1;
    q.maxCount = max;
    return q;
}

// Runs one search to its end and returns the count its callback delivered. -3 means the search did
// not start and -4 that no callback came in time, which keeps both apart from the -1 of a failed
// search. The sink must be new, since the wait looks for exactly one call.
int RunQuery(QuillonApi& api, const Record_Query_Cond& q, QuerySink* sink)
{
    if (!StartQuery(api, q, sink))
        return -3;
    if (!sink->waiter.WaitFor([&] { return sink->calls == 1; }))
        return -4;
    return sink->count;
}

} // namespace

// The expected values count for refused names too: there channel, type and size must all be 0.
struct NameCase
{
    const char* name;
    bool ok;
    int channel;
    int type;
    int size;
};

class QuillonFileNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(QuillonFileNameTest, DeviceNameBecomesTheHostRecord)
{
    const NameCase c = GetParam();
    Record_File_Info r;
    // Filled with a pattern that is not zero, so a field that Parse leaves untouched fails the
    // checks below. A refused name must clear the record as well.
    memset(&r, 0xCD, sizeof r);
    EXPECT_EQ(QuillonFileName::Parse(c.name, &r), c.ok);
    EXPECT_EQ(r.channel, c.channel);
    EXPECT_EQ(r.recordType, c.type);
    EXPECT_EQ(r.fileSize, c.size);
    // The name stays empty even for an accepted input: Parse does not copy the device name into
    // the record.
    EXPECT_EQ(r.fileName[0], 0);
    if (!c.ok)
    {
        EXPECT_EQ(r.startTime, 0);
    }
}

// An accepted name has ten fields: channel, start, end, five numbers, type and size. An eleventh
// field, a time of only five parts, a missing start and an empty name are refused. A seventh part
// in a time and a single trailing underscore are tolerated. The name with a leading underscore
// also lacks its last field.
INSTANTIATE_TEST_SUITE_P(
    Names, QuillonFileNameTest,
    ::testing::Values(
        NameCase{"3_2017-05-01-10-00-00_2017-05-01-10-30-00_1_2_3_4_5_2_1024", true, 3, 2, 1024},
        NameCase{"3_2017-05-01-10-00-00_2017-05-01-10-30-00_1_2_3_4_5_2_1024_9", false, 0, 0, 0},
        NameCase{"3_2017-05-01-10-00_2017-05-01-10-30-00_1_2_3_4_5_2_1024", false, 0, 0, 0},
        NameCase{"3_2017-05-01-10-00-00-99_2017-05-01-10-30-00_1_2_3_4_5_2_1024", true, 3, 2, 1024},
        NameCase{"_3_2017-05-01-10-00-00_2017-05-01-10-30-00_1_2_3_4_5_2", false, 0, 0, 0},
        NameCase{"3_2017-05-01-10-00-00_2017-05-01-10-30-00_1_2_3_4_5_2_1024_", true, 3, 2, 1024},
        NameCase{"3__2017-05-01-10-30-00_1_2_3_4_5_2_1024", false, 0, 0, 0}, NameCase{"", false, 0, 0, 0}));

TEST(QuillonFileName, ValuesLandWhereTheSearchKeepsThem)
{
    Record_File_Info r;
    ASSERT_TRUE(QuillonFileName::Parse("3_2017-05-01-10-00-00_2017-05-01-10-30-00_1_2_3_4_5_2_1024", &r));
    struct tm t = {};
    // 117 years after 1900 is 2017, and month 4 is May.
    t.tm_year = 117;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 10;
    t.tm_isdst = -1;
    const time_t start = mktime(&t);
    EXPECT_EQ(r.startTime, start);
    // 10:00 to 10:30 is 1800 seconds.
    EXPECT_EQ(r.endTime, start + 1800);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    // Reads a 32-bit value at a raw byte offset of the record. memcpy avoids any demand on the
    // alignment of that offset.
    auto at = [&](int offset)
    {
        int32_t v;
        memcpy(&v, bytes + offset, 4);
        return v;
    };
    // The first four of the five middle numbers are checked. The second and third are stored
    // crosswise: 2 lies at 544 and 3 at 540.
    EXPECT_EQ(at(536), 1);
    EXPECT_EQ(at(544), 2);
    EXPECT_EQ(at(540), 3);
    EXPECT_EQ(at(548), 4);
    // Only the first 80 bytes of a name count.
    std::string longName = "3_2017-05-01-10-00-00_2017-05-01-10-30-00_1_2_3_4_5_2_1024";
    // The name has 58 characters, so 22 sevens stretch its size field to byte 80. "_extra" would
    // be an eleventh field and make Parse refuse the name, so success shows that it was cut off.
    longName += std::string(80 - longName.size(), '7') + "_extra";
    EXPECT_TRUE(QuillonFileName::Parse(longName.c_str(), &r));
}

TEST_F(QuillonTest, FileSearchFillsResultsAndKeepsTheLibraryValues)
{
    hub.SetRecordings("10.0.0.1", Recordings(5, 2));
    const int login = LoginDvr();
    QuerySink sink;
    // Five recordings match but the maximum is 3, so the search has to stop early.
    ASSERT_EQ(RunQuery(api, Query(login, 2, 0, 0, 3), &sink), 3);
    const Record_File_Info& r = sink.records[1];
    EXPECT_EQ(r.deviceId, 77);
    EXPECT_EQ(r.picture, 0);
    EXPECT_EQ(r.recordType, 1);
    EXPECT_EQ(r.channel, 2);
    EXPECT_EQ(r.startTime, Base() + 60);
    EXPECT_EQ(r.endTime, Base() + 119);
    EXPECT_STREQ(r.fileName, "rec1");
    EXPECT_EQ(r.fileSize, 8); // the library counts KiB
    EXPECT_EQ(r.pluginData[0], 1);
    // This value has to survive in the record: a later download hands pluginData[1] back to
    // LM_PlayBackByFile.
    EXPECT_EQ(r.pluginData[1], 102);
    EXPECT_EQ(r.pluginData[3], 7);
    const auto start = Last("LM_FindFileStart");
    EXPECT_EQ(start.ints[2], 1); // the record type
    EXPECT_EQ(start.ints[7], 4000);
    // The search handle is closed once, even though the maximum cut the search short.
    EXPECT_EQ(Calls("LM_FindFileClose").size(), 1u);
}

TEST_F(QuillonTest, FileSearchEdges)
{
    hub.SetRecordings("10.0.0.1", Recordings(5, 0));
    const int login = LoginDvr();
    {
        QuerySink sink;
        // A maximum of 0 is not an error: the callback still comes, with a count of 0.
        EXPECT_EQ(RunQuery(api, Query(login, 0, 0, 0, 0), &sink), 0);
    }
    {
        QuerySink sink;
        EXPECT_EQ(RunQuery(api, Query(login, 0, 1, 0, 10), &sink), 5);
        EXPECT_EQ(Last("LM_FindFileStart").ints[2], 9); // pictures
        EXPECT_EQ(sink.records[0].picture, 1);
    }
    {
        hub.ForceResult("LM_FindFileStart", 0);
        QuerySink sink;
        // The search itself starts, so the failure of the library call arrives through the
        // callback as -1.
        EXPECT_EQ(RunQuery(api, Query(login, 0, 0, 0, 10), &sink), -1);
    }
    {
        QuerySink first, second;
        const auto q = Query(login, 0, 0, 0, 10);
        // The gate holds the first search inside LM_FindFileStart, so it is certain to be running
        // when the second one is asked for.
        hub.CloseGate("LM_FindFileStart");
        ASSERT_TRUE(StartQuery(api, q, &first));
        // Refused at once by the return value; the second sink must then never be called.
        EXPECT_EQ(api.Kavo_QueryRecrodFile(&q, OnQuery, &second), -1);
        // The gate has to open before the wait, or the first search could not finish.
        hub.OpenGate("LM_FindFileStart");
        ASSERT_TRUE(first.waiter.WaitFor([&] { return first.calls == 1; }));
        EXPECT_EQ(second.calls, 0);
    }
}

TEST_F(QuillonTest, PagedSearchReadsFullPagesUntilTheMaximumAndCarriesTheSecond)
{
    hub.SetRecordings("10.0.0.1", Recordings(40, 1));
    const int login = LoginDvr();
    QuerySink sink;
    // The maximum of 100 is never reached. The third page, with 8 of 16 possible entries, ends the
    // search without a fourth read.
    ASSERT_EQ(RunQuery(api, Query(login, 1, 1, 1, 100), &sink), 40);
    const auto pages = Calls("LM_GetConfig");
    ASSERT_EQ(pages.size(), 3u); // 16, 16 and 8 entries
    EXPECT_EQ(pages[0].ints[1], LM_CMD_RECORD_PAGE);
    EXPECT_EQ(pages[0].ints[3], 2624);
    EXPECT_EQ(pages[0].ints[4], 1000);
    // The second page starts one second after the sixteenth entry's end (second 59): the next minute.
    int32_t start[8];
    memcpy(start, pages[1].data.data() + 4, sizeof start);
    // Entry 15 ends at 00:15:59. One second later is 00:16:00, so the carry has to reach the
    // minute instead of leaving a second of 60.
    EXPECT_EQ(start[5], 16); // minute
    EXPECT_EQ(start[6], 0);  // second
    EXPECT_EQ(pages[1].data[0], 1);
    EXPECT_EQ(pages[1].data[2], 1); // channel
    const Record_File_Info& r = sink.records[20];
    EXPECT_EQ(r.deviceId, 77);
    EXPECT_EQ(r.picture, 1);
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.startTime, Base() + 20 * 60);
    EXPECT_EQ(r.endTime, Base() + 20 * 60 + 59);
    EXPECT_EQ(r.recordType, 1);
    EXPECT_EQ(r.fileSize, 84);

    QuerySink capped;
    // Without this the three pages of the first search would be counted again below.
    hub.ClearCalls();
    // The first page gives 16 entries and the second the missing 4, so the third page is not read.
    ASSERT_EQ(RunQuery(api, Query(login, 1, 1, 1, 20), &capped), 20);
    EXPECT_EQ(Calls("LM_GetConfig").size(), 2u);
}

TEST_F(QuillonTest, PagedSearchWhoseFirstReadFailsReportsMinusOne)
{
    hub.SetRecordings("10.0.0.1", Recordings(40, 1));
    const int login = LoginDvr();
    // A failed first page must not look like an empty result, which would be a count of 0.
    hub.ForceResult("LM_GetConfig", 0);
    QuerySink failed;
    EXPECT_EQ(RunQuery(api, Query(login, 1, 1, 1, 100), &failed), -1);
}

TEST_F(QuillonTest, PlaybackControlsReachTheLibrary)
{
    const int login = LoginDvr();
    PlaySink sink;
    const int handle = api.Kavo_PlaybackByTime(
        login, 1, static_cast<int>(Base()), static_cast<int>(Base() + 600), OnProgress, OnPlayData, &sink, 0);
    ASSERT_NE(handle, 0);
    // Two blocks show that the stream is running before the controls are tried.
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.blocks >= 2; }));
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        EXPECT_TRUE(sink.positions.empty()); // nothing to measure a playback's progress against
    }
    hub.ClearCalls();
    // Control code 2 succeeds without any call to the library.
    EXPECT_TRUE(api.Kavo_PlaybackControl(handle, 2, 0, 0, 0));
    EXPECT_TRUE(hub.Calls().empty());
    // The library changes speed one step per call, so the 3 given here becomes three calls; code 0
    // below does the same for slowing down.
    EXPECT_TRUE(api.Kavo_PlaybackControl(handle, 1, 3, 0, 0));
    EXPECT_EQ(Calls("LM_PlaySpeedUp").size(), 3u);
    EXPECT_TRUE(api.Kavo_PlaybackControl(handle, 0, 2, 0, 0));
    EXPECT_EQ(Calls("LM_PlaySlowDown").size(), 2u);
    EXPECT_TRUE(api.Kavo_PausePlayback(handle, 0, 0, true));
    EXPECT_EQ(Last("LM_PlayPause").ints[1], 1);
    EXPECT_TRUE(api.Kavo_SeekPlayBack(handle, static_cast<int>(Base() + 60), -1, 0, 0));
    // The same time is refused once the next argument is 100 instead of -1.
    EXPECT_FALSE(api.Kavo_SeekPlayBack(handle, static_cast<int>(Base() + 60), 100, 0, 0));
    EXPECT_TRUE(api.Kavo_StopPlayback(handle, 0, 0));
    // The first stop has used up the handle, so a second one fails.
    EXPECT_FALSE(api.Kavo_StopPlayback(handle, 0, 0));
    // Without a record there is nothing to play, and 0 is the handle of a failed start.
    EXPECT_EQ(api.Kavo_PlaybackByRecordFile(login, 0, nullptr, nullptr, OnPlayData, &sink), 0);
}

class QuillonDownloadTest : public QuillonTest
{
protected:
    void SetUp() override
    {
        QuillonTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Three-second recordings keep the downloads short enough to wait for their end.
        hub.SetRecordings("10.0.0.1", Recordings(2, 1, 3));
        login = LoginDvr();
        QuerySink sink;
        ASSERT_EQ(RunQuery(api, Query(login, 1, 0, 0, 10), &sink), 2);
        // A copy, so it outlives the local sink and a test can change it before downloading.
        file = sink.records[0];
    }

    // Downloads `file` into `name` and waits for its end.
    int Download(const std::string& name, PlaySink* sink)
    {
        path = dir.filePath(QString::fromStdString(name)).toStdString();
        const int handle = api.Kavo_DownLoadByRecordFile(login, 1, &file, path.c_str(), OnProgress, sink);
        if (handle && !sink->waiter.WaitFor(
                          [&] { return !sink->positions.empty() && sink->positions.back().second == -1; }))
            return -1;
        return handle;
    }

    QTemporaryDir dir;
    int login = 0;
    Record_File_Info file{};
    std::string path;
};

TEST_F(QuillonDownloadTest, PlainDownloadKeepsEveryBlockAndEndsOnce)
{
    PlaySink sink;
    const int handle = Download("sub/clip.h264", &sink);
    ASSERT_GT(handle, 0);
    // A recording is downloaded by playing it back and speeding that up three times.
    EXPECT_EQ(Calls("LM_PlaySpeedUp").size(), 3u);
    const auto play = Last("LM_PlayBackByFile");
    EXPECT_EQ(play.texts[0], "rec0");
    EXPECT_EQ(play.ints[6], file.pluginData[1]);
    EXPECT_EQ(play.ints[5], 0);
    EXPECT_TRUE(api.Kavo_StopDownLoad(handle, 0, 0));
    // Being a playback, it is ended by LM_StopPlayBack and not by LM_StopDownload.
    EXPECT_EQ(Calls("LM_StopPlayBack").size(), 1u);
    EXPECT_TRUE(Calls("LM_StopDownload").empty());
    {
        std::lock_guard<std::mutex> lock(sink.waiter.mutex);
        EXPECT_EQ(std::count_if(sink.positions.begin(), sink.positions.end(),
                                [](const auto& p) { return p.second == -1; }),
                  1);
        // Progress is measured in bytes while the record holds KiB: 4 becomes a total of 4096.
        EXPECT_EQ(sink.positions.front().first, file.fileSize * 1024);
        for (const auto& p : sink.positions)
            EXPECT_LE(p.second, p.first);
    }
    // The file holds the stream as blocks the play library reads: header, then frames.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 100);
    size_t at = 0;
    int frames = 0, headers = 0;
    while (at + sizeof(Kavo_Block_Header) <= static_cast<size_t>(bytes.size()))
    {
        Kavo_Block_Header bh;
        memcpy(&bh, bytes.constData() + at, sizeof bh);
        // Both checks must come before the step forward. A negative length could keep the loop in
        // place, and one that is too large would lead past the end of the buffer.
        ASSERT_GE(bh.length, 0);
        ASSERT_LE(at + sizeof bh + bh.length, static_cast<size_t>(bytes.size()));
        frames += bh.dataType == KAVO_DATA_VIDEO_FRAME;
        headers += bh.dataType == KAVO_DATA_STREAM_HEADER;
        at += sizeof bh + bh.length;
    }
    // The walk ends exactly at the end of the file, so no block was cut off.
    EXPECT_EQ(at, static_cast<size_t>(bytes.size()));
    EXPECT_EQ(headers, 1);
    EXPECT_GT(frames, 50);
}

TEST_F(QuillonDownloadTest, UpperCaseAviPathUsesThePlainWriter)
{
    PlaySink sink;
    // The ending is compared with its case, so ".AVI" does not select the AVI writer and the file
    // has no RIFF header.
    const int handle = Download("CLIP.AVI", &sink);
    ASSERT_GT(handle, 0);
    api.Kavo_StopDownLoad(handle, 0, 0);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(f.read(4), QByteArray("RIFF"));
}

TEST_F(QuillonDownloadTest, AviDownloadPlaysBackFrameByFrame)
{
    PlaySink sink;
    const int handle = Download("clip.avi", &sink);
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(api.Kavo_StopDownLoad(handle, 0, 0));

    avifile::AviReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.Video().width, 160u);
    EXPECT_EQ(reader.Video().height, 120u);
    EXPECT_EQ(memcmp(reader.Video().fourcc, "H264", 4), 0);
    ASSERT_GT(reader.Chunks().size(), 50u);
    EXPECT_TRUE(reader.Chunks().front().keyFrame);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int decoded = 0, chunks = 0;
    std::vector<uint8_t> data;
    // One packet can yield no frame or several, so this takes frames until the decoder has none
    // ready.
    auto drain = [&]
    {
        while (avcodec_receive_frame(ctx, frame) == 0)
        {
            EXPECT_EQ(frame->width, 160);
            ++decoded;
        }
    };
    for (const auto& chunk : reader.Chunks())
    {
        // Stream 0 is the video; sound chunks are not for this decoder.
        if (chunk.stream != 0)
            continue;
        ASSERT_TRUE(reader.ReadChunk(chunk, data));
        ++chunks;
        // Releases the previous payload before the packet gets a new one.
        av_packet_unref(packet);
        // av_new_packet also allocates the padding that decoders may read beyond the data.
        ASSERT_EQ(av_new_packet(packet, static_cast<int>(data.size())), 0);
        memcpy(packet->data, data.data(), data.size());
        ASSERT_EQ(avcodec_send_packet(ctx, packet), 0);
        drain();
    }
    // A null packet puts the decoder into draining, so it gives out the frames it still holds
    // back. Without it, fewer frames than chunks could be counted.
    avcodec_send_packet(ctx, nullptr);
    drain();
    EXPECT_EQ(decoded, chunks);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
}

TEST_F(QuillonDownloadTest, SearchedPictureIsFetchedByTheLibraryItself)
{
    // The picture flag alone changes the route: the library fetches the file itself and no
    // playback is started.
    file.picture = 1;
    PlaySink sink;
    const int handle = Download("pic.bin", &sink);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Calls("LM_DownloadFile").size(), 1u);
    EXPECT_TRUE(Calls("LM_PlayBackByFile").empty());
    EXPECT_TRUE(api.Kavo_StopDownLoad(handle, 0, 0));
    EXPECT_EQ(Calls("LM_StopDownload").size(), 1u);
}

TEST_F(QuillonDownloadTest, StopBeforeTheEndClosesTheFileAndTheContext)
{
    // Ten minutes of recording make sure that the download is still running when it is stopped.
    // The record found in SetUp still fits, since the new list also begins with "rec0".
    hub.SetRecordings("10.0.0.1", Recordings(1, 1, 600));
    PlaySink sink;
    path = dir.filePath("long.avi").toStdString();
    const int handle = api.Kavo_DownLoadByRecordFile(login, 1, &file, path.c_str(), OnProgress, &sink);
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(sink.waiter.WaitFor([&] { return sink.positions.size() >= 30; }));
    ASSERT_TRUE(api.Kavo_StopDownLoad(handle, 0, 0));
    // Taken once the stop has returned. The refused second stop must not add another end report.
    const size_t reports = sink.positions.size();
    EXPECT_FALSE(api.Kavo_StopDownLoad(handle, 0, 0));
    EXPECT_EQ(sink.positions.size(), reports);
    avifile::AviReader reader;
    // The reader can open the file although the download was cut short, so stopping has to finish
    // the AVI properly.
    ASSERT_TRUE(reader.Open(path));
    EXPECT_GT(reader.Chunks().size(), 10u);
    EXPECT_EQ(api.Kavo_DownLoadByRecordFile(login, 1, nullptr, path.c_str(), OnProgress, &sink), 0);
}
