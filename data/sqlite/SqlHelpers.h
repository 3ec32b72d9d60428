// Small helpers shared by the two SQLite stores: identifiers, time texts and file names.
#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSqlite)

// A table or column name written into SQL text: double-quoted, embedded quotes doubled.
QString QuoteIdentifier(const QString& name);

// Local time as the fixed-width text "yyyy-MM-dd hh:mm:ss" the log tables compare as text.
QString TimeText(qint64 secsSince1970);
// The same text as Latin-1 into `out` (room for kTimeTextBytes); returns its length.
constexpr int kTimeTextLength = 19;
constexpr int kTimeTextBytes = 32;
int WriteTimeText(qint64 secsSince1970, char* out);
// The inverse; 0 for a text that does not parse.
qint64 TimeFromText(const QString& text);

// "<user folder>/<fileName>" in the application folder's user folder (core/UserRoot.h), made
// absolute, or empty when that folder is absent.
QString DefaultUserDatabasePath(const QString& fileName);

class QSqlQuery;
// Runs a prepared query; a failure is logged with the store's name ("log database") and returns false.
bool ExecQuery(QSqlQuery& q, const char* storeName);

// A connection name unique in the process, starting with base.
QString UniqueConnectionName(const QString& base);
