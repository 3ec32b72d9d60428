/*
 * Runs the SQL behind the recording index: three tables of the same columns, one each for manual
 * recordings, timed recordings and pictures. A record's own fields choose its table on insert, and
 * the search condition chooses it the same way on query; the other calls are told the kind. The
 * object holds no rows, only the name of a Qt connection that each call looks up again, so
 * short-lived objects can share one connection. Qt ties a connection to the thread that made it,
 * so the name must belong to the calling thread. The connection must be opened and the tables
 * created before rows are written or read.
 */
#include "CStorageIndexDb.h"

#include "CSqlConnection.h"
#include "SqlHelpers.h"
#include "core/TextField.h"
#include "core/Utility.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstring>

// Callers fill and read these structs as fixed-size records, so a change of size stops the build
// here. The check covers the total size only, not the order of the fields.
static_assert(sizeof(Record_File_Info) == 552, "Record_File_Info layout");
static_assert(sizeof(Record_Query_Cond) == 296, "Record_Query_Cond layout");

namespace
{

// A stored row turned back into a zeroed record; ip and drive are not read back.
Record_File_Info RecordOfRow(const QSqlQuery& q)
{
    Record_File_Info info;
    // Fields without a column here, such as picture and local, stay 0 until the caller sets them,
    // as CStorageIndex::QueryFiles does.
    std::memset(&info, 0, sizeof(info));
    info.deviceId = q.value(0).toInt();
    info.channel = static_cast<uint8_t>(q.value(1).toInt());
    info.startTime = q.value(2).toInt();
    info.endTime = q.value(3).toInt();
    info.recordType = static_cast<uint8_t>(q.value(4).toInt());
    info.fileSize = q.value(5).toInt();
    CopyTextField(info.fileName, sizeof(info.fileName), q.value(6).toString());
    return info;
}

// RecordOfRow reads these by position (devID is 0, filePath is 6), so a change of order here needs
// the same change there.
const QString kColumns =
    QStringLiteral("devID, channelNo, startTime, endTime, recordType, filesize, filePath");
// Rows are indexed when their file closes, or at a later start when a kill kept the close from
// indexing it: the order of the rows is not the order of the recordings. Oldest start first, so that
// a search lists and plays a channel's files in the order they were recorded and the clean-up
// deletes the oldest first.
const QString kOldestFirst = QStringLiteral("ORDER BY startTime, id");
} // namespace

// Table names cannot be bound as SQL parameters, so they go into the statement text from this
// fixed list; an unknown kind gives nullptr, which callers passing a kind from outside must check.
const char* CStorageIndexDb::TableName(int kind)
{
    switch (kind)
    {
    case INDEX_MANUAL_RECORD:
        return "ManualRecord";
    case INDEX_TIME_RECORD:
        return "TimeRecord";
    case INDEX_PICTURE:
        return "Picture";
    default:
        return nullptr;
    }
}

int CStorageIndexDb::KindOfFile(const Record_File_Info& info)
{
    // The picture flag wins over recordType, so a picture marked as manual still goes to the
    // picture table.
    if (info.picture)
        return INDEX_PICTURE;
    return info.recordType == kRecordTypeManual ? INDEX_MANUAL_RECORD : INDEX_TIME_RECORD;
}

int CStorageIndexDb::KindOfQuery(const Record_Query_Cond& cond)
{
    if (cond.picture)
        return INDEX_PICTURE;
    return cond.recordType == kRecordTypeManual ? INDEX_MANUAL_RECORD : INDEX_TIME_RECORD;
}

bool CStorageIndexDb::Open(const QString& filePath)
{
    return CSqlConnection::OpenNamed(m_connection, filePath);
}

void CStorageIndexDb::Close()
{
    CSqlConnection::CloseNamed(m_connection);
}

void CStorageIndexDb::CreateTable(int kind)
{
    const char* table = TableName(kind);
    if (!table)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // An existing table is left as it is, rows and columns alike, so a column added here does not
    // reach databases already made. filePath is not unique: inserting the same file twice gives
    // two rows.
    q.prepare(
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "devID INTEGER NOT NULL, ip VARCHAR(256) NOT NULL, channelNo INTEGER NOT NULL, "
                       "startTime INTEGER NOT NULL, endTime INTEGER NOT NULL, recordType INTEGER NOT NULL, "
                       "filesize INTEGER NOT NULL, fileDriver VARCHAR(256) NOT NULL, "
                       "filePath VARCHAR(256) NOT NULL)")
            .arg(QuoteIdentifier(QLatin1String(table))));
    ExecQuery(q, "recording index");
}

