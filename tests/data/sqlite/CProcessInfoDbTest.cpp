#include "CProcessInfoDb.h"
#include "CSqlConnection.h"
#include "SqlHelpers.h"
#include "tests/FileSizeLimit.h"
#include "tests/common/RestWakes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// Shaped like the alarm table's row record: the database must leave id and read flag alone.
struct NoticeEntry
{
    qint32 nId = 0;
    qint32 nDevId = 0;
    quint8 nInput = 0;
    quint8 nAlarmType = 0;
    quint8 nRead = 0;
    qint32 nTime = 0;
};

const qint64 kBase = QDateTime(QDate(2024, 3, 10), QTime(12, 0, 0), Qt::LocalTime).toSecsSinceEpoch();

class ProcessInfoDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<CProcessInfoDb>(UniqueConnectionName(QStringLiteral("ProcessInfoTest")));
        m_db->SetFilePath(m_dir.filePath(QStringLiteral("ProcessInfo.db")));
        m_db->SetUserNameSource([this] { return m_user; });
        m_db->SetRetentionSource([this] { return m_days; });
        m_db->SetClock([this] { return m_now; });
        ASSERT_TRUE(m_db->Open());
        m_db->StopThreads(); // purges are driven by hand unless a test starts the worker
        m_db->CreateTables();
    }

    QStringList Tables() const
    {
        CSqlConnection c(QStringLiteral("inspect"), m_db->FilePath());
        QStringList names = QSqlDatabase::database(c.Name(), false).tables();
        names.sort();
        return names;
    }

    int Count(const QString& table) const
    {
        CSqlConnection c(QStringLiteral("inspect"), m_db->FilePath());
        QSqlQuery q(QSqlDatabase::database(c.Name(), false));
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuoteIdentifier(table))) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // Frames in the write-ahead log (every commit appends at least one), after EmptyLog.
    int LogFrames(const char* mode = "PASSIVE") const
    {
        CSqlConnection c(QStringLiteral("inspect"), m_db->FilePath());
        QSqlQuery q(QSqlDatabase::database(c.Name(), false));
        if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(QLatin1String(mode))) || !q.next())
            return -1;
        return q.value(1).toInt();
    }
    void EmptyLog() const { ASSERT_EQ(LogFrames("TRUNCATE"), 0); }

    std::vector<AlarmLogRow> Query(const AlarmLogQuery& query)
    {
        std::vector<AlarmLogRow> out(static_cast<size_t>(qMax(query.limit, 1)));
        const int n = m_db->QueryAlarms(query, out.data());
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return out;
    }

    QTemporaryDir m_dir;
    QString m_user = QStringLiteral("admin");
    CProcessInfoDb::RetentionDays m_days{30, 10};
    qint64 m_now = kBase;
    std::unique_ptr<CProcessInfoDb> m_db;
};

TEST_F(ProcessInfoDbTest, EmptyFileNameDoesNotOpenATemporaryDatabase)
{
    CProcessInfoDb db(UniqueConnectionName(QStringLiteral("ProcessInfoEmpty")));
    db.SetFilePath(QString());
    db.SetUserNameSource([] { return QStringLiteral("admin"); });
    EXPECT_FALSE(db.Open());
    EXPECT_FALSE(db.IsOpen());
    db.CreateTables();
    EXPECT_FALSE(db.InsertAlarm(AlarmLogRow{1, 0, 0, kBase}));
    AlarmLogRow out[1];
    EXPECT_EQ(db.QueryAlarms(AlarmLogQuery{QString(), 0, -1, 0, 0, kBase * 2, 1}, out), -1);
    db.StopThreads();
}

TEST_F(ProcessInfoDbTest, TablesPerUserAndDropOnlyHis)
{
    m_user = QStringLiteral("bob");
    m_db->CreateTables();
    m_db->CreateTables(); // again: no effect
    EXPECT_EQ(Tables(), (QStringList{QStringLiteral("adminalarm"), QStringLiteral("adminoperater"),
                                     QStringLiteral("bobalarm"), QStringLiteral("boboperater"),
                                     QStringLiteral("sqlite_sequence")}));
    m_db->DropTables(QStringLiteral("bob"));
    EXPECT_EQ(Tables(), (QStringList{QStringLiteral("adminalarm"), QStringLiteral("adminoperater"),
                                     QStringLiteral("sqlite_sequence")}));
}

