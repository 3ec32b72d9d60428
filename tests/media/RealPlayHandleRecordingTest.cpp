// The live handle without the modules: recording starts and stops, the files a recording closes
// (failed, on a full disk, small, or hidden by their folder) and what is indexed and told of them.
#include "RealPlayHandleFixture.h"
#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "core/CInitLanguage.h"
#include "data/sqlite/CStorageIndex.h"
#include "device/CRealPlayHandle.h"
#include "device/bus/AppMessage.h"
#include "tests/common/DiskRoom.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

using RealPlayHandleTest::LoadShowingLanguage;

TEST_F(RealPlayHandle, RecordingStartsAreCheckedAndToggled)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(3);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 1;
    store->Settings().Storage.RecordType = 1;
    EXPECT_EQ(handle->StartRecord(3), 0);
    auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_START_RECORD);
    EXPECT_EQ(sent[0].nParam2, 1);
    EXPECT_EQ(sent[0].nSaveKey, 3);
    // The answer lights the pane's recording mark once the channel records, and puts it out after.
    store->SetChannelRecording(QStringLiteral("5:1"), true);
    AppMessage done;
    handle->OnResponse(sent[0], done);
    ASSERT_EQ(ui.buttons.size(), 1u);
    EXPECT_EQ(ui.buttons[0], std::make_tuple(3, int(CRealPlayHandle::kRecordButton), 1));
    store->SetChannelRecording(QStringLiteral("5:1"), false);
    handle->OnResponse(sent[0], done);
    EXPECT_EQ(ui.buttons.back(), std::make_tuple(3, int(CRealPlayHandle::kRecordButton), 0));

    store->SetChannelRecording(QStringLiteral("5:1"), true);
    EXPECT_EQ(handle->StartRecord(3), 0);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nCode, MSG_STOP_RECORD) << "the record button toggles";
    EXPECT_EQ(handle->StartRecord(9), 0) << "a pane that is not open";
    EXPECT_TRUE(Take().empty());

    store->SetChannelRecording(QStringLiteral("5:1"), false);
    store->Settings().Storage.HandleRecordPath.clear();
    EXPECT_EQ(handle->StartRecordAll(), CRealPlayHandle::kRecordNoFolder);
    EXPECT_TRUE(Take().empty());
}

// A recording that could not start: when the live module names the folder the file could not be
// made in, the operator is told with that folder; any other refusal says nothing.
TEST_F(RealPlayHandle, RecordStartThatCouldNotMakeItsFileTellsTheOperator)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(3);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 1;
    EXPECT_EQ(handle->StartRecord(3), 0);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    AppMessage refused = sent[0];
    refused.nKind = MSG_KIND_RESPONSE;
    refused.nResult = -1;
    handle->OnResponse(sent[0], refused);
    EXPECT_TRUE(ui.textWarnings.empty()) << "a refusal that names no folder";

    strcpy(refused.szText2, "/srv/plain/rec");
    handle->OnResponse(sent[0], refused);
    ASSERT_EQ(ui.textWarnings.size(), 1u);
    EXPECT_EQ(ui.textWarnings[0].first, QStringLiteral("Tip.Record start failed"));
    EXPECT_FALSE(pane->bRecording);
    EXPECT_EQ(ui.buttons.back(), std::make_tuple(3, int(CRealPlayHandle::kRecordButton), 0));
}

