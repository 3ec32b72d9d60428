// The live handle on the real live module and the simulated device: a channel that is closed and
// opened again at once, as the device tree's open-all items and a reopen in another pane do,
// ends up in its new pane with one stream, whatever the handle's open record said of the stream
// that was going away; a pane that opens a channel another pane shows joins its stream; neither
// the alarm pop-up's own closes nor a close that is never answered upsets what the handle knows
// of the closes it is waiting for. Snapshots taken within one second each keep their own file.
#include "LiveHandleFixture.h"
#include "core/WallClock.h"
#include "data/sqlite/CStorageIndex.h"
#include "tests/common/DiskRoom.h"
#include "tests/common/IndexedRecordings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace
{
constexpr int kChannel = 1;
using LiveHandleTest::kPanes;

struct ReopenCase
{
    const char* name;
    int firstStream;
    int reopenStream;
    bool firstAnswered; // the first open's answer reached the handle before the reopen
    int oldPane;
    int newPane;
};

const ReopenCase kReopenCases[] = {
    {"SameStreamInAnotherPane", 2, 2, true, 1, 2},
    {"OtherStreamInAnotherPane", 2, 1, true, 1, 2},
    {"SameStreamWhileTheFirstOpenIsUnanswered", 2, 2, false, 1, 2},
    {"OtherStreamWhileTheFirstOpenIsUnanswered", 1, 2, false, 1, 2},
    {"SameStreamInTheSamePane", 2, 2, true, 4, 4},
};

void PrintTo(const ReopenCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleLive : public LiveHandle, public ::testing::WithParamInterface<ReopenCase>
{
};

TEST_P(RealPlayHandleLive, ChannelClosedAndOpenedAgainPlaysInItsNewPane)
{
    const ReopenCase& c = GetParam();
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, c.firstStream, c.oldPane, 1, 1);
    if (c.firstAnswered)
    {
        ASSERT_TRUE(WaitFor([&] { return Settled(); }));
        ASSERT_TRUE(WaitFor([&] { return m_surfaces[c.oldPane].Pictures() > 0; }));
        ASSERT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, c.firstStream, 1, 1, 1, 1));
    }

    handle->CloseVideoByChannel(kGate, kChannel);
    handle->OpenVideo(kGate, kChannel, c.reopenStream, c.newPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* now = context->LivePane(c.newPane);
        EXPECT_EQ(now->nPlayType, 1);
        EXPECT_TRUE(now->Shows(kGate, kChannel));
        EXPECT_EQ(now->nRealPlayType, c.reopenStream);
        if (c.oldPane != c.newPane)
            EXPECT_EQ(context->LivePane(c.oldPane)->nPlayType, 0) << "the old pane is empty";
    }
    ASSERT_TRUE(live->HasChannel(kGate, kChannel));
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(live->PortOf(kGate, kChannel));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetRenderTargetCount(), 1);
    EXPECT_TRUE(decoder->HasRenderTarget(&m_surfaces[c.newPane]));
    EXPECT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, c.reopenStream, 1, 1, 1, 1))
        << "open on the stream asked for, shown by the live view alone";
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 1) << "one stream of the channel";
    int busy = 0;
    for (int port = 0; port < CDecodeChannelPool::kLivePorts; ++port)
        busy += !CDecodeChannelPool::GetInstance()->IsPortFree(port);
    EXPECT_EQ(busy, 1);
    const int seen = m_surfaces[c.newPane].Pictures();
    EXPECT_TRUE(WaitFor([&] { return m_surfaces[c.newPane].Pictures() > seen; })) << "pictures reach it";
}

INSTANTIATE_TEST_SUITE_P(Reopen, RealPlayHandleLive, ::testing::ValuesIn(kReopenCases),
                         [](const ::testing::TestParamInfo<ReopenCase>& info) { return info.param.name; });

