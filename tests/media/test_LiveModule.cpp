// The live road end to end: the hub with the login and live modules, the Nauvo plugin and our
// play library loaded from a plugin list, simulated devices producing H.264, and pane surfaces
// that receive the decoded pictures.
#include "MediaSdkFixture.h"

#include "core/FreedMemory.h"
#include "core/WallClock.h"
#include "data/CDataCenter.h"
#include "media/CRenderTarget.h"
#include "tests/common/DiskRoom.h"
#include "tests/common/RestWakes.h"

#include <QAudioDevice>
#include <QDirIterator>
#include <QMediaDevices>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>

namespace
{
// A recording starts at a key frame: true once stream data, past the file's header, has reached a
// recording file.
bool RecordingHasData()
{
    const QString recordFolder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
    QDirIterator it(recordFolder, {QStringLiteral("*.h264")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        it.next();
        if (it.fileInfo().size() > 1036)
            return true;
    }
    return false;
}

// Every name the recording of channel `channel` (0-based) of the gate may take from a second before
// now to `seconds` after leads to /dev/full, which takes nothing: its writes find no room.
bool RecordingsOfChannelFindNoRoom(int channel, int seconds)
{
    const QString folder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
    if (!QDir().mkpath(folder))
        return false;
    const QDateTime start = QDateTime::currentDateTime();
    for (int s = -1; s < seconds; ++s)
        if (!QFile::link(QStringLiteral("/dev/full"),
                         folder + QStringLiteral("/01_Gate_ north_east_%1_%2.h264")
                                      .arg(channel + 1)
                                      .arg(start.addSecs(s).toString(QStringLiteral("yyyyMMdd_HHmmss")))))
            return false;
    return true;
}

// Whether a recording file of the channel (not a link to /dev/full) holds anything yet.
bool RecordingOfChannelWrote(int channel)
{
    const QString folder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
    QDirIterator it(folder, {QStringLiteral("*_%1_*").arg(channel + 1)}, QDir::Files);
    while (it.hasNext())
        if (const QFileInfo f = it.nextFileInfo(); !f.isSymLink() && f.size() > 0)
            return true;
    return false;
}

// Takes the links to /dev/full away again: room is made.
void RemoveLinksToDevFull()
{
    const QString folder = CDataCenter::GetInstance()->Settings().Storage.HandleRecordPath;
    QDirIterator it(folder, QDir::System | QDir::Files);
    while (it.hasNext())
        if (const QFileInfo f = it.nextFileInfo(); f.isSymLink())
            QFile::remove(f.filePath());
}
} // namespace

// One stream shared by the live pane and the alarm pop-up, recording, a snapshot, and the panes
// closed one after the other.
TEST_F(LiveModule, SharedStreamRecordsSnapshotsAndClosesPaneByPane)
{
    Login(kGate);
    PaneSurface liveView, popUp, second;
    ASSERT_EQ(Open(kGate, 0, 1, &liveView, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return liveView.Pictures() > 0; })) << "decoded pictures reach the pane";
    const int port = live->PortOf(kGate, 0);
    ASSERT_GE(port, 0);
    ASSERT_LT(port, CDecodeChannelPool::kLivePorts);
    EXPECT_FALSE(CDecodeChannelPool::GetInstance()->IsPortFree(port));
    EXPECT_EQ(RecordOf(kGate, 0), OpenChannelRecord(1, 1, 1, 1, 1, 1));