TEST_F(ProcessInfoDbTest, UserNamesNeverChangeTheStatement)
{
    // Valid as a user name, hostile as SQL: it must stay one quoted table name.
    m_user = QStringLiteral("x\"; DROP TABLE \"adminalarm\"; --");
    m_db->CreateTables();
    EXPECT_TRUE(m_db->InsertAlarm(AlarmLogRow{1, 2, 3, kBase}));
    EXPECT_EQ(Count(m_user + QStringLiteral("alarm")), 1);
    EXPECT_TRUE(Tables().contains(QStringLiteral("adminalarm")));
    m_db->DropTables(m_user);
    EXPECT_TRUE(Tables().contains(QStringLiteral("adminalarm")));
    EXPECT_FALSE(Tables().contains(m_user + QStringLiteral("alarm")));

    // Names that cannot be user names are refused outright.
    for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("..x"), QStringLiteral("tab\tname")})
    {
        m_user = bad;
        m_db->CreateTables();
        EXPECT_FALSE(m_db->InsertAlarm(AlarmLogRow{1, 2, 3, kBase}));
        EXPECT_FALSE(m_db->InsertOperation(kBase, "line"));
        AlarmLogRow out[1];
        EXPECT_EQ(m_db->QueryAlarms(AlarmLogQuery{QString(), 0, -1, 3, 0, kBase * 2, 1}, out), -1);
    }
    m_user = QStringLiteral("admin");
    m_db->DropTables(QStringLiteral("a/b"));
    EXPECT_EQ(Tables().size(), 3);
}

struct AlarmCase
{
    const char* what;
    qint32 device;
    qint32 channel;
    qint32 type;
    qint64 startOffset;
    qint64 endOffset;
    qint32 limit;
    std::vector<qint64> expectedOffsets; // times of the rows returned, in insertion order
};

class AlarmQuery : public ProcessInfoDbTest, public ::testing::WithParamInterface<AlarmCase>
{
};

TEST_P(AlarmQuery, Filters)
{
    const AlarmLogRow rows[] = {
        {12, 3, ALARM_LOG_DISCONNECT, kBase + 0}, {12, 5, ALARM_LOG_DISCONNECT, kBase + 10},
        {12, 3, ALARM_LOG_MOTION, kBase + 20},    {13, 3, ALARM_LOG_MOTION, kBase + 30},
        {12, 4, ALARM_LOG_MOTION, kBase + 40},    {13, 3, ALARM_LOG_DISCONNECT, kBase + 50},
    };
    for (const AlarmLogRow& r : rows)
        ASSERT_TRUE(m_db->InsertAlarm(r));
    const AlarmCase& c = GetParam();
    const auto found = Query(AlarmLogQuery{QString(), c.device, c.channel, c.type, kBase + c.startOffset,
                                           kBase + c.endOffset, c.limit});
    std::vector<qint64> offsets;
    for (const AlarmLogRow& r : found)
        offsets.push_back(r.time - kBase);
    EXPECT_EQ(offsets, c.expectedOffsets) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmQuery,
    ::testing::Values(AlarmCase{"disconnects of a device ignore the channel", 12, 3, 7, 0, 100, 200, {0, 10}},
                      AlarmCase{"device 0 ignores the channel", 0, 3, 1, 0, 100, 200, {20, 30, 40}},
                      AlarmCase{"every channel of a device", 12, -1, 1, 0, 100, 200, {20, 40}},
                      AlarmCase{"one channel of a device", 12, 3, 1, 0, 100, 200, {20}},
                      AlarmCase{"start included", 0, -1, 1, 20, 100, 200, {20, 30, 40}},
                      AlarmCase{"end excluded", 0, -1, 1, 0, 40, 200, {20, 30}},
                      AlarmCase{"start equal to end", 0, -1, 1, 20, 20, 200, {}},
                      AlarmCase{"limit", 0, -1, 1, 0, 100, 2, {20, 30}},
                      AlarmCase{"limit zero", 0, -1, 1, 0, 100, 0, {}}));

TEST_F(ProcessInfoDbTest, NegativeDeviceOrNoOutputFails)
{
    AlarmLogRow out[1];
    EXPECT_EQ(m_db->QueryAlarms(AlarmLogQuery{QString(), -1, -1, 0, 0, kBase * 2, 1}, out), -1);
    EXPECT_EQ(m_db->QueryAlarms(AlarmLogQuery{QString(), 0, -1, 0, 0, kBase * 2, 1},
                                static_cast<AlarmLogRow*>(nullptr)),
              -1);
}