namespace
{
struct JoinCase
{
    const char* name;
    int firstPurpose; // of the pane that opens the channel
    int purpose;      // of the pane that opens it while it runs
    int stream;       // the stream that pane asks for; the channel runs the sub stream
    bool joins;
};

const JoinCase kJoinCases[] = {
    {"TourJoinsATour", 3, 3, 2, true},
    {"TourJoinsATourOnTheStreamThatRuns", 3, 3, 1, true},
    {"TourJoinsTheLiveView", 1, 3, 2, true},
    {"LiveViewJoinsATour", 3, 1, 2, true},
    {"SecondLiveViewPaneIsRefused", 1, 1, 1, false},
};

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleJoin : public LiveHandle, public ::testing::WithParamInterface<JoinCase>
{
};

// A pane that opens a channel whose stream runs for another pane joins that stream: both panes
// get its pictures from one stream. The live view keeps one pane per channel: a second one is
// refused, told in the pane and emptied.
TEST_P(RealPlayHandleJoin, PaneOpeningARunningChannelJoinsItsStream)
{
    const JoinCase& c = GetParam();
    constexpr int kFirst = 1;
    constexpr int kSecond = 2;
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, 2, kFirst, c.firstPurpose, 0);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_surfaces[kFirst].Pictures() > 0; }));

    handle->OpenVideo(kGate, kChannel, c.stream, kSecond, c.purpose, 0);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* pane = context->LivePane(kSecond);
        EXPECT_EQ(pane->nPlayType, c.joins ? 1 : 0);
        if (c.joins)
        {
            EXPECT_TRUE(pane->Shows(kGate, kChannel));
            EXPECT_EQ(pane->nRealPlayType, 2) << "the stream that runs";
        }
        EXPECT_TRUE(context->LivePane(kFirst)->Shows(kGate, kChannel));
    }
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(live->PortOf(kGate, kChannel));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->HasRenderTarget(&m_surfaces[kSecond]), c.joins);
    EXPECT_EQ(decoder->GetRenderTargetCount(), c.joins ? 2 : 1);
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 1) << "one stream of the channel";
    const int mask = (1 << (c.firstPurpose - 1)) | (c.joins ? 1 << (c.purpose - 1) : 0);
    EXPECT_EQ(RecordOf(kGate, kChannel).Word[2], mask);
    const std::vector<std::pair<int, QString>> told = m_ui.Messages();
    EXPECT_EQ(told.size(), c.joins ? 0u : 1u);
    if (!c.joins && !told.empty())
        EXPECT_EQ(told.back(), std::make_pair(kSecond, QStringLiteral("Tip.Camera Is Opened")));
    for (int pane : {kFirst, kSecond})
    {
        if (pane == kSecond && !c.joins)
            continue;
        const int seen = m_surfaces[pane].Pictures();
        EXPECT_TRUE(WaitFor([&] { return m_surfaces[pane].Pictures() > seen; })) << "pictures reach " << pane;
    }
}

INSTANTIATE_TEST_SUITE_P(Join, RealPlayHandleJoin, ::testing::ValuesIn(kJoinCases),
                         [](const ::testing::TestParamInfo<JoinCase>& info) { return info.param.name; });

