// The record of files kept aside: every file the keep-aside point moves is recorded once, with
// whose file it was, where it was and where it went, from any thread; a file that could not be
// moved is not recorded; the listener hears of each new entry.
#include "core/KeptAsideFiles.h"
#include "core/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{
// Makes the parent folders first, so tests can name files in folders that do not exist yet. The
// file is closed on return, so it is complete before anything moves it.
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The record and its listener are static and shared by the whole process, so each test empties
// them before and after itself. Without that, entries left by one test would change the counts of
// the next.
class KeptAsideFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        KeptAsideFiles::SetListener({});
        KeptAsideFiles::TakeUntold(); // what earlier tests left
        KeptAsideFiles::TakeNotListed();
    }
    void TearDown() override
    {
        // The listeners set by the tests capture local variables by reference, and those are gone
        // once the test body has returned, so the listener must be dropped here.
        KeptAsideFiles::SetListener({});
        KeptAsideFiles::TakeUntold();
        KeptAsideFiles::TakeNotListed();
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};
} // namespace

TEST_F(KeptAsideFilesTest, KeptAsideFileIsRecordedOnceWithWhereItWent)
{
    const QString path = Path(QStringLiteral("admin/data.xml"));
    WriteFile(path, "<DeviceInfo><Device");
    // KeepAside both moves the file and records the move; the test itself never calls Note. The
    // new name is the old path plus ".broken-" and a suffix, so the file stays in its folder.
    ASSERT_TRUE(OutsideFile::KeepAside(path));

    const QList<KeptAsideFiles::Entry> told = KeptAsideFiles::TakeUntold();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].kind, KeptAsideFiles::Kind::DeviceList);
    EXPECT_EQ(told[0].path, path);
    EXPECT_TRUE(told[0].aside.startsWith(path + QStringLiteral(".broken-"))) << told[0].aside.toStdString();
    EXPECT_TRUE(QFile::exists(told[0].aside));
    EXPECT_FALSE(QFile::exists(path));
    // Told once: the next look finds nothing new.
    EXPECT_TRUE(KeptAsideFiles::TakeUntold().isEmpty());
}

TEST_F(KeptAsideFilesTest, RefusalOfTheReaderIsRecordedOnce)
{
    // A FIFO where a store file belongs: refused without waiting, moved and recorded.
    const QString path = Path(QStringLiteral("TVWall.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray bytes;
    // The first read refuses the FIFO and moves it away, so the second finds no file and reports
    // Missing; that second status adds no entry.
    EXPECT_EQ(OutsideFile::ReadOrKeepAside(path, OutsideFile::kStoreBytes, bytes),
              OutsideFile::Status::NotRegular);
    // Read again: the name is free now, and nothing more is kept aside.
    EXPECT_EQ(OutsideFile::ReadOrKeepAside(path, OutsideFile::kStoreBytes, bytes),
              OutsideFile::Status::Missing);

    const QList<KeptAsideFiles::Entry> told = KeptAsideFiles::TakeUntold();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].kind, KeptAsideFiles::Kind::TvWall);
    EXPECT_EQ(told[0].path, path);
    // Asking whether the FIFO exists does not open it, so this line cannot block.
    EXPECT_TRUE(QFileInfo(told[0].aside).exists());
}

TEST_F(KeptAsideFilesTest, FileThatCouldNotBeMovedIsNotRecorded)
{
    EXPECT_FALSE(OutsideFile::KeepAside(Path(QStringLiteral("missing/data.xml"))));
    EXPECT_TRUE(KeptAsideFiles::TakeUntold().isEmpty());
}

TEST_F(KeptAsideFilesTest, SameMoveNotedTwiceIsOneEntry)
{
    int heard = 0;
    KeptAsideFiles::SetListener([&heard] { ++heard; });
    KeptAsideFiles::Note(QStringLiteral("/u/map.info"), QStringLiteral("/u/map.info.broken-1"));
    KeptAsideFiles::Note(QStringLiteral("/u/map.info"), QStringLiteral("/u/map.info.broken-1"));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(KeptAsideFiles::TakeUntold().size(), 1);
}

TEST_F(KeptAsideFilesTest, NothingOfAMoveStaysOnceTakenOrCounted)
{
    // Kept, each move would add to the record for the rest of the run, past the bound as well.
    const QString path = QStringLiteral("/u/map.info");
    const QString aside = QStringLiteral("/u/map.info.broken-1");
    KeptAsideFiles::Note(path, aside);
    ASSERT_EQ(KeptAsideFiles::TakeUntold().size(), 1);
    // Taking the entry also forgets the pair, so the same move counts as new here.
    KeptAsideFiles::Note(path, aside);
    EXPECT_EQ(KeptAsideFiles::TakeUntold().size(), 1);

    // Fills the record to its bound, so the two notes that follow find no room. Both are counted,
    // giving 2, though they name the same move: repeats are not merged past the bound.
    for (int i = 0; i < KeptAsideFiles::kMaxUntold; ++i)
        KeptAsideFiles::Note(QStringLiteral("/u/f%1").arg(i), QStringLiteral("/u/f%1.broken-1").arg(i));
    KeptAsideFiles::Note(path, aside);
    KeptAsideFiles::Note(path, aside);
    EXPECT_EQ(KeptAsideFiles::TakeNotListed(), 2);
}

