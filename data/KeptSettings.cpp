#include "KeptSettings.h"

#include "core/ToldOnce.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace
{
constexpr int kFailureKey = 0;

struct KeptFile
{
    KeptSettings::Changes changes;
    bool ownerOnly = false;
};

struct Record
{
    QMutex mutex; // guards files
    QHash<QString, KeptFile> files;
    // The first failure since every change was last written, under one key: told once, news again
    // once the disk has taken them all.
    ToldOnce<int, KeptSettings::FaultNotice> told;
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

void Keep(const QString& path, const Changes& changes, bool ownerOnly, Fault fault)
{
    Record& record = KeptSettingsRecord();
    QMutexLocker lock(&record.mutex);
    KeptFile& file = record.files[path];
    file.changes.Add(changes);
    file.ownerOnly = file.ownerOnly || ownerOnly;
    record.told.Note(kFailureKey, FaultNotice{fault, path});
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
    Record& record = KeptSettingsRecord();
    QMutexLocker lock(&record.mutex);
    record.files.remove(path);
    if (record.files.isEmpty())
        record.told.Forget(kFailureKey); // the disk takes the settings again: a later failure is news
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
    const QList<FaultNotice> untold = KeptSettingsRecord().told.TakeUntold();
    return untold.isEmpty() ? FaultNotice() : untold.first();
}

void SetListener(std::function<void()> listener)
{
    KeptSettingsRecord().told.SetListener(std::move(listener));
}
} // namespace KeptSettings