TEST_F(ProcessInfoDbTest, AlarmEntriesRoundTripAndDelete)
{
    NoticeEntry e;
    e.nDevId = 12;
    e.nInput = 3;
    e.nAlarmType = ALARM_LOG_MOTION;
    e.nTime = static_cast<qint32>(kBase + 5);
    ASSERT_TRUE(m_db->InsertAlarm(e));
    ASSERT_TRUE(m_db->InsertAlarm(AlarmLogRow{14, 0, ALARM_LOG_MOTION, kBase + 6}));

    NoticeEntry out[4];
    out[0].nId = 77;
    out[0].nRead = 1;
    ASSERT_EQ(m_db->QueryAlarms(AlarmLogQuery{QString(), 12, 3, ALARM_LOG_MOTION, kBase, kBase + 60, 4}, out),
              1);
    EXPECT_EQ(out[0].nDevId, 12);
    EXPECT_EQ(out[0].nInput, 3);
    EXPECT_EQ(out[0].nTime, e.nTime);
    EXPECT_EQ(out[0].nId, 77); // caller's fields untouched
    EXPECT_EQ(out[0].nRead, 1);

    EXPECT_TRUE(m_db->DeleteAlarm(e));
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 1);
    EXPECT_TRUE(m_db->DeleteDeviceAlarms(14));
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 0);
}

TEST_F(ProcessInfoDbTest, OperationLinesSearchAndCutAtCharacterBoundary)
{
    // 254 ASCII bytes then a two-byte character: 256 bytes, so the 255-byte cut must drop
    // the whole character.
    const QByteArray longLine = QByteArray(254, 'a') + "\xc3\xa9";
    ASSERT_TRUE(m_db->InsertOperation(kBase, "User admin login"));
    ASSERT_TRUE(m_db->InsertOperation(kBase + 30, longLine));
    ASSERT_TRUE(m_db->InsertOperation(kBase + 60, "later"));

    NoticeEntry entries[3];
    OperationLogLineOf<NoticeEntry> lines[3];
    for (int i = 0; i < 3; ++i)
        lines[i].entry = &entries[i];
    ASSERT_EQ(m_db->QueryOperations(QString(), kBase, kBase + 60, lines, 3), 2);
    EXPECT_STREQ(lines[0].text, "User admin login");
    EXPECT_EQ(entries[0].nTime, kBase);
    EXPECT_EQ(QByteArray(lines[1].text), QByteArray(254, 'a'));
    EXPECT_EQ(entries[1].nTime, kBase + 30);
    EXPECT_EQ(m_db->QueryOperations(QStringLiteral("admin"), kBase, kBase + 61, lines, 1), 1);
    EXPECT_EQ(m_db->QueryOperations(QStringLiteral("nobody"), kBase, kBase + 61, lines, 3), -1);
    EXPECT_EQ(m_db->QueryOperations(QString(), kBase, kBase + 61,
                                    static_cast<OperationLogLineOf<NoticeEntry>*>(nullptr), 3),
              -1);

    OperationLogLineOf<NoticeEntry> line;
    NoticeEntry when;
    when.nTime = static_cast<qint32>(kBase + 90);
    line.entry = &when;
    CopyTextField(line.text, sizeof(line.text), QStringLiteral("from the table"));
    EXPECT_TRUE(m_db->InsertOperation(line));
    EXPECT_TRUE(m_db->DeleteOperation(kBase + 30));
    EXPECT_EQ(Count(QStringLiteral("adminoperater")), 3);
}

TEST_F(ProcessInfoDbTest, PurgeByRetentionAtExactBoundary)
{
    const qint64 day = 86400;
    m_days = {3, 10};
    ASSERT_TRUE(m_db->InsertOperation(kBase - 10 * day, "exactly ten days"));
    ASSERT_TRUE(m_db->InsertOperation(kBase - 10 * day + 1, "a second younger"));
    ASSERT_TRUE(m_db->InsertAlarm(AlarmLogRow{1, 0, 0, kBase - 3 * day}));
    ASSERT_TRUE(m_db->InsertAlarm(AlarmLogRow{1, 0, 0, kBase - 3 * day + 1}));
    m_user = QStringLiteral("bob"); // another user's rows stay while he is not logged in
    m_db->CreateTables();
    ASSERT_TRUE(m_db->InsertAlarm(AlarmLogRow{1, 0, 0, kBase - 300 * day}));
    m_user = QStringLiteral("admin");

    EXPECT_TRUE(m_db->PurgeCheck(kBase));
    EXPECT_EQ(Count(QStringLiteral("adminoperater")), 1);
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 1);
    EXPECT_EQ(Count(QStringLiteral("bobalarm")), 1);

    EXPECT_FALSE(m_db->PurgeCheck(kBase + CProcessInfoDb::kPurgeIntervalSecs - 1));
    EXPECT_TRUE(m_db->PurgeCheck(kBase + CProcessInfoDb::kPurgeIntervalSecs));
    // The clock was set back before the last purge: the difference is huge unsigned, so it purges.
    EXPECT_TRUE(m_db->PurgeCheck(kBase - 1000));
    EXPECT_EQ(m_db->PurgeCount(), 3);
}

