// Record search, remote playback by file and by time with pause, seek and speed, and download
// with progress, against a simulated device's recordings.
#include "CAppContext.h"
#include "CPlayWndInfo.h"
#include "CPlaybackHandle.h"
#include "CPlaybackRegistry.h"
#include "MediaSdkFixture.h"
#include "core/FreedMemory.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace
{
// Drives search, playback and download by messages against a simulated device that holds two
// recordings. A test first stores its parameters in CPlaybackRegistry under a fresh request id and
// then sends messages that carry little more than that id, so the entry must exist before the
// start and is erased by the test at the end. Pictures are awaited on a PaneSurface, progress
// among the events the UI receives. The last test makes its own files with the live module and
// plays them through a CPlaybackHandle.
class PlaybackModule : public LiveModule
{
protected:
    void SetUp() override
    {
        LiveModule::SetUp();
        // Read once, so that the recordings, the search span and the play range of a test all
        // refer to the same moment.
        now = QDateTime::currentSecsSinceEpoch();
        simdev::Recording r;
        r.channel = 0;
        r.start = now - 7200;
        r.end = now - 7200 + 120;
        r.fileName = "ch01_0001.dav";
        r.sizeBytes = 4 << 20;
        // The copy keeps channel and size; only times and name differ. The recordings start two
        // hours and one hour ago and last 120 seconds each.
        simdev::Recording second = r;
        second.start = now - 3600;
        second.end = now - 3600 + 120;
        second.fileName = "ch01_0002.dav";
        simdev::SimHub::Instance().SetRecordings("127.0.0.1", {r, second});
    }
    // Searches channel 0 of the gate device; returns the found files.
    QVector<Record_File_Info> Search()
    {
        const int id = CAppContext::GetInstance()->NextRequestId();
        Record_Query_Cond cond{};
        cond.queryId = id;
        cond.deviceId = kGate;
        cond.channel = 0;
        // One day back, which takes in both recordings.
        cond.startTime = int(now - 86400);
        cond.endTime = int(now);
        cond.maxCount = 100;
        // The query message has no room for the condition in this scheme: it carries the id, and
        // the module looks the condition up, so it must be stored before the request.
        CPlaybackRegistry::GetInstance()->SetSession(id, cond);
        AppMessage q = Code(MSG_QUERY_RECORD, kGate, 0);
        q.nParam1 = id;
        EXPECT_EQ(Request(q), 0);
        RZ_Record_Result_Info found;
        EXPECT_EQ(CPlaybackRegistry::GetInstance()->GetTask(id, found), 0);
        // The result and the condition are separate entries under the same id, and both are
        // removed here.
        CPlaybackRegistry::GetInstance()->EraseTask(id);
        CPlaybackRegistry::GetInstance()->EraseSession(id);
        return found.entries;
    }
    // Builds a request for a stored play info. Mode 0 plays by file, 1 plays by time and 2
    // downloads; mode 1 looks in the NetPlayInfo entries, the others in the Series_Play_Info_t
    // ones.
    AppMessage Op(int code, int id, int mode)
    {
        AppMessage m;
        m.nCode = code;
        m.nParam1 = id;
        m.nParam2 = mode;
        return m;
    }
    // Waits for a progress event whose value satisfies match. In these events nDeviceId holds the
    // request id, not a device, and nParam1 of 3 marks progress. The value's scale depends on the
    // mode: 0 to 1000 by file, epoch seconds by time.
    bool Progress(int id, const std::function<bool(int)>& match)
    {
        return ui.Wait(
            [&](const AppMessage& a) {
                return a.nCode == UI_PLAYBACK_EVENT && a.nDeviceId == id && a.nParam1 == 3 &&
                       match(a.nParam7);
            });
    }

    qint64 now = 0;
};
} // namespace

