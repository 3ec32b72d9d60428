// Changes of the settings files that could not be written (a full disk, a read-only folder): kept in
// memory, where every later open of the file reads them (IniFile::Open lays them over the file's
// text), and written with the next save of the file or IniFile::WriteKept. The failure is told as the
// store's other files are (UnwrittenFiles): the first since every change was last written is handed
// out once, so that the operator learns that the settings are not reaching the disk; once they all
// have, a later failure is told again. Any thread.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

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
// ownerOnly when the file is to be readable by its owner only. The failure is the caller's to note
// (UnwrittenFiles::Failed).
void Keep(const QString& path, const Changes& changes, bool ownerOnly);
// The changes kept for path; empty when none. ownerOnly, when given, tells how the file is written.
Changes Of(const QString& path, bool* ownerOnly = nullptr);
// Every change of path that was kept is in the file now (and so for UnwrittenFiles).
void Written(const QString& path);
// The files with changes kept.
QStringList Files();
bool Any();

// The failure noted since every change was last written, handed out once; None when there is
// none or it was taken.
FaultNotice TakeUntold();
} // namespace KeptSettings
