/*
 * Runs CStorageIndex against an SQLite file and small real files in a temporary folder, and checks
 * both what the index returns and what is left on disk and in the tables. The fixture opens a
 * fresh index for each test and hands it a callback that supplies the folders and the overwrite
 * setting. Tests make a file, index it with AddFile, then search for it or start a clean-up. Row
 * counts come from a second connection to the same database, so they do not depend on the index's
 * own answers. Clean-up tests replace the measurement of free space, so a full or roomy drive can
 * be played without filling one.
 */
#include "CStorageIndex.h"
#include "CSqlConnection.h"
#include "SqlHelpers.h"
#include "core/TextField.h"
#include "core/Utility.h"
#include "tests/common/DiskRoom.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr int kHour = 3600;
// A fixed start in whole seconds, so that spans and their order come out the same on every run.
constexpr int kBase = 1700000000;

// Starts from zeroed memory, so picture stays 0 and the record counts as a recording; a test that
// wants a snapshot sets picture to 1 afterwards. The size and address are fixed values that tests
// compare later, and the size does not match the file on disk.
Record_File_Info Recording(int device, int channel, int type, int start, int end, const QString& path)
{
    Record_File_Info info;
    std::memset(&info, 0, sizeof(info));
    info.deviceId = device;
    info.channel = static_cast<uint8_t>(channel);
    info.recordType = static_cast<uint8_t>(type);
    info.startTime = start;
    info.endTime = end;
    info.fileSize = 1234;
    CopyTextField(info.fileName, sizeof(info.fileName), path);
    CopyTextField(info.hostAddress, sizeof(info.hostAddress), QStringLiteral("192.168.1.64"));
    return info;
}

// The most given here is the limit inside the condition; QueryFiles takes the capacity of the
// output array as a separate argument, and the tests pass the same number for both. With picture
// set, the search goes to the snapshots whatever the type says.
Record_Query_Cond Search(int device, int channel, int type, int start, int end, int most,
                         bool picture = false)
{
    Record_Query_Cond cond;
    std::memset(&cond, 0, sizeof(cond));
    cond.picture = picture ? 1 : 0;
    cond.deviceId = device;
    cond.channel = channel;
    cond.recordType = type;
    cond.startTime = start;
    cond.endTime = end;
    cond.maxCount = most;
    return cond;
}

// Gives each test its own folder, database and index, so rows and files from one test cannot reach
// another.
class StorageIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("ManualRecord")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Picture")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Elsewhere")));
        // Qt keeps database connections by name for the whole process, so the index gets a unique
        // name rather than a fixed one that another index could also hold.
        m_index = std::make_unique<CStorageIndex>(m_dir.filePath(QStringLiteral("StoryageInfo.db")),
                                                  UniqueConnectionName(QStringLiteral("StoryageInfoTest")));
        ASSERT_TRUE(m_index->IsOpen());
        // The settings come through a callback and not as values, so a test can change m_overwrite
        // after this point and a later clean-up still sees the change.
        m_index->SetFoldersSource(
            [this]
            {
                StorageFolders f;
                f.manualRecordPath = m_dir.filePath(QStringLiteral("ManualRecord"));
                f.picturePath = m_dir.filePath(QStringLiteral("Picture"));
                f.minFreeMb = 0;
                f.overwrite = m_overwrite;
                return f;
            });
    }

    // Writes a single byte, because the index looks at whether files exist and a row without its
    // file is dropped by a search. The subfolder must already exist, as those made in SetUp do. A
    // failed open is reported with EXPECT because ASSERT needs a function that returns void.
    QString MakeFile(const QString& rel)
    {
        const QString path = m_dir.filePath(rel);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }

    // Counts through its own connection, so it sees what really reached the database file. It
    // returns -1 when the query fails, which keeps a missing table apart from an empty one. The
    // table name is quoted into the text because SQL cannot bind an identifier as a parameter.
    int Rows(const QString& table) const
    {
        CSqlConnection c(QStringLiteral("inspect"), m_index->FilePath());
        QSqlQuery q(QSqlDatabase::database(c.Name(), false));
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuoteIdentifier(table))) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // Lists files only, not subfolders, and sorts them so that comparisons do not depend on
    // directory order. Names that must sort by age are therefore padded: r02 comes before r10,
    // while r2 would come after it.
    QStringList Remaining(const QString& folder) const
    {
        QStringList names = QDir(m_dir.filePath(folder)).entryList(QDir::Files);
        names.sort();
        return names;
    }

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the index is gone before the folder that
    // holds its database is removed.
    std::unique_ptr<CStorageIndex> m_index;
    std::atomic<bool> m_overwrite{true}; // read by the clean-up worker
};