// An alarm shows the channel in the pop-up; the pop-up closes it when its stay ends and a new
// alarm opens it again. "Open All Channel" then closes it in the pop-up and opens it in a live
// pane, while the answer to the pop-up's own close reaches the handle: that answer is not the
// answer to the handle's close, and the channel opens in its live pane with one stream.
TEST_F(LiveHandle, ChannelOfTheAlarmPopUpClosedAndOpenedAgainByOpenAllPlaysInItsLivePane)
{
    constexpr int kLivePane = 2;
    auto popUpOpens = [&]
    {
        int n = 0;
        for (const AppMessage& a : ui.All())
            n += a.nCode == UI_OPEN_VIDEO_RESULT && a.nParam7 == 2;
        return n;
    };
    Login(kGate);
    PopUpOpen(kChannel, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_alarmSurface.Pictures() > 0; }));

    const int popUpClose = PopUpClose();
    PopUpOpen(kChannel, 1);
    ASSERT_TRUE(WaitFor([&] { return popUpOpens() == 2; })) << "the live module took both";

    // The live module is still busy with what came before when "Open All Channel" runs, and the
    // main window's message thread hands the pop-up's answer on in between.
    Hold();
    handle->CloseVideoByChannel(kGate, kChannel);
    ASSERT_TRUE(
        HandUntil([&](const AppMessage& m) { return m.nKind == MSG_KIND_RESPONSE && m.nSeq == popUpClose; }));
    handle->OpenVideo(kGate, kChannel, 1, kLivePane, 1, 1);
    Release();
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    CAppContext* context = CAppContext::GetInstance();
    {
        QMutexLocker lock(&context->PaneMutex());
        const CPlayWndInfo* pane = context->LivePane(kLivePane);
        EXPECT_EQ(pane->nPlayType, 1);
        EXPECT_TRUE(pane->Shows(kGate, kChannel));
        EXPECT_EQ(context->AlarmPane(kAlarmPane)->nPlayType, 0) << "taken from the pop-up";
    }
    EXPECT_EQ(RecordOf(kGate, kChannel), OpenChannelRecord(1, 1, 1, 1, 1, 1))
        << "open, shown by the live view alone";
    CDecodeChannel* decoder = CDecodeChannelPool::GetInstance()->GetChannel(live->PortOf(kGate, kChannel));
    ASSERT_NE(decoder, nullptr) << "the channel runs";
    EXPECT_EQ(decoder->GetRenderTargetCount(), 1);
    EXPECT_TRUE(decoder->HasRenderTarget(&m_surfaces[kLivePane]));
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 1);
    const int seen = m_surfaces[kLivePane].Pictures();
    EXPECT_TRUE(WaitFor([&] { return m_surfaces[kLivePane].Pictures() > seen; })) << "pictures reach it";
}

namespace
{
struct LostCloseCase
{
    const char* name;
    int lostPane; // the pane whose close the hub took away with it
    int playPane; // where the channel plays afterwards
};

const LostCloseCase kLostCloseCases[] = {
    {"ReopenedInThePaneItPlaysIn", 1, 1},
    {"ReopenedInAnotherPaneWhileItPlays", 2, 1},
};

void PrintTo(const LostCloseCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleLostClose : public LiveHandle, public ::testing::WithParamInterface<LostCloseCase>
{
};

// A pane close that the hub took away with it is never answered. Later the device breaks the
// channel's stream: the live module closes it and tells the handle, and before the handle has
// heard of it, the operator opens the channel again in the pane of the lost close. The news of
// the broken stream empties that pane, so its open, which the live module carries out, is closed
// again when it is answered: no stream stays open without a pane.
TEST_P(RealPlayHandleLostClose, CloseNeverAnsweredLeavesNoStreamWithoutPane)
{
    const LostCloseCase& c = GetParam();
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, 2, c.lostPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    Hold();
    handle->CloseVideoByWnd(c.lostPane, 1);
    ASSERT_NO_FATAL_FAILURE(HubGoneAndNewOne());

    const int seen = m_surfaces[c.playPane].Pictures();
    handle->OpenVideo(kGate, kChannel, 2, c.playPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_surfaces[c.playPane].Pictures() > seen; }));
    const int realHandle = live->RealHandleOf(kGate, kChannel);
    ASSERT_NE(realHandle, 0);

    CRealPlayMdl::ChannelEventCallback(realHandle, 3, live);
    ASSERT_TRUE(ui.Wait([](const AppMessage& a) { return a.nCode == UI_CHANNEL_EVENT; }));
    handle->OpenVideo(kGate, kChannel, 2, c.lostPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));

    EXPECT_EQ(StreamsWithoutPane(), 0);
    EXPECT_EQ(live->RealHandleOf(kGate, kChannel), 0);
    EXPECT_EQ(simdev::SimHub::Instance().ActiveStreams(), 0);
    int busy = 0;
    for (int port = 0; port < CDecodeChannelPool::kLivePorts; ++port)
        busy += !CDecodeChannelPool::GetInstance()->IsPortFree(port);
    EXPECT_EQ(busy, 0);
}

INSTANTIATE_TEST_SUITE_P(LostClose, RealPlayHandleLostClose, ::testing::ValuesIn(kLostCloseCases),
                         [](const ::testing::TestParamInfo<LostCloseCase>& info) { return info.param.name; });