// A record file that stopped because it could not be written, or after which no next file could
// be made, ends the recording like any stop (mark out, flag cleared, file indexed) and tells the
// operator which folder failed (here as a burst of one); other stops tell nothing. A closed file
// that lay outside the folder the next file could not be made in comes with its whole path.
TEST_F(RealPlayHandle, RecordingStoppedByAFailedFileTellsTheOperator)
{
    struct Case
    {
        int reason;
        int error;
        bool closedElsewhere;
        const char* warning; // text key, or none
    };
    const Case cases[] = {
        {0, 0, false, nullptr},
        {2, 0, false, nullptr},
        {CRealPlayHandle::kRecordWriteFailed, EFBIG, false, "Tip.Record write failed"},
        {CRealPlayHandle::kRecordNextFileFailed, 0, false, "Tip.Record next file failed"},
        {CRealPlayHandle::kRecordNextFileFailed, 0, true, "Tip.Record next file failed"},
    };
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    const auto unload = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });

    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(2);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 0;
    const QString folder = store->Settings().Storage.HandleRecordPath;
    const QString blocked = QStringLiteral("/srv/plain/rec");
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(row);
        pane->bRecording = true;
        store->SetChannelRecording(QStringLiteral("5:0"), true);
        const QString name = QStringLiteral("01_Gate_1_%1.h264").arg(row++);
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        AppMessage m;
        m.nCode = UI_RECORD_FILE_CLOSED;
        m.nDeviceId = kGate;
        m.nParam2 = c.reason;
        m.nParam3 = c.error;
        m.nParam5 = c.warning ? 1 : 0; // a burst of one
        strcpy(m.szText1, (c.closedElsewhere ? path : name).toUtf8().constData());
        strcpy(m.szText2, (c.closedElsewhere ? blocked : folder).toUtf8().constData());
        indexed.clear();
        ui.textWarnings.clear();
        handle->OnDeviceMessage(m);
        EXPECT_FALSE(pane->bRecording);
        EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:0")));
        EXPECT_EQ(ui.buttons.back(), std::make_tuple(2, int(CRealPlayHandle::kRecordButton), 0));
        ASSERT_EQ(indexed.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(indexed[0].fileName), path);
        EXPECT_EQ(indexed[0].fileSize, 4);
        if (!c.warning)
        {
            EXPECT_TRUE(ui.textWarnings.empty());
            continue;
        }
        ASSERT_EQ(ui.textWarnings.size(), 1u);
        EXPECT_EQ(ui.textWarnings[0].first, QString::fromLatin1(c.warning));
        const QString expected = c.reason == CRealPlayHandle::kRecordWriteFailed
                                     ? QStringLiteral("write|%1|1|%2").arg(folder, qt_error_string(EFBIG))
                                     : QStringLiteral("next|%1|1").arg(c.closedElsewhere ? blocked : folder);
        EXPECT_EQ(ui.textWarnings[0].second, expected);
    }
}