// After a failed Open the object must still answer calls: Insert reports false, and Query reports
// -1 rather than 0, so a caller can tell a failure from a search that found nothing. Close has to
// be callable in that state too.
TEST_F(StorageIndexTest, EmptyFileNameFails)
{
    CStorageIndexDb db(UniqueConnectionName(QStringLiteral("StoryageEmpty")));
    EXPECT_FALSE(db.Open(QString()));
    EXPECT_FALSE(db.Insert(Recording(1, 0, 4, 0, 1, QStringLiteral("/x"))));
    QList<Record_File_Info> out;
    EXPECT_EQ(db.Query(Search(1, 0, 4, 0, 1, 5), out), -1);
    db.Close();
}

// Nothing has been indexed yet, so the tables must come from opening the database and not from the
// first insert into each.
TEST_F(StorageIndexTest, CreatesAllThreeTables)
{
    CSqlConnection c(QStringLiteral("inspect"), m_index->FilePath());
    const QStringList tables = QSqlDatabase::database(c.Name(), false).tables();
    for (const char* t : {"ManualRecord", "TimeRecord", "Picture"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
}

// A recording matches when it starts no later than the end of the span and ends no earlier than
// its start, both limits included. With from at 1700000000, one ending at 1700000000 is found and
// one ending at 1699999999 is not; with to at 1700003600, one starting then is found and one
// starting a second later is not.
TEST_F(StorageIndexTest, SearchReturnsRecordingsOverlappingTheSpan)
{
    const int from = kBase, to = kBase + kHour;
    struct Row
    {
        const char* name;
        int device, channel, type, start, end;
        bool expected;
    } rows[] = {
        {"began-before.h264", 7, 0, 4, from - 600, from + 60, true},
        {"inside.h264", 7, 0, 4, from + 60, from + 120, true},
        {"ends-at-start.h264", 7, 0, 4, from - 60, from, true},
        {"starts-at-end.h264", 7, 0, 4, to, to + 60, true},
        {"after.h264", 7, 0, 4, to + 1, to + 60, false},
        {"before.h264", 7, 0, 4, from - 120, from - 1, false},
        {"other-channel.h264", 7, 1, 4, from + 60, from + 120, false},
        {"other-device.h264", 8, 0, 4, from + 60, from + 120, false},
        {"timed.h264", 7, 0, 1, from + 60, from + 120, false}, // another table
    };
    for (const Row& r : rows)
        ASSERT_TRUE(
            m_index->AddFile(Recording(r.device, r.channel, r.type, r.start, r.end,
                                       MakeFile(QStringLiteral("ManualRecord/") + QLatin1String(r.name)))));

    // The array is not initialised, so only the first n entries may be read. If the search failed
    // with -1 the loop would not run, and the comparison of names below would fail.
    Record_File_Info out[16];
    const int n = m_index->QueryFiles(Search(7, 0, 4, from, to, 16), out, 16);
    QStringList found;
    for (int i = 0; i < n; ++i)
    {
        found << QFileInfo(TextOfField(out[i].fileName, sizeof(out[i].fileName))).fileName();
        EXPECT_EQ(out[i].picture, 0);
        EXPECT_EQ(out[i].deviceId, 7);
        EXPECT_EQ(out[i].fileSize, 1234);
        EXPECT_EQ(out[i].hostAddress[0], '\0'); // not read back
    }
    std::vector<const Row*> overlapping;
    for (const Row& r : rows)
        if (r.expected)
            overlapping.push_back(&r);
    // By start time the four matches are began-before, ends-at-start, inside and starts-at-end.
    // They were indexed with inside ahead of ends-at-start, so a result in order of insertion
    // would not pass.
    std::stable_sort(overlapping.begin(), overlapping.end(),
                     [](const Row* a, const Row* b) { return a->start < b->start; });
    QStringList expected;
    for (const Row* r : overlapping)
        expected << QLatin1String(r->name);
    EXPECT_EQ(found, expected); // oldest start first, whatever order they were indexed in

    // Four rows match, so a limit of 2 really cuts the result. The last check passes no output
    // array, which must give -1 and not a count.
    EXPECT_EQ(m_index->QueryFiles(Search(7, 0, 4, from, to, 2), out, 2), 2);
    EXPECT_EQ(m_index->QueryFiles(Search(7, 0, 1, from, to, 16), out, 16), 1); // kind 1: TimeRecord
    EXPECT_EQ(m_index->QueryFiles(Search(7, 0, 4, from, to, 16), nullptr, 16), -1);
}

TEST_F(StorageIndexTest, DriveIsTheLetterOrTheMountPoint)
{
    // No file is made for this path: AddFile accepts it all the same, and the drive is taken from
    // the text as a lower-case letter, D becoming d.
    ASSERT_TRUE(m_index->AddFile(Recording(1, 0, 4, kBase, kBase + 1, QStringLiteral("D:\\Rec\\a.h264"))));
    const QString local = MakeFile(QStringLiteral("ManualRecord/b.h264"));
    ASSERT_TRUE(m_index->AddFile(Recording(1, 0, 4, kBase, kBase + 1, local)));
    CSqlConnection c(QStringLiteral("inspect"), m_index->FilePath());
    QSqlQuery q(QSqlDatabase::database(c.Name(), false));
    // Ordering by id returns the rows as they were inserted, the drive-letter path first. The
    // address is read here because it is stored in the table, although QueryFiles leaves that
    // field empty.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT fileDriver, ip FROM ManualRecord ORDER BY id")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("d"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("192.168.1.64"));
    ASSERT_TRUE(q.next());
    const QString mount = q.value(0).toString();
    EXPECT_FALSE(mount.isEmpty());
    EXPECT_TRUE(local.startsWith(mount)) << mount.toStdString();
}

TEST_F(StorageIndexTest, SnapshotsCarryThePictureFlag)
{
    // Type 0 and equal start and end times describe a single moment. The flag set on the next
    // line, not the type, sends the row to the Picture table, and the same search without the flag
    // finds nothing.
    Record_File_Info shot = Recording(3, 2, 0, kBase, kBase, MakeFile(QStringLiteral("Picture/a.jpg")));
    shot.picture = 1;
    ASSERT_TRUE(m_index->AddFile(shot));
    EXPECT_EQ(Rows(QStringLiteral("Picture")), 1);
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 0);
    Record_File_Info out[4];
    ASSERT_EQ(m_index->QueryFiles(Search(3, 2, 0, kBase - 5, kBase + 5, 4, true), out, 4), 1);
    EXPECT_EQ(out[0].picture, 1);
    EXPECT_EQ(m_index->QueryFiles(Search(3, 2, 0, kBase - 5, kBase + 5, 4, false), out, 4), 0);
}

// Each file is removed only after it was indexed, so three rows point to nothing. The search must
// return none of them and also delete their rows, which means that a search can change the table.
TEST_F(StorageIndexTest, FilesDeletedByHandLeaveTheIndex)
{
    for (int i = 0; i < 3; ++i)
    {
        const QString path = MakeFile(QStringLiteral("ManualRecord/%1.h264").arg(i));
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + i, kBase + i + 10, path)));
        QFile::remove(path);
    }
    Record_File_Info out[4];
    EXPECT_EQ(m_index->QueryFiles(Search(7, 0, 4, kBase, kBase + kHour, 4), out, 4), 0);
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 0);
}

