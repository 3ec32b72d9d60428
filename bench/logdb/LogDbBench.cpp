// Times 100,000 alarm-log inserts and a series of searches through CProcessInfoDb, then the
// same statements in the same transactions on the raw sqlite3 C API, and prints the ratios.
// Usage: logdb_bench [rows]
#include "CProcessInfoDb.h"
#include "SqlHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace
{
constexpr int kRowsPerTransaction = 1000;
constexpr int kSearches = 2000;
constexpr int kSearchLimit = 200;
constexpr int kDevices = 50;
constexpr int kChannels = 16;
const qint64 kStart = 1700000000;

AlarmLogRow RowAt(int i)
{
    return AlarmLogRow{1 + i % kDevices, (i / kDevices) % kChannels, i % 8, kStart + i};
}

AlarmLogQuery SearchAt(int i, int rows)
{
    AlarmLogQuery q;
    q.device = (i % 3 == 0) ? 0 : 1 + i % kDevices;
    q.channel = (i % 3 == 1) ? -1 : i % kChannels;
    q.alarmType = i % 8;
    q.start = kStart + (static_cast<qint64>(i) * 7919) % rows;
    q.end = q.start + 5000;
    q.limit = kSearchLimit;
    return q;
}

struct Timing
{
    double insertMs = 0;
    double searchMs = 0;
    long long found = 0;
};

Timing RunStore(const QString& file, int rows)
{
    Timing t;
    CProcessInfoDb db(QStringLiteral("BenchStore"));
    db.SetFilePath(file);
    db.SetUserNameSource([] { return QStringLiteral("bench"); });
    if (!db.Open())
        return t;
    db.StopThreads(); // no purge during the measurement
    db.CreateTables();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; i += kRowsPerTransaction)
    {
        QSqlDatabase::database(QStringLiteral("BenchStore"), false).transaction();
        for (int j = i; j < qMin(rows, i + kRowsPerTransaction); ++j)
            db.InsertAlarm(RowAt(j));
        QSqlDatabase::database(QStringLiteral("BenchStore"), false).commit();
    }
    t.insertMs = timer.nsecsElapsed() / 1e6;

    std::vector<AlarmLogRow> out(kSearchLimit);
    timer.restart();
    for (int i = 0; i < kSearches; ++i)
        t.found += db.QueryAlarms(SearchAt(i, rows), out.data());
    t.searchMs = timer.nsecsElapsed() / 1e6;
    db.Close();
    return t;
}

bool Check(int rc, sqlite3* db, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

Timing RunRaw(const QString& file, int rows)
{
    Timing t;
    sqlite3* db = nullptr;
    if (!Check(sqlite3_open(file.toUtf8().constData(), &db), db, "open"))
        return t;
    sqlite3_exec(
        db,
        "CREATE TABLE IF NOT EXISTS \"benchalarm\" (id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT "
        "NULL, channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)",
        nullptr, nullptr, nullptr);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; i += kRowsPerTransaction)
    {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int j = i; j < qMin(rows, i + kRowsPerTransaction); ++j)
        {
            // Prepared per row, as the store prepares each statement it runs.
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                db,
                "INSERT INTO \"benchalarm\" (devID, channelNo, alarmType, receiveTime) VALUES (?, ?, ?, ?)",
                -1, &st, nullptr);
            const AlarmLogRow r = RowAt(j);
            const QByteArray when = TimeText(r.time).toUtf8();
            sqlite3_bind_int(st, 1, r.devId);
            sqlite3_bind_int(st, 2, r.channel);
            sqlite3_bind_int(st, 3, r.alarmType);
            sqlite3_bind_text(st, 4, when.constData(), static_cast<int>(when.size()), SQLITE_TRANSIENT);
            Check(sqlite3_step(st), db, "insert");
            sqlite3_finalize(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    t.insertMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    for (int i = 0; i < kSearches; ++i)
    {
        const AlarmLogQuery q = SearchAt(i, rows);
        const bool byDevice = q.device > 0;
        const bool byChannel =
            byDevice && q.channel != -1 && q.alarmType != 4 && q.alarmType != 5 && q.alarmType != 7;
        QByteArray sql(
            "SELECT devID, channelNo, alarmType, receiveTime FROM \"benchalarm\" WHERE receiveTime >= ? AND "
            "receiveTime < ? AND alarmType = ?");
        if (byDevice)
            sql += " AND devID = ?";
        if (byChannel)
            sql += " AND channelNo = ?";
        sql += " LIMIT ?";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        const QByteArray from = TimeText(q.start).toUtf8();
        const QByteArray to = TimeText(q.end).toUtf8();
        int k = 1;
        sqlite3_bind_text(st, k++, from.constData(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, to.constData(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, k++, q.alarmType);
        if (byDevice)
            sqlite3_bind_int(st, k++, q.device);
        if (byChannel)
            sqlite3_bind_int(st, k++, q.channel);
        sqlite3_bind_int(st, k++, q.limit);
        std::vector<AlarmLogRow> out;
        while (sqlite3_step(st) == SQLITE_ROW)
        {
            AlarmLogRow r;
            r.devId = sqlite3_column_int(st, 0);
            r.channel = sqlite3_column_int(st, 1);
            r.alarmType = sqlite3_column_int(st, 2);
            r.time =
                TimeFromText(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))));
            out.push_back(r);
        }
        sqlite3_finalize(st);
        t.found += static_cast<long long>(out.size());
    }
    t.searchMs = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return t;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? qMax(1000, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const Timing store = RunStore(dir.filePath(QStringLiteral("store.db")), rows);
    const Timing raw = RunRaw(dir.filePath(QStringLiteral("raw.db")), rows);
    std::printf("alarm rows: %d in transactions of %d; searches: %d (limit %d)\n", rows, kRowsPerTransaction,
                kSearches, kSearchLimit);
    std::printf("%-8s %12s %12s %10s\n", "", "insert ms", "search ms", "found");
    std::printf("%-8s %12.1f %12.1f %10lld\n", "store", store.insertMs, store.searchMs, store.found);
    std::printf("%-8s %12.1f %12.1f %10lld\n", "sqlite3", raw.insertMs, raw.searchMs, raw.found);
    if (raw.insertMs > 0 && raw.searchMs > 0)
        std::printf("ratio store/sqlite3: insert %.2f, search %.2f\n", store.insertMs / raw.insertMs,
                    store.searchMs / raw.searchMs);
    return store.found == raw.found ? 0 : 2;
}
