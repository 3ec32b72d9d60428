#include "CProcessInfoDb.h"

#include "CSqlConnection.h"
#include "SqlHelpers.h"
#include "core/UserName.h"
#include "core/Utility.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>
#include <sys/resource.h>

#include <utility>
#include <vector>

namespace
{
const char kAlarmSuffix[] = "alarm";
const char kOperationSuffix[] = "operater";

// The SQLite handle under a Qt connection (the Qt driver and this code share the system library).
sqlite3* RawHandle(const QString& connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// A write refused with a disk I/O error on a file that can grow no further: the disk has almost no
// room left, or a database file is within a write of the process's file size limit (which makes
// the write fail as a full disk does, but is reported by SQLite as an I/O error).
bool NoRoomLeft(const QString& filePath)
{
    constexpr qint64 kWriteBytes = qint64(1) << 20; // past the largest write of one row
    DiskSpace space;
    if (DiskSpaceOf(QFileInfo(filePath).absolutePath(), space) && space.availableBytes < quint64(kWriteBytes))
        return true;
    rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    qint64 largest = 0;
    for (const char* suffix : {"", "-wal", "-journal"})
        largest = qMax(largest, QFileInfo(filePath + QLatin1String(suffix)).size());
    return qint64(limit.rlim_cur) < largest + kWriteBytes;
}

CProcessInfoDb::WriteFault FaultOf(int code, const QString& filePath)
{
    switch (code & 0xFF)
    {
    case SQLITE_FULL:
        return CProcessInfoDb::WriteFault::NoRoom;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return CProcessInfoDb::WriteFault::NotWritable;
    case SQLITE_IOERR:
        return NoRoomLeft(filePath) ? CProcessInfoDb::WriteFault::NoRoom : CProcessInfoDb::WriteFault::Failed;
    default:
        return CProcessInfoDb::WriteFault::Failed;
    }
}

// Types 4, 5 and 7 (disk full, disk error, disconnect) belong to the device, not a channel.
bool TypeHasChannel(int alarmType)
{
    return alarmType != ALARM_LOG_DISK_FULL && alarmType != ALARM_LOG_DISK_ERROR &&
           alarmType != ALARM_LOG_DISCONNECT;
}
} // namespace

const char* AlarmLogTypeKey(int alarmType)
{
    static const char* const keys[] = {"Alarm.AlarmSensor", "Alarm.Motion",    "Alarm.Shelter",
                                       "Alarm.Lost",        "Alarm.DiskFul",   "Alarm.DiskError",
                                       "Alarm.SoundDetect", "Alarm.Disconnect"};
    if (alarmType < 0 || alarmType > 7)
        return "";
    return keys[alarmType];
}

CProcessInfoDb::CProcessInfoDb(const QString& connectionName) : m_connectionName(connectionName)
{
}

CProcessInfoDb::~CProcessInfoDb()
{
    StopThreads();
    Close();
}

sqlite3_stmt* CProcessInfoDb::Prepared(CachedStatement& cache, const char* suffix, const char* sqlTemplate)
{
    sqlite3* handle = RawHandle(m_connectionName);
    const QString user = CurrentUser();
    if (cache.statement && handle == cache.handle && user == cache.user)
        return cache.statement;
    Forget(cache);
    QString table;
    if (!handle || !TableOf(user, suffix, table))
        return nullptr;
    const QByteArray sql = QString::fromLatin1(sqlTemplate).arg(table).toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &cache.statement, nullptr) != SQLITE_OK)
    {
        // The caller records the refusal, once for a run of them.
        sqlite3_finalize(cache.statement);
        cache.statement = nullptr;
        return nullptr;
    }
    cache.user = user;
    cache.handle = handle;
    return cache.statement;
}

void CProcessInfoDb::Forget(CachedStatement& cache)
{
    sqlite3_finalize(cache.statement);
    cache = CachedStatement{};
}

void CProcessInfoDb::ForgetStatements()
{
    Forget(m_insertAlarm);
    Forget(m_insertOperation);
}

sqlite3_stmt* CProcessInfoDb::BeginRow(CachedStatement& cache, const char* suffix, const char* sqlTemplate)
{
    ReopenWhileFailing();
    sqlite3_stmt* st = Prepared(cache, suffix, sqlTemplate);
    sqlite3* handle = RawHandle(m_connectionName);
    // Not made: the tables could not be created, or the file could not be read to find them. A file
    // that never opened was told of at login, and a name that is no user's has no table.
    if (!st && handle && IsValidUserName(CurrentUser()))
        NoteWriteFault(handle, sqlite3_extended_errcode(handle));
    return st;
}