// A Qt database connection may be used only in the thread that created it, and the index was
// opened in the test's thread. AddFile on the worker therefore needs another connection, and the
// row it writes must be visible to a search from this thread.
TEST_F(StorageIndexTest, OtherThreadsUseTheirOwnConnection)
{
    std::atomic<bool> added{false};
    const QString path = MakeFile(QStringLiteral("ManualRecord/thread.h264"));
    QThread* worker =
        QThread::create([&] { added = m_index->AddFile(Recording(9, 1, 4, kBase, kBase + 5, path)); });
    worker->start();
    // The thread has to end before it is deleted and before the result is read, since it works on
    // locals of this test by reference.
    ASSERT_TRUE(worker->wait(20000));
    delete worker;
    EXPECT_TRUE(added.load());
    Record_File_Info out[2];
    EXPECT_EQ(m_index->QueryFiles(Search(9, 1, 4, kBase, kBase + 5, 2), out, 2), 1);
}

// Files found at a start without their row (a kill kept their close from indexing them) get one
// row each: not a second one for a file a row already names, also by another spelling of its path.
TEST_F(StorageIndexTest, FoundRecordingsWithoutARowAreIndexedOnce)
{
    const QString closed = MakeFile(QStringLiteral("ManualRecord/01_Gate_1_20240105_090000.h264"));
    ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase, kBase + 60, closed)));
    // The link makes one file reachable by two paths, so comparing the path texts alone would take
    // the finished recording for a new one.
    ASSERT_TRUE(
        QFile::link(m_dir.filePath(QStringLiteral("ManualRecord")), m_dir.filePath(QStringLiteral("Link"))));
    const QString killed = MakeFile(QStringLiteral("ManualRecord/01_Gate_1_20240105_090100.h264"));
    // Of these three only one is new: the first is already indexed under its direct path, and the
    // third repeats the second within the same call. The first call therefore adds 1 and the
    // second 0, leaving 2 rows.
    const QList<Record_File_Info> found{
        Recording(7, 0, 4, kBase, kBase + 60,
                  m_dir.filePath(QStringLiteral("Link/01_Gate_1_20240105_090000.h264"))), // the closed one
        Recording(7, 0, 4, kBase + 60, kBase + 90, killed),
        Recording(7, 0, 4, kBase + 60, kBase + 90, killed),
    };
    EXPECT_EQ(m_index->AddUnindexed(found), 1);
    EXPECT_EQ(m_index->AddUnindexed(found), 0);
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 2);
    Record_File_Info out[4];
    // The span from 70 to 80 seconds lies inside the second recording, 60 to 90, and after the
    // first, which ends at 60. The single match must be the file that was added late.
    ASSERT_EQ(m_index->QueryFiles(Search(7, 0, 4, kBase + 70, kBase + 80, 4), out, 4), 1);
    EXPECT_EQ(TextOfField(out[0].fileName, sizeof out[0].fileName), killed);
}

