#include "KeptSettings.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace
{
struct KeptFile
{
    KeptSettings::Changes changes;
    bool ownerOnly = false;
};

struct Record
{
    QMutex mutex; // guards everything below
    QHash<QString, KeptFile> files;
    // A failure was noted since every change was last written: told, or waiting in untold.
    bool noted = false;
    KeptSettings::FaultNotice untold;
    std::function<void()> listener;
};

Record& TheRecord()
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
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    KeptFile& file = record.files[path];
    file.changes.Add(changes);
    file.ownerOnly = file.ownerOnly || ownerOnly;
    if (record.noted)
        return;
    record.noted = true;
    record.untold = FaultNotice{fault, path};
    if (record.listener)
        record.listener();
}

Changes Of(const QString& path, bool* ownerOnly)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    const auto it = record.files.constFind(path);
    if (ownerOnly)
        *ownerOnly = it != record.files.cend() && it->ownerOnly;
    return it != record.files.cend() ? it->changes : Changes();
}

void Written(const QString& path)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    record.files.remove(path);
    if (record.files.isEmpty())
    {
        // The disk takes the settings again: a later failure is news.
        record.noted = false;
        record.untold = FaultNotice();
    }
}

QStringList Files()
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    return record.files.keys();
}

bool Any()
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    return !record.files.isEmpty();
}

FaultNotice TakeUntold()
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    return std::exchange(record.untold, FaultNotice());
}

void SetListener(std::function<void()> listener)
{
    Record& record = TheRecord();
    QMutexLocker lock(&record.mutex);
    record.listener = std::move(listener);
}
} // namespace KeptSettings