TEST_F(KeptAsideFilesTest, FilesKeptAsideOnManyThreadsAreEachRecordedOnce)
{
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 8;
    std::atomic<int> heard{0};
    // The counter is atomic, so it holds whichever thread the listener is called on.
    KeptAsideFiles::SetListener([&heard] { heard.fetch_add(1); });
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kFilesEach; ++i)
            WriteFile(Path(QStringLiteral("t%1/f%2.xml").arg(t).arg(i)), "x");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [this, t]
            {
                for (int i = 0; i < kFilesEach; ++i)
                    OutsideFile::KeepAside(Path(QStringLiteral("t%1/f%2.xml").arg(t).arg(i)));
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QList<KeptAsideFiles::Entry> told = KeptAsideFiles::TakeUntold();
    EXPECT_EQ(told.size(), kThreads * kFilesEach);
    EXPECT_EQ(heard.load(), kThreads * kFilesEach);
    QSet<QString> paths;
    for (const KeptAsideFiles::Entry& entry : told)
    {
        paths.insert(entry.path);
        EXPECT_EQ(entry.kind, KeptAsideFiles::Kind::Other);
        EXPECT_TRUE(QFile::exists(entry.aside));
    }
    // Distinct paths are counted too: 32 entries alone would not show one file recorded twice and
    // another missed.
    EXPECT_EQ(paths.size(), kThreads * kFilesEach);
}

TEST_F(KeptAsideFilesTest, UntoldEntriesStopAtTheirBound)
{
    // The first kMaxUntold moves are listed and the last 5 only counted; a full record turns away
    // new entries rather than dropping old ones, so f0 is still there.
    for (int i = 0; i < KeptAsideFiles::kMaxUntold + 5; ++i)
        KeptAsideFiles::Note(QStringLiteral("/u/f%1").arg(i), QStringLiteral("/u/f%1.broken-1").arg(i));
    const QList<KeptAsideFiles::Entry> told = KeptAsideFiles::TakeUntold();
    ASSERT_EQ(told.size(), KeptAsideFiles::kMaxUntold);
    EXPECT_EQ(told.first().path, QStringLiteral("/u/f0")); // oldest first
    // The rest are counted, for one last word of them.
    EXPECT_EQ(KeptAsideFiles::TakeNotListed(), 5);
    // Reading the count sets it back to zero. Taking the list has also made room, so the next note
    // is listed again and not counted.
    EXPECT_EQ(KeptAsideFiles::TakeNotListed(), 0);
    KeptAsideFiles::Note(QStringLiteral("/u/again"), QStringLiteral("/u/again.broken-1"));
    EXPECT_EQ(KeptAsideFiles::TakeUntold().size(), 1);
    EXPECT_EQ(KeptAsideFiles::TakeNotListed(), 0);
}

TEST_F(KeptAsideFilesTest, OneFileIsTakenByItsPathAndTheOthersStay)
{
    KeptAsideFiles::Note(QStringLiteral("/u/admin/data.xml"), QStringLiteral("/u/admin/data.xml.broken-1"));
    KeptAsideFiles::Note(QStringLiteral("/u/admin/userinfo.xml"),
                         QStringLiteral("/u/admin/userinfo.xml.broken-1"));
    // The path is matched after tidying: "/u//admin/./userinfo.xml" finds the entry noted as
    // "/u/admin/userinfo.xml".
    const auto user = KeptAsideFiles::TakeUntold(QStringLiteral("/u//admin/./userinfo.xml"));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->aside, QStringLiteral("/u/admin/userinfo.xml.broken-1"));
    EXPECT_FALSE(KeptAsideFiles::TakeUntold(QStringLiteral("/u/admin/userinfo.xml")).has_value());
    const QList<KeptAsideFiles::Entry> rest = KeptAsideFiles::TakeUntold();
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest.first().path, QStringLiteral("/u/admin/data.xml"));
    EXPECT_EQ(KeptAsideFiles::ShownName(rest.first().path), QStringLiteral("admin/data.xml"));
    EXPECT_EQ(KeptAsideFiles::ShownAsideName(QStringLiteral("/u/admin/data.xml.broken-20240102-030405")),
              QStringLiteral("data.xml.broken-\u200B20240102-\u200B030405"));
}

struct KindCase
{
    const char* path;
    KeptAsideFiles::Kind kind;
};

class KeptAsideKind : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(KeptAsideKind, IsTakenFromTheFileName)
{
    EXPECT_EQ(KeptAsideFiles::KindOf(QString::fromUtf8(GetParam().path)), GetParam().kind);
}

// The exact file name decides: TVWall.xml is TvWall in the admin folder here as it is at the top
// of the temporary folder above, a capital D in Data.xml gives Other, and so does a further
// extension such as ".lock".
INSTANTIATE_TEST_SUITE_P(
    StoreFiles, KeptAsideKind,
    ::testing::Values(KindCase{"/x/User/admin/data.xml", KeptAsideFiles::Kind::DeviceList},
                      KindCase{"/x/User/op/MonitorScheme.xml", KeptAsideFiles::Kind::MonitorPlans},
                      KindCase{"/x/User/admin/TVWall.xml", KeptAsideFiles::Kind::TvWall},
                      KindCase{"/x/User/admin/maps/map.info", KeptAsideFiles::Kind::Map},
                      KindCase{"/x/User/admin/Data.xml", KeptAsideFiles::Kind::Other},
                      KindCase{"/x/User/admin/data.xml.lock", KeptAsideFiles::Kind::Other},
                      KindCase{"/x/User/Config.ini", KeptAsideFiles::Kind::Other}));
