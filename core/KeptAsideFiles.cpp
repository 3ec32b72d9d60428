#include "KeptAsideFiles.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <utility>

namespace
{
Q_LOGGING_CATEGORY(lcKeptAside, "vistrel.files")

struct Record
{
    QMutex mutex; // guards everything below
    QList<KeptAsideFiles::Entry> untold;
    QSet<QString> keptPaths; // every path kept aside in this run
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

void Note(const QString& path, const QString& aside)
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
        qCWarning(lcKeptAside) << "too many files kept aside to tell; not told:" << aside;
        return;
    }
    record.untold.append(Entry{KindOf(path), path, aside});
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

void SetListener(std::function<void()> listener)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    record.listener = std::move(listener);
}
} // namespace KeptAsideFiles