// Two pictures of a channel within one second (two alarms, or the operator clicking twice): the
// first keeps the plain name of its second, the later one gets a file of its own instead of
// writing over the first, and each file is indexed once.
TEST_F(LiveHandle, TwoSnapshotsOfAChannelInOneSecondKeepBothPictures)
{
    WallClock::SetHook([] { return QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15)); });
    const auto unhook = qScopeGuard([] { WallClock::SetHook(nullptr); });
    constexpr int kPane = 3;
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, 1, kPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_surfaces[kPane].Pictures() > 0; }));

    const auto isShot = [](const AppMessage& m) { return m.nCode == UI_SNAPSHOT_RESULT; };
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(handle->CapturePicture(kPane, QString(), 0));
    ASSERT_TRUE(HandUntil(isShot));
    ASSERT_TRUE(HandUntil(isShot));
    std::vector<QString> pictures;
    for (const AppMessage& m : ui.All())
        if (isShot(m))
        {
            EXPECT_EQ(m.nResult, SNAPSHOT_TAKEN);
            pictures.push_back(QString::fromUtf8(m.szText1));
        }
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(pictures[0].endsWith(QStringLiteral("_2]20240105_093015.jpg"))) << pictures[0].toStdString();
    EXPECT_TRUE(pictures[1].endsWith(QStringLiteral("_2]20240105_093015_2.jpg")))
        << pictures[1].toStdString() << ": the later picture has a file of its own";
    for (const QString& picture : pictures)
        EXPECT_GT(QFileInfo(picture).size(), 0) << picture.toStdString();
    EXPECT_EQ(QDir(store->Settings().Storage.PicturePath).entryList(QDir::Files).size(), 2);

    const std::vector<Record_File_Info> indexed = Indexed();
    ASSERT_EQ(indexed.size(), 2u);
    for (size_t i = 0; i < indexed.size(); ++i)
    {
        EXPECT_EQ(indexed[i].picture, 1);
        EXPECT_EQ(QString::fromUtf8(indexed[i].fileName), pictures[i]);
    }
}

namespace
{
quint64 FolderBytes(const QString& folder)
{
    quint64 bytes = 0;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext())
        bytes += quint64(it.nextFileInfo().size());
    return bytes;
}

// The disk of the pictures and the recordings under root, as the disk-space seam answers it: its
// capacity less what the two folders hold and what others took.
DiskSpaceHook PictureDisk(const QString& root, const QString& recordings, const QString& pictures,
                          quint64 capacityBytes, const std::atomic<quint64>& others)
{
    return [=, &others](const QString& path, DiskSpace& space)
    {
        if (!path.startsWith(root))
            return false;
        const quint64 used = FolderBytes(recordings) + FolderBytes(pictures) + others.load();
        space = DiskRoom::WithRoom(used < capacityBytes ? capacityBytes - used : 0, capacityBytes);
        return true;
    };
}

// Overwriting on, with the operator's least minimum, and the disk of the storage folders answered by
// the seam (PictureDisk).
void UsePictureDisk(CDataCenter& store, const QString& root, quint64 capacityBytes,
                    const std::atomic<quint64>& others)
{
    StorageSettings& storage = store.Settings().Storage;
    storage.isCover = true;
    storage.MiniLimitSpace = 1;
    SetDiskSpaceHook(PictureDisk(root, storage.HandleRecordPath, storage.PicturePath, capacityBytes, others));
}
} // namespace

