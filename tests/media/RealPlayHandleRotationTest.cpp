// The live handle on the real live module and the simulated device, with the module's disk-watch
// pass: a recording whose next file cannot be made when its file reaches its length ends, its
// closed file is indexed (with the size the play library wrote when the handle can no longer see
// it), and the operator is told which folder took no file.
#include "LiveHandleFixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>

#include <array>
#include <map>
#include <memory>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr int kChannel = 1;

// What keeps the next file from being made.
enum class Block
{
    FolderSettingMoved, // the record folder setting now names a folder under a plain file
    FolderReplaced,     // the folder itself gives way to a plain file, which also hides the closed file
    FolderDeniesAccess, // the folder is made unreadable, which also hides the closed file
};

struct BlockCase
{
    const char* name;
    Block block;
};

const BlockCase kBlockCases[] = {
    {"RecordFolderSetUnderAPlainFile", Block::FolderSettingMoved},
    {"RecordFolderReplacedByAPlainFile", Block::FolderReplaced},
    {"RecordFolderDeniesAccess", Block::FolderDeniesAccess},
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

// The recording file of the folder, once stream data past its header has reached it.
QString RecordingWithData(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("*.h264")}, QDir::Files);
    while (it.hasNext())
    {
        it.next();
        if (it.fileInfo().size() > 1036)
            return it.filePath();
    }
    return QString();
}

bool MakePlainFile(const QString& path)
{
    QFile plain(path);
    return plain.open(QIODevice::WriteOnly);
}
} // namespace

class RealPlayHandleRotation : public LiveHandle, public ::testing::WithParamInterface<BlockCase>
{
protected:
    bool PaneRecording()
    {
        CAppContext* context = CAppContext::GetInstance();
        QMutexLocker lock(&context->PaneMutex());
        return context->LivePane(0)->bRecording;
    }
    bool Recording()
    {
        return live->IsRecording(kGate, kChannel) && store->IsChannelRecording(QStringLiteral("5:1")) &&
               PaneRecording();
    }
};

// A recording whose file reached its length while no next file can be made in the record folder:
// the closed file is reported as the recording's last with the bytes written to it, the pane's REC
// mark and the channel's recording flag clear, the closed file is indexed with its size even where
// the folder now hides it, the operator is told the folder, and Record records again on that pane
// once the folder takes files.
TEST_P(RealPlayHandleRotation, RecordingWhoseNextFileCannotBeMadeEnds)
{
    const BlockCase& c = GetParam();
    Login(kGate);
    store->Settings().Storage.HandlePackInterval = 1;
    handle->OpenVideo(kGate, kChannel, 2, 0, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_EQ(handle->StartRecord(0), 0);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_TRUE(Recording());
    const QString folder = store->Settings().Storage.HandleRecordPath;
    QString file;
    ASSERT_TRUE(WaitFor([&] { return !(file = RecordingWithData(folder)).isEmpty(); }));

    QString blocked = folder;
    const QString away = folder + QStringLiteral(".away");
    // Where the closed file can be found once the folder takes files again.
    QString closedFile = file;
    const auto openFolder = [&]
    { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); };
    const auto reopen = qScopeGuard(openFolder);
    switch (c.block)
    {
    case Block::FolderSettingMoved:
        ASSERT_TRUE(MakePlainFile(m_users.path() + QStringLiteral("/plain")));
        blocked = m_users.path() + QStringLiteral("/plain/rec");
        store->ApplySettings([&](SystemSettings& s) { s.Storage.HandleRecordPath = blocked; });
        break;
    case Block::FolderReplaced:
        ASSERT_TRUE(QDir().rename(folder, away));
        ASSERT_TRUE(MakePlainFile(folder));
        closedFile = away + QLatin1Char('/') + QFileInfo(file).fileName();
        break;
    case Block::FolderDeniesAccess:
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::Permissions()));
        if (QFileInfo::exists(file))
            GTEST_SKIP()
                << "this user (root) passes a folder that denies access, so its next file would be made";
        break;
    }
    const auto isClosed = [](const AppMessage& a) { return a.nCode == UI_RECORD_FILE_CLOSED; };
    EXPECT_TRUE(live->DiskWatchPass(QDateTime::currentSecsSinceEpoch() + 61));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const bool reported = IndexOf(isClosed) >= 0;
            return Settled() && reported;
        }));

    const AppMessage closed = ui.All()[size_t(IndexOf(isClosed))];
    EXPECT_EQ(closed.nParam2, CRealPlayMdl::RECORD_CLOSED_NEXT_FILE_FAILED);
    EXPECT_EQ(QString::fromUtf8(closed.szText2), blocked);
    const bool settingMoved = c.block == Block::FolderSettingMoved;
    EXPECT_EQ(QString::fromUtf8(closed.szText1),
              settingMoved ? QFileInfo(file).absoluteFilePath() : QFileInfo(file).fileName());
    EXPECT_LE(closed.nParam7, closed.nParam8);
    EXPECT_FALSE(live->IsRecording(kGate, kChannel));
    EXPECT_FALSE(store->IsChannelRecording(QStringLiteral("5:1")));
    EXPECT_FALSE(PaneRecording());
    ASSERT_FALSE(m_ui.Buttons().empty());
    EXPECT_EQ(m_ui.Buttons().back(), std::make_tuple(0, int(CRealPlayHandle::kRecordButton), 0));
    // The closed file is indexed with its size, also where the folder hides it now.
    openFolder();
    const qint64 closedBytes = QFileInfo(closedFile).size();
    EXPECT_GT(closedBytes, CRealPlayHandle::kSmallestKeptRecordBytes);
    EXPECT_EQ(ClosedRecordBytes(closed), closedBytes) << "the bytes the play library wrote";
    const std::vector<Record_File_Info> indexed = Indexed();
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(indexed[0].fileName), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(indexed[0].fileSize, closedBytes / 1024);
    EXPECT_EQ(indexed[0].startTime, closed.nParam7);
    EXPECT_EQ(indexed[0].endTime, closed.nParam8);
    if (c.block == Block::FolderDeniesAccess)
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::Permissions()));
    ASSERT_EQ(m_ui.Warnings().size(), 1u);
    EXPECT_EQ(m_ui.Warnings()[0].first, QStringLiteral("Tip.Record next file failed"));
    EXPECT_TRUE(live->DiskWatchRunning()) << "the watch goes on for the recordings to come";

    // Record while the folder still takes no file: the operator is told, nothing records.
    ASSERT_EQ(handle->StartRecord(0), 0);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    ASSERT_EQ(m_ui.Warnings().size(), 2u);
    EXPECT_EQ(m_ui.Warnings()[1].first, QStringLiteral("Tip.Record start failed"));
    EXPECT_FALSE(live->IsRecording(kGate, kChannel));
    EXPECT_FALSE(PaneRecording());

    switch (c.block)
    {
    case Block::FolderSettingMoved:
        store->ApplySettings([&](SystemSettings& s) { s.Storage.HandleRecordPath = folder; });
        break;
    case Block::FolderReplaced:
        ASSERT_TRUE(QFile::remove(folder));
        ASSERT_TRUE(QDir().rename(away, folder));
        break;
    case Block::FolderDeniesAccess:
        openFolder();
        break;
    }
    ASSERT_EQ(handle->StartRecord(0), 0);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    EXPECT_TRUE(Recording()) << "Record works again once the folder takes files";
}

INSTANTIATE_TEST_SUITE_P(NextFile, RealPlayHandleRotation, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });
