// The live recordings a record folder holds, found by their names for the rows a kill kept their
// close from giving: which files are taken, for which device and channel, and which are left and
// named in the log.
#include "LiveRecordFiles.h"
#include "MediaFileNames.h"

#include "core/TextField.h"
#include "data/CDataCenter.h"
#include "tests/common/StoreFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
QMutex g_linesMutex;
QStringList g_lines; // guarded by g_linesMutex

class LiveRecordFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_users.isValid());
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(StoreFixture::Load(QStringLiteral(VISTREL_TEST_FIXTURES "/media/named-recordings"),
                                       m_users.path()));
        {
            QMutexLocker lock(&g_linesMutex);
            g_lines.clear();
        }
        m_before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text)
            {
                QMutexLocker lock(&g_linesMutex);
                g_lines << text;
            });
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_before);
        CDataCenter::ReleaseInstance();
    }

    // A file of that many bytes, last changed at changedMs.
    QString Write(const QString& name, qint64 bytes, qint64 changedMs)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'v'));
        EXPECT_TRUE(file.flush()); // before the time is set: a later write would set it again
        EXPECT_TRUE(
            file.setFileTime(QDateTime::fromMSecsSinceEpoch(changedMs), QFileDevice::FileModificationTime));
        return path;
    }

    QList<Record_File_Info> Find(const QStringList& otherFolders = {})
    {
        LiveRecordSearch search;
        search.folder = m_folder.path();
        search.otherFolders = otherFolders;
        search.writtenBeforeMs = kStartMs;
        return FindLiveRecordFiles(search, [] { return false; });
    }

    static QStringList LinesNaming(const QString& text)
    {
        QMutexLocker lock(&g_linesMutex);
        return g_lines.filter(text);
    }

    // This run's start; the names' times lie an hour before it.
    const qint64 kStartMs = QDateTime(QDate(2024, 1, 5), QTime(10, 0)).toMSecsSinceEpoch();
    QTemporaryDir m_users;
    QTemporaryDir m_folder;
    QtMessageHandler m_before = nullptr;
};