// With overwriting on, a picture on a disk without the room it needs has that room made before it
// is written: the clean-up deletes the oldest recordings, no more than the picture needs, also while
// no recording runs, and the picture is taken. Where even deleting every recording would not give it
// that room, nothing is deleted and the picture fails as a full disk.
TEST_F(LiveHandle, PictureOnAFullDiskHasItsRoomMadeFirst)
{
    struct Case
    {
        int recordings; // of half a MiB each, on the pictures' disk
        bool roomMade;
    };
    constexpr quint64 kRecordingBytes = DiskRoom::kMiB / 2;
    constexpr quint64 kLeftBytes = 500 * 1024; // the room left before the picture
    constexpr quint64 kCapacity = 64 * DiskRoom::kMiB;
    // As a capture judges the free space: the picture needs 2 whole MiB.
    constexpr quint64 kPictureRoom = CRealPlayMdl::kMinFreeMiB * DiskRoom::kMiB;
    constexpr int kPane = 3;
    const QString recordings = store->Settings().Storage.HandleRecordPath;
    const QString pictures = store->Settings().Storage.PicturePath;
    std::atomic<quint64> others{0};
    UsePictureDisk(*store, m_users.path(), kCapacity, others);
    const auto unhook = qScopeGuard(
        [this]
        {
            handle->SetStorageHooks({}, [](int, quint64, CRealPlayHandle::RoomAnswer) {});
            SetDiskSpaceHook(nullptr);
        });
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, 1, kPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_surfaces[kPane].Pictures() > 0; }));

    int round = 0;
    for (const Case c : {Case{12, true}, Case{3, false}})
    {
        SCOPED_TRACE(testing::Message() << c.recordings << " recordings");
        ASSERT_TRUE(QDir(recordings).removeRecursively() && QDir().mkpath(recordings));
        ASSERT_TRUE(QDir(pictures).removeRecursively() && QDir().mkpath(pictures));
        CStorageIndex index(m_users.filePath(QStringLiteral("StoryageInfo%1.db").arg(round)),
                            QStringLiteral("PictureRoomIndex%1").arg(round));
        ++round;
        ASSERT_TRUE(index.IsOpen());
        IndexedRecordings::OverwriteOn(index, recordings, pictures);
        handle->SetStorageHooks([&index](const Record_File_Info& info) { index.AddFile(info); },
                                [&index](int which, quint64 reserveMiB, CRealPlayHandle::RoomAnswer answer)
                                { index.StartCleanup(which, false, reserveMiB, std::move(answer)); });
        const QStringList made = IndexedRecordings::Make(index, recordings, QStringLiteral("03_Gate_2"),
                                                         kGate, kChannel, c.recordings, kRecordingBytes);
        ASSERT_EQ(made.size(), c.recordings);
        others = kCapacity - quint64(c.recordings) * kRecordingBytes - kLeftBytes;

        ASSERT_TRUE(handle->CapturePicture(kPane, QString(), 0));
        AppMessage shot;
        ASSERT_TRUE(HandUntil(
            [&shot](const AppMessage& m)
            {
                shot = m;
                return m.nCode == UI_SNAPSHOT_RESULT;
            }));
        const QStringList kept = QDir(recordings).entryList(QDir::Files, QDir::Name);
        DiskSpace space;
        ASSERT_TRUE(DiskSpaceOf(pictures, space));
        if (c.roomMade)
        {
            EXPECT_EQ(shot.nResult, SNAPSHOT_TAKEN);
            EXPECT_GT(QFileInfo(QString::fromUtf8(shot.szText1)).size(), 0);
            ASSERT_LT(kept.size(), made.size()) << "recordings deleted for the picture";
            EXPECT_EQ(kept, made.mid(made.size() - kept.size())) << "the oldest went";
            EXPECT_LT(space.availableBytes + QFileInfo(QString::fromUtf8(shot.szText1)).size(),
                      kPictureRoom + kRecordingBytes)
                << "no more went than the picture needed";
        }
        else
        {
            EXPECT_EQ(shot.nResult, CRealPlayMdl::kSnapshotDiskFull);
            EXPECT_EQ(kept, made) << "nothing deleted";
            EXPECT_TRUE(QDir(pictures).entryList(QDir::Files).isEmpty());
        }
        ASSERT_TRUE(index.wait(QDeadlineTimer(60000)));
        handle->SetStorageHooks({}, [](int, quint64, CRealPlayHandle::RoomAnswer) {});
    }
}