bool CProcessInfoDb::FinishRow(CachedStatement& cache)
{
    const int rc = sqlite3_step(cache.statement);
    // The cause, before the reset makes it the statement's.
    const int code = sqlite3_extended_errcode(cache.handle);
    sqlite3_reset(cache.statement);
    sqlite3_clear_bindings(cache.statement);
    if (rc != SQLITE_DONE)
    {
        NoteWriteFault(cache.handle, code);
        Forget(cache); // prepared again next time
        return false;
    }
    if (m_failing)
    {
        qCInfo(lcSqlite) << "log database: rows are written again";
        m_failing = false;
    }
    return true;
}

void CProcessInfoDb::NoteWriteFault(sqlite3* handle, int code)
{
    const QString detail = QString::fromUtf8(sqlite3_errmsg(handle));
    if (!m_failing)
    {
        // Once per run of refusals: every row would say the same.
        qCWarning(lcSqlite) << "log database: rows are dropped until the file takes them again:" << detail;
        m_failing = true;
        m_lastReopen = Now();
    }
    QMutexLocker lock(&m_faultMutex);
    if (m_faultNoted)
        return;
    m_faultNoted = true;
    m_untoldFault = WriteFaultNotice{FaultOf(code, m_filePath), m_filePath, detail};
    if (m_faultListener)
        m_faultListener();
}

void CProcessInfoDb::ReopenWhileFailing()
{
    // Unsigned, as the purge: a clock set back does not hold the retry off for days.
    if (!m_failing || static_cast<quint64>(Now() - m_lastReopen) < static_cast<quint64>(kReopenPauseSecs))
        return;
    m_lastReopen = Now();
    ForgetStatements();
    if (OpenConnection())
        CreateTables();
}

CProcessInfoDb::WriteFaultNotice CProcessInfoDb::TakeUntoldWriteFault()
{
    QMutexLocker lock(&m_faultMutex);
    return std::exchange(m_untoldFault, WriteFaultNotice{});
}

void CProcessInfoDb::SetWriteFaultListener(std::function<void()> listener)
{
    QMutexLocker lock(&m_faultMutex);
    m_faultListener = std::move(listener);
}

bool CProcessInfoDb::Open()
{
    WriteHeldRows();
    ForgetStatements();
    // The data centre may be built before the application object: find the folder only now.
    if (!m_filePathSet)
        m_filePath = DefaultUserDatabasePath(QStringLiteral("ProcessInfo.db"));
    m_failing = false;
    {
        // A new login hears of refused rows afresh.
        QMutexLocker lock(&m_faultMutex);
        m_faultNoted = false;
        m_untoldFault = WriteFaultNotice{};
    }
    const bool ok = OpenConnection();
    StartThreads();
    return ok;
}

bool CProcessInfoDb::OpenConnection()
{
    const bool ok = CSqlConnection::OpenNamed(m_connectionName, m_filePath);
    if (ok)
    {
        // A disconnect or an alarm writes its row on the interface thread. With a write-ahead log a
        // commit appends to one file and syncs it, still durable, where the rollback journal made,
        // synced and removed a file of its own for every row. A file system that cannot keep the
        // log leaves the journal as it was.
        QSqlQuery pragma(QSqlDatabase::database(m_connectionName, false));
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
            !pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")))
            qCWarning(lcSqlite) << "log database: the write-ahead log could not be set";
    }
    return ok;
}

void CProcessInfoDb::Close()
{
    WriteHeldRows();
    ForgetStatements();
    CSqlConnection::CloseNamed(m_connectionName);
}

bool CProcessInfoDb::IsOpen() const
{
    return QSqlDatabase::contains(m_connectionName) &&
           QSqlDatabase::database(m_connectionName, false).isOpen();
}

QString CProcessInfoDb::CurrentUser() const
{
    return m_userName ? m_userName() : QString();
}

qint64 CProcessInfoDb::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

