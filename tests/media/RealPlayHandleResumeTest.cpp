// The live handle without the modules: a recording that ends because its pane is given to other
// video is told once, and a recording that goes on after its device's drop takes the road of a
// Record press, its failures told.
#include "RealPlayHandleFixture.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/AppMessage.h"
#include "tests/common/DiskRoom.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

using RealPlayHandleTest::LoadShowingLanguage;

namespace
{
// How a live pane that shows the Gate camera's second channel is given to other video, or closed.
enum class Reuse
{
    OpenedInto,      // another channel opens in it (a double click in the tree, a tour's turn)
    ChannelReopened, // its channel opens again in another pane (open-all, another stream)
    TakenByATour,    // a tour that starts takes it
    ClosedByOperator // the operator's own close
};

struct ReuseCase
{
    const char* name;
    Reuse reuse;
    bool ownRecording;  // the pane started the recording; else a tour pane of the channel did
    bool waitsToResume; // its recording waits to go on after the device's drop
    bool told;
};

const ReuseCase kReuseCases[] = {
    {"OpenIntoARecordingPaneIsTold", Reuse::OpenedInto, true, false, true},
    {"ChannelReopenedInAnotherPaneIsTold", Reuse::ChannelReopened, true, false, true},
    {"TourTakingARecordingPaneIsTold", Reuse::TakenByATour, true, false, true},
    {"OpenIntoAPaneWaitingToResumeIsTold", Reuse::OpenedInto, true, true, true},
    {"OperatorsOwnCloseIsNotTold", Reuse::ClosedByOperator, true, false, false},
    {"RecordingGoingOnInAnotherPaneIsNotTold", Reuse::OpenedInto, false, false, false},
};

void PrintTo(const ReuseCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleReuse : public RealPlayHandle, public ::testing::WithParamInterface<ReuseCase>
{
};

// The operator learns of a recording that ended because its pane went to other video, as of a
// drop: one operator-log row, which the notice bar shows, naming the device and the channel, once
// the event that reused the pane is done; the file's close that follows adds nothing. The
// operator's own close, who was asked, is not told, nor is a pane left whose channel records on in
// another.
TEST_P(RealPlayHandleReuse, RecordingEndedByReusingItsPaneIsToldOnce)
{
    const ReuseCase& c = GetParam();
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    const auto unload = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });
    Online(kGate, 77);
    Online(kOther, 78);
    constexpr int kPane = 2;
    constexpr int kChannel = 1;
    ShowLive(kPane, kGate, kChannel, 1, c.ownRecording && !c.waitsToResume)->bResumeRecording =
        c.waitsToResume;
    if (!c.ownRecording)
        ShowLive(5, kGate, kChannel, 3, true);

    switch (c.reuse)
    {
    case Reuse::OpenedInto:
        handle->OpenVideo(kOther, 0, 1, kPane, 1, 1);
        break;
    case Reuse::ChannelReopened:
        handle->CloseVideoByChannel(kGate, kChannel, true);
        handle->OpenVideo(kGate, kChannel, 1, 4, 1, 1);
        break;
    case Reuse::TakenByATour:
        handle->CloseVideoByWnd(kPane, 1, true);
        break;
    case Reuse::ClosedByOperator:
        handle->CloseVideoByWnd(kPane, 1);
        break;
    }
    QCoreApplication::processEvents();
    const std::vector<QString> told =
        c.told ? std::vector<QString>{RowOf(kGate) + QStringLiteral("reused|2")} : std::vector<QString>{};
    EXPECT_EQ(LogRows(), told);
    int closes = 0;
    for (const AppMessage& m : Take())
        if (m.nCode == MSG_CLOSE_VIDEO_BY_WND && m.nParam2 == kPane)
            ++closes;
    EXPECT_EQ(closes, 1);
    if (!c.waitsToResume && c.ownRecording)
    {
        store->SetChannelRecording(QStringLiteral("5:1"), false);
        FileClosed(kChannel, 0);
    }
    EXPECT_EQ(LogRows(), told) << "told once";
}

// An open-all that gives two recording panes of the device other video tells both in one row.
TEST_F(RealPlayHandle, RecordingsOneOpenAllEndsAreToldInOneRow)
{
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    const auto unload = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });
    Online(kGate, 77);
    Online(kOther, 78);
    ShowLive(0, kGate, 2, 1, true);
    ShowLive(1, kGate, 0, 1, true);
    for (int c = 0; c < 2; ++c)
    {
        handle->CloseVideoByChannel(kOther, c, true);
        handle->OpenVideo(kOther, c, 1, c, 1, 1);
    }
    EXPECT_TRUE(LogRows().empty()) << "told once the open-all is done";
    QCoreApplication::processEvents();
    EXPECT_EQ(LogRows(), std::vector<QString>{RowOf(kGate) + QStringLiteral("reused|1, 3")});
}

INSTANTIATE_TEST_SUITE_P(Reuses, RealPlayHandleReuse, ::testing::ValuesIn(kReuseCases),
                         [](const ::testing::TestParamInfo<ReuseCase>& info) { return info.param.name; });

