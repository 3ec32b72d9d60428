// Times 100,000 alarm-log inserts and a series of searches through CProcessInfoDb, then the
// same statements in the same transactions on the raw sqlite3 C API (its insert prepared once,
// its times formatted the cheapest way: the local date of a minute worked out once, digits written
// by hand), in CPU time of the measuring thread. Several pairs on fresh files; the median of the
// pairs' ratios is printed, the insert ratio last.
// Usage: logdb_bench [rows] [pairs]
#include "CProcessInfoDb.h"
#include "SqlHelpers.h"
#include "bench/common/BenchStats.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <vector>

namespace
{
// Drives two alarm-log writers and searchers with identical generated work and compares their
// cost. RowAt and SearchAt are pure functions of an index, so RunStore and RunRaw get the same
// rows and searches without sharing data. Each run returns a Timing; main collects these pair by
// pair, prints the medians and turns a differing number of found rows into exit code 2. A change
// to what one run executes inside its timed parts has to be mirrored in the other, or the ratios
// stop comparing like with like.
constexpr int kRowsPerTransaction = 1000;
constexpr int kSearches = 200;
constexpr int kSearchLimit = 200;
constexpr int kDevices = 50;
constexpr int kChannels = 16;
const qint64 kStart = 1700000000;

// Devices run from 1, which leaves 0 free to mean any device in a search. The channel moves on
// once per full round of devices, and time advances one second per row. Row 1234 gets device 35,
// channel 24 % 16 = 8, type 2 and time kStart + 1234.
AlarmLogRow RowAt(int i)
{
    return AlarmLogRow{1 + i % kDevices, (i / kDevices) % kChannels, i % 8, kStart + i};
}

// Cycles through three kinds of search by i % 3: any device, one device with any channel (-1), one
// device with one channel. The modulo by rows keeps the start within the inserted times, so rows
// must not be 0. With 100000 rows, search 20 asks for device 21, channel 4, type 4, from kStart +
// 58380 (158380 % 100000).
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

// CPU time of the calling thread, in milliseconds.
class CpuTimer
{
public:
    void start() { m_start = Now(); }
    void restart() { start(); }
    double elapsedMs() const { return Now() - m_start; }

private:
    // Time spent blocked is not counted, nor is work done on other threads. Start and reading must
    // therefore happen on the same thread.
    static double Now() { return BenchStats::ThreadCpuSeconds() * 1e3; }
    double m_start = 0;
};

// Fills from the right, so short values get leading zeros: 7 in width 2 becomes "07". Higher
// digits that do not fit are lost, no terminator is written, and value must not be negative.
void Digits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
}

// "yyyy-MM-dd hh:mm:ss" of local time into out (19 bytes), the minute's date worked out once.
void RawTimeText(qint64 secs, char* out)
{
    // The cache outlives the call and has no lock, so calls must come from one thread. The rows
    // arrive in time order, which lets up to 60 in a row share one localtime_r call.
    static qint64 minute = -1;
    static char text[19];
    if (secs / 60 != minute)
    {
        minute = secs / 60;
        const time_t start = time_t(minute * 60);
        tm local{};
        localtime_r(&start, &local);
        Digits(text, local.tm_year + 1900, 4);
        text[4] = '-';
        Digits(text + 5, local.tm_mon + 1, 2);
        text[7] = '-';
        Digits(text + 8, local.tm_mday, 2);
        text[10] = ' ';
        Digits(text + 11, local.tm_hour, 2);
        text[13] = ':';
        Digits(text + 14, local.tm_min, 2);
        text[16] = ':';
    }
    // Only the 17 characters up to the second colon are cached; the seconds go straight to out.
    // Taking them from the epoch value relies on a zone offset of whole minutes. For kStart,
    // 1700000000 % 60 gives "20".
    std::copy(text, text + 17, out);
    Digits(out + 17, int(secs % 60), 2);
}

struct Timing
{
    double insertMs = 0;
    double searchMs = 0;
    long long found = 0;
};