bool CStorageIndexDb::Insert(const Record_File_Info& info)
{
    const QString path = TextOfField(info.fileName, sizeof(info.fileName));
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        QStringLiteral("INSERT INTO %1 (devID, ip, channelNo, startTime, endTime, recordType, filesize, "
                       "fileDriver, filePath) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QuoteIdentifier(QLatin1String(TableName(KindOfFile(info))))));
    q.addBindValue(info.deviceId);
    q.addBindValue(TextOfField(info.hostAddress, sizeof(info.hostAddress)));
    q.addBindValue(static_cast<int>(info.channel));
    q.addBindValue(info.startTime);
    q.addBindValue(info.endTime);
    q.addBindValue(static_cast<int>(info.recordType));
    q.addBindValue(info.fileSize);
    // The drive is worked out from the path at this moment and not taken from info, so deleting a
    // row and inserting it again files it under the drive that holds the path now.
    q.addBindValue(DriveOfPath(path));
    q.addBindValue(path);
    return ExecQuery(q, "recording index");
}

int CStorageIndexDb::Query(const Record_Query_Cond& cond, QList<Record_File_Info>& out)
{
    // SQLite takes a negative LIMIT as no limit at all; clamped to 0, it returns no rows.
    const int limit = qMax(cond.maxCount, 0);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE devID = ? AND channelNo = ? AND recordType = ? "
                             "AND startTime <= ? AND endTime >= ? %3 LIMIT ?")
                  .arg(kColumns, QuoteIdentifier(QLatin1String(TableName(KindOfQuery(cond)))), kOldestFirst));
    // Bound in the order of the question marks, so the window's end comes before its start. A file
    // matches when it overlaps the window, edges included: for 100 to 200, a file from 50 to 100
    // is found and one from 201 to 300 is not.
    q.addBindValue(cond.deviceId);
    q.addBindValue(cond.channel);
    q.addBindValue(cond.recordType);
    q.addBindValue(cond.endTime);
    q.addBindValue(cond.startTime);
    q.addBindValue(limit);
    if (!ExecQuery(q, "recording index"))
        return -1;
    int n = 0;
    while (n < limit && q.next())
    {
        out.append(RecordOfRow(q));
        ++n;
    }
    return n;
}

int CStorageIndexDb::QueryByDrive(const QString& drive, QList<Record_File_Info>& out, int maxRows, int kind)
{
    const char* table = TableName(kind);
    if (!table)
        return -1;
    const int limit = qMax(maxRows, 0);
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE fileDriver = ? %3 LIMIT ?")
                  .arg(kColumns, QuoteIdentifier(QLatin1String(table)), kOldestFirst));
    q.addBindValue(drive);
    q.addBindValue(limit);
    if (!ExecQuery(q, "recording index"))
        return -1;
    int n = 0;
    while (n < limit && q.next())
    {
        out.append(RecordOfRow(q));
        ++n;
    }
    return n;
}

// Matches the stored spelling of the path exactly and removes every row that has it. The result
// tells whether the statement ran, not whether a row was there.
bool CStorageIndexDb::DeleteByPath(const QString& path, int kind)
{
    const char* table = TableName(kind);
    if (!table)
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE filePath = ?").arg(QuoteIdentifier(QLatin1String(table))));
    q.addBindValue(path);
    return ExecQuery(q, "recording index");
}

int CStorageIndexDb::Paths(int kind, QStringList& out)
{
    const char* table = TableName(kind);
    if (!table)
        return -1;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT filePath FROM %1").arg(QuoteIdentifier(QLatin1String(table))));
    if (!ExecQuery(q, "recording index"))
        return -1;
    int n = 0;
    while (q.next())
    {
        out.append(q.value(0).toString());
        ++n;
    }
    return n;
}

// Covers the inserts made through the same connection name until Commit. When it returns false,
// each insert is written on its own, and the caller should not call Commit.
bool CStorageIndexDb::Transaction()
{
    return QSqlDatabase::database(m_connection, false).transaction();
}

bool CStorageIndexDb::Commit()
{
    return QSqlDatabase::database(m_connection, false).commit();
}