// Two pictures of one alarm on a disk without the room a capture needs ask together, and each is
// written only while the disk has that room: the clean-up makes one capture's room, the first
// picture takes it and the second asks again, so that the oldest recordings go one capture's room
// at a time and no further. A clean-up that says it made room which is not there (the disk filled
// again meanwhile) makes the pictures fail as a full disk, told, rather than written into it.
TEST_F(LiveHandle, PicturesAskingTogetherAreEachWrittenOnlyInRoomOfTheirOwn)
{
    struct Case
    {
        const char* name;
        bool cleanupDeletes; // else it answers that room was made without deleting anything
        int asks;            // for the pictures' room
        int deleted;         // recordings, the oldest
        int result;          // of each picture
    };
    constexpr quint64 kRecordingBytes = DiskRoom::kMiB;
    constexpr int kRecordings = 10;
    // A capture needs 2 whole MiB: one recording gone gives exactly that, and a picture written
    // takes it.
    constexpr quint64 kLeftBytes = CRealPlayMdl::kMinFreeMiB * DiskRoom::kMiB - kRecordingBytes;
    constexpr quint64 kCapacity = 40 * DiskRoom::kMiB;
    constexpr int kPane = 3;
    const QString recordings = store->Settings().Storage.HandleRecordPath;
    const QString pictures = store->Settings().Storage.PicturePath;
    std::atomic<quint64> others{0};
    UsePictureDisk(*store, m_users.path(), kCapacity, others);
    const auto unhook = qScopeGuard(
        [&]
        {
            handle->SetStorageHooks({}, [](int, quint64, CRealPlayHandle::RoomAnswer) {});
            SetDiskSpaceHook(nullptr);
        });
    Login(kGate);
    handle->OpenVideo(kGate, kChannel, 1, kPane, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(WaitFor([&] { return m_surfaces[kPane].Pictures() > 0; }));

    int round = 0;
    for (const Case c : {Case{"cleanup makes room", true, 2, 2, SNAPSHOT_TAKEN},
                         Case{"room said made is not there", false, 1, 0, CRealPlayMdl::kSnapshotDiskFull}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(recordings).removeRecursively() && QDir().mkpath(recordings));
        ASSERT_TRUE(QDir(pictures).removeRecursively() && QDir().mkpath(pictures));
        CStorageIndex index(m_users.filePath(QStringLiteral("StoryageInfoTogether%1.db").arg(round)),
                            QStringLiteral("PicturesTogetherIndex%1").arg(round));
        ++round;
        ASSERT_TRUE(index.IsOpen());
        IndexedRecordings::OverwriteOn(index, recordings, pictures);
        std::atomic<int> pictureAsks{0};
        handle->SetStorageHooks([&index](const Record_File_Info& info) { index.AddFile(info); },
                                [&](int which, quint64 reserveMiB, CRealPlayHandle::RoomAnswer answer)
                                {
                                    pictureAsks += which == CLEANUP_PICTURE_DRIVE;
                                    if (c.cleanupDeletes)
                                        index.StartCleanup(which, false, reserveMiB, std::move(answer));
                                    else
                                        answer(true);
                                });
        const QStringList made = IndexedRecordings::Make(index, recordings, QStringLiteral("03_Gate_2"),
                                                         kGate, kChannel, kRecordings, kRecordingBytes);
        ASSERT_EQ(made.size(), kRecordings);
        others = kCapacity - quint64(kRecordings) * kRecordingBytes - kLeftBytes;

        ASSERT_TRUE(handle->CapturePicture(kPane, QString(), 0));
        ASSERT_TRUE(handle->CapturePicture(kPane, QString(), 0));
        std::vector<AppMessage> shots;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(HandUntil(
                [&shots](const AppMessage& m)
                {
                    if (m.nCode != UI_SNAPSHOT_RESULT)
                        return false;
                    shots.push_back(m);
                    return true;
                }));
        for (const AppMessage& shot : shots)
            EXPECT_EQ(shot.nResult, c.result);
        if (c.result != SNAPSHOT_TAKEN)
            EXPECT_TRUE(QDir(pictures).entryList(QDir::Files).isEmpty()) << "nothing written into no room";
        // The second picture asks again once the first took the room made; on a busy machine it may
        // look only after the clean-up deleted a recording, find that room and take it, and the
        // clean-up then deletes one more for the first: one ask fewer, the same recordings gone.
        EXPECT_GE(pictureAsks.load(), 1);
        EXPECT_LE(pictureAsks.load(), c.asks);
        EXPECT_EQ(QDir(recordings).entryList(QDir::Files, QDir::Name), made.mid(c.deleted))
            << "the oldest went, one capture's room at a time";
        ASSERT_TRUE(index.wait(QDeadlineTimer(60000)));
        handle->SetStorageHooks({}, [](int, quint64, CRealPlayHandle::RoomAnswer) {});
    }
}