// The search for such files runs on a thread of the index's own, never on the thread that starts
// it (the user interface's, at the start).
TEST_F(StorageIndexTest, FoundRecordingsAreLookedForOffTheStartingThread)
{
    const QString killed = MakeFile(QStringLiteral("ManualRecord/01_Gate_1_20240105_090100.h264"));
    // Starts as null so that a search that never ran can be told apart from one that ran on the
    // wrong thread.
    std::atomic<QThread*> lookedOn{nullptr};
    m_index->StartIndexingFound(
        [&](const std::function<bool()>&)
        {
            lookedOn = QThread::currentThread();
            return QList<Record_File_Info>{Recording(7, 0, 4, kBase, kBase + 60, killed)};
        });
    // The wait has to cover the insertion as well as the search, because the row is counted right
    // after it. It also keeps the captured locals alive while the other thread uses them.
    ASSERT_TRUE(m_index->WaitFoundIndexed(20000));
    EXPECT_NE(lookedOn.load(), nullptr);
    EXPECT_NE(lookedOn.load(), QThread::currentThread());
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 1);
}

// The clean-up deletes the oldest recordings first, also those indexed after newer ones: files a kill
// left are indexed at the next start, after the files closed since.
TEST_F(StorageIndexTest, CleanupDeletesTheOldestFirstWhateverTheOrderTheyWereIndexedIn)
{
    QStringList names;
    for (int i = 1; i <= CStorageIndex::kRowsPerPass + 1; ++i)
    {
        names << QStringLiteral("r%1.h264").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + i * 60, kBase + i * 60 + 59,
                                               MakeFile(QStringLiteral("ManualRecord/") + names.last()))));
    }
    // Recorded before all of them, indexed after them.
    ASSERT_TRUE(m_index->AddFile(
        Recording(7, 1, 4, kBase, kBase + 59, MakeFile(QStringLiteral("ManualRecord/r00.h264")))));
    // Room is short until a pass has deleted.
    m_index->SetFreeSpaceProbe([this](const QString&, quint64)
                               { return Remaining(QStringLiteral("ManualRecord")).size() > 2 ? -2 : 0; });
    // With passes of 10 there are 12 files, and one pass deletes r00 to r09 and leaves r10 and
    // r11. If rows were taken in the order of indexing, r01 to r10 would go and the oldest, r00,
    // would stay.
    m_index->StartCleanup(CLEANUP_RECORD_DRIVE, true);
    EXPECT_EQ(Remaining(QStringLiteral("ManualRecord")), names.mid(names.size() - 2));
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 2);
}