namespace
{
struct BurstCase
{
    const char* name;
    int reason;
    int error;        // of the failed writes
    const char* key;  // of the text
    const char* told; // the text, filled with the folder and the number of channels
};
void PrintTo(const BurstCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleBurst : public RealPlayHandle, public ::testing::WithParamInterface<BurstCase>
{
};

// A full disk ends every recording at once, and so do writes that failed for one cause, and a folder
// that took none of the next files. Each file is settled as any stop (mark out, flag cleared, file
// indexed), and the operator is told once for the whole burst, with the folder and the number of
// channels, in a box and in the operator log; also when the last file's device is gone.
TEST_P(RealPlayHandleBurst, IsToldOnceForEveryRecordingItEnded)
{
    const BurstCase c = GetParam();
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    const auto unload = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });
    const QString folder = store->Settings().Storage.HandleRecordPath;
    for (const int lastDevice : {kGate, 999})
    {
        SCOPED_TRACE(lastDevice);
        const int devices[] = {kGate, kGate, kGate, lastDevice};
        const int count = int(std::size(devices));
        for (int channel = 0; channel < count; ++channel)
        {
            CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(channel);
            pane->nPlayType = 1;
            pane->nDevID = devices[channel];
            pane->nChannel = channel;
            pane->bRecording = true;
            store->SetChannelRecording(QStringLiteral("%1:%2").arg(devices[channel]).arg(channel), true);
        }
        indexed.clear();
        ui.textWarnings.clear();
        ui.operatorLog.clear();
        for (int channel = 0; channel < count; ++channel)
        {
            const QString name = QStringLiteral("01_Gate_%1_full.h264").arg(channel + 1);
            QFile f(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
            f.close();
            AppMessage m;
            m.nCode = UI_RECORD_FILE_CLOSED;
            m.nDeviceId = devices[channel];
            m.nParam1 = channel;
            const int size = channel + 1 == count ? count : 0; // the last note carries the burst's size
            m.nParam2 = c.reason;
            m.nParam3 = c.reason == CRealPlayHandle::kRecordDiskFull ? size : c.error;
            m.nParam5 = c.reason == CRealPlayHandle::kRecordDiskFull ? 0 : size;
            strcpy(m.szText1, name.toUtf8().constData());
            strcpy(m.szText2, folder.toUtf8().constData());
            handle->OnDeviceMessage(m);
            if (channel + 1 < count)
            {
                EXPECT_TRUE(ui.textWarnings.empty()) << "not once per channel";
                EXPECT_TRUE(ui.operatorLog.empty());
            }
        }
        EXPECT_EQ(indexed.size(), lastDevice == kGate ? 4u : 3u);
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_FALSE(CAppContext::GetInstance()->LivePane(channel)->bRecording);
            EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:%1").arg(channel)));
        }
        const QString shown = QDir::toNativeSeparators(folder);
        const QString told = c.reason == CRealPlayHandle::kRecordWriteFailed
                                 ? QString::fromLatin1(c.told).arg(shown, qt_error_string(c.error))
                                 : QString::fromLatin1(c.told).arg(shown);
        ASSERT_EQ(ui.textWarnings.size(), 1u);
        EXPECT_EQ(ui.textWarnings[0].first, QString::fromLatin1(c.key));
        EXPECT_EQ(ui.textWarnings[0].second, told);
        ASSERT_EQ(ui.operatorLog.size(), 1u);
        EXPECT_EQ(ui.operatorLog[0].nParam2, 10);
        EXPECT_GT(ui.operatorLog[0].nParam7, 0);
        EXPECT_EQ(QString::fromUtf8(ui.operatorLog[0].szText1), told);
        ResetPanes();
    }
}

// Closed record files: small ones are deleted, others indexed; a rotation keeps the button lit.

