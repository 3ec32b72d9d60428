// Changes of the settings files that could not be written (a full disk, a read-only folder): kept in
// memory, where every later open of the file reads them (IniFile::Open lays them over the file's
// text), and written with the next save of the file or IniFile::WriteKept. The first failure since
// every change was last written is handed out once, so that the operator learns that the settings
// are not reaching the disk; once they all have, a later failure is told again. Any thread.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace KeptSettings
{
// What one settings object changed against the text it was opened with.
struct Changes
{
    QMap<QString, QVariant> set;
    QSet<QString> removed;

    bool IsEmpty() const { return set.isEmpty() && removed.isEmpty(); }
    // Takes later's changes over these: a key set or removed later wins.
    void Add(const Changes& later);
};

enum class Fault
{
    None,
    NoRoom,      // the disk that holds the file is full
    NotWritable, // the file or its folder cannot be written (a read-only disk, the permissions)
};

struct FaultNotice
{
    Fault fault = Fault::None;
    QString filePath;
};

// Keeps the changes of the file at path (absolute) that were not written, over those kept before;
// ownerOnly when the file is to be readable by its owner only. The first failure since every change
// was written is noted for the operator, and the listener, if any, called under the record's lock.
void Keep(const QString& path, const Changes& changes, bool ownerOnly, Fault fault);
// The changes kept for path; empty when none. ownerOnly, when given, tells how the file is written.
Changes Of(const QString& path, bool* ownerOnly = nullptr);
// Every change of path that was kept is in the file now.
void Written(const QString& path);
// The files with changes kept.
QStringList Files();
bool Any();

// The failure noted since every change was last written, handed out once; None when there is
// none or it was taken.
FaultNotice TakeUntold();
// Called when a failure is noted, on the thread that saved, under the record's lock: it may only
// hand over (a queued call). Empty clears it.
void SetListener(std::function<void()> listener);
} // namespace KeptSettings