    ASSERT_EQ(Open(kGate, 0, 2, &popUp, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return popUp.Pictures() > 0; }));
    EXPECT_EQ(live->PortOf(kGate, 0), port) << "the second pane shares the stream";
    EXPECT_EQ(RecordOf(kGate, 0).Word[2], 3);
    EXPECT_EQ(Open(kGate, 0, 1, &second, 2), -14) << "a second live-view pane of the same channel";
    EXPECT_EQ(CDecodeChannelPool::GetInstance()->GetChannel(port)->GetRenderTargetCount(), 2);

    ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 0)), 0);
    EXPECT_TRUE(live->IsRecording(kGate, 0));
    EXPECT_TRUE(store->IsChannelRecording(QStringLiteral("5:0")));
    EXPECT_EQ(Request(Code(MSG_START_RECORD, kGate, 0)), -1) << "already recording";

    PostSnapshot(kGate, 0);
    AppMessage shot;
    ASSERT_TRUE(WaitSnapshotResult(&shot));
    EXPECT_EQ(shot.nResult, 0);
    const QString picture = QString::fromUtf8(shot.szText1);
    EXPECT_TRUE(QFileInfo(picture).fileName().startsWith(QStringLiteral("[RealCapture][Gate_ north_east_1]")))
        << picture.toStdString() << ": the device name's separators are not carried into the file name";
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(picture).size() > 0; }));

    // Let some data reach the file before it is closed.
    const int before = liveView.Pictures();
    ASSERT_TRUE(WaitFor([&] { return liveView.Pictures() > before + 3; }));
    // The recording starts at a key frame: stop once stream data has reached the file.
    ASSERT_TRUE(WaitFor(RecordingHasData));
    const int stopSeq = m_seq + 1;
    ASSERT_EQ(Request(Code(MSG_STOP_RECORD, kGate, 0)), 0);
    AppMessage closed;
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; }, &closed));
    EXPECT_LT(IndexOf([&](const AppMessage& a) { return a.nKind == MSG_KIND_RESPONSE && a.nSeq == stopSeq; }),
              IndexOf([](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; }))
        << "the request is answered before the file is reported";
    EXPECT_EQ(closed.nParam2, CRealPlayMdl::RECORD_CLOSED_BY_REQUEST);
    const QString recording =
        QString::fromUtf8(closed.szText2) + QLatin1Char('/') + QString::fromUtf8(closed.szText1);
    EXPECT_TRUE(QString::fromUtf8(closed.szText1).startsWith(QStringLiteral("01_Gate_ north_east_1_")));
    EXPECT_TRUE(recording.endsWith(QStringLiteral(".h264")));
    EXPECT_GT(QFileInfo(recording).size(), 1036) << "header and stream data";
    EXPECT_EQ(ClosedRecordBytes(closed), QFileInfo(recording).size()) << "the bytes the play library wrote";
    EXPECT_LE(closed.nParam7, closed.nParam8);

    ASSERT_EQ(Close(kGate, 0, 2, &popUp), 0);
    EXPECT_TRUE(live->HasChannel(kGate, 0)) << "the live pane still shows it";
    EXPECT_EQ(RecordOf(kGate, 0).Word[2], 1);
    const int seen = liveView.Pictures();
    ASSERT_TRUE(WaitFor([&] { return liveView.Pictures() > seen; }));

    ASSERT_EQ(Close(kGate, 0, 1, &liveView), 0);
    EXPECT_FALSE(live->HasChannel(kGate, 0));
    EXPECT_EQ(RecordOf(kGate, 0), OpenChannelRecord(0, 0, 0, 1, 0, 1));
    EXPECT_TRUE(CDecodeChannelPool::GetInstance()->IsPortFree(port));
    EXPECT_EQ(Close(kGate, 0, 1, &liveView), -1) << "nothing left to close";
}

// Sixteen panes over four channels decode four streams, one port each, and the ports are
// handed out again after the panes close.
TEST_F(LiveModule, SixteenPanesShareFourDecodeChannelsAndReuseThem)
{
    Login(kGate);
    const int purposes[4] = {1, 2, 3, 3};
    std::vector<std::unique_ptr<PaneSurface>> panes;
    for (int channel = 0; channel < 4; ++channel)
        for (int k = 0; k < 4; ++k)
        {
            panes.push_back(std::make_unique<PaneSurface>());
            ASSERT_EQ(Open(kGate, channel, purposes[k], panes.back().get(), channel * 4 + k), 0);
        }
    std::set<int> ports;
    for (int channel = 0; channel < 4; ++channel)
    {
        ports.insert(live->PortOf(kGate, channel));
        EXPECT_EQ(CDecodeChannelPool::GetInstance()
                      ->GetChannel(live->PortOf(kGate, channel))
                      ->GetRenderTargetCount(),
                  4);
        EXPECT_EQ(RecordOf(kGate, channel).Word[2], 7);
    }
    EXPECT_EQ(ports, (std::set<int>{0, 1, 2, 3}));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const auto& p : panes)
                if (p->Pictures() == 0)
                    return false;
            return true;
        }))
        << "every pane receives pictures";

    for (int channel = 0; channel < 4; ++channel)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(Close(kGate, channel, purposes[k], panes[size_t(channel * 4 + k)].get()), 0);
    EXPECT_EQ(live->ChannelCount(), 0);
    for (int port : ports)
        EXPECT_TRUE(CDecodeChannelPool::GetInstance()->IsPortFree(port));

    PaneSurface again;
    ASSERT_EQ(Open(kGate, 3, 1, &again, 20), 0);
    EXPECT_EQ(live->PortOf(kGate, 3), 0) << "the lowest free port is reused";
    EXPECT_TRUE(WaitFor([&] { return again.Pictures() > 0; }));
}

