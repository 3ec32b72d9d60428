/*
 * Turns times into the fixed-width text the log tables compare, and back, and supplies quoted
 * identifiers, database paths, connection names and logged statement runs. WriteTimeText does the
 * formatting and TimeText wraps it; the text of the last minute is kept per thread, so no lock is
 * needed. Connection names draw on one atomic counter shared by the whole process. Failures come
 * back as 0, an empty string or false.
 */
#include "SqlHelpers.h"

#include "core/UserRoot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <cstring>
#include <ctime>
#include <limits>

Q_LOGGING_CATEGORY(lcSqlite, "vistrel.sqlite")

namespace
{
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
std::atomic<quint64> g_connectionCounter{0};
} // namespace

QString QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace
{
// Works from the right, pads with zeros and writes no terminator: 7 in width 2 gives "07". The
// value must not be negative; digits beyond the width are dropped.
void PutDigits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
}
} // namespace

// Rows come in bursts with nearby times: the local date and time of a minute is worked out once
// (zone offsets change on whole minutes), the seconds are filled in per call.
int WriteTimeText(qint64 secs, char* out)
{
    struct MinuteText
    {
        qint64 minute = std::numeric_limits<qint64>::min();
        char text[kTimeTextLength] = {};
        bool valid = false;
    };
    thread_local MinuteText cache;
    // Rounds down before 1970 too, so the remaining seconds stay within 0 to 59: for -1, (-1 - 59)
    // / 60 is -1, and -1 - (-60) leaves 59.
    const qint64 minute = secs >= 0 ? secs / 60 : (secs - 59) / 60;
    if (minute != cache.minute)
    {
        const time_t start = time_t(minute * 60);
        struct tm local = {};
        // Stored before the conversion is known to work, so a minute left to Qt is remembered as
        // such and not tried again on the next call.
        cache.minute = minute;
        // Old zones with offsets in seconds, and years Qt writes otherwise, are left to Qt.
        cache.valid = localtime_r(&start, &local) != nullptr && local.tm_sec == 0 &&
                      local.tm_year + 1900 >= 0 && local.tm_year + 1900 <= 9999;
        if (cache.valid)
        {
            char* t = cache.text;
            PutDigits(t, local.tm_year + 1900, 4);
            t[4] = '-';
            PutDigits(t + 5, local.tm_mon + 1, 2);
            t[7] = '-';
            PutDigits(t + 8, local.tm_mday, 2);
            t[10] = ' ';
            PutDigits(t + 11, local.tm_hour, 2);
            t[13] = ':';
            PutDigits(t + 14, local.tm_min, 2);
            t[16] = ':';
        }
    }
    if (!cache.valid)
    {
        const QByteArray text =
            QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).toString(kTimeFormat).toLatin1();
        const int n = int(qMin<qsizetype>(text.size(), kTimeTextBytes));
        std::memcpy(out, text.constData(), size_t(n));
        return n;
    }
    std::memcpy(out, cache.text, kTimeTextLength);
    PutDigits(out + 17, int(secs - minute * 60), 2);
    return kTimeTextLength;
}

QString TimeText(qint64 secs)
{
    char text[kTimeTextBytes];
    return QString::fromLatin1(text, WriteTimeText(secs, text));
}

qint64 TimeFromText(const QString& text)
{
    const QDateTime dt = QDateTime::fromString(text, kTimeFormat);
    return dt.isValid() ? dt.toSecsSinceEpoch() : 0;
}

QString DefaultUserDatabasePath(const QString& fileName)
{
    const QDir user(UserRootFor(QCoreApplication::applicationDirPath()));
    if (!user.exists())
        return QString();
    return QDir::cleanPath(user.absolutePath()) + QLatin1Char('/') + fileName;
}

QString UniqueConnectionName(const QString& base)
{
    // fetch_add returns the value before the addition, so the first name ends in "-1".
    return base + QLatin1Char('-') + QString::number(g_connectionCounter.fetch_add(1) + 1);
}

bool ExecQuery(QSqlQuery& q, const char* storeName)
{
    if (q.exec())
        return true;
    qCWarning(lcSqlite) << storeName << "statement failed:" << q.lastError().text();
    return false;
}