namespace
{
// What the recording folder's disk, or the live module, has for a recording that goes on.
enum class Disk
{
    NoFolder,
    Unmeasured,
    FullWithoutOverwriting,
    FullCleanupMakesRoom,
    FullCleanupFindsNone,
    StartRefused // the live module could make no file in the folder
};

struct ResumeCase
{
    const char* name;
    Disk disk;
    const char* told; // the operator-log row after the device's name
};

const ResumeCase kResumeCases[] = {
    {"WithoutARecordFolderIsTold", Disk::NoFolder, "unresumed|1, 3|no folder"},
    {"OnADiskThatCannotBeMeasuredIsTold", Disk::Unmeasured, "unresumed|1, 3|no room"},
    {"OnAFullDiskWithoutOverwritingIsTold", Disk::FullWithoutOverwriting, "unresumed|1, 3|no room"},
    {"OnAFullDiskWaitsForTheCleanupAndGoesOn", Disk::FullCleanupMakesRoom, "resumed|1, 3"},
    {"OnAFullDiskTheCleanupCannotFreeIsTold", Disk::FullCleanupFindsNone, "unresumed|1, 3|no room"},
    {"ThatTheLiveModuleRefusesIsTold", Disk::StartRefused, "unresumed|1, 3|no file in /srv/rec"},
};

void PrintTo(const ResumeCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleResume : public RealPlayHandle, public ::testing::WithParamInterface<ResumeCase>
{
};

// The recordings a drop ended (channels 1 and 3, in panes 2 and 6) go on once their video is back,
// through the checks a Record press makes: without a folder, or room, nothing starts; on a full disk
// with overwriting the clean-up makes room first. The operator is told once for the device what
// went on, and what did not with its cause; no box is shown, as nobody pressed anything.
TEST_P(RealPlayHandleResume, RecordingThatGoesOnAfterADrop)
{
    const ResumeCase& c = GetParam();
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    std::vector<CRealPlayHandle::RoomAnswer> cleanupAnswers;
    handle->SetStorageHooks({},
                            [&](int which, quint64, CRealPlayHandle::RoomAnswer answer)
                            {
                                EXPECT_EQ(which, CLEANUP_RECORD_DRIVE);
                                cleanupAnswers.push_back(std::move(answer));
                            });
    std::atomic<quint64> available{DiskRoom::kMiB / 2};
    const auto restore = qScopeGuard(
        []
        {
            SetDiskSpaceHook(nullptr);
            CInitLanguage::ReleaseInstance();
        });
    Online(kGate, 77);
    const std::vector<std::pair<int, int>> panes = {{2, 0}, {6, 2}}; // pane, channel
    for (const auto& [index, channel] : panes)
        ShowLive(index, kGate, channel, 1, true);
    DeviceGone(kGate, 77);
    for (const auto& [index, channel] : panes)
        FileClosed(channel, CRealPlayHandle::kRecordDeviceGone);
    Take();
    ui.operatorLog.clear();

    StorageSettings& storage = store->Settings().Storage;
    switch (c.disk)
    {
    case Disk::NoFolder:
        storage.HandleRecordPath.clear();
        break;
    case Disk::Unmeasured:
        SetDiskSpaceHook([](const QString&, DiskSpace&) { return false; });
        break;
    case Disk::FullWithoutOverwriting:
    case Disk::FullCleanupMakesRoom:
    case Disk::FullCleanupFindsNone:
        storage.isCover = c.disk != Disk::FullWithoutOverwriting;
        SetDiskSpaceHook(
            [&available](const QString&, DiskSpace& space)
            {
                space = DiskRoom::WithRoom(available.load(), 64 * DiskRoom::kMiB);
                return true;
            });
        break;
    case Disk::StartRefused:
        break;
    }
    Online(kGate, 78);
    std::vector<AppMessage> starts;
    const auto collectStarts = [&]
    {
        for (const AppMessage& m : Take())
            if (m.nCode == MSG_START_RECORD)
                starts.push_back(m);
    };
    for (const auto& [index, channel] : panes)
    {
        VideoBack(index, channel, 1);
        collectStarts();
    }
    if (c.disk == Disk::FullCleanupMakesRoom || c.disk == Disk::FullCleanupFindsNone)
    {
        EXPECT_TRUE(starts.empty()) << "nothing starts before the clean-up answers";
        ASSERT_EQ(cleanupAnswers.size(), panes.size());
        EXPECT_TRUE(ui.operatorLog.empty());
        const bool roomMade = c.disk == Disk::FullCleanupMakesRoom;
        if (roomMade)
            available = 32 * DiskRoom::kMiB;
        for (const CRealPlayHandle::RoomAnswer& answer : cleanupAnswers)
            answer(roomMade);
        collectStarts();
    }
    else
    {
        EXPECT_TRUE(cleanupAnswers.empty());
    }
    const bool started = c.disk == Disk::FullCleanupMakesRoom || c.disk == Disk::StartRefused;
    ASSERT_EQ(starts.size(), started ? panes.size() : 0u);
    for (size_t i = 0; i < starts.size(); ++i)
    {
        EXPECT_EQ(starts[i].nParam1, panes[i].second);
        EXPECT_EQ(starts[i].nSaveKey, panes[i].first);
        EXPECT_EQ(starts[i].nParam9, CRealPlayHandle::kResumedStart);
        AppMessage answer = starts[i];
        answer.nKind = MSG_KIND_RESPONSE;
        if (c.disk == Disk::StartRefused)
        {
            answer.nResult = -1;
            std::strcpy(answer.szText2, "/srv/rec");
        }
        else
        {
            store->SetChannelRecording(QStringLiteral("5:%1").arg(panes[i].second), true);
        }
        handle->OnResponse(starts[i], answer);
    }
    EXPECT_EQ(LogRows(), std::vector<QString>{RowOf(kGate) + QString::fromUtf8(c.told)});
    EXPECT_TRUE(ui.warnings.empty()) << "no box for what nobody pressed";
    for (const auto& [index, channel] : panes)
        EXPECT_FALSE(CAppContext::GetInstance()->LivePane(index)->bResumeRecording) << "settled";
}

INSTANTIATE_TEST_SUITE_P(Resumes, RealPlayHandleResume, ::testing::ValuesIn(kResumeCases),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) { return info.param.name; });