// Alarm after alarm, the pop-up opens two channels and closes them after their stay: each time the
// streams end, their decode ports are free again, every pane's render target and display object is
// gone, and what the closed streams' threads freed is handed back to the system.
TEST_F(LiveModule, AlarmPanesLeaveNothingBehindOnceClosed)
{
    FreedMemory::SetSettleMs(0);
    const auto settle = qScopeGuard([] { FreedMemory::SetSettleMs(-1); });
    Login(kGate);
    const int targets = CRenderTarget::LiveCount();
    for (int alarm = 0; alarm < 3; ++alarm)
    {
        SCOPED_TRACE(alarm);
        PaneSurface first, second;
        ASSERT_EQ(Open(kGate, 0, 2, &first, 0), 0);
        ASSERT_EQ(Open(kGate, 1, 2, &second, 1), 0);
        ASSERT_TRUE(WaitFor([&] { return first.Pictures() > 0 && second.Pictures() > 0; }));
        const int ports[2] = {live->PortOf(kGate, 0), live->PortOf(kGate, 1)};
        const quint64 handedBack = FreedMemory::HandBacks();
        ASSERT_EQ(Close(kGate, 0, 2, &first), 0);
        ASSERT_EQ(Close(kGate, 1, 2, &second), 0);
        EXPECT_EQ(live->ChannelCount(), 0);
        for (int port : ports)
            EXPECT_TRUE(CDecodeChannelPool::GetInstance()->IsPortFree(port));
        EXPECT_TRUE(WaitFor([&] { return CRenderTarget::LiveCount() == targets; }))
            << "the display objects let their panes go";
        EXPECT_TRUE(WaitFor([&] { return FreedMemory::HandBacks() > handedBack; }))
            << "the closed streams' freed memory is handed back";
    }
}

// Opens that cannot be served, and requests for channels the module does not hold.
TEST_F(LiveModule, RefusedOpensAndUnknownChannels)
{
    PaneSurface pane;
    EXPECT_EQ(Open(99, 0, 1, &pane, 0), -7) << "device not in the store";
    EXPECT_EQ(Open(kOffline, 0, 1, &pane, 1), -3) << "device not online";
    EXPECT_EQ(live->ChannelCount(), 0);

    EXPECT_EQ(Request(Code(MSG_CLOSE_DEVICE_VIDEO, kGate, 0)), 0)
        << "a device without open videos is handled, so its removal goes on";
    for (int code : {MSG_CLOSE_VIDEO_BY_CAMERA, MSG_START_RECORD, MSG_STOP_RECORD, MSG_CAPTURE_BY_TYPE,
                     MSG_SWITCH_STREAM})
        EXPECT_EQ(Request(Code(code, kGate, 2)), -1) << code;
    EXPECT_EQ(Request(Code(MSG_EXCHANGE_WND, kGate, 2)), 0);

    // Colour and volume queries still answer with their defaults.
    AppMessage color = Code(MSG_GET_VIDEO_COLOR, kGate, 2);
    color.nKind = MSG_KIND_NOTIFY;
    hub->PostCommand(color);
    AppMessage got;
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_VIDEO_COLOR; }, &got));
    EXPECT_EQ(got.nParam2 + got.nParam3 + got.nParam4 + got.nParam7, 4 * 64);
}