struct CleanupCase
{
    int which;
    // Becomes the end of the generated test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
};

class Cleanup : public StorageIndexTest, public ::testing::WithParamInterface<CleanupCase>
{
};

// 25 recordings on a nearly full drive: the drive counts as full while more than 5 of them
// remain, so two passes of 10 delete the 20 oldest; the space is measured before every pass.
TEST_P(Cleanup, DeletesOldestUntilEnoughSpace)
{
    QStringList paths;
    for (int i = 0; i < 25; ++i)
    {
        paths << MakeFile(QStringLiteral("ManualRecord/rec%1.h264").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + i * 60, kBase + i * 60 + 59, paths.last())));
    }
    std::atomic<int> probes{0};
    // The probe answers -2 when room is short and 0 when there is enough. It looks at the files
    // really left, so it changes its answer as the clean-up makes progress.
    m_index->SetFreeSpaceProbe(
        [&](const QString& path, quint64 minMb)
        {
            ++probes;
            EXPECT_EQ(minMb, 1u); // a minimum of 0 counts as one megabyte
            EXPECT_FALSE(path.isEmpty());
            return Remaining(QStringLiteral("ManualRecord")).size() > 5 ? -2 : 0;
        });
    // With true the call returns after the worker has ended, so files and rows can be checked at
    // once. The same result is expected from the picture side, which also makes room by deleting
    // recordings.
    m_index->StartCleanup(GetParam().which, true);
    EXPECT_FALSE(m_index->isRunning());
    QStringList expected;
    for (int i = 20; i < 25; ++i)
        expected << QStringLiteral("rec%1.h264").arg(i);
    EXPECT_EQ(Remaining(QStringLiteral("ManualRecord")), expected);
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 5);
    // The probe sees 25, 15 and then 5 files: two measurements that each lead to a pass, and a
    // third that stops the work.
    EXPECT_EQ(probes.load(), 3);

    // A new request after the worker ended starts it again.
    m_index->SetFreeSpaceProbe([](const QString&, quint64) { return -2; });
    // This probe never reports room, so the worker must stop by itself once the last 5 recordings
    // are gone instead of looping on.
    m_index->StartCleanup(GetParam().which, true);
    EXPECT_TRUE(Remaining(QStringLiteral("ManualRecord")).isEmpty());
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 0);
}

// A snapshot or a starting recording asks for a clean-up; with space enough on the drive no
// finished recording goes, nor its row.
TEST_P(Cleanup, KeepsRecordingsWhileTheDriveHasSpace)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + i * 60, kBase + i * 60 + 59,
                                               MakeFile(QStringLiteral("ManualRecord/r%1.h264").arg(i)))));
    m_index->SetFreeSpaceProbe([](const QString&, quint64) { return 0; });
    m_index->StartCleanup(GetParam().which, true);
    EXPECT_EQ(Remaining(QStringLiteral("ManualRecord")).size(), 3);
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 3);
}

