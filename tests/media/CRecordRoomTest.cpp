// 32 channels recording into a small file system, 1-minute files, the disk watch looking every five
// seconds and the clean-up of the recording index making room, over twelve minutes of simulated
// time. The file system is a folder with a capacity of its own: its free space is the capacity less
// what the folder holds, and a write that would pass the capacity fails. Files grow sparse, so that
// the run writes next to nothing; the folder lies in memory where the system has such a file system,
// so that the index's writes do not wait for a disk.
#include "CRecordRoom.h"
#include "CRealPlayMdl.h"
#include "core/TextField.h"
#include "data/sqlite/CSqlConnection.h"
#include "data/sqlite/CStorageIndex.h"
#include "data/sqlite/SqlHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>

namespace
{
constexpr int kChannels = 32;
constexpr int kFileSeconds = 60;
constexpr int kRunSeconds = 8 * 60;
constexpr qint64 kBase = 1700000000;
constexpr int kLookSeconds = CRealPlayMdl::kDiskWatchMs / 1000;

struct RoomCase
{
    const char* name;
    quint64 channelBytesPerSecond;
    qint32 minFreeMb; // the operator's minimum free space
    bool overwrite;
};
void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordRoom : public ::testing::TestWithParam<RoomCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("rec"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        const RoomCase c = GetParam();
        // Room for two minutes of every channel's writing above the minimum.
        m_capacity =
            2 * kFileSeconds * kChannels * c.channelBytesPerSecond + quint64(c.minFreeMb) * CRecordRoom::kMiB;
        m_index = std::make_unique<CStorageIndex>(m_dir.filePath(QStringLiteral("StoryageInfo.db")),
                                                  UniqueConnectionName(QStringLiteral("RecordRoomTest")));
        ASSERT_TRUE(m_index->IsOpen());
        m_index->SetFoldersSource(
            [this, c]
            {
                StorageFolders f;
                f.manualRecordPath = m_folder;
                f.minFreeMb = c.minFreeMb;
                f.overwrite = c.overwrite;
                return f;
            });
        m_index->SetFreeSpaceProbe([this](const QString&, quint64 minFreeMb)
                                   { return FreeBytes() / CRecordRoom::kMiB > minFreeMb ? 0 : -2; });
    }

    quint64 FolderBytes() const
    {
        quint64 bytes = 0;
        QDirIterator it(m_folder, QDir::Files);
        while (it.hasNext())
            bytes += quint64(it.nextFileInfo().size());
        return bytes;
    }
    quint64 FreeBytes() const
    {
        const quint64 used = FolderBytes();
        return used < m_capacity ? m_capacity - used : 0;
    }
    int Files() const { return int(QDir(m_folder).entryList(QDir::Files).size()); }
    int Rows() const
    {
        CSqlConnection c(QStringLiteral("inspect"), m_index->FilePath());
        QSqlQuery q(QSqlDatabase::database(c.Name(), false));
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1")
                        .arg(QuoteIdentifier(QStringLiteral("ManualRecord")))) ||
            !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // The files take what was written to them since they last grew.
    void Grow()
    {
        for (int channel = 0; channel < kChannels; ++channel)
        {
            QFile& file = m_files[size_t(channel)];
            ASSERT_TRUE(file.resize(file.size() + std::exchange(m_pending[size_t(channel)], 0)));
        }
    }
    // A closed recording is indexed, as the live handle does with every file the live module closes.
    void Close(int channel, qint64 start, qint64 end)
    {
        QFile& file = m_files[size_t(channel)];
        const QString path = file.fileName();
        const qint64 size = file.size();
        file.close();
        Record_File_Info info;
        std::memset(&info, 0, sizeof info);
        info.deviceId = 1 + channel / 4;
        info.channel = quint8(channel % 4);
        info.recordType = 4;
        info.startTime = qint32(start);
        info.endTime = qint32(end);
        info.fileSize = quint32(size / 1024);
        CopyTextField(info.fileName, sizeof info.fileName, path);
        ASSERT_TRUE(m_index->AddFile(info));
    }
    void Open(int channel, qint64 now)
    {
        QFile& file = m_files[size_t(channel)];
        file.setFileName(QStringLiteral("%1/01_Cam_%2_%3.h264").arg(m_folder).arg(channel + 1).arg(now));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    static QString TemporaryPattern()
    {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        return (memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath()) +
               QStringLiteral("/record-room-XXXXXX");
    }

    QTemporaryDir m_dir{TemporaryPattern()};
    QString m_folder;
    quint64 m_capacity = 0;
    std::unique_ptr<CStorageIndex> m_index;
    std::array<QFile, kChannels> m_files;
    std::array<qint64, kChannels> m_pending{}; // written since the files last grew
};
} // namespace