// A recording stopped and started again within one second keeps both files: the second takes a
// numbered name instead of writing over the first, whose row would then name what the second wrote.
TEST_F(LiveModule, RecordingStartedAgainWithinTheSecondKeepsTheFileBefore)
{
    WallClock::SetHook([] { return QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15)); });
    const auto unhook = qScopeGuard([] { WallClock::SetHook(nullptr); });
    Login(kGate);
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 0, 1, &pane, 0), 0);
    const QString folder = store->Settings().Storage.HandleRecordPath;
    const QStringList names = {QStringLiteral("01_Gate_ north_east_1_20240105_093015.h264"),
                               QStringLiteral("01_Gate_ north_east_1_20240105_093015_2.h264")};
    QStringList closedFiles;
    QList<qint64> closedBytes;
    for (int round = 0; round < 2; ++round)
    {
        const int before = int(closedFiles.size());
        ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 0)), 0);
        // Past the header: the recording starts at a key frame.
        ASSERT_TRUE(
            WaitFor([&] { return QFileInfo(folder + QLatin1Char('/') + names[round]).size() > 1036; }))
            << "stream data reaches " << names[round].toStdString();
        ASSERT_EQ(Request(Code(MSG_STOP_RECORD, kGate, 0)), 0);
        ASSERT_TRUE(ui.Wait(
            [&](const AppMessage& a)
            {
                if (a.nCode != UI_RECORD_FILE_CLOSED)
                    return false;
                const QString path =
                    QString::fromUtf8(a.szText2) + QLatin1Char('/') + QString::fromUtf8(a.szText1);
                if (closedFiles.contains(path))
                    return false;
                closedFiles.append(path);
                closedBytes.append(ClosedRecordBytes(a));
                return true;
            }));
        ASSERT_EQ(closedFiles.size(), before + 1);
    }
    EXPECT_EQ(QFileInfo(closedFiles[0]).fileName(), names[0]);
    EXPECT_EQ(QFileInfo(closedFiles[1]).fileName(), names[1]);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(QFileInfo(closedFiles[i]).size(), closedBytes[i])
            << "file " << i << " holds what was written to it";
    ASSERT_EQ(Close(kGate, 0, 1, &pane), 0);
}

// A channel event closes the stream; a recording on it is ended and reported first, so its
// file is indexed and nobody waits for it.
TEST_F(LiveModule, ChannelEventEndsRecordingAndClosesStream)
{
    Login(kGate);
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 1, 1, &pane, 0), 0);
    ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 1)), 0);
    const int handle = live->RealHandleOf(kGate, 1);
    ASSERT_NE(handle, 0);

    CRealPlayMdl::ChannelEventCallback(handle + 1000, 3, live); // no channel holds it
    CRealPlayMdl::ChannelEventCallback(handle, 7, live);        // code outside the accepted ones
    CRealPlayMdl::ChannelEventCallback(handle, 8, live);
    AppMessage event;
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_CHANNEL_EVENT; }, &event, 20000));
    EXPECT_EQ(event.nDeviceId, kGate);
    EXPECT_EQ(event.nParam7, 1);
    EXPECT_EQ(event.nParam1, 1);
    EXPECT_EQ(event.nParam2, -2);
    const int closedAt = IndexOf([](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; });
    ASSERT_GE(closedAt, 0);
    EXPECT_LT(closedAt, IndexOf([](const AppMessage& a) { return a.nCode == UI_CHANNEL_EVENT; }));
    EXPECT_FALSE(live->IsRecording(kGate, 1));
    EXPECT_EQ(live->RealHandleOf(kGate, 1), 0);
    EXPECT_TRUE(live->HasChannel(kGate, 1)) << "the object stays for a later open";
    EXPECT_EQ(RecordOf(kGate, 1).Word[0], 0);
    int events = 0;
    for (const AppMessage& a : ui.All())
        events += a.nCode == UI_CHANNEL_EVENT;
    EXPECT_EQ(events, 1) << "the two events that name no channel or an unknown code are dropped";

    // With nothing queued the event thread sleeps until a plugin queues the next event (the watch
    // holds the second it first waits after the last event).
    for (const RestVerdict& v : WatchAtRest({{"channel events", [&] { return live->ChannelEventWakes(); }}},
                                            kRestWatchMs + CRealPlayMdl::kChannelEventMs))
        EXPECT_LE(v.timedWakes, v.allowed) << v.name << " woke with nothing to do";
    const WakeCount::Counts before = live->ChannelEventWakes();
    CRealPlayMdl::ChannelEventCallback(handle + 1000, 3, live); // taken, and dropped: no channel holds it
    ASSERT_TRUE(WaitFor([&] { return live->ChannelEventWakes().called > before.called; }));
    EXPECT_TRUE(WokenByCall(before, live->ChannelEventWakes()));
}