TEST_F(PlaybackModule, SearchPlayPauseSeekAndStopByFile)
{
    Login(kGate);
    const QVector<Record_File_Info> files = Search();
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].deviceId, kGate);

    PaneSurface pane;
    Series_Play_Info_t play;
    play.requestId = CAppContext::GetInstance()->NextRequestId();
    play.deviceId = kGate;
    play.channel = 0;
    play.paneIndex = 2;
    play.paneSurface = &pane;
    play.files = files;
    // Playback begins with the second entry, not at the head of the list.
    play.fileIndex = 1;
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(play.requestId, play);

    ASSERT_EQ(Request(Op(MSG_START_PLAYBACK, play.requestId, 0)), 0);
    ASSERT_TRUE(WaitFor([&] { return pane.Pictures() > 0; })) << "recorded pictures reach the playback pane";
    // Pane 2 plays on port 77 and pane 4, further down, on 79: the port is 75 plus the pane index.
    EXPECT_EQ(CDecodeChannelPool::GetInstance()->GetChannel(77)->GetRenderTargetCount(), 1);
    EXPECT_TRUE(Progress(play.requestId, [](int v) { return v >= 0 && v <= 1000; }));
    // A second start under the same id is refused while the session runs, and the session goes on,
    // as the pauses after it are accepted.
    EXPECT_EQ(Request(Op(MSG_START_PLAYBACK, play.requestId, 0)), CPlayBackMdl::kSessionBusy);

    EXPECT_EQ(Request(Op(MSG_PAUSE_PLAYBACK, play.requestId, 0)), 0);
    EXPECT_EQ(Request(Op(MSG_PAUSE_PLAYBACK, play.requestId, 0)), 0) << "the pause toggles";
    AppMessage seek = Op(MSG_SEEK_PLAYBACK, play.requestId, 0);
    seek.nParam7 = 500;
    EXPECT_EQ(Request(seek), 0);
    AppMessage speed = Op(MSG_PLAYBACK_SPEED, play.requestId, 0);
    // Direction 1 is faster and nParam7 is the step number, as the handle posts them.
    speed.nParam3 = 1;
    speed.nParam7 = 1;
    EXPECT_EQ(Request(speed), 0);

    FreedMemory::SetSettleMs(0);
    // The guard puts the setting back even when an ASSERT leaves the test early; otherwise later
    // tests would run with it.
    const auto settle = qScopeGuard([] { FreedMemory::SetSettleMs(-1); });
    // Read before the stop: with no settling time the hand-back may come at once, and a count
    // taken afterwards could already include it.
    const quint64 handedBack = FreedMemory::HandBacks();
    EXPECT_EQ(Request(Op(MSG_STOP_PLAYBACK, play.requestId, 0)), 0);
    // Checked without a wait, so the stop may answer only once the surface is detached and the
    // port closed.
    EXPECT_EQ(CDecodeChannelPool::GetInstance()->GetChannel(77)->GetRenderTargetCount(), 0);
    EXPECT_FALSE(CDecodeChannelPool::GetInstance()->GetChannel(77)->IsOpen());
    EXPECT_TRUE(WaitFor([&] { return FreedMemory::HandBacks() > handedBack; }))
        << "what the ended playback freed is handed back";
    EXPECT_EQ(Request(Op(MSG_STOP_PLAYBACK, play.requestId, 0)), -1) << "no session left";
    EXPECT_EQ(Request(Op(MSG_PAUSE_PLAYBACK, play.requestId, 0)), -1);
    CPlaybackRegistry::GetInstance()->EraseSeriesPlayInfo(play.requestId);
    EXPECT_EQ(Request(Op(MSG_START_PLAYBACK, play.requestId, 0)), -1) << "a request that is gone is refused";
}