INSTANTIATE_TEST_SUITE_P(Causes, RealPlayHandleBurst,
                         ::testing::Values(BurstCase{"disk_full", CRealPlayHandle::kRecordDiskFull, 0,
                                                     "Tip.Record disk full", "full|%1|4"},
                                           BurstCase{"no_room", CRealPlayHandle::kRecordWriteFailed, ENOSPC,
                                                     "Tip.Record write failed", "write|%1|4|%2"},
                                           BurstCase{"too_large", CRealPlayHandle::kRecordWriteFailed, EFBIG,
                                                     "Tip.Record write failed", "write|%1|4|%2"},
                                           BurstCase{"no_next_file", CRealPlayHandle::kRecordNextFileFailed,
                                                     0, "Tip.Record next file failed", "next|%1|4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealPlayHandle, ClosedRecordFilesAreIndexedOrDeleted)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(2);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 0;
    const QString folder = store->Settings().Storage.HandleRecordPath;
    struct Case
    {
        int size;
        int reason;
        bool kept;
    } cases[] = {{1024, 0, false}, {1025, 1, true}, {4096, 3, true}};
    for (const Case& c : cases)
    {
        const QString name = QStringLiteral("01_Gate_1_%1.h264").arg(c.size);
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(c.size, 'x'));
        f.close();
        AppMessage m;
        m.nCode = UI_RECORD_FILE_CLOSED;
        m.nDeviceId = kGate;
        m.nParam2 = c.reason;
        m.nParam7 = 100;
        m.nParam8 = 200;
        strcpy(m.szText1, name.toUtf8().constData());
        strcpy(m.szText2, folder.toUtf8().constData());
        indexed.clear();
        handle->OnDeviceMessage(m);
        EXPECT_EQ(QFile::exists(f.fileName()), c.kept) << c.size;
        ASSERT_EQ(indexed.size(), c.kept ? 1u : 0u) << c.size;
        if (c.kept)
        {
            EXPECT_EQ(indexed[0].fileSize, c.size / 1024);
            EXPECT_EQ(indexed[0].recordType, 4);
            EXPECT_EQ(indexed[0].startTime, 100);
            EXPECT_EQ(indexed[0].endTime, 200);
        }
        EXPECT_EQ(store->IsChannelRecording(QStringLiteral("5:0")), c.reason == 1);
        EXPECT_EQ(pane->bRecording, c.reason == 1);
    }

    // Snapshots: alarm kinds 15 and 16 are indexed as 11.
    QFile picture(folder + QStringLiteral("/snap.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("jpg");
    picture.close();
    AppMessage shot;
    shot.nCode = UI_SNAPSHOT_RESULT;
    shot.nDeviceId = kGate;
    shot.nParam2 = 16;
    shot.nParam7 = 300;
    strcpy(shot.szText1, picture.fileName().toUtf8().constData());
    indexed.clear();
    handle->OnDeviceMessage(shot);
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(indexed[0].picture, 1);
    EXPECT_EQ(indexed[0].recordType, 11);
    EXPECT_TRUE(ui.notes.empty()) << "an alarm's snapshot is not announced";
    // The operator's own snapshot is indexed and announced with its file's path.
    shot.nParam2 = CRealPlayHandle::kOperatorSnapshot;
    handle->OnDeviceMessage(shot);
    ASSERT_EQ(indexed.size(), 2u);
    EXPECT_EQ(ui.notes, std::vector<QString>{picture.fileName()});
    indexed.resize(1);
    // A picture that was not taken, the operator's or an alarm's, is not indexed; it is told with
    // its cause, as a tip and as an operator-log row that names the channel.
    const std::pair<int, QString> failures[] = {
        {SNAPSHOT_FAILED, QStringLiteral("Tip.Capture error:Unknown error!")},
        {CRealPlayHandle::kSnapshotDiskFull, QStringLiteral("Tip.Capture error:Disk full!")},
        {SNAPSHOT_NO_PICTURE, QStringLiteral("Tip.Capture error:No picture!")},
        {SNAPSHOT_NO_VIDEO, QStringLiteral("Tip.Capture error:Video not open!")},
        {SNAPSHOT_OFFLINE, QStringLiteral("Tip.Capture error:The device is not online!")},
        {SNAPSHOT_NOT_WRITTEN, QStringLiteral("Tip.Capture error:Cannot write file!")}};
    for (const int reason : {CRealPlayHandle::kOperatorSnapshot, 12})
        for (const auto& [result, key] : failures)
        {
            SCOPED_TRACE(testing::Message() << reason << " " << result);
            ui.notes.clear();
            ui.operatorLog.clear();
            shot.nResult = result;
            shot.nParam2 = reason;
            shot.nParam1 = 2;
            handle->OnDeviceMessage(shot);
            EXPECT_EQ(indexed.size(), 1u);
            QString cause = CInitLanguage::GetInstance()->GetText(key);
            if (result == SNAPSHOT_NOT_WRITTEN)
                cause = cause.arg(QDir::toNativeSeparators(folder));
            EXPECT_EQ(ui.notes, std::vector<QString>{cause});
            ASSERT_EQ(ui.operatorLog.size(), 1u);
            const QString row = QString::fromUtf8(ui.operatorLog[0].szText1);
            EXPECT_TRUE(row.endsWith(cause)) << row.toStdString();
            EXPECT_TRUE(row.contains(QStringLiteral("_3]"))) << row.toStdString() << ": the channel is named";
        }
    shot.nParam1 = 0;

    // The disk running low asks for a clean-up to the room the live module sized, while a
    // recording runs; once none runs (the note came after the last stopped) nothing is cleaned up.
    AppMessage low;
    low.nCode = UI_RECORD_DISK_LOW;
    low.nParam1 = 12;
    store->SetChannelRecording(QStringLiteral("5:1"), true);
    low.nParam2 = 7;
    handle->OnDeviceMessage(low);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(cleanupWhich, CLEANUP_RECORD_DRIVE);
    EXPECT_EQ(cleanupReserveMiB, 12u);
    // The clean-up's answer goes back to the live module with the number of the ask.
    ASSERT_TRUE(cleanupAnswer);
    posted.clear();
    cleanupAnswer(false);
    auto answered = Take();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].nCode, MSG_ROOM_ANSWER);
    EXPECT_EQ(answered[0].nParam1, 0);
    EXPECT_EQ(answered[0].nParam2, 7);
    EXPECT_EQ(answered[0].nParam3, 0);
    store->SetChannelRecording(QStringLiteral("5:1"), false);
    handle->OnDeviceMessage(low);
    EXPECT_EQ(cleanups, 1) << "no room made for recordings that stopped";
}

// Record on a full disk with overwriting on does not wait for the clean-up, which may take long (its
// first pass waits for the start-up scan of recordings): it returns at once, the recording starts
// when the clean-up has made room, and the operator is told when it could not.
TEST_F(RealPlayHandle, RecordOnAFullDiskStartsWhenTheCleanupHasMadeRoom)
{
    CPlayWndInfo* pane = CAppContext::GetInstance()->LivePane(3);
    pane->nPlayType = 1;
    pane->nDevID = kGate;
    pane->nChannel = 1;
    store->Settings().Storage.isCover = true;
    std::atomic<quint64> available{DiskRoom::kMiB / 2};
    SetDiskSpaceHook(
        [&available](const QString&, DiskSpace& space)
        {
            space = DiskRoom::WithRoom(available.load(), 64 * DiskRoom::kMiB);
            return true;
        });
    const auto restore = qScopeGuard([] { SetDiskSpaceHook(nullptr); });
    for (const bool roomMade : {true, false})
    {
        available = DiskRoom::kMiB / 2;
        cleanups = 0;
        EXPECT_EQ(handle->StartRecord(3), 0) << roomMade;
        EXPECT_TRUE(Take().empty()) << "nothing starts before the clean-up answers";
        ASSERT_EQ(cleanups, 1) << "the clean-up is asked, and held";
        EXPECT_EQ(cleanupWhich, CLEANUP_RECORD_DRIVE);
        EXPECT_TRUE(handle->RecordingWantsRoom()) << "a start that waits wants room";
        if (roomMade)
            available = 32 * DiskRoom::kMiB;
        const CRealPlayHandle::RoomAnswer answer = std::move(cleanupAnswer);
        answer(roomMade);
        const auto sent = Take();
        if (roomMade)
        {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].nCode, MSG_START_RECORD);
            EXPECT_EQ(sent[0].nParam1, 1);
            EXPECT_EQ(sent[0].nSaveKey, 3);
            EXPECT_TRUE(ui.warnings.empty());
        }
        else
        {
            EXPECT_TRUE(sent.empty()) << "no room came";
            EXPECT_EQ(ui.warnings,
                      std::vector<QString>{QStringLiteral("Tip.There is no enough disk space!")});
        }
        EXPECT_FALSE(handle->RecordingWantsRoom());
    }
}