// A device that drops while recording: the forced close ends the recording with its file closed
// and reported, so nothing recorded before the drop is lost.
TEST_F(LiveModule, RecordingCutByADisconnectIsClosedAndReported)
{
    Login(kGate);
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 3, 1, &pane, 0), 0);
    ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 3)), 0);
    const int seen = pane.Pictures();
    ASSERT_TRUE(WaitFor([&] { return pane.Pictures() > seen + 12; }));
    ASSERT_TRUE(WaitFor(RecordingHasData));
    simdev::DeviceEvent lost;
    lost.disconnect = true;
    ASSERT_TRUE(simdev::SimHub::Instance().RaiseEvent("127.0.0.1", lost));
    // What the live handle posts when it learns of the lost connection.
    AppMessage gone;
    gone.nCode = MSG_DEVICE_GONE;
    gone.nKind = MSG_KIND_NOTIFY;
    gone.nDeviceId = kGate;
    hub->PostCommand(gone);
    AppMessage closed;
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; }, &closed));
    EXPECT_EQ(closed.nParam2, CRealPlayMdl::RECORD_CLOSED_DEVICE_GONE);
    const QString file =
        QString::fromUtf8(closed.szText2) + QLatin1Char('/') + QString::fromUtf8(closed.szText1);
    EXPECT_GT(QFileInfo(file).size(), 1036);
    EXPECT_EQ(ClosedRecordBytes(closed), QFileInfo(file).size());
    EXPECT_FALSE(live->HasChannel(kGate, 3));
    EXPECT_TRUE(CDecodeChannelPool::GetInstance()->IsPortFree(0));
}

// Sound that cannot be switched on (here: no audio device) is reported to the user interface with
// the device and channel, so that the pane's sound switch goes off again.
TEST_F(LiveModule, SoundThatCannotStartIsReported)
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "this machine has an audio device";
    Login(kGate);
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 2, 1, &pane, 0), 0);
    AppMessage sound = Code(MSG_OPEN_SOUND, kGate, 2);
    sound.nKind = MSG_KIND_NOTIFY;
    sound.nParam2 = 1;
    hub->PostCommand(sound);
    AppMessage failed;
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_SOUND_FAILED; }, &failed));
    EXPECT_EQ(failed.nDeviceId, kGate);
    EXPECT_EQ(failed.nParam1, 2);
    ASSERT_EQ(Close(kGate, 2, 1, &pane), 0);
}

// A recording that reached the file length is closed and continued in a new file.
TEST_F(LiveModule, DiskWatchRotatesLongRecordings)
{
    Login(kGate);
    store->Settings().Storage.HandlePackInterval = 1;
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 2, 1, &pane, 0), 0);
    ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, 2)), 0);
    EXPECT_TRUE(live->DiskWatchRunning());

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_TRUE(live->DiskWatchPass(now + 30));
    EXPECT_EQ(IndexOf([](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; }), -1)
        << "not yet a minute long";
    EXPECT_TRUE(live->DiskWatchPass(now + 61));
    AppMessage closed;
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; }, &closed));
    EXPECT_EQ(closed.nParam2, CRealPlayMdl::RECORD_CLOSED_ROTATION);
    EXPECT_TRUE(live->IsRecording(kGate, 2)) << "a new file continues the recording";

    // A recording drive that cannot be measured counts as full: with overwriting on the handle is
    // asked to clean up, with it off every recording ends and the watch stops.
    const QString folder = store->Settings().Storage.HandleRecordPath;
    store->Settings().Storage.HandleRecordPath.clear();
    store->Settings().Storage.isCover = true;
    ui.Clear();
    EXPECT_TRUE(live->DiskWatchPass(now + 30));
    EXPECT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_RECORD_DISK_LOW; }));
    store->Settings().Storage.isCover = false;
    EXPECT_FALSE(live->DiskWatchPass(now + 31));
    EXPECT_TRUE(ui.Wait(
        [](const AppMessage& a)
        { return a.nCode == UI_RECORD_FILE_CLOSED && a.nParam2 == CRealPlayMdl::RECORD_CLOSED_DISK_FULL; }));
    EXPECT_FALSE(live->IsRecording(kGate, 2));
    EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:2")));
    store->Settings().Storage.HandleRecordPath = folder;
}

