#include "KeptAsideFiles.h"

#include "ToldOnce.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <climits>
#include <unistd.h>
#include <utility>

namespace
{
struct Record
{
    // Each move once, by where the file was and the name it was kept as: a name of its own for every
    // move, so nothing is kept of a move once told.
    using Told = ToldOnce<std::pair<QString, QString>, KeptAsideFiles::Entry>;
    Told told{KeptAsideFiles::kMaxUntold, Told::TakenKeys::Released};
    QMutex mutex;                                   // guards keptPaths and origins
    QSet<QString> keptPaths;                        // every path kept aside in this run
    QHash<QString, KeptAsideFiles::Origin> origins; // by absolute name, the last file kept of each
};

Record& KeptAsideRecord()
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

void Note(const QString& path, const QString& aside, Reason reason, std::optional<Origin> origin)
{
    Record& record = KeptAsideRecord();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    {
        QMutexLocker lock(&record.mutex);
        record.keptPaths.insert(path);
        if (origin)
            record.origins.insert(absolute, *origin);
        else
            record.origins.remove(absolute);
    }
    // Past the bound only counted: OutsideFile's log names every file it keeps aside.
    record.told.Note({path, aside}, Entry{KindOf(path), path, aside, reason});
}

QList<Entry> TakeUntold()
{
    return KeptAsideRecord().told.TakeUntold();
}

bool KeptThisRun(const QString& path)
{
    Record& record = KeptAsideRecord();
    QMutexLocker lock(&record.mutex);
    return record.keptPaths.contains(path);
}

std::optional<Origin> OriginOf(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    Record& record = KeptAsideRecord();
    QMutexLocker lock(&record.mutex);
    const auto it = record.origins.constFind(absolute);
    return it != record.origins.cend() ? std::optional<Origin>(*it) : std::nullopt;
}

std::optional<Entry> TakeUntold(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return KeptAsideRecord().told.TakeUntoldIf([&clean](const Entry& entry)
                                               { return QDir::cleanPath(entry.path) == clean; });
}

int TakeNotListed()
{
    return KeptAsideRecord().told.TakeNotListed();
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
    KeptAsideRecord().told.SetListener(std::move(listener));
}
} // namespace KeptAsideFiles