TEST_F(ProcessInfoDbTest, WorkerPurgesOnItsOwnConnection)
{
    ASSERT_TRUE(m_db->InsertOperation(kBase - 20 * 86400, "old"));
    ASSERT_TRUE(m_db->InsertOperation(kBase, "new"));
    m_db->SetPassPauseMs(1);
    m_db->StartThreads();
    ASSERT_TRUE(m_db->WaitForPurges(1, 20000));
    m_db->StopThreads();
    EXPECT_EQ(Count(QStringLiteral("adminoperater")), 1);
    // Between its checks the worker sleeps in one wait, which the stop cuts short.
    m_db->SetPassPauseMs(1000);
    m_db->StartThreads();
    for (const RestVerdict& v : WatchAtRest({{"purge", [&] { return m_db->PurgeWakes(); }}}, kRestWatchMs))
        EXPECT_LE(v.timedWakes, v.allowed) << v.name << " woke between its checks";
    const WakeCount::Counts before = m_db->PurgeWakes();
    m_db->StopThreads();
    EXPECT_TRUE(WokenByCall(before, m_db->PurgeWakes()));
    EXPECT_EQ(m_db->PurgeCount(), 1);
}
// Counts the refusals handed to the listener while it lives.
class FaultListener
{
public:
    explicit FaultListener(CProcessInfoDb& db) : m_db(db)
    {
        m_db.SetWriteFaultListener([this] { ++m_calls; });
    }
    ~FaultListener() { m_db.SetWriteFaultListener({}); }
    int Calls() const { return m_calls; }

private:
    CProcessInfoDb& m_db;
    int m_calls = 0;
};

// A disk with no room for the log's next page: the rows are dropped, the first refusal is handed
// out once with its reason, and once there is room the next alarm and operator rows are written.
// A new login hears of it again.
TEST_F(ProcessInfoDbTest, RowsRefusedForWantOfRoomAreToldOnceAndWrittenOnceThereIsRoom)
{
    ASSERT_TRUE(m_db->InsertAlarm(AlarmLogRow{1, 0, 0, kBase}));
    FaultListener listener(*m_db);
    {
        FileSizeLimit full(1); // every write past the first byte of a file fails, as on a full disk
        EXPECT_FALSE(m_db->InsertAlarm(AlarmLogRow{2, 0, 0, kBase + 1}));
        EXPECT_TRUE(m_db->IsFailingWrites());
        EXPECT_EQ(listener.Calls(), 1);
        const CProcessInfoDb::WriteFaultNotice told = m_db->TakeUntoldWriteFault();
        EXPECT_EQ(told.fault, CProcessInfoDb::WriteFault::NoRoom);
        EXPECT_EQ(told.filePath, m_db->FilePath());
        EXPECT_FALSE(told.detail.isEmpty());
        // A second refused row tells nothing more; a pass of the retry pause changes nothing.
        m_now += CProcessInfoDb::kReopenPauseSecs;
        EXPECT_FALSE(m_db->InsertOperation(kBase + 2, "refused too"));
        EXPECT_EQ(listener.Calls(), 1);
        EXPECT_EQ(m_db->TakeUntoldWriteFault().fault, CProcessInfoDb::WriteFault::None);
    }
    EXPECT_TRUE(m_db->InsertAlarm(AlarmLogRow{3, 0, 0, kBase + 3}));
    EXPECT_FALSE(m_db->IsFailingWrites());
    EXPECT_TRUE(m_db->InsertOperation(kBase + 4, "written again"));
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 2); // the refused rows are not kept back
    EXPECT_EQ(Count(QStringLiteral("adminoperater")), 1);
    EXPECT_EQ(listener.Calls(), 1);

    // The next login is told afresh.
    ASSERT_TRUE(m_db->Open());
    m_db->StopThreads();
    {
        FileSizeLimit full(1);
        EXPECT_FALSE(m_db->InsertOperation(kBase + 5, "refused after the next login"));
    }
    EXPECT_EQ(listener.Calls(), 2);
    EXPECT_EQ(m_db->TakeUntoldWriteFault().fault, CProcessInfoDb::WriteFault::NoRoom);
}