INSTANTIATE_TEST_SUITE_P(Drives, Cleanup,
                         ::testing::Values(CleanupCase{CLEANUP_RECORD_DRIVE, "record"},
                                           CleanupCase{CLEANUP_PICTURE_DRIVE, "picture"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OverwriteCase
{
    int which;
    bool overwrite;
    // Decides what the disk space hook reports: no free space at all when true, 50000 MiB when
    // false, far above the small minimum.
    bool full;
    const char* name;
};

class CleanupOverwrite : public StorageIndexTest, public ::testing::WithParamInterface<OverwriteCase>
{
protected:
    void TearDown() override
    {
        // The hook is set through a free function and outlives the fixture, so it would answer for
        // later tests too. Clearing it here also covers a test body that a failed ASSERT left
        // early.
        SetDiskSpaceHook(nullptr);
        StorageIndexTest::TearDown();
    }
};

// Whichever side asks (a recording that starts or a disk running low on the record side, an
// alarm's snapshot on the picture side), finished recordings go only when the operator allowed
// overwriting and the disk is short of room; the free space is the file system's own answer.
TEST_P(CleanupOverwrite, DeletesRecordingsOnlyWithOverwriteOnAFullDisk)
{
    const OverwriteCase c = GetParam();
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + i * 60, kBase + i * 60 + 59,
                                               MakeFile(QStringLiteral("ManualRecord/r%1.h264").arg(i)))));
    m_overwrite = c.overwrite;
    // Passes the question on to DiskFreeOfPath instead of giving a ready answer, so the comparison
    // with the minimum is tested too; only the figures beneath it come from the hook.
    m_index->SetFreeSpaceProbe([](const QString& path, quint64 minMb)
                               { return DiskFreeOfPath(path, minMb); });
    SetDiskSpaceHook(
        [full = c.full](const QString&, DiskSpace& space)
        {
            space = DiskRoom::WithRoom(full ? 0 : 50000 * DiskRoom::kMiB);
            return true;
        });
    // The line that says overwriting kept the recordings comes only when room was needed.
    static QMutex linesMutex;
    // Static because a Qt message handler is a plain function pointer, and a lambda that captures
    // cannot become one. The list therefore lasts from one case to the next and has to be emptied
    // first. The mutex is needed because messages can come from the clean-up's thread.
    static QStringList lines;
    {
        QMutexLocker lock(&linesMutex);
        lines.clear();
    }
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text)
        {
            QMutexLocker lock(&linesMutex);
            lines << text;
        });
    m_index->StartCleanup(c.which, true);
    // Put back before the checks, so that their own output and later tests go to the former
    // handler again.
    qInstallMessageHandler(before);
    EXPECT_FALSE(m_index->isRunning());
    // A picture's side deletes only where that gives the picture its room: these small recordings
    // on a disk that stays full would not.
    const qsizetype left = c.overwrite && c.full && c.which == CLEANUP_RECORD_DRIVE ? 0 : 12;
    // Of the eight cases only the record side with overwriting on and a full disk reaches 0, which
    // takes a pass of 10 and one of 2. The other seven keep all 12.
    EXPECT_EQ(Remaining(QStringLiteral("ManualRecord")).size(), left);
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), left);
    QMutexLocker lock(&linesMutex);
    // One line is expected for the whole clean-up, not one for each of the 12 recordings kept.
    EXPECT_EQ(lines.filter(QStringLiteral("overwriting is off")).size(), !c.overwrite && c.full ? 1 : 0)
        << lines.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SideOverwriteFull, CleanupOverwrite,
    ::testing::Values(OverwriteCase{CLEANUP_RECORD_DRIVE, false, false, "record_keep_room"},
                      OverwriteCase{CLEANUP_RECORD_DRIVE, false, true, "record_keep_full"},
                      OverwriteCase{CLEANUP_RECORD_DRIVE, true, false, "record_overwrite_room"},
                      OverwriteCase{CLEANUP_RECORD_DRIVE, true, true, "record_overwrite_full"},
                      OverwriteCase{CLEANUP_PICTURE_DRIVE, false, false, "picture_keep_room"},
                      OverwriteCase{CLEANUP_PICTURE_DRIVE, false, true, "picture_keep_full"},
                      OverwriteCase{CLEANUP_PICTURE_DRIVE, true, false, "picture_overwrite_room"},
                      OverwriteCase{CLEANUP_PICTURE_DRIVE, true, true, "picture_overwrite_full"}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording indexed on the full drive that another file system holds now (its folder was
// mounted since) frees nothing there: it stays, with its row.
TEST_F(StorageIndexTest, CleanupDeletesOnlyOnTheFileSystemShortOfRoom)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/vistrel-index-XXXXXX"));
    // Without a second file system the two groups of files would share one drive and the test
    // would prove nothing, so it is skipped.
    if (!other.isValid() || DriveOfPath(other.path()).isEmpty() ||
        DriveOfPath(other.path()) == DriveOfPath(m_dir.path()))
        GTEST_SKIP() << "no second file system (/dev/shm) beside the temporary folder";
    // More of them than one pass reads: they must not stand in front of this drive's own for ever.
    QStringList elsewhere;
    // With passes of 10 this makes 11 files starting at 0 to 10 seconds, all older than own.h264
    // at 50. A pass that took just the 10 oldest rows would never reach the one file that may go.
    for (int i = 0; i <= CStorageIndex::kRowsPerPass; ++i)
    {
        elsewhere << other.filePath(
            QStringLiteral("01_Gate_1_20240105_0930%1.h264").arg(i, 2, 10, QLatin1Char('0')));
        QFile f(elsewhere.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + i, kBase + i + 1, elsewhere.last())));
    }
    const QString own = MakeFile(QStringLiteral("ManualRecord/own.h264"));
    ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + 50, kBase + 51, own)));
    {
        CSqlConnection c(QStringLiteral("inspect"), m_index->FilePath());
        QSqlQuery q(QSqlDatabase::database(c.Name(), false));
        // AddFile stored the drive each file is really on. Overwriting the column for all rows
        // produces the state the test needs: rows that name this drive while their files are on
        // another.
        q.prepare(QStringLiteral("UPDATE ManualRecord SET fileDriver = ?"));
        q.addBindValue(DriveOfPath(m_dir.path()));
        ASSERT_TRUE(q.exec());
    }
    m_index->SetFoldersSource(
        [this, backup = other.path()]
        {
            StorageFolders f;
            f.manualRecordPath = m_dir.filePath(QStringLiteral("ManualRecord"));
            f.picturePath = m_dir.filePath(QStringLiteral("Picture"));
            // Makes the other folder one of the configured ones, so its files are not kept merely
            // for lying outside the folders. The drive they are on now has to be what decides.
            f.backupRecordPath = backup;
            f.overwrite = true;
            return f;
        });
    m_index->SetFreeSpaceProbe([](const QString&, quint64) { return -2; });
    m_index->StartCleanup(CLEANUP_RECORD_DRIVE, true);
    for (const QString& path : elsewhere)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), elsewhere.size());
}

