// The playback registry's maps and the end of a download that stopped receiving data.
#include "CPlaybackRegistry.h"
#include "CRemotePlayback.h"

#include <gtest/gtest.h>

namespace
{
// Builds a result set whose entries keep the order of the given pairs, which matters because the
// task search looks at the first one. Both counts are set to the number of pairs: {{8, 1}, {9, 2}}
// gives two entries and a totalCount of 2. The channel is narrowed to 8 bits.
RZ_Record_Result_Info ResultOf(std::initializer_list<std::pair<int, int>> firstDevChannel)
{
    RZ_Record_Result_Info r;
    for (auto [dev, channel] : firstDevChannel)
    {
        Record_File_Info e{};
        e.deviceId = dev;
        e.channel = quint8(channel);
        r.entries.append(e);
    }
    r.totalCount = int(r.entries.size());
    r.batchCount = r.totalCount;
    return r;
}
} // namespace

TEST(PlaybackRegistry, EntriesAreReplacedAndHandedOutAsCopies)
{
    // The registry is one instance shared by the tests of the process, so each test uses ids of
    // its own (501 to 503 here, 600 to 602 below) and erases them before it ends.
    CPlaybackRegistry* reg = CPlaybackRegistry::GetInstance();
    Series_Play_Info_t a;
    a.deviceId = 3;
    a.files.resize(2);
    ASSERT_EQ(reg->SetSeriesPlayInfo(501, a), 0);
    // The second set under id 501 must replace the first as a whole: the lookup has to give device
    // 4 with 5 files, not 3 with 2.
    a.deviceId = 4;
    a.files.resize(5);
    ASSERT_EQ(reg->SetSeriesPlayInfo(501, a), 0);
    Series_Play_Info_t got;
    ASSERT_TRUE(reg->FindSeriesPlayInfo(501, got));
    EXPECT_EQ(got.deviceId, 4);
    EXPECT_EQ(got.files.size(), 5);
    EXPECT_EQ(reg->SetItemField(501, 9), 0);
    EXPECT_EQ(got.decodeType, 0) << "a copy does not change under the reader";
    EXPECT_EQ(reg->EraseSeriesPlayInfo(501), 0);
    EXPECT_EQ(got.files.size(), 5) << "the copy outlives the erase";
    // Erasing removes the entry, so a repeated erase answers -1, and a field write to the missing
    // id answers -1 as well instead of creating an entry.
    EXPECT_EQ(reg->EraseSeriesPlayInfo(501), -1);
    EXPECT_EQ(reg->SetItemField(501, 1), -1);

    NetPlayInfo n;
    EXPECT_FALSE(reg->FindNetPlayInfo(502, n));
    n.playStart = 77;
    reg->SetNetPlayInfo(502, n);
    NetPlayInfo back;
    ASSERT_TRUE(reg->FindNetPlayInfo(502, back));
    EXPECT_EQ(back.playStart, 77);
    EXPECT_EQ(reg->EraseNetPlayInfo(502), 0);

    Record_Query_Cond cond{};
    EXPECT_EQ(reg->EraseSession(503), 0) << "erasing an unknown condition is fine";
    // A field write needs a stored condition. Only after SetSession does the 5 land in startTime.
    EXPECT_EQ(reg->SetSessionField(503, 5), -1);
    reg->SetSession(503, cond);
    EXPECT_EQ(reg->SetSessionField(503, 5), 0);
    Record_Query_Cond stored{};
    ASSERT_EQ(reg->GetSession(503, stored), 0);
    EXPECT_EQ(stored.startTime, 5);
    reg->EraseSession(503);
}

TEST(PlaybackRegistry, TaskSearchLooksAtTheFirstEntryOfNonEmptySets)
{
    CPlaybackRegistry* reg = CPlaybackRegistry::GetInstance();
    EXPECT_EQ(reg->EraseTask(600), -1);
    // A set without entries has no first entry to compare, so the search has to pass over it.
    RZ_Record_Result_Info empty;
    reg->SetTask(600, empty);
    reg->SetTask(601, ResultOf({{8, 1}, {9, 2}}));
    // The first entries are now (8, 1) in 601 and (9, 3) in 602. The pair (9, 2) is second in
    // both, so it must not be found.
    reg->SetTask(602, ResultOf({{9, 3}, {9, 2}}));
    EXPECT_TRUE(reg->HasTaskFor(8, 1));
    EXPECT_FALSE(reg->HasTaskFor(9, 2)) << "only the first entry of each set counts";
    RZ_Record_Result_Info found;
    ASSERT_TRUE(reg->FindTaskFor(9, 3, found));
    EXPECT_EQ(found.totalCount, 2);
    // The 0 for id 600 also shows that the empty set had been stored, since an unknown id answers
    // -1.
    for (int id : {600, 601, 602})
        EXPECT_EQ(reg->EraseTask(id), 0);
    EXPECT_FALSE(reg->HasTaskFor(8, 1));
}

TEST(RemotePlayback, OnlyACompleteDownloadIsFinishedWhenDataStops)
{
    // Position and total must be equal and the total above zero: 999 of 1000 is stalled, and so is
    // 0 of 0 although the two are equal.
    struct Case
    {
        int position;
        int total;
        int event;
    } cases[] = {
        {1000, 1000, CRemotePlayback::EVENT_PROGRESS}, {999, 1000, CRemotePlayback::EVENT_STALLED},
        {950, 1000, CRemotePlayback::EVENT_STALLED}, // past 90 % is not done
        {0, 1000, CRemotePlayback::EVENT_STALLED},     {0, 0, CRemotePlayback::EVENT_STALLED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRemotePlayback::StalledDownloadEvent(c.position, c.total), c.event)
            << c.position << "/" << c.total;
}

TEST(RemotePlayback, IdleSessionStopsAndReportsNothing)
{
    struct Listener : IPlaybackListener
    {
        int events = 0;
        void OnPlaybackEvent(int, CRemotePlayback*, int) override { ++events; }
    } listener;
    // The listener is declared before the session, so it is destroyed after it and the pointer
    // stays valid for the session's whole life.
    CRemotePlayback session(&listener);
    EXPECT_TRUE(session.StopPlayback());
    EXPECT_FALSE(session.PausePlayback());
    EXPECT_FALSE(session.PlaybackControl(1, 1));
    EXPECT_FALSE(session.ProgressPass(1700000000));
    Series_Play_Info_t info;
    EXPECT_FALSE(session.SeekByFile(500, info, true));
    EXPECT_EQ(listener.events, 0);
    // The plugin's end mark counts as finished once, with the position set to the total.
    session.OnDownloadPos(4096, -1);
    EXPECT_EQ(listener.events, 1);
    // The position reads 4096, the total passed in, and not the -1 that marked the end.
    EXPECT_EQ(session.DownloadPos(), 4096);
    EXPECT_EQ(session.LastProgress(), CRemotePlayback::kFinished);
}