// If the database does not open, the result stays all zeros.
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

    CpuTimer timer;
    timer.start();
    for (int i = 0; i < rows; i += kRowsPerTransaction)
    {
        // The transaction is opened from outside on the connection named in the constructor above,
        // so the InsertAlarm calls below run inside it. The name must match; false asks for the
        // connection without opening it.
        QSqlDatabase::database(QStringLiteral("BenchStore"), false).transaction();
        for (int j = i; j < qMin(rows, i + kRowsPerTransaction); ++j)
            db.InsertAlarm(RowAt(j));
        QSqlDatabase::database(QStringLiteral("BenchStore"), false).commit();
    }
    t.insertMs = timer.elapsedMs();

    // QueryAlarms receives a bare pointer without a size, so the buffer needs room for the limit
    // that SearchAt sets.
    std::vector<AlarmLogRow> out(kSearchLimit);
    timer.restart();
    for (int i = 0; i < kSearches; ++i)
        t.found += db.QueryAlarms(SearchAt(i, rows), out.data());
    t.searchMs = timer.elapsedMs();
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

    CpuTimer timer;
    // Started before the prepare and read after the finalize, so the one-time cost of the
    // statement counts towards the insert time. Creating the table does not, as in RunStore.
    timer.start();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO \"benchalarm\" (devID, channelNo, alarmType, receiveTime) VALUES (?, ?, ?, ?)", -1,
        &insert, nullptr);
    char when[19];
    for (int i = 0; i < rows; i += kRowsPerTransaction)
    {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int j = i; j < qMin(rows, i + kRowsPerTransaction); ++j)
        {
            const AlarmLogRow r = RowAt(j);
            RawTimeText(r.time, when);
            sqlite3_bind_int(insert, 1, r.devId);
            sqlite3_bind_int(insert, 2, r.channel);
            sqlite3_bind_int(insert, 3, r.alarmType);
            // SQLITE_STATIC makes sqlite read the buffer in place, so it must stay unchanged until
            // the step is done; it is refilled only after the reset. The length is passed because
            // the text has no terminator.
            sqlite3_bind_text(insert, 4, when, int(sizeof when), SQLITE_STATIC);
            Check(sqlite3_step(insert), db, "insert");
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    t.insertMs = timer.elapsedMs();

    timer.restart();
    for (int i = 0; i < kSearches; ++i)
    {
        const AlarmLogQuery q = SearchAt(i, rows);
        const bool byDevice = q.device > 0;
        // The channel counts only together with a device, and not for alarm types 4, 5 and 7.
        // Search 2 (device 3, channel 2, type 2) filters by channel; search 20 (device 21, channel
        // 4, type 4) does not.
        const bool byChannel =
            byDevice && q.channel != -1 && q.alarmType != 4 && q.alarmType != 5 && q.alarmType != 7;
        QByteArray sql(
            "SELECT devID, channelNo, alarmType, receiveTime FROM \"benchalarm\" WHERE receiveTime >= ? AND "
            "receiveTime < ? AND alarmType = ?");
        if (byDevice)
            sql += " AND devID = ?";
        if (byChannel)
            sql += " AND channelNo = ?";
        // Without an ORDER BY the choice of rows under the limit is open, but their number is not,
        // and only the number is compared.
        sql += " LIMIT ?";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        const QByteArray from = TimeText(q.start).toUtf8();
        const QByteArray to = TimeText(q.end).toUtf8();
        // The two optional filters shift the later parameters, so the binds must follow the order
        // in which the placeholders were appended.
        int k = 1;
        sqlite3_bind_text(st, k++, from.constData(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, k++, to.constData(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, k++, q.alarmType);
        if (byDevice)
            sqlite3_bind_int(st, k++, q.device);
        if (byChannel)
            sqlite3_bind_int(st, k++, q.channel);
        sqlite3_bind_int(st, k++, q.limit);
        // The rows are converted and stored, though only their number is used, so that the search
        // time includes reading the columns and parsing the time.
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
    t.searchMs = timer.elapsedMs();
    sqlite3_close(db);
    return t;
}

using BenchStats::Median;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to the minimum of 1000 rows. At least one
    // pair always runs, so the medians have a value to work on.
    const int rows = argc > 1 ? qMax(1000, atoi(argv[1])) : 100000;
    const int pairs = argc > 2 ? qMax(1, atoi(argv[2])) : 5;
    std::printf("alarm rows: %d in transactions of %d; searches: %d (limit %d); CPU ms of the thread\n", rows,
                kRowsPerTransaction, kSearches, kSearchLimit);
    std::printf("%-5s %14s %14s %14s %14s %8s\n", "pair", "store insert", "sqlite3 insert", "store search",
                "sqlite3 search", "found");
    std::vector<double> storeInsert, rawInsert, storeSearch, rawSearch, insertRatios, searchRatios;
    bool same = true;
    for (int p = 0; p < pairs; ++p)
    {
        // Lives for one pair: its destructor removes both database files, so the next pair starts
        // with empty tables.
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        const Timing store = RunStore(dir.filePath(QStringLiteral("store.db")), rows);
        const Timing raw = RunRaw(dir.filePath(QStringLiteral("raw.db")), rows);
        // Once false it stays false, so a single differing pair decides the exit code.
        same = same && store.found == raw.found;
        storeInsert.push_back(store.insertMs);
        rawInsert.push_back(raw.insertMs);
        storeSearch.push_back(store.searchMs);
        rawSearch.push_back(raw.searchMs);
        insertRatios.push_back(raw.insertMs > 0 ? store.insertMs / raw.insertMs : 0);
        searchRatios.push_back(raw.searchMs > 0 ? store.searchMs / raw.searchMs : 0);
        std::printf("%-5d %14.1f %14.1f %14.1f %14.1f %8s\n", p + 1, store.insertMs, raw.insertMs,
                    store.searchMs, raw.searchMs, store.found == raw.found ? "same" : "DIFFER");
    }
    const double si = Median(storeInsert), ri = Median(rawInsert);
    const double ss = Median(storeSearch), rs = Median(rawSearch);
    // Milliseconds per run become microseconds per row: 500 ms for 100000 rows prints 5.00.
    std::printf("median  store insert %.2f us/row, sqlite3 insert %.2f us/row\n", si * 1e3 / rows,
                ri * 1e3 / rows);
    if (rs > 0)
        std::printf("search ratio store/sqlite3: %.2f\n", ss / rs);
    if (ri > 0)
        std::printf("insert ratio store/sqlite3: %.2f\n", si / ri);
    return same ? 0 : 2;
}
