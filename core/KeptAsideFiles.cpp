#include "KeptAsideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <climits>
#include <unistd.h>
#include <utility>

namespace
{
Q_LOGGING_CATEGORY(lcKeptAside, "vistrel.files")

struct Record
{
    QMutex mutex; // guards everything below
    QList<KeptAsideFiles::Entry> untold;
    QSet<QString> keptPaths; // every path kept aside in this run
    int notListed = 0;       // noted past kMaxUntold since TakeNotListed
    std::function<void()> listener;
};

Record& TheRecord()
{
    // Never destroyed: a thread may keep a file aside while the process exits.
    static Record* record = new Record;
    return *record;
}
} // namespace

namespace KeptAsideFiles
{
Kind KindOf(const QString& path)
{
    // Compared with the slash the readers join the names with.
    const QString name = QLatin1Char('/') + QFileInfo(path).fileName();
    if (name == QLatin1String("/data.xml"))
        return Kind::DeviceList;
    if (name == QLatin1String("/MonitorScheme.xml"))
        return Kind::MonitorPlans;
    if (name == QLatin1String("/TVWall.xml"))
        return Kind::TvWall;
    if (name == QLatin1String("/map.info"))
        return Kind::Map;
    return Kind::Other;
}

void Note(const QString& path, const QString& aside, Reason reason)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    record.keptPaths.insert(path);
    for (const Entry& entry : std::as_const(record.untold))
    {
        if (entry.path == path && entry.aside == aside)
            return;
    }
    if (record.untold.size() >= kMaxUntold)
    {
        qCWarning(lcKeptAside) << "too many files kept aside to tell one by one; not listed:" << aside;
        ++record.notListed;
        return;
    }
    record.untold.append(Entry{KindOf(path), path, aside, reason});
    if (record.listener)
        record.listener();
}

QList<Entry> TakeUntold()
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    return std::exchange(record.untold, {});
}

bool KeptThisRun(const QString& path)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    return record.keptPaths.contains(path);
}

std::optional<Entry> TakeUntold(const QString& path)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    const QString clean = QDir::cleanPath(path);
    for (qsizetype i = 0; i < record.untold.size(); ++i)
    {
        if (QDir::cleanPath(record.untold.at(i).path) == clean)
            return record.untold.takeAt(i);
    }
    return std::nullopt;
}

int TakeNotListed()
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    return std::exchange(record.notListed, 0);
}

QString ShownName(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.dir().dirName();
    return folder.isEmpty() || folder == QLatin1String(".") ? file.fileName()
                                                            : folder + QLatin1Char('/') + file.fileName();
}

QString ShownAsideName(const QString& aside)
{
    return QFileInfo(aside).fileName().replace(QLatin1Char('-'), QStringLiteral("-\u200B"));
}

QString LogPlace()
{
    char target[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
    return n > 0 ? QFile::decodeName(QByteArray(target, n)) : QStringLiteral("stderr");
}

void SetListener(std::function<void()> listener)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    record.listener = std::move(listener);
}
} // namespace KeptAsideFiles