TEST_F(PlaybackModule, PlayByTimeAndDownloadByFile)
{
    Login(kGate);
    PaneSurface pane;
    NetPlayInfo span;
    span.requestId = CAppContext::GetInstance()->NextRequestId();
    span.deviceId = kGate;
    span.channel = 0;
    span.rangeStart = int(now - 3600);
    // Play starts ten seconds into the range, which matches the second recording's 120 seconds.
    span.playStart = span.rangeStart + 10;
    span.rangeEnd = int(now - 3600 + 120);
    span.paneIndex = 0;
    span.paneSurface = &pane;
    CPlaybackRegistry::GetInstance()->SetNetPlayInfo(span.requestId, span);
    ASSERT_EQ(Request(Op(MSG_START_PLAYBACK, span.requestId, 1)), 0);
    ASSERT_TRUE(WaitFor([&] { return pane.Pictures() > 0; }));
    // Accepts epoch seconds inside the range; a value on the 0 to 1000 scale would fail here.
    EXPECT_TRUE(Progress(span.requestId, [&](int v) { return v >= span.rangeStart && v <= span.rangeEnd; }))
        << "play by time reports the play time";
    AppMessage seek = Op(MSG_SEEK_PLAYBACK, span.requestId, 1);
    EXPECT_EQ(Request(seek), 0);
    EXPECT_EQ(Request(Op(MSG_STOP_PLAYBACK, span.requestId, 1)), 0);

    // The same channel downloads once the playback has ended.
    const QVector<Record_File_Info> files = Search();
    ASSERT_FALSE(files.isEmpty());
    // A download needs neither a pane nor a surface; the target path travels in the start message
    // instead.
    Series_Play_Info_t get;
    get.requestId = CAppContext::GetInstance()->NextRequestId();
    get.deviceId = kGate;
    get.channel = 0;
    get.files = files;
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(get.requestId, get);
    const QString target = m_users.path() + QStringLiteral("/download.h264");
    AppMessage start = Op(MSG_START_PLAYBACK, get.requestId, 2);
    // qstrncpy cuts a path that is too long for the field and still ends it with a zero byte.
    qstrncpy(start.szText1, target.toUtf8().constData(), sizeof start.szText1);
    ASSERT_EQ(Request(start), 0);
    EXPECT_TRUE(Progress(get.requestId, [](int v) { return v == CRemotePlayback::kFinished; }))
        << "the download ends";
    EXPECT_GT(QFileInfo(target).size(), 0);
    // The session outlives the finished download until it is stopped, so this stop still answers
    // 0.
    EXPECT_EQ(Request(Op(MSG_STOP_PLAYBACK, get.requestId, 2)), 0);
    CPlaybackRegistry::GetInstance()->EraseSeriesPlayInfo(get.requestId);
    CPlaybackRegistry::GetInstance()->EraseNetPlayInfo(span.requestId);
}

TEST_F(PlaybackModule, RefusedRequests)
{
    // A query for a device that is not logged in is refused at once and leaves nothing behind.
    const int id = CAppContext::GetInstance()->NextRequestId();
    Record_Query_Cond cond{};
    cond.queryId = id;
    cond.deviceId = kGate;
    CPlaybackRegistry::GetInstance()->SetSession(id, cond);
    AppMessage q = Code(MSG_QUERY_RECORD, kGate, 0);
    q.nParam1 = id;
    EXPECT_EQ(Request(q), -1);
    // No condition was stored under this id, so the lookup itself fails.
    q.nParam1 = id + 1000;
    EXPECT_EQ(Request(q), -1) << "no stored condition";
    CPlaybackRegistry::GetInstance()->EraseSession(id);

    Series_Play_Info_t ghost;
    ghost.requestId = CAppContext::GetInstance()->NextRequestId();
    // No device has this id, which gives an error of its own, unlike the plain -1 for an empty
    // file list below.
    ghost.deviceId = 99;
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(ghost.requestId, ghost);
    EXPECT_EQ(Request(Op(MSG_START_PLAYBACK, ghost.requestId, 0)), CPlayBackMdl::kUnknownDevice);
    Series_Play_Info_t empty;
    empty.requestId = CAppContext::GetInstance()->NextRequestId();
    empty.deviceId = kGate;
    empty.paneIndex = 1;
    CPlaybackRegistry::GetInstance()->SetSeriesPlayInfo(empty.requestId, empty);
    EXPECT_EQ(Request(Op(MSG_START_PLAYBACK, empty.requestId, 0)), -1)
        << "no file to play, one failure value";
    CPlaybackRegistry::GetInstance()->EraseSeriesPlayInfo(ghost.requestId);
    CPlaybackRegistry::GetInstance()->EraseSeriesPlayInfo(empty.requestId);
}

