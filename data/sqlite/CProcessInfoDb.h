// The alarm and operator log database (ProcessInfo.db): two tables per user, written by the
// alarm centre and searched by its log pages; a worker deletes rows older than the retention
// periods once a day. The connection "ProcessInfo" belongs to the thread that opened it; the
// purge worker uses a connection of its own. Rows that the file refuses (a full disk, a read-only
// folder) are dropped, not queued; the first refusal after each Open is handed out once, so that the
// operator learns that the log is not being written, and later rows are tried again.
#pragma once

#include "LogDbRecords.h"
#include "core/CMyThread.h"
#include "core/TextField.h"
#include "core/WakeCount.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class CProcessInfoDb
{
public:
    struct RetentionDays
    {
        qint32 alarm = 0;     // alarm rows older than this many days are purged
        qint32 operation = 0; // operator lines likewise
    };
    using UserNameSource = std::function<QString()>;
    using RetentionSource = std::function<RetentionDays()>;
    using Clock = std::function<qint64()>; // seconds since 1970

    static constexpr qint64 kPurgeIntervalSecs = 86401;
    static constexpr int kPassesPerCheck = 10; // nine sleeping passes, then a check
    static constexpr unsigned long kStopWaitMs = 30000;
    // While rows are refused, the connection is opened again (with the user's tables) at most this
    // often: a connection that found its file read-only stays read-only after the file is mended.
    static constexpr qint64 kReopenPauseSecs = 10;

    // Why rows are not reaching the file.
    enum class WriteFault
    {
        None,
        NoRoom,      // the disk is full, or the file may grow no further
        NotWritable, // the file, the files beside it or their folder cannot be written
        Failed,      // any other refusal: the database's own words say what
    };
    struct WriteFaultNotice
    {
        WriteFault fault = WriteFault::None;
        QString filePath;
        QString detail; // the database's message
    };

    explicit CProcessInfoDb(const QString& connectionName = QStringLiteral("ProcessInfo"));
    ~CProcessInfoDb();

    CProcessInfoDb(const CProcessInfoDb&) = delete;
    CProcessInfoDb& operator=(const CProcessInfoDb&) = delete;

    // Where the current user name and the retention settings come from (the data centre).
    void SetUserNameSource(UserNameSource source) { m_userName = std::move(source); }
    void SetRetentionSource(RetentionSource source) { m_retention = std::move(source); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // Pause between purge passes; one second normally.
    void SetPassPauseMs(unsigned long ms) { m_passPauseMs = ms; }
    // Why the purge worker woke from its pauses.
    WakeCount::Counts PurgeWakes() const { return m_purgeWakes.Read(); }
    // The database file; unless set, Open uses "../User/ProcessInfo.db" beside the application
    // folder (an empty name, and a failed Open, when that folder is missing).
    void SetFilePath(const QString& path)
    {
        m_filePath = path;
        m_filePathSet = true;
    }
    QString FilePath() const { return m_filePath; }

    // Opens the file (an empty file name fails); starts the purge worker either way.
    bool Open();
    void Close();
    bool IsOpen() const;

    // Creates the alarm and operator tables of the current user, or of the named user.
    void CreateTables();
    void CreateTables(const QString& userName);
    void DropTables(const QString& userName);

    bool InsertAlarm(const AlarmLogRow& row);
    bool DeleteDeviceAlarms(qint32 deviceId);
    bool DeleteAlarm(const AlarmLogRow& row);
    // Rows written into out (at most query.limit; out holds that many), or -1.
    int QueryAlarms(const AlarmLogQuery& query, AlarmLogRow* out);
    // The same into a list that grows with the rows found.
    int QueryAlarms(const AlarmLogQuery& query, std::vector<AlarmLogRow>& out);

    bool InsertOperation(qint64 time, const QByteArray& utf8Text);
    bool DeleteOperation(qint64 time);

    // Rows kept for one transaction with the rows held after them: the alarm centre holds what one
    // pass of the interface thread's event loop brings and then writes it together, so that a burst
    // (a part of a site dropping at once, an alarm storm) syncs the file once rather than once a
    // row, while the interface thread waits. Every other use of the log writes the held rows first:
    // nothing reads, deletes or closes around them.
    void HoldAlarm(const AlarmLogRow& row);
    void HoldOperation(qint64 time, const QByteArray& utf8Text);
    // Writes the held rows in one transaction (one by one where none can be begun); answers, and
    // logs, how many did not reach the file: refused, or undone with a transaction that did not
    // commit (recorded as a refused row is).
    int WriteHeldRows();
    int QueryOperations(const QString& userName, qint64 start, qint64 end, std::vector<OperationLogRow>& out,
                        int limit);

    // The alarm table's own records (device, input, alarm type, time): same operations.
    template <class Entry> bool InsertAlarm(const Entry& e) { return InsertAlarm(RowOf(e)); }
    template <class Entry> bool DeleteAlarm(const Entry& e) { return DeleteAlarm(RowOf(e)); }
    template <class Entry> void HoldAlarm(const Entry& e) { HoldAlarm(RowOf(e)); }
    template <class Entry> int QueryAlarms(const AlarmLogQuery& query, Entry* out);
    template <class Entry> bool InsertOperation(const OperationLogLineOf<Entry>& line);
    template <class Entry>
    int QueryOperations(const QString& userName, qint64 start, qint64 end, OperationLogLineOf<Entry>* out,
                        int limit);

    // The first refusal of a row since Open, handed out once; None when there was none or it was
    // taken. The rows refused are lost; the next rows are tried again.
    WriteFaultNotice TakeUntoldWriteFault();
    // Called when a refusal is recorded that has not been handed out since Open, on the thread
    // that wrote, under the record's lock: it may only hand over (a queued call). Empty clears it.
    void SetWriteFaultListener(std::function<void()> listener);
    // True while the last row written was refused.
    bool IsFailingWrites() const { return m_failing; }

    void StartThreads();
    void StopThreads();
    // Runs the retention check now on a connection of the calling thread, which must be the
    // worker or a thread that runs while the worker is stopped: true when it purged.
    bool PurgeCheck(qint64 now);
    // Waits until at least count purges have run (bounded); true when they have.
    bool WaitForPurges(int count, unsigned long timeoutMs);
    int PurgeCount() const { return m_purgeCount.load(); }

private:
    template <class Entry> static AlarmLogRow RowOf(const Entry& e)
    {
        return AlarmLogRow{static_cast<qint32>(e.nDevId), static_cast<qint32>(e.nInput),
                           static_cast<qint32>(e.nAlarmType), static_cast<qint64>(e.nTime)};
    }
    // An insert prepared once for one user's table on the SQLite handle of this object's
    // connection, used again while that user stays current and the handle is the same; finalized
    // when the connection or the tables change.
    struct CachedStatement
    {
        QString user;
        sqlite3* handle = nullptr;
        sqlite3_stmt* statement = nullptr;
    };
    sqlite3_stmt* Prepared(CachedStatement& cache, const char* suffix, const char* sqlTemplate);
    static void Forget(CachedStatement& cache);
    void ForgetStatements();
    // A row's insert: the cached statement to bind the values to (null when there is none, a
    // refusal recorded), then its run; a refusal is recorded and the statement made again next time.
    sqlite3_stmt* BeginRow(CachedStatement& cache, const char* suffix, const char* sqlTemplate);
    bool FinishRow(CachedStatement& cache);
    bool WriteAlarm(const AlarmLogRow& row);
    bool WriteOperation(qint64 time, const QByteArray& utf8Text);
    bool OpenConnection();
    void ReopenWhileFailing();
    void NoteWriteFault(sqlite3* handle, int code);

    bool TableOf(const QString& userName, const char* suffix, QString& table) const;
    QString CurrentUser() const;
    qint64 Now() const;
    static int PurgeThreadProc(void* self);
    void PurgeLoop();
    bool Purge(const QString& connection, qint64 now);

    QString m_connectionName;
    // Used on the thread that owns the connection, as the connection itself.
    CachedStatement m_insertAlarm;
    CachedStatement m_insertOperation;
    std::vector<AlarmLogRow> m_heldAlarms;
    std::vector<std::pair<qint64, QByteArray>> m_heldOperations;
    QString m_filePath;
    bool m_filePathSet = false;
    UserNameSource m_userName;
    RetentionSource m_retention;
    Clock m_clock;
    unsigned long m_passPauseMs = 1000;
    WakeCount m_purgeWakes;
    // Used on the thread that owns the connection.
    bool m_failing = false;      // the last row was refused
    qint64 m_lastReopen = 0;     // seconds since 1970: the refusal or the last reopening since
    mutable QMutex m_faultMutex; // guards the three below
    bool m_faultNoted = false;   // a refusal was recorded since Open
    WriteFaultNotice m_untoldFault;
    std::function<void()> m_faultListener;

    CMyThread m_purgeThread;
    std::atomic<bool> m_stop{false};
    qint64 m_lastPurge = 0; // owned by the purge worker while it runs
    std::atomic<int> m_purgeCount{0};
    QMutex m_purgeMutex;        // pairs with the two conditions below
    QWaitCondition m_purgeDone; // a purge finished (WaitForPurges)
    QWaitCondition m_stopWake;  // the stop flag was set (ends a pause early)
};

template <class Entry> int CProcessInfoDb::QueryAlarms(const AlarmLogQuery& query, Entry* out)
{
    if (!out)
        return -1;
    std::vector<AlarmLogRow> rows;
    const int n = QueryAlarms(query, rows);
    for (int i = 0; i < n; ++i)
    {
        out[i].nDevId = rows[i].devId;
        out[i].nInput = static_cast<decltype(out[i].nInput)>(rows[i].channel);
        out[i].nAlarmType = static_cast<decltype(out[i].nAlarmType)>(rows[i].alarmType);
        out[i].nTime = static_cast<decltype(out[i].nTime)>(rows[i].time);
    }
    return n;
}

template <class Entry> bool CProcessInfoDb::InsertOperation(const OperationLogLineOf<Entry>& line)
{
    if (!line.entry)
        return false;
    return InsertOperation(line.entry->nTime, TextOfField(line.text, sizeof(line.text)).toUtf8());
}

template <class Entry>
int CProcessInfoDb::QueryOperations(const QString& userName, qint64 start, qint64 end,
                                    OperationLogLineOf<Entry>* out, int limit)
{
    if (!out)
        return -1;
    std::vector<OperationLogRow> rows;
    const int n = QueryOperations(userName, start, end, rows, limit);
    for (int i = 0; i < n; ++i)
    {
        if (out[i].entry)
            out[i].entry->nTime = static_cast<decltype(out[i].entry->nTime)>(rows[i].time);
        CopyTextField(out[i].text, sizeof(out[i].text), rows[i].text);
    }
    return n;
}