// Three channels recording, the third into /dev/full, which takes nothing: its writes find no
// room. The recording disk has room until that write failed, and again once room is made.
class LiveModuleNoRoom : public LiveModule
{
protected:
    void TearDown() override
    {
        SetDiskSpaceHook(nullptr);
        LiveModule::TearDown();
    }
    void StartRecordingsThirdWithoutRoom(bool overwrite)
    {
        // The disk watch's passes run here only: a look of its own thread between two of these would
        // find the disk as full as ever, and with nothing to delete or close it would end recording.
        live->KeepDiskWatchThreadOff(true);
        Login(kGate);
        store->Settings().Storage.isCover = overwrite;
        for (int channel = 0; channel < 3; ++channel)
            ASSERT_EQ(Open(kGate, channel, 1, &panes[channel], channel), 0);
        ASSERT_TRUE(RecordingsOfChannelFindNoRoom(2, 30));
        SetDiskSpaceHook(
            [this](const QString&, DiskSpace& space)
            {
                const bool none = !room && live->RecordWriteErrorOf(kGate, 2) == ENOSPC;
                space = DiskRoom::WithRoom((none ? 1 : 50000) * DiskRoom::kMiB);
                return true;
            });
        for (int channel = 0; channel < 3; ++channel)
            ASSERT_EQ(Request(Code(MSG_START_RECORD, kGate, channel)), 0);
        ASSERT_TRUE(WaitFor(
            [&] { return !live->IsRecording(kGate, 2) || live->RecordWriteErrorOf(kGate, 2) != 0; }, 30000));
        // The first pass measures what the recordings write: the two with room have written by then.
        ASSERT_TRUE(WaitFor([] { return RecordingOfChannelWrote(0) && RecordingOfChannelWrote(1); }, 30000));
    }
    static bool NoDevFull() { return !QFileInfo(QStringLiteral("/dev/full")).isWritable(); }

    PaneSurface panes[3];
    std::atomic<bool> room{false};
};

// A full disk without overwriting ends every recording in one burst whose last note says how many
// it ended, so that the operator is told once. A recording whose writes already failed for want of
// room belongs to it (here its file is /dev/full, which takes nothing); the disk counts as full
// once that write failed, whichever pass, the watch's own or this one, sees it first.
TEST_F(LiveModuleNoRoom, FullDiskEndsEveryRecordingInOneBurst)
{
    if (NoDevFull())
        GTEST_SKIP() << "no /dev/full to stand for a file system without room";
    ASSERT_NO_FATAL_FAILURE(StartRecordingsThirdWithoutRoom(false));
    live->DiskWatchPass(QDateTime::currentSecsSinceEpoch());

    const auto closedNote = [](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; };
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const auto all = ui.All();
            return std::count_if(all.begin(), all.end(), closedNote) >= 3;
        }));
    std::vector<AppMessage> closed;
    for (const AppMessage& a : ui.All())
        if (closedNote(a))
            closed.push_back(a);
    ASSERT_EQ(closed.size(), 3u);
    for (size_t i = 0; i < closed.size(); ++i)
    {
        EXPECT_EQ(closed[i].nParam2, CRealPlayMdl::RECORD_CLOSED_DISK_FULL) << i;
        EXPECT_EQ(closed[i].nParam3, i + 1 == closed.size() ? 3 : 0) << i;
        EXPECT_FALSE(live->IsRecording(kGate, closed[i].nParam1));
        EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:%1").arg(closed[i].nParam1)));
    }
    for (int channel = 0; channel < 3; ++channel)
        ASSERT_EQ(Close(kGate, channel, 1, &panes[channel]), 0);
}