// Local recordings made by the live module play one after the other on a playback pane; the
// end of each file is handed from the play library's thread to the handle's.
TEST_F(PlaybackModule, LocalRecordingsPlayInOrder)
{
    Login(kGate);
    PaneSurface liveView;
    ASSERT_EQ(Open(kGate, 1, 1, &liveView, 0), 0);
    QVector<Record_File_Info> files;
    for (int k = 0; k < 3; ++k)
    {
        // Names carry the second of their start: each recording starts in a second of its own.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(WaitFor([&] { return QDateTime::currentSecsSinceEpoch() > second; }));
        // Drops the events of the round before, so that the wait for a closed file below cannot be
        // met by the previous recording.
        ui.Clear();
        ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 1)), 0);
        // Recordings begin at a key frame: wait until pictures are in this recording's file (the
        // newest of the folder may still be the one before, when both were written in one tick).
        const QDir folder(store->Settings().Storage.HandleRecordPath);
        ASSERT_TRUE(WaitFor(
            [&]
            {
                for (const QFileInfo& file : folder.entryInfoList(QDir::Files))
                {
                    // Files already collected are told apart by name alone, since the list holds
                    // full paths and the folder entry may spell its path differently.
                    const bool earlier = std::any_of(
                        files.cbegin(), files.cend(),
                        [&](const Record_File_Info& f)
                        { return QFileInfo(QString::fromUtf8(f.fileName)).fileName() == file.fileName(); });
                    // Mere existence is not enough: the size shows that pictures have been written
                    // and not just the start of the file.
                    if (!earlier && file.size() > 8000)
                        return true;
                }
                return false;
            },
            20000));
        ASSERT_EQ(Request(Code(MSG_STOP_RECORD, kGate, 1)), 0);
        AppMessage closed;
        ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; }, &closed));
        Record_File_Info f{};
        // The event gives the folder in szText2 and the file name in szText1.
        const QString path =
            QString::fromUtf8(closed.szText2) + QLatin1Char('/') + QString::fromUtf8(closed.szText1);
        qstrncpy(f.fileName, path.toUtf8().constData(), sizeof f.fileName);
        files.append(f);
    }
    ASSERT_EQ(Close(kGate, 1, 1, &liveView), 0);

    CPlaybackHandle local;
    PaneSurface pane;
    Series_Play_Info_t list;
    list.deviceId = kGate;
    list.channel = 1;
    list.paneIndex = 4;
    list.paneSurface = &pane;
    list.files = files;
    // The flag asks for local playback, which the pane record then shows as type 3.
    ASSERT_TRUE(local.OnPlaybackRequest(list, true));
    CPlayWndInfo* record = CAppContext::GetInstance()->PlaybackPane(4);
    // The call returns only success, so the id is taken from the pane record, and now, because the
    // record is cleared when the list ends.
    const int id = record->nPlayID;
    EXPECT_EQ(record->nPlayType, 3);
    ASSERT_TRUE(WaitFor([&] { return pane.Pictures() > 0; })) << "the first file is painted";
    FreedMemory::SetSettleMs(0);
    const auto settle = qScopeGuard([] { FreedMemory::SetSettleMs(-1); });
    // Taken while the first file is playing, so that only hand-backs from here on count.
    const quint64 handedBack = FreedMemory::HandBacks();
    // The longer limit leaves time for all three recordings to play to their end.
    ASSERT_TRUE(WaitFor([&] { return record->nPlayType == 0; }, 60000))
        << "the list ends and the pane is idle";
    EXPECT_TRUE(WaitFor([&] { return FreedMemory::HandBacks() > handedBack; }))
        << "what the files' playing freed is handed back";
    Series_Play_Info_t after;
    ASSERT_TRUE(CPlaybackRegistry::GetInstance()->FindSeriesPlayInfo(id, after));
    // The index has moved one past the last file: the three files have the indexes 0 to 2.
    EXPECT_EQ(after.fileIndex, 3) << "every file was played";
    EXPECT_FALSE(CDecodeChannelPool::GetInstance()->GetChannel(79)->IsOpen());
    // The play info is still in the registry after the list has ended, so the test removes it.
    CPlaybackRegistry::GetInstance()->EraseSeriesPlayInfo(id);
}