// With overwriting on, the disk watch counts the disk short of room while it has less free than the
// recordings write until the clean-up has made room again, and the clean-up frees that much: no
// write ever finds the disk full, so no recording stops, and every file left is indexed. With it off
// nothing is deleted: the recordings stop once the disk is full, their files kept and indexed.
TEST_P(RecordRoom, RecordingNeverFindsTheDiskFullWithOverwriteOn)
{
    const RoomCase c = GetParam();
    CRecordRoom room;
    quint64 written = 0; // since the last look
    quint64 used = 0;    // what the folder holds, as the writes see it between two looks
    int failedWrites = 0;
    int cleanups = 0; // looks whose clean-up deleted recordings
    bool stopped = false;
    qint64 fileStart = kBase;
    for (int channel = 0; channel < kChannels; ++channel)
        Open(channel, fileStart);
    for (int second = 1; second <= kRunSeconds && !stopped; ++second)
    {
        const qint64 now = kBase + second;
        for (qint64& pending : m_pending)
        {
            if (used + c.channelBytesPerSecond > m_capacity)
            {
                ++failedWrites; // the play library's write would fail: no space left on the device
                continue;
            }
            pending += qint64(c.channelBytesPerSecond);
            used += c.channelBytesPerSecond;
            written += c.channelBytesPerSecond;
        }
        if (second % kLookSeconds != 0)
            continue;
        Grow();
        // The disk watch's look.
        room.Look(now, written, CRealPlayMdl::kDiskWatchMs);
        written = 0;
        const quint64 freeMiB = FreeBytes() / CRecordRoom::kMiB;
        if (!c.overwrite && (freeMiB < CRecordRoom::kMinFreeMiB || failedWrites > 0))
        {
            stopped = true; // every recording ends in one burst
            break;
        }
        if (now - fileStart >= kFileSeconds)
        {
            for (int channel = 0; channel < kChannels; ++channel)
            {
                Close(channel, fileStart, now);
                Open(channel, now);
            }
            fileStart = now;
        }
        const quint64 reserveMiB = room.ReserveMiB(c.minFreeMb, CRealPlayMdl::kDiskWatchMs);
        if (freeMiB < reserveMiB)
        {
            const int before = Files();
            m_index->StartCleanup(CLEANUP_RECORD_DRIVE, true, reserveMiB);
            cleanups += Files() < before;
        }
        used = FolderBytes();
    }
    Grow();
    for (int channel = 0; channel < kChannels; ++channel)
        Close(channel, fileStart, kBase + kRunSeconds);

    EXPECT_EQ(Rows(), Files()) << "every recording on the disk is indexed, and only those";
    if (c.overwrite)
    {
        EXPECT_EQ(failedWrites, 0) << "no write found the disk full";
        EXPECT_FALSE(stopped);
        EXPECT_GE(cleanups, 5) << "the run made room again and again";
        EXPECT_GT(room.BytesPerSecond(), 0u);
    }
    else
    {
        EXPECT_TRUE(stopped) << "without overwriting the disk fills";
        EXPECT_EQ(cleanups, 0) << "and nothing is deleted";
    }
}

INSTANTIATE_TEST_SUITE_P(RateMarginOverwrite, RecordRoom,
                         ::testing::Values(RoomCase{"16KiBps_1MB_overwrite", 16 * 1024, 1, true},
                                           RoomCase{"16KiBps_8MB_overwrite", 16 * 1024, 8, true},
                                           RoomCase{"64KiBps_1MB_overwrite", 64 * 1024, 1, true},
                                           RoomCase{"64KiBps_8MB_overwrite", 64 * 1024, 8, true},
                                           RoomCase{"16KiBps_1MB_keep", 16 * 1024, 1, false},
                                           RoomCase{"16KiBps_8MB_keep", 16 * 1024, 8, false},
                                           RoomCase{"64KiBps_1MB_keep", 64 * 1024, 1, false},
                                           RoomCase{"64KiBps_8MB_keep", 64 * 1024, 8, false}),
                         [](const auto& info) { return std::string(info.param.name); });