// With overwriting on a full disk stops no recording: the recording whose write found no room keeps
// its file and waits, the disk watch asks the clean-up for room sized from what the recordings
// write, and once there is room the recording goes on in a new file, its mark still on. The others
// never stop.
TEST_F(LiveModuleNoRoom, WithOverwriteRoomIsMadeAndTheRecordingGoesOn)
{
    if (NoDevFull())
        GTEST_SKIP() << "no /dev/full to stand for a file system without room";
    ASSERT_NO_FATAL_FAILURE(StartRecordingsThirdWithoutRoom(true));

    // No room: the clean-up is asked for more than the minimum, the recording waits.
    EXPECT_TRUE(live->DiskWatchPass(QDateTime::currentSecsSinceEpoch()));
    AppMessage low;
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_RECORD_DISK_LOW; }, &low));
    EXPECT_GT(low.nParam1, int(CRealPlayMdl::kMinFreeMiB)) << "room for what the recordings write";
    EXPECT_GT(live->RecordBytesPerSecond(), 0u);
    EXPECT_TRUE(live->IsRecording(kGate, 2));
    EXPECT_TRUE(store->IsChannelRecording(QStringLiteral("5:2")));

    // Room made: the recording goes on in a new file.
    RemoveLinksToDevFull();
    room = true;
    const auto goneOn = [](const AppMessage& a)
    {
        return a.nCode == UI_RECORD_FILE_CLOSED && a.nParam1 == 2 &&
               a.nParam2 == CRealPlayMdl::RECORD_CLOSED_ROTATION;
    };
    ASSERT_TRUE(WaitFor(
        [&]
        {
            live->DiskWatchPass(QDateTime::currentSecsSinceEpoch());
            return IndexOf(goneOn) >= 0;
        }));
    EXPECT_TRUE(live->IsRecording(kGate, 2));
    EXPECT_TRUE(store->IsChannelRecording(QStringLiteral("5:2")));
    EXPECT_TRUE(
        WaitFor([&] { return live->IsRecording(kGate, 2) && live->RecordWriteErrorOf(kGate, 2) == 0; }));
    for (const AppMessage& a : ui.All())
        if (a.nCode == UI_RECORD_FILE_CLOSED)
            EXPECT_EQ(a.nParam2, CRealPlayMdl::RECORD_CLOSED_ROTATION) << "no recording stopped";
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_TRUE(live->IsRecording(kGate, channel)) << channel;
    for (int channel = 0; channel < 3; ++channel)
        ASSERT_EQ(Close(kGate, channel, 1, &panes[channel]), 0);
}

// A snapshot, the operator's or the one an alarm's open takes, needs room on the picture folder's
// disk: without it, it fails as a full disk and leaves no file; with it, it is taken.
TEST_F(LiveModule, SnapshotWithoutRoomFailsAsAFullDisk)
{
    Login(kGate);
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 0, 1, &pane, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return pane.Pictures() > 0; }));
    const QString pictures = store->Settings().Storage.PicturePath;
    bool full = false;
    SetDiskSpaceHook(
        [&full, pictures](const QString& path, DiskSpace& space)
        {
            space = DiskRoom::WithRoom((full && path.startsWith(pictures) ? 1 : 50000) * DiskRoom::kMiB);
            return true;
        });
    const auto unhook = qScopeGuard([] { SetDiskSpaceHook(nullptr); });
    int alarmPane = 1;
    for (const bool alarm : {false, true})
        for (const bool noRoom : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (alarm ? "alarm" : "operator") << (noRoom ? ", full" : ""));
            full = noRoom;
            ui.Clear();
            PaneSurface popUp;
            if (alarm)
                ASSERT_EQ(Open(kGate, 0, 2, &popUp, alarmPane, 1), 0);
            else
                PostSnapshot(kGate, 0);
            AppMessage shot;
            ASSERT_TRUE(WaitSnapshotResult(&shot));
            EXPECT_EQ(shot.nResult, noRoom ? CRealPlayMdl::kSnapshotDiskFull : 0);
            const QString picture = QString::fromUtf8(shot.szText1);
            if (noRoom)
                EXPECT_FALSE(QFileInfo::exists(picture)) << "not even tried";
            else
            {
                EXPECT_TRUE(WaitFor([&] { return QFileInfo(picture).size() > 0; })) << "written as it comes";
                QFile::remove(picture); // the next case may take the same name within the second
            }
            if (alarm)
                ASSERT_EQ(Close(kGate, 0, 2, &popUp), 0);
            ++alarmPane;
        }
    ASSERT_EQ(Close(kGate, 0, 1, &pane), 0);
}