namespace
{
// How the handle finds the closed file when it looks.
enum class Sight
{
    Visible,
    FolderMovedAway,    // the folder's path leads nowhere
    FolderReplaced,     // a plain file stands where the folder was
    FolderDeniesAccess, // the folder is there, but this user may not look into it
    FileGone,           // the folder is there and can be read, without the file
};

struct SightCase
{
    const char* name;
    Sight sight;
    qint64 fileBytes;     // what the file on the disk holds
    qint64 reportedBytes; // what the notification says was written (kRecordBytesUnknown: nothing)
    qint64 indexedKiB;    // -1: no index row
    bool kept;            // the file is there once the folder is back
};

constexpr qint64 kGiB = qint64(1) << 30;

const SightCase kSightCases[] = {
    {"VisibleFileIndexedWithItsOwnSize", Sight::Visible, 4096, 545156, 4, true},
    {"VisibleSmallFileRemoved", Sight::Visible, 1024, 545156, -1, false},
    {"FileBehindAMovedFolderIndexedWithTheReportedSize", Sight::FolderMovedAway, 4096, 545156, 532, true},
    {"FileBehindAReplacedFolderIndexedWithTheReportedSize", Sight::FolderReplaced, 4096, 545156, 532, true},
    {"FileBehindAFolderThatDeniesAccessIndexedWithTheReportedSize", Sight::FolderDeniesAccess, 4096, 545156,
     532, true},
    // Both words of the size count, the low one with its top bit set.
    {"HiddenFileOfSixAndAHalfGiBKeepsItsSize", Sight::FolderMovedAway, 4096, 6 * kGiB + kGiB / 2 + 2048,
     6 * 1024 * 1024 + 512 * 1024 + 2, true},
    {"HiddenFileWithTooFewBytesNeitherIndexedNorRemoved", Sight::FolderMovedAway, 4096,
     CRealPlayHandle::kSmallestKeptRecordBytes - 1, -1, true},
    {"HiddenFileOfUnknownSizeNeitherIndexedNorRemoved", Sight::FolderMovedAway, 4096, kRecordBytesUnknown, -1,
     true},
    {"FileGoneFromAReadableFolderNotIndexed", Sight::FileGone, 4096, 545156, -1, false},
};

void PrintTo(const SightCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class RealPlayHandleClosedFile : public RealPlayHandle, public ::testing::WithParamInterface<SightCase>
{
};

// A closed recording is indexed with its own size when the handle can see it, small ones removed as
// before; one it cannot see because of its folder is indexed with the size the live module reports,
// when that is known and large enough, and is never removed; one missing from a folder that can be
// read is gone, and gets no row.
TEST_P(RealPlayHandleClosedFile, IndexedWithTheSizeItCanBeSeenOrWasWrittenWith)
{
    const SightCase& c = GetParam();
    const QString folder = store->Settings().Storage.HandleRecordPath;
    const QString away = folder + QStringLiteral(".away");
    const QString name = QStringLiteral("01_Gate_1_20240105_093015.h264");
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(int(c.fileBytes), 'x'));
    f.close();

    const auto bringBack = [&]
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(away).isDir())
        {
            QFile::remove(folder);
            QDir().rename(away, folder);
        }
    };
    const auto restore = qScopeGuard(bringBack);
    switch (c.sight)
    {
    case Sight::Visible:
        break;
    case Sight::FolderMovedAway:
        ASSERT_TRUE(QDir().rename(folder, away));
        break;
    case Sight::FolderReplaced:
    {
        ASSERT_TRUE(QDir().rename(folder, away));
        QFile plain(folder);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        break;
    }
    case Sight::FolderDeniesAccess:
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::Permissions()));
        if (QFileInfo::exists(path))
            GTEST_SKIP() << "this user (root) sees into a folder that denies access, so the file is not "
                            "hidden from it";
        break;
    case Sight::FileGone:
        ASSERT_TRUE(QFile::remove(path));
        break;
    }

    AppMessage m;
    m.nCode = UI_RECORD_FILE_CLOSED;
    m.nDeviceId = kGate;
    m.nParam2 = 0;
    m.nParam7 = 100;
    m.nParam8 = 200;
    SetClosedRecordBytes(m, c.reportedBytes);
    strcpy(m.szText1, name.toUtf8().constData());
    strcpy(m.szText2, folder.toUtf8().constData());
    handle->OnDeviceMessage(m);
    bringBack();

    if (c.indexedKiB < 0)
        EXPECT_TRUE(indexed.empty());
    else
    {
        ASSERT_EQ(indexed.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(indexed[0].fileName), path);
        EXPECT_EQ(indexed[0].fileSize, c.indexedKiB);
        EXPECT_EQ(indexed[0].recordType, 4);
        EXPECT_EQ(indexed[0].startTime, 100);
        EXPECT_EQ(indexed[0].endTime, 200);
    }
    EXPECT_EQ(QFile::exists(path), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Sights, RealPlayHandleClosedFile, ::testing::ValuesIn(kSightCases),
                         [](const ::testing::TestParamInfo<SightCase>& info) { return info.param.name; });

