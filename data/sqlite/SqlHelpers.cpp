#include "SqlHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <atomic>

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

QString TimeText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).toString(kTimeFormat);
}

qint64 TimeFromText(const QString& text)
{
    const QDateTime dt = QDateTime::fromString(text, kTimeFormat);
    return dt.isValid() ? dt.toSecsSinceEpoch() : 0;
}

QString DefaultUserDatabasePath(const QString& fileName)
{
    const QDir user(QCoreApplication::applicationDirPath() + QStringLiteral("/../User"));
    if (!user.exists())
        return QString();
    return QDir::cleanPath(user.absolutePath()) + QLatin1Char('/') + fileName;
}

QString UniqueConnectionName(const QString& base)
{
    return base + QLatin1Char('-') + QString::number(g_connectionCounter.fetch_add(1) + 1);
}