// An alarm asks for its picture with the open of a channel that runs nowhere yet, before anything
// is decoded: the picture is taken from the first decoded frame, written and reported once.
TEST_F(LiveModule, AlarmOpenTakesItsPictureFromTheFirstDecodedFrame)
{
    Login(kGate);
    PaneSurface popUp;
    AppMessage shot;
    ASSERT_TRUE(OpenForAlarmPicture(kGate, 2, &popUp, &shot));
    EXPECT_EQ(shot.nResult, SNAPSHOT_TAKEN);
    EXPECT_EQ(shot.nParam1, 2);
    EXPECT_EQ(shot.nParam2, 14);
    const QString picture = QString::fromUtf8(shot.szText1);
    EXPECT_GT(QFileInfo(picture).size(), 0) << picture.toStdString();
    EXPECT_EQ(QDir(store->Settings().Storage.PicturePath).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(live->WaitingSnapshots(), 0);
    ASSERT_EQ(Close(kGate, 2, 2, &popUp), 0);
    const auto all = ui.All();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const AppMessage& a) { return a.nCode == UI_SNAPSHOT_RESULT; }),
              1);
}

// A picture that cannot be taken is reported with its cause: a video that shows no picture within
// the wait (its stream brings no data), a channel whose video is not open, a device that is not
// online. None leaves a file.
TEST_F(LiveModule, SnapshotThatCannotBeTakenReportsItsCause)
{
    Login(kGate);
    live->SetSnapshotWaitMs(300);
    simdev::SimHub::Instance().ForceResult("NET_SDK_StartRealPlay", 4242);
    PaneSurface mute;
    AppMessage shot;
    ASSERT_TRUE(OpenForAlarmPicture(kGate, 1, &mute, &shot));
    EXPECT_EQ(shot.nResult, SNAPSHOT_NO_PICTURE);
    EXPECT_EQ(shot.nParam1, 1);
    EXPECT_EQ(live->WaitingSnapshots(), 0);
    ASSERT_EQ(Close(kGate, 1, 2, &mute), 0);

    const struct
    {
        int device;
        int result;
    } cases[] = {{kGate, SNAPSHOT_NO_VIDEO}, {kOffline, SNAPSHOT_OFFLINE}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.device);
        ui.Clear();
        PostSnapshot(c.device, 3);
        ASSERT_TRUE(WaitSnapshotResult(&shot));
        EXPECT_EQ(shot.nResult, c.result);
        EXPECT_EQ(shot.nDeviceId, c.device);
    }
    EXPECT_TRUE(QDir(store->Settings().Storage.PicturePath).entryList(QDir::Files).isEmpty());
}

// A recording whose file cannot be made (here the record folder lies under a plain file) answers
// -1 and names the folder, so that the operator learns where; a refusal for another reason names none.
TEST_F(LiveModule, RecordStartThatCannotMakeItsFileNamesTheFolder)
{
    Login(kGate);
    PaneSurface pane;
    ASSERT_EQ(Open(kGate, 1, 1, &pane, 0), 0);
    QFile plain(m_users.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = plain.fileName() + QStringLiteral("/rec");
    store->Settings().Storage.HandleRecordPath = folder;

    const auto answerTo = [&](int channel)
    {
        AppMessage m = Code(MSG_START_RECORD, kGate, channel);
        m.nKind = MSG_KIND_REQUEST;
        m.nSeq = ++m_seq;
        hub->PostCommand(m);
        AppMessage answer;
        answer.nResult = 1;
        ui.Wait([&](const AppMessage& a) { return a.nKind == MSG_KIND_RESPONSE && a.nSeq == m.nSeq; },
                &answer);
        return answer;
    };
    const AppMessage failed = answerTo(1);
    EXPECT_EQ(failed.nResult, -1);
    EXPECT_EQ(QString::fromUtf8(failed.szText2), folder);
    EXPECT_FALSE(live->IsRecording(kGate, 1));
    EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:1")));
    EXPECT_FALSE(live->DiskWatchRunning());

    const AppMessage unknown = answerTo(3); // no stream on that channel
    EXPECT_EQ(unknown.nResult, -1);
    EXPECT_EQ(unknown.szText2[0], '\0');
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
