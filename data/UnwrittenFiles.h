// The store's files whose last save the disk did not take (a read-only file or folder, a full disk).
// What was not written stays in use in memory and is written again: each file's text, kept here, by
// the client's retry (WriteAgain) and with the file's next save, which writes its newer text; the
// settings keep their changes themselves (KeptSettings) and hand over how to write them. The operator
// learns of a file once, with why the disk refused it, until it is written again; the settings files
// count as one. Any thread.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace UnwrittenFiles
{
enum class Kind
{
    File,     // a file written whole (the XML files)
    Settings, // a settings file: its changes are kept by KeptSettings
};

struct Notice
{
    Kind kind = Kind::File;
    QString path;        // absolute
    QString cause;       // the system's words for why the disk refused it; empty when not known
    bool noRoom = false; // the disk that holds it is full
    // The file could not be read when its store loaded it (UnreadFiles, with cause the read's reason):
    // it is not written over in this run, and its changes stay here until the client ends. The read
    // was told when it failed; such a save is no news of its own.
    bool unread = false;
};

// Writes bytes in place of the file at path (AtomicSave), one save of a file at a time. A save the
// disk refuses keeps bytes, over any text kept before, to be written again, and notes the failure;
// one it takes, or one of what the file holds already, drops what was kept. A file this run could not
// read is not written: bytes are kept as the change it holds (not tried again, not news). False when
// the file does not hold bytes.
bool Write(const QString& path, QByteArrayView bytes, bool ownerOnly);

// A store that keeps what it could not write itself: the file at path was not written, for the errno
// error (0: not known) or noRoom, and writeAgain writes what is kept (true once the file holds it).
// writeAgain must be callable as long as the process runs, from any thread but under no lock of the
// store's. A file this run could not read is noted so, whatever the error.
void Failed(const QString& path, Kind kind, int error, bool noRoom, std::function<bool()> writeAgain);
// Everything kept for path is in the file now.
void Written(const QString& path);

// A store that gives up the change it could not write (it puts back what it held and tells the
// operator itself): the text of that save is not written later, what was kept before it is kept
// again, and the failure is not told by the client. Its notice, for the store's own box; none when
// that save of path did not fail. The notice of a save made under GiveUpRefused is handed out too.
std::optional<Notice> Withdraw(const QString& path);

// While it lives, the saves of this thread are ones its caller gives up when the disk refuses them,
// as a user added, which goes again when one of its files is refused: such a save keeps nothing, is
// not tried again nor told by the client, and is logged as given up; Withdraw hands its notice to the
// caller's own box.
class GiveUpRefused
{
public:
    GiveUpRefused();
    ~GiveUpRefused();
    GiveUpRefused(const GiveUpRefused&) = delete;
    GiveUpRefused& operator=(const GiveUpRefused&) = delete;
};

// Writes what is kept for each file once more (but for the files this run could not read, which stay
// kept); true when nothing is left to write.
bool WriteAgain();
bool Any();
// Each file with something kept, with the last reason it was refused.
QList<Notice> Kept();

// The failures to tell, oldest first, each handed out once: the first of each file since it was last
// written (of the settings files, the first since they all were).
QList<Notice> TakeUntold();
// The failure of path to tell, if it waits: for a store that tells it in its own box.
std::optional<Notice> TakeUntold(const QString& path);
// The first settings failure to tell, if it waits.
std::optional<Notice> TakeUntoldSettings();
// Called when a failure is news, on the thread that saved, under the record's lock: it may only hand
// over (a queued call). Empty clears it.
void SetListener(std::function<void()> listener);

// Tests run the writes of every save through a seam (under a file-size cap of their own, as a disk
// that refuses them), so that only the save's writes meet it. Null runs them as they are.
using WriteStep = std::function<bool()>;
using WriteSeam = std::function<bool(const WriteStep& write)>;
void SetWriteSeam(WriteSeam seam);
bool RunWrites(const WriteStep& write);
} // namespace UnwrittenFiles