// A record folder as a kill leaves it among other files: the recordings of devices the site holds
// under their name and family, last changed before this start, are taken, with the channel and start
// of their name and the end of their last change; every other file stays where it is, the ones that
// are recordings yet cannot be taken named in the log.
TEST_F(LiveRecordFiles, TakesTheRecordingsOfTheSiteLastChangedBeforeTheStart)
{
    enum Kind
    {
        Recording,
        Small,
        Folder,
        Link,
        ChangedSinceStart,
    };
    struct Case
    {
        const char* name;
        Kind kind;
        int device; // 0: not taken
        int channel;
        bool named; // in the log
    } cases[] = {
        {"01_Gate_ north_east_2_20240105_090000.h264", Recording, 5, 1, false},
        {"03_Gate_ north_east_1_20240105_090100.avi", Recording, 6, 0, false}, // same name, other family
        {"01_Yard_2_3_20240105_090200.h264", Recording, 10, 2, false},
        {"01_Hall_1_20240105_090300.h264", Recording, 0, 0, true},    // two devices are named so
        {"01_Nobody_1_20240105_090400.h264", Recording, 0, 0, false}, // no device of that name
        {"01_Yard_2_1_20240105_090500.h264", ChangedSinceStart, 0, 0, false},
        {"01_Yard_2_2_20240105_090600.h264", Small, 0, 0, true},
        {"01_Yard_2_4_20240105_090700.h264", Folder, 0, 0, true},
        {"01_Yard_2_4_20240105_090800.avi", Link, 0, 0, true},
        {"Yard_2_4_20240105_090900.h264", Recording, 0, 0, false}, // not a recording's name
        // The device's name stacks five marks on its last letter: a name keeps three of them now,
        // and one made before kept all five.
        {"01_Mast\xCC\x81\xCC\x81\xCC\x81_1_20240105_091000.h264", Recording, 11, 0, false},
        {"01_Mast\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81_2_20240105_091100.h264", Recording, 11, 1, false},
    };
    const qint64 bytes = 5000;
    QHash<QString, qint64> changedMs;
    for (const Case& c : cases)
    {
        const QString name = QString::fromUtf8(c.name);
        const qint64 changed = kStartMs - 600000 + 1000 * qint64(changedMs.size());
        changedMs.insert(name, changed);
        switch (c.kind)
        {
        case Recording:
            Write(name, bytes, changed);
            break;
        case Small:
            Write(name, kSmallestLiveRecordBytes - 1, changed);
            break;
        case Folder:
            ASSERT_TRUE(QDir(m_folder.path()).mkdir(name));
            break;
        case Link:
            ASSERT_TRUE(
                QFile::link(m_folder.filePath(QString::fromUtf8(cases[0].name)), m_folder.filePath(name)));
            break;
        case ChangedSinceStart:
            Write(name, bytes, kStartMs + 1);
            break;
        }
    }

    const QList<Record_File_Info> found = Find();
    QHash<QString, Record_File_Info> byName;
    for (const Record_File_Info& row : found)
    {
        const QString path = TextOfField(row.fileName, sizeof row.fileName);
        EXPECT_EQ(QFileInfo(path).path(), m_folder.path()) << path.toStdString();
        byName.insert(QFileInfo(path).fileName(), row);
    }
    EXPECT_EQ(found.size(), byName.size()) << "each file once";
    for (const Case& c : cases)
    {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_TRUE(QFileInfo::exists(m_folder.filePath(name)) ||
                    QFileInfo(m_folder.filePath(name)).isSymLink())
            << c.name << " is left where it is";
        EXPECT_EQ(LinesNaming(name).isEmpty(), !c.named) << c.name;
        if (c.device == 0)
        {
            EXPECT_FALSE(byName.contains(name)) << c.name;
            continue;
        }
        ASSERT_TRUE(byName.contains(name)) << c.name;
        const Record_File_Info& row = byName.value(name);
        LiveRecordName parts;
        ASSERT_TRUE(ParseLiveRecordFileName(name, parts));
        EXPECT_EQ(row.deviceId, c.device) << c.name;
        EXPECT_EQ(row.channel, c.channel) << c.name;
        EXPECT_EQ(row.recordType, 4) << c.name;
        EXPECT_EQ(row.picture, 0) << c.name;
        EXPECT_EQ(row.startTime, parts.startSecs) << c.name;
        EXPECT_EQ(row.endTime, changedMs.value(name) / 1000) << c.name;
        EXPECT_EQ(row.fileSize, bytes / 1024) << c.name;
        EXPECT_EQ(TextOfField(row.hostAddress, sizeof row.hostAddress),
                  QStringLiteral("127.0.0.%1").arg(c.device))
            << c.name;
    }
    EXPECT_EQ(LinesNaming(QStringLiteral("name no device of the site")).size(), 1);

    // A record folder that also takes downloads holds files named alike that are no recordings.
    EXPECT_TRUE(Find({QString(), m_folder.path() + QStringLiteral("/.")}).isEmpty());
}

// A recording the client may not read is not listed for a search that could not play it. Root reads
// any file: there the scan runs on a thread of its own that has given up root for a user the file
// shuts out (credentials set by the bare system call belong to the calling thread alone).
TEST_F(LiveRecordFiles, LeavesARecordingItCannotReadAndNamesIt)
{
    const QString name = QStringLiteral("01_Yard_2_1_20240105_090000.h264");
    const QString path = Write(name, 5000, kStartMs - 60000);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    // The folder is listed by anyone; only the file is shut.
    ASSERT_TRUE(QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                           QFileDevice::ExeOther));
    QList<Record_File_Info> found;
    bool dropped = true;
    std::thread scan(
        [&]
        {
            if (::geteuid() == 0)
            {
                const long nobody = 65534;
                dropped = ::syscall(SYS_setresgid, nobody, nobody, nobody) == 0 &&
                          ::syscall(SYS_setresuid, nobody, nobody, nobody) == 0;
                if (!dropped)
                    return;
            }
            found = Find();
        });
    scan.join();
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(LinesNaming(name).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(path));
}
} // namespace