// How the second of the device's recording panes leaves while it waits for its video, after the
// first pane's recording went on.
enum class Leave
{
    Stays,
    Closed,          // the operator closes the pane
    SwitchedChannel, // the operator opens another device's channel in it
    RecordingStopped // the operator stops every recording
};

// How a pane's recording fares around its device's drop: whether it had ended before, or was
// stopped while the device was away, whether the pane is the operator's or a plan's tour pane, and
// whether the last pane that waits to resume leaves first.
struct DropCase
{
    const char* name;
    int purpose;     // 1 live view, 3 monitoring plan tour
    int endedBefore; // close reason of a recording that ended before the drop; -1: it still ran
    bool stopAllWhileAway;
    bool resumes;
    Leave secondLeaves = Leave::Stays;
};

const DropCase kDropCases[] = {
    {"OperatorsRecordingResumesWhenTheVideoIsBack", 1, -1, false, true},
    {"TourPanesRecordingResumesWhenTheVideoIsBack", 3, -1, false, true},
    {"RecordingStoppedWhileAwayDoesNotResume", 1, -1, true, false},
    {"RecordingTheOperatorStoppedDoesNotResume", 1, 0, false, false},
    {"RecordingAFullDiskEndedDoesNotResume", 1, CRealPlayHandle::kRecordDiskFull, false, false},
    {"ResumeToldWhenTheLastWaitingPaneCloses", 1, -1, false, true, Leave::Closed},
    {"ResumeToldWhenTheLastWaitingPaneSwitchesChannel", 1, -1, false, true, Leave::SwitchedChannel},
    {"ResumeToldWhenRecordingStopsBeforeTheLastPaneResumes", 1, -1, false, true, Leave::RecordingStopped},
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class RealPlayHandleDrop : public RealPlayHandle, public ::testing::WithParamInterface<DropCase>
{
};

// The device's recording panes (channels 1 and 3, in panes 2 and 6) drop with it; each ends with
// the drop, and the ones that still recorded go on in a new file once their video is open again.
// The drop and the resume are each one operator-log row that names the device and the channels.
TEST_P(RealPlayHandleDrop, RecordingEndedByTheDropResumesWithTheVideo)
{
    const DropCase& c = GetParam();
    QTemporaryDir languageRoot;
    ASSERT_TRUE(LoadShowingLanguage(languageRoot));
    const auto unload = qScopeGuard([] { CInitLanguage::ReleaseInstance(); });
    Online(kGate, 77);
    const std::vector<std::pair<int, int>> panes = {{2, 0}, {6, 2}}; // pane, channel
    for (const auto& [index, channel] : panes)
    {
        ShowLive(index, kGate, channel, c.purpose, true);
        if (c.endedBefore >= 0)
            FileClosed(channel, c.endedBefore);
    }
    const QString device = RowOf(kGate);
    ASSERT_FALSE(device.isEmpty());

    DeviceGone(kGate, 77);
    for (const auto& [index, channel] : panes)
        if (c.endedBefore < 0)
            FileClosed(channel, CRealPlayHandle::kRecordDeviceGone);
    const bool dropEnded = c.endedBefore < 0;
    EXPECT_EQ(LogRows(), dropEnded ? std::vector<QString>{device + QStringLiteral("gone|1, 3")}
                                   : std::vector<QString>{});
    for (const auto& [index, channel] : panes)
    {
        EXPECT_FALSE(CAppContext::GetInstance()->LivePane(index)->bRecording) << "no file is written";
        EXPECT_TRUE(CAppContext::GetInstance()->LivePane(index)->bReopen);
    }
    if (c.stopAllWhileAway)
        handle->StopRecordAll();
    Take();
    ui.operatorLog.clear();

    Online(kGate, 78);
    // The pane's video is open again: the recording starts it posts.
    const auto videoBack = [&](int index, int channel)
    {
        VideoBack(index, channel, c.purpose);
        std::vector<AppMessage> starts;
        for (const AppMessage& m : Take())
            if (m.nCode == MSG_START_RECORD)
                starts.push_back(m);
        return starts;
    };
    if (c.secondLeaves != Leave::Stays)
    {
        const std::vector<AppMessage> first = videoBack(panes[0].first, panes[0].second);
        ASSERT_EQ(first.size(), 1u);
        store->SetChannelRecording(QStringLiteral("5:%1").arg(panes[0].second), true);
        AppMessage done;
        handle->OnResponse(first[0], done);
        EXPECT_TRUE(ui.operatorLog.empty()) << "the second pane still waits to resume";
        const int second = panes[1].first;
        switch (c.secondLeaves)
        {
        case Leave::Closed:
            handle->CloseVideoByWnd(second, c.purpose);
            break;
        case Leave::SwitchedChannel:
            Online(kOther, 79);
            handle->OpenVideo(kOther, 0, 1, second, c.purpose, 1);
            break;
        case Leave::RecordingStopped:
            handle->StopRecordAll();
            break;
        case Leave::Stays:
            break;
        }
        // No pane of the device waits any more: what went on is told at once, and once. A pane
        // given to other video ends the recording that waited in it, told once the event that
        // gave it is done.
        std::vector<QString> told{device + QStringLiteral("resumed|1")};
        EXPECT_EQ(LogRows(), told);
        QCoreApplication::processEvents();
        if (c.secondLeaves == Leave::SwitchedChannel)
            told.push_back(device + QStringLiteral("reused|3"));
        EXPECT_EQ(LogRows(), told);
        handle->CloseVideoByWnd(panes[0].first, c.purpose);
        EXPECT_EQ(LogRows(), told);
        for (const AppMessage& m : Take())
            EXPECT_FALSE(m.nCode == MSG_START_RECORD) << "the pane that left resumes nothing";
        return;
    }
    std::vector<AppMessage> starts;
    for (const auto& [index, channel] : panes)
        for (const AppMessage& m : videoBack(index, channel))
            starts.push_back(m);
    if (!c.resumes)
    {
        EXPECT_TRUE(starts.empty());
        EXPECT_TRUE(ui.operatorLog.empty());
        return;
    }
    ASSERT_EQ(starts.size(), 2u);
    for (size_t i = 0; i < starts.size(); ++i)
    {
        EXPECT_EQ(starts[i].nParam1, panes[i].second);
        EXPECT_EQ(starts[i].nSaveKey, panes[i].first);
        store->SetChannelRecording(QStringLiteral("5:%1").arg(panes[i].second), true);
        AppMessage done;
        handle->OnResponse(starts[i], done);
        if (i == 0)
            EXPECT_TRUE(ui.operatorLog.empty()) << "told once the device's recordings all went on";
        EXPECT_TRUE(CAppContext::GetInstance()->LivePane(panes[i].first)->bRecording);
        EXPECT_EQ(ui.buttons.back(), std::make_tuple(panes[i].first, int(CRealPlayHandle::kRecordButton), 1));
    }
    EXPECT_EQ(LogRows(), std::vector<QString>{device + QStringLiteral("resumed|1, 3")});
    // A later open of the same panes starts nothing more.
    AppMessage again;
    again.nCode = UI_OPEN_VIDEO_RESULT;
    again.nDeviceId = kGate;
    again.nParam4 = panes[0].first;
    again.nParam7 = c.purpose;
    handle->OnDeviceMessage(again);
    for (const AppMessage& m : Take())
        EXPECT_NE(m.nCode, MSG_START_RECORD);
}

INSTANTIATE_TEST_SUITE_P(Drops, RealPlayHandleDrop, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return info.param.name; });