bool CProcessInfoDb::TableOf(const QString& userName, const char* suffix, QString& table) const
{
    const QString user = userName.isEmpty() ? CurrentUser() : userName;
    // The name becomes part of SQL text: only names that are valid user names get that far.
    if (!IsValidUserName(user))
    {
        qCWarning(lcSqlite) << "log tables refused for an invalid user name";
        return false;
    }
    table = QuoteIdentifier(user + QLatin1String(suffix));
    return true;
}

void CProcessInfoDb::CreateTables()
{
    CreateTables(QString());
}

void CProcessInfoDb::CreateTables(const QString& userName)
{
    QString alarm, operation;
    if (!TableOf(userName, kAlarmSuffix, alarm) || !TableOf(userName, kOperationSuffix, operation))
        return;
    WriteHeldRows();
    ForgetStatements();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "devID INTEGER NOT NULL, channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, "
                       "receiveTime datetime)")
            .arg(alarm));
    ExecQuery(q, "log database");
    q.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "receiveTime datetime, description VARCHAR(256) NOT NULL)")
                  .arg(operation));
    ExecQuery(q, "log database");
}

void CProcessInfoDb::DropTables(const QString& userName)
{
    if (userName.isEmpty())
        return; // dropping needs a name of its own: never the current user's by accident
    QString alarm, operation;
    if (!TableOf(userName, kAlarmSuffix, alarm) || !TableOf(userName, kOperationSuffix, operation))
        return;
    WriteHeldRows();
    ForgetStatements();
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("DROP TABLE IF EXISTS %1").arg(alarm));
    ExecQuery(q, "log database");
    q.prepare(QStringLiteral("DROP TABLE IF EXISTS %1").arg(operation));
    ExecQuery(q, "log database");
}

bool CProcessInfoDb::InsertAlarm(const AlarmLogRow& row)
{
    WriteHeldRows();
    return WriteAlarm(row);
}

bool CProcessInfoDb::WriteAlarm(const AlarmLogRow& row)
{
    sqlite3_stmt* st =
        BeginRow(m_insertAlarm, kAlarmSuffix,
                 "INSERT INTO %1 (devID, channelNo, alarmType, receiveTime) VALUES (?, ?, ?, ?)");
    if (!st)
        return false;
    char when[kTimeTextBytes];
    const int whenLength = WriteTimeText(row.time, when);
    sqlite3_bind_int(st, 1, row.devId);
    sqlite3_bind_int(st, 2, row.channel);
    sqlite3_bind_int(st, 3, row.alarmType);
    sqlite3_bind_text(st, 4, when, whenLength, SQLITE_STATIC);
    return FinishRow(m_insertAlarm);
}

bool CProcessInfoDb::DeleteDeviceAlarms(qint32 deviceId)
{
    WriteHeldRows();
    QString table;
    if (!TableOf(QString(), kAlarmSuffix, table))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE devID = ?").arg(table));
    q.addBindValue(deviceId);
    return ExecQuery(q, "log database");
}

bool CProcessInfoDb::DeleteAlarm(const AlarmLogRow& row)
{
    WriteHeldRows();
    QString table;
    if (!TableOf(QString(), kAlarmSuffix, table))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral(
                  "DELETE FROM %1 WHERE devID = ? AND channelNo = ? AND alarmType = ? AND receiveTime = ?")
                  .arg(table));
    q.addBindValue(row.devId);
    q.addBindValue(row.channel);
    q.addBindValue(row.alarmType);
    q.addBindValue(TimeText(row.time));
    return ExecQuery(q, "log database");
}

int CProcessInfoDb::QueryAlarms(const AlarmLogQuery& query, AlarmLogRow* out)
{
    if (!out)
        return -1;
    std::vector<AlarmLogRow> rows;
    const int n = QueryAlarms(query, rows);
    for (int i = 0; i < n; ++i)
        out[i] = rows[static_cast<size_t>(i)];
    return n;
}

