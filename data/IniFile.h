// Opening the INI settings files of the store: a file QSettings cannot read is kept aside
// before it could be overwritten; files holding passwords are made readable by their owner only,
// while a file that was there keeps its permissions; changes the disk does not take are kept in
// memory until it does.
#pragma once

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

namespace IniFile
{
// Open and Finish first keep aside a settings file that is not a regular file or is too large, and a
// lock that is not a regular file (QSettings would wait on either for ever), then take over
// "<path>.lock" when its owner is gone: a save killed before it wrote its process id into the lock
// leaves it empty, and QSettings would wait 30 s for it.
// The object reads and edits a private copy of the file (QSettings::fileName names the copy).
std::unique_ptr<QSettings> Open(const QString& path);
void TakeOverDeadLock(const QString& path);
// An integer setting within [min, max]; absent, unreadable or out-of-range values give fallback,
// so a hand-edited value never reaches the code that uses it (a negative retention that would
// purge every log row, a negative file length).
int Number(const QSettings& ini, const QString& key, int min, int max, int fallback = 0);

// Moves every key of the group spelled `old` into `group` (keys already in `group` win) and
// removes `old`: the settings files are case-sensitive, and two spellings would leave two sections.
void MergeGroup(QSettings& ini, const QString& old, const QString& group);

// Writes pending changes out over what the file holds by then, in one step (AtomicSave); a file it
// makes is readable by its owner only when ownerOnly, a file it replaces keeps its permissions. Only for an
// object of Open: it edits a private copy of the file, which Finish alone brings back; changes of an object
// that goes without it are lost. Where no private copy can be made or written (the temporary folder missing
// or full), the file itself is edited and saved by QSettings. Changes that cannot reach the file are kept
// (KeptSettings): every later Open reads them, and the next save of the file writes them. False when the file
// was not written.
bool Finish(QSettings& ini, bool ownerOnly);

// Writes the changes kept for each file; true when none is left to write.
bool WriteKept();
// Writes the changes kept for the file at path (absolute); true when none is left for it.
bool WriteKept(const QString& path);

// Tests hand every save's writes to a seam that runs them (under a file-size cap of their own, as
// a disk that refuses them) and gives their result, so that only the writes of the save meet the
// cap and not what the test itself writes meanwhile. Null runs them as they are. The seam is the
// store's one (UnwrittenFiles::SetWriteSeam): it runs the writes of its XML files too.
using WriteStep = std::function<bool()>;
using SaveSeam = std::function<bool(const WriteStep& write)>;
void SetSaveSeam(SaveSeam seam);
} // namespace IniFile