// A burst of rows held together is one commit, one sync of the file, where a row at a time
// syncs it once a row; nothing is lost on the way.
TEST_F(ProcessInfoDbTest, HeldRowsAreWrittenInOneCommit)
{
    EmptyLog();
    for (int i = 0; i < 200; ++i)
        m_db->HoldAlarm(AlarmLogRow{i + 1, 0, ALARM_LOG_DISCONNECT, kBase + i});
    m_db->HoldOperation(kBase, "a line among them");
    EXPECT_EQ(m_db->WriteHeldRows(), 0);
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 200);
    EXPECT_EQ(Count(QStringLiteral("adminoperater")), 1);
    EXPECT_LT(LogFrames(), 20);          // one row a commit: at least 201 frames
    EXPECT_EQ(m_db->WriteHeldRows(), 0); // nothing held any more
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 200);
}

// Rows held and not yet written reach the file before any other use of the log: a search finds
// them, a device's deletion takes them with it, and a close does not lose them.
TEST_F(ProcessInfoDbTest, HeldRowsReachTheFileBeforeAnyOtherUseOfTheLog)
{
    m_db->HoldAlarm(AlarmLogRow{7, 0, ALARM_LOG_MOTION, kBase});
    EXPECT_EQ(Query(AlarmLogQuery{QString(), 7, 0, ALARM_LOG_MOTION, kBase, kBase + 60, 4}).size(), 1u);

    m_db->HoldAlarm(AlarmLogRow{8, 0, ALARM_LOG_MOTION, kBase});
    EXPECT_TRUE(m_db->DeleteDeviceAlarms(8));
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 1);

    m_db->HoldOperation(kBase, "held at the close");
    m_db->Close();
    EXPECT_EQ(Count(QStringLiteral("adminoperater")), 1);
}

// A disk with no room for a burst of held rows: every row of it is counted as not written and the
// refusal is told as a refused row is; the rows after it are written.
TEST_F(ProcessInfoDbTest, HeldRowsTheDiskRefusesAreCountedAndTold)
{
    ASSERT_TRUE(m_db->InsertAlarm(AlarmLogRow{1, 0, 0, kBase}));
    FaultListener listener(*m_db);
    {
        FileSizeLimit full(1);
        for (int i = 0; i < 50; ++i)
            m_db->HoldAlarm(AlarmLogRow{2, 0, 0, kBase + i});
        m_db->HoldOperation(kBase, "refused with them");
        EXPECT_EQ(m_db->WriteHeldRows(), 51);
        EXPECT_TRUE(m_db->IsFailingWrites());
    }
    EXPECT_EQ(listener.Calls(), 1);
    EXPECT_EQ(m_db->TakeUntoldWriteFault().fault, CProcessInfoDb::WriteFault::NoRoom);
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 1);
    m_db->HoldAlarm(AlarmLogRow{3, 0, 0, kBase + 60});
    EXPECT_EQ(m_db->WriteHeldRows(), 0);
    EXPECT_FALSE(m_db->IsFailingWrites());
    EXPECT_EQ(Count(QStringLiteral("adminalarm")), 2);
}

// A log file that cannot be written at login (its write-ahead log cannot be made; a read-only
// folder does the same to a user who does not run as root): the new user's tables are missing too.
// The refusal is told once as the file not being writable; once the file can be written, the
// tables are made and the next rows are written.
TEST_F(ProcessInfoDbTest, RowsRefusedByAFileThatCannotBeWrittenAreWrittenOnceItCanBe)
{
    m_db->Close();
    const QString wal = m_db->FilePath() + QStringLiteral("-wal");
    ASSERT_FALSE(QFile::exists(wal)); // the last connection's close took it in
    ASSERT_TRUE(QDir().mkdir(wal));
    m_user = QStringLiteral("bob");
    m_db->Open();
    m_db->StopThreads();
    m_db->CreateTables();
    FaultListener listener(*m_db);
    EXPECT_FALSE(m_db->InsertOperation(kBase, "refused"));
    EXPECT_FALSE(m_db->InsertAlarm(AlarmLogRow{1, 0, 0, kBase}));
    EXPECT_EQ(listener.Calls(), 1);
    EXPECT_EQ(m_db->TakeUntoldWriteFault().fault, CProcessInfoDb::WriteFault::NotWritable);

    ASSERT_TRUE(QDir().rmdir(wal));
    m_now += CProcessInfoDb::kReopenPauseSecs;
    EXPECT_TRUE(m_db->InsertOperation(kBase + 1, "written again"));
    EXPECT_TRUE(m_db->InsertAlarm(AlarmLogRow{1, 0, 0, kBase + 1}));
    EXPECT_FALSE(m_db->IsFailingWrites());
    EXPECT_EQ(Count(QStringLiteral("boboperater")), 1);
    EXPECT_EQ(Count(QStringLiteral("bobalarm")), 1);
    EXPECT_EQ(listener.Calls(), 1);
}
} // namespace