int CProcessInfoDb::QueryAlarms(const AlarmLogQuery& query, std::vector<AlarmLogRow>& out)
{
    WriteHeldRows();
    out.clear();
    if (query.device < 0)
        return -1;
    QString table;
    if (!TableOf(query.userName, kAlarmSuffix, table))
        return -1;
    const int limit = qMax(query.limit, 0);
    QString sql = QStringLiteral("SELECT devID, channelNo, alarmType, receiveTime FROM %1 "
                                 "WHERE receiveTime >= ? AND receiveTime < ? AND alarmType = ?")
                      .arg(table);
    const bool byDevice = query.device > 0;
    const bool byChannel = byDevice && query.channel != -1 && TypeHasChannel(query.alarmType);
    if (byDevice)
        sql += QStringLiteral(" AND devID = ?");
    if (byChannel)
        sql += QStringLiteral(" AND channelNo = ?");
    sql += QStringLiteral(" LIMIT ?");
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(TimeText(query.start));
    q.addBindValue(TimeText(query.end));
    q.addBindValue(query.alarmType);
    if (byDevice)
        q.addBindValue(query.device);
    if (byChannel)
        q.addBindValue(query.channel);
    q.addBindValue(limit);
    if (!ExecQuery(q, "log database"))
        return -1;
    while (static_cast<int>(out.size()) < limit && q.next())
    {
        AlarmLogRow row;
        row.devId = q.value(0).toInt();
        row.channel = q.value(1).toInt();
        row.alarmType = q.value(2).toInt();
        row.time = TimeFromText(q.value(3).toString());
        out.push_back(row);
    }
    return static_cast<int>(out.size());
}

bool CProcessInfoDb::InsertOperation(qint64 time, const QByteArray& utf8Text)
{
    WriteHeldRows();
    return WriteOperation(time, utf8Text);
}

bool CProcessInfoDb::WriteOperation(qint64 time, const QByteArray& utf8Text)
{
    sqlite3_stmt* st = BeginRow(m_insertOperation, kOperationSuffix,
                                "INSERT INTO %1 (receiveTime, description) VALUES (?, ?)");
    if (!st)
        return false;
    char when[kTimeTextBytes];
    const int whenLength = WriteTimeText(time, when);
    // Bound as Qt bound it, as text (invalid UTF-8 made valid the way QString does).
    const QByteArray text = QString::fromUtf8(utf8Text).toUtf8();
    sqlite3_bind_text(st, 1, when, whenLength, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, text.constData(), int(text.size()), SQLITE_STATIC);
    return FinishRow(m_insertOperation);
}

bool CProcessInfoDb::DeleteOperation(qint64 time)
{
    WriteHeldRows();
    QString table;
    if (!TableOf(QString(), kOperationSuffix, table))
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE receiveTime = ?").arg(table));
    q.addBindValue(TimeText(time));
    return ExecQuery(q, "log database");
}

int CProcessInfoDb::QueryOperations(const QString& userName, qint64 start, qint64 end,
                                    std::vector<OperationLogRow>& out, int limit)
{
    WriteHeldRows();
    out.clear();
    QString table;
    if (!TableOf(userName, kOperationSuffix, table))
        return -1;
    limit = qMax(limit, 0);
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT receiveTime, description FROM %1 WHERE receiveTime >= ? AND receiveTime < ? "
                       "LIMIT ?")
            .arg(table));
    q.addBindValue(TimeText(start));
    q.addBindValue(TimeText(end));
    q.addBindValue(limit);
    if (!ExecQuery(q, "log database"))
        return -1;
    while (static_cast<int>(out.size()) < limit && q.next())
    {
        OperationLogRow row;
        row.time = TimeFromText(q.value(0).toString());
        // The text lands in a 256-byte field: cut at a character boundary, never mid-character.
        row.text = CutUtf8(q.value(1).toString().toUtf8(), 255);
        out.push_back(std::move(row));
    }
    return static_cast<int>(out.size());
}

void CProcessInfoDb::HoldAlarm(const AlarmLogRow& row)
{
    m_heldAlarms.push_back(row);
}

void CProcessInfoDb::HoldOperation(qint64 time, const QByteArray& utf8Text)
{
    m_heldOperations.emplace_back(time, utf8Text);
}

