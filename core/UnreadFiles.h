// The stored files this run found in their place and could not read whole: one that refuses its read
// (its mode, another owner's file, a failing disk, no descriptor left) reads to its store as absent,
// and a save of what the store then holds would replace every entry the file has with none. Each is
// noted with the system's reason, nothing of this run is written over it (AtomicSave and the stores'
// saves ask here first, however often they try), and the operator learns of it once. Any thread.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace UnreadFiles
{
struct Entry
{
    QString path;  // absolute, as its reader named it
    QString cause; // the system's words for why it was not read
    int error = 0; // the errno of the read, 0 where the reason is not one (a FIFO that stays in place)
};

// Notes that the file at path is there and its read failed for the errno error; the first note of a
// file is logged and waits to be told, a later one changes nothing.
void Note(const QString& path, int error);
// The same for a reason that is no errno (a file of a kind no reader takes that cannot be moved aside).
void Note(const QString& path, const QString& cause);

// The note of the file at path, or of the file a link at path names, if this run made one: such a
// file is not written over while the process runs.
std::optional<Entry> Of(const QString& path);

// The notes not taken before, oldest first; each is handed out once.
QList<Entry> TakeUntold();
// The note of path if it waits: for the one place that tells of that file itself (the login, of the
// user file it could not read). The others stay.
std::optional<Entry> TakeUntold(const QString& path);

// Called after each new note on the thread that made it, under the record's lock: it may only hand
// over (a queued call). Empty clears it.
void SetListener(std::function<void()> listener);
} // namespace UnreadFiles
