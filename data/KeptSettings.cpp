#include "KeptSettings.h"

#include "UnwrittenFiles.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace
{
struct KeptFile
{
    KeptSettings::Changes changes;
    bool ownerOnly = false;
};

struct Record
{
    QMutex mutex; // guards files
    QHash<QString, KeptFile> files;
};

Record& KeptSettingsRecord()
{
    // Never destroyed: a save may run while the process exits.
    static Record* record = new Record;
    return *record;
}
} // namespace

namespace KeptSettings
{
void Changes::Add(const Changes& later)
{
    for (auto it = later.set.cbegin(); it != later.set.cend(); ++it)
    {
        set.insert(it.key(), it.value());
        removed.remove(it.key());
    }
    for (const QString& key : later.removed)
    {
        set.remove(key);
        removed.insert(key);
    }
}

void Keep(const QString& path, const Changes& changes, bool ownerOnly)
{
    Record& record = KeptSettingsRecord();
    QMutexLocker lock(&record.mutex);
    KeptFile& file = record.files[path];
    file.changes.Add(changes);
    file.ownerOnly = file.ownerOnly || ownerOnly;
}

Changes Of(const QString& path, bool* ownerOnly)
{
    Record& record = KeptSettingsRecord();
    QMutexLocker lock(&record.mutex);
    const auto it = record.files.constFind(path);
    if (ownerOnly)
        *ownerOnly = it != record.files.cend() && it->ownerOnly;
    return it != record.files.cend() ? it->changes : Changes();
}

void Written(const QString& path)
{
    {
        Record& record = KeptSettingsRecord();
        QMutexLocker lock(&record.mutex);
        record.files.remove(path);
    }
    UnwrittenFiles::Written(path);
}

QStringList Files()
{
    Record& record = KeptSettingsRecord();
    QMutexLocker lock(&record.mutex);
    return record.files.keys();
}

bool Any()
{
    Record& record = KeptSettingsRecord();
    QMutexLocker lock(&record.mutex);
    return !record.files.isEmpty();
}

FaultNotice TakeUntold()
{
    const std::optional<UnwrittenFiles::Notice> untold = UnwrittenFiles::TakeUntoldSettings();
    if (!untold)
        return FaultNotice();
    return FaultNotice{untold->noRoom ? Fault::NoRoom : Fault::NotWritable, untold->path};
}
} // namespace KeptSettings
