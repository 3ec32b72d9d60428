// Saving a file of the user tree in one step. The whole text is written under a temporary name of
// the program's own beside the file, made durable, and renamed over the file: a reader sees the old
// text or the new one, never a half. A save cut short by a kill leaves at most that temporary, which
// a later start knows by its name alone: hidden, and marked so that no copy a person keeps looks
// like it (a "data.xml.backup" is the person's, whatever its letters).
#pragma once

#include <QByteArrayView>
#include <QString>

namespace AtomicSave
{
// A save of "<folder>/<file>" writes ".<file>.vistrel-save-" and kRandomChars ASCII letters or digits.
inline constexpr char kMark[] = ".vistrel-save-";
constexpr int kRandomChars = 6;

// Puts bytes in place of what path holds. The result keeps the permissions and the group of the file
// it replaces, and its owner where the process may give it (root); in the place of a file this run
// kept aside (KeptAsideFiles), it takes those of that file; any other new file is readable by its
// owner only when ownerOnly (it holds passwords), else it gets the usual ones under the umask. A
// link in path's place is followed, so the file it names is replaced and the link stays. A file this
// run could not read (UnreadFiles) is never replaced. False when any step fails: path is then
// unchanged, the temporary removed, and error (when given) holds the errno of the step that failed
// (of the read, for a file not read). Nothing is logged: the caller tells the failure, once.
bool Write(const QString& path, QByteArrayView bytes, bool ownerOnly, int* error = nullptr);

// The temporary's name of a save of dataFile, with random its last kRandomChars characters.
QString TemporaryName(const QString& dataFile, const QString& random);

// True when fileName is a name a save of dataFile gives its temporary (both names without a folder).
bool IsTemporaryOf(const QString& fileName, const QString& dataFile);
} // namespace AtomicSave