int CProcessInfoDb::WriteHeldRows()
{
    if (m_heldAlarms.empty() && m_heldOperations.empty())
        return 0;
    const std::vector<AlarmLogRow> alarms = std::exchange(m_heldAlarms, {});
    const std::vector<std::pair<qint64, QByteArray>> operations = std::exchange(m_heldOperations, {});
    // Before the transaction: a reopening inside it would end it.
    ReopenWhileFailing();
    sqlite3* handle = RawHandle(m_connectionName);
    const bool together = handle && sqlite3_get_autocommit(handle) &&
                          sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The rows written inside the transaction go with it when it does not commit; a refused row
    // may have undone it already, and the rows after it are then written one by one.
    const auto inside = [&] { return together && !sqlite3_get_autocommit(handle); };
    int refusedAlarms = 0, refusedLines = 0, alarmsInside = 0, linesInside = 0;
    for (const AlarmLogRow& row : alarms)
    {
        if (!WriteAlarm(row))
            ++refusedAlarms;
        else if (inside())
            ++alarmsInside;
    }
    for (const auto& [time, text] : operations)
    {
        if (!WriteOperation(time, text))
            ++refusedLines;
        else if (inside())
            ++linesInside;
    }
    bool undone = together && !inside();
    if (together && !undone && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        NoteWriteFault(handle, sqlite3_extended_errcode(handle));
        if (!sqlite3_get_autocommit(handle))
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        undone = true;
    }
    if (undone)
    {
        refusedAlarms += alarmsInside;
        refusedLines += linesInside;
    }
    if (refusedAlarms + refusedLines > 0)
        qCWarning(lcSqlite) << "log database:" << refusedAlarms << "alarm notices and" << refusedLines
                            << "operator lines not written";
    return refusedAlarms + refusedLines;
}

void CProcessInfoDb::StartThreads()
{
    if (m_purgeThread.isRunning())
        return;
    m_stop.store(false);
    m_purgeThread.SetThreadFunc(&CProcessInfoDb::PurgeThreadProc, this);
    m_purgeThread.setObjectName(QStringLiteral("log purge"));
    m_purgeThread.start(); // with the starting thread's priority
}

void CProcessInfoDb::StopThreads()
{
    {
        QMutexLocker lock(&m_purgeMutex);
        m_stop.store(true);
        m_stopWake.wakeAll();
    }
    if (m_purgeThread.isRunning() && !m_purgeThread.StopAndWait(kStopWaitMs))
        qCWarning(lcSqlite) << "log purge worker did not stop in time";
}

int CProcessInfoDb::PurgeThreadProc(void* self)
{
    static_cast<CProcessInfoDb*>(self)->PurgeLoop();
    return 0;
}

void CProcessInfoDb::PurgeLoop()
{
    while (!m_stop.load())
    {
        {
            // The sleeping passes before a check in one wait: between checks the worker has nothing to
            // do. A stop cuts it short, so closing never waits for a sleeping worker.
            QMutexLocker lock(&m_purgeMutex);
            const qint64 pauseMs = static_cast<qint64>(m_passPauseMs) * (kPassesPerCheck - 1);
            WaitCounted(
                m_stopWake, m_purgeMutex, QDeadlineTimer(pauseMs), [this] { return m_stop.load(); },
                m_purgeWakes);
        }
        if (!m_stop.load())
            PurgeCheck(Now());
    }
}

bool CProcessInfoDb::PurgeCheck(qint64 now)
{
    // Unsigned on purpose: a clock set back before the last purge makes a huge difference
    // and the purge runs rather than waiting days.
    if (static_cast<quint64>(now - m_lastPurge) < static_cast<quint64>(kPurgeIntervalSecs))
        return false;
    CSqlConnection connection(m_connectionName + QStringLiteral("-purge"), m_filePath);
    Purge(connection.Name(), now);
    m_lastPurge = now;
    {
        QMutexLocker lock(&m_purgeMutex);
        m_purgeCount.fetch_add(1);
        m_purgeDone.wakeAll();
    }
    return true;
}

bool CProcessInfoDb::Purge(const QString& connection, qint64 now)
{
    const RetentionDays days = m_retention ? m_retention() : RetentionDays{};
    QString alarm, operation;
    if (!TableOf(QString(), kAlarmSuffix, alarm) || !TableOf(QString(), kOperationSuffix, operation))
        return false;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE receiveTime <= ?").arg(operation));
    q.addBindValue(TimeText(now - static_cast<qint64>(days.operation) * 86400));
    bool ok = ExecQuery(q, "log database");
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE receiveTime <= ?").arg(alarm));
    q.addBindValue(TimeText(now - static_cast<qint64>(days.alarm) * 86400));
    ok = ExecQuery(q, "log database") && ok;
    return ok;
}

bool CProcessInfoDb::WaitForPurges(int count, unsigned long timeoutMs)
{
    QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    QMutexLocker lock(&m_purgeMutex);
    while (m_purgeCount.load() < count)
    {
        if (!m_purgeDone.wait(&m_purgeMutex, deadline))
            return m_purgeCount.load() >= count;
    }
    return true;
}