TEST_F(StorageIndexTest, CleanupKeepsRecordingsWhenSpaceCannotBeMeasured)
{
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase + i, kBase + i + 1,
                                               MakeFile(QStringLiteral("ManualRecord/r%1.h264").arg(i)))));
    // An answer of -1 means that the space could not be measured, unlike -2, which means too
    // little. Deleting on -1 would lose recordings on a drive that may have plenty of room.
    m_index->SetFreeSpaceProbe([](const QString&, quint64) { return -1; });
    m_index->StartCleanup(CLEANUP_RECORD_DRIVE, true);
    EXPECT_EQ(Remaining(QStringLiteral("ManualRecord")).size(), 25);
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 25);
}

TEST_F(StorageIndexTest, CleanupDeletesOnlyRecordingsInsideTheFolders)
{
    const QString outside = MakeFile(QStringLiteral("Elsewhere/precious.doc"));
    const QString target = MakeFile(QStringLiteral("Elsewhere/target.doc"));
    const QString link = m_dir.filePath(QStringLiteral("ManualRecord/link.h264"));
    ASSERT_TRUE(QFile::link(target, link));
    // The text begins with the recording folder but leads out of it through the parent folder, so
    // a comparison of the beginnings of paths would wrongly accept it.
    const QString sneaky = m_dir.filePath(QStringLiteral("ManualRecord/../Elsewhere/precious.doc"));
    const QString subfolder = m_dir.filePath(QStringLiteral("ManualRecord/sub"));
    ASSERT_TRUE(QDir().mkpath(subfolder));
    const QString own = MakeFile(QStringLiteral("ManualRecord/own.h264"));
    // Five rows are indexed, and only own is a regular file that lies inside the folder. The
    // others are a file outside, a link to one, a path that leads out, and a folder.
    for (const QString& p : {outside, link, sneaky, subfolder, own})
        ASSERT_TRUE(m_index->AddFile(Recording(7, 0, 4, kBase, kBase + 1, p)));

    m_index->SetFreeSpaceProbe([](const QString&, quint64) { return -2; });
    m_index->StartCleanup(CLEANUP_RECORD_DRIVE, true);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(link).isSymLink()); // the link itself is not ours either
    EXPECT_TRUE(QFileInfo(subfolder).isDir());
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(Rows(QStringLiteral("ManualRecord")), 0); // every row was dropped
}

TEST_F(StorageIndexTest, SnapshotsAreNeverCleanedUp)
{
    Record_File_Info shot = Recording(3, 2, 0, kBase, kBase, MakeFile(QStringLiteral("Picture/a.jpg")));
    shot.picture = 1;
    ASSERT_TRUE(m_index->AddFile(shot));
    m_index->SetFreeSpaceProbe([](const QString&, quint64) { return -2; });
    // Room stays short and there are no recordings to delete, so the snapshot is all that could
    // go. Both its file and its row must stay.
    m_index->StartCleanup(CLEANUP_PICTURE_DRIVE, true);
    EXPECT_EQ(Remaining(QStringLiteral("Picture")).size(), 1);
    EXPECT_EQ(Rows(QStringLiteral("Picture")), 1);
}
} // namespace
