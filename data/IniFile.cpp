#include "IniFile.h"

#include "CSettingsCopyFolder.h"
#include "IniText.h"
#include "KeptSettings.h"
#include "UnwrittenFiles.h"
#include "XmlFile.h"
#include "core/AtomicSave.h"
#include "core/OutsideFile.h"
#include "core/UnreadFiles.h"
#include "core/Utility.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IniFile
{
namespace
{
// How long a lock file may stay empty while its owner is alive: the owner creates it, takes its
// advisory lock and writes its process id within microseconds.
constexpr qint64 kEmptyLockGraceMs = 1000;

enum class LockState
{
    None,  // no lock file, or one that holds an owner the lock itself judges
    Held,  // an owner has it open under its advisory lock
    Young, // empty and not held yet, but young enough to be in the making
    Dead,  // removed: empty or unreadable, not held, and past the grace
};

LockState ProbeLock(const QString& lockPath)
{
    const QByteArray name = QFile::encodeName(lockPath);
    {
        // A readable lock names its owner; QLockFile takes one over at once when that process is gone.
        QLockFile probe(lockPath);
        qint64 pid = 0;
        QString host, app;
        if (probe.getLockInfo(&pid, &host, &app))
            return LockState::None;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return LockState::None;
    LockState state = LockState::Held;
    struct stat opened = {};
    struct stat named = {};
    // The owner holds its lock file under flock from creation to removal. Holding it ourselves,
    // the name still being this file, nobody can be between its check and its removal either.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        if (::fstat(fd, &opened) != 0 || ::lstat(name.constData(), &named) != 0 ||
            opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
        {
            state = LockState::None; // replaced or gone meanwhile: its new owner decides
        }
        else
        {
            QLockFile probe(lockPath);
            qint64 pid = 0;
            QString host, app;
            const qint64 ageMs = QFileInfo(lockPath).lastModified().msecsTo(QDateTime::currentDateTime());
            if (probe.getLockInfo(&pid, &host, &app))
                state = LockState::None; // written meanwhile: a named owner
            else if (ageMs >= 0 && ageMs < kEmptyLockGraceMs)
                state = LockState::Young;
            else if (::unlink(name.constData()) == 0)
                state = LockState::Dead;
            else
                state = LockState::None;
        }
    }
    ::close(fd);
    return state;
}

// QSettings saves through a temporary of its own naming beside its file, "<file>." and six letters,
// a name a person gives a copy as well. So it edits a private copy outside the user tree, and only
// the text it makes there reaches the file, through AtomicSave. The copy exists only while it is
// read or written: the settings hold enciphered passwords.
const char kFileProperty[] = "vistrelSettingsFile";         // the settings file, absolute
const char kCopyTimeProperty[] = "vistrelSettingsCopyTime"; // set only on an object that edits a copy
const char kOpenedProperty[] = "vistrelSettingsOpened";     // every key and value as opened
// How long a save waits for another one of the same file (a process holding the lock named in it is
// waited for; a dead one's lock is taken over at once).
constexpr int kSaveLockWaitMs = 10000;
// Free space below which a file that cannot be written is taken for one on a full disk: a settings
// file is a few kilobytes, and the file system rounds up to its blocks.
constexpr unsigned long long kNoRoomBytes = 1024 * 1024;

// Writes text to the copy; a valid time becomes its modification time.
bool WriteCopy(const QString& copy, const QByteArray& text, const QDateTime& time = QDateTime())
{
    QFile file(copy);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() &&
           file.flush() && (!time.isValid() || file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The text of the settings file at path, empty when there is none; one that is there and cannot be
// read is noted (UnreadFiles), so that no save writes what was read of it (nothing) over it. Open and
// Finish keep aside first what is no regular file or too large.
QByteArray FileText(const QString& path)
{
    QByteArray text;
    OutsideFile::ReadOrKeepAside(path, OutsideFile::kTextBytes, text);
    return text;
}

// The text of a private copy.
QByteArray CopyText(const QString& copy)
{
    QByteArray text;
    OutsideFile::Read(copy, OutsideFile::kTextBytes, text);
    return text;
}

// The text as QSettings is handed it: without a byte-order mark, which its first read of a file passes
// over but the read of a save does not (the save then fails as a format error).
QByteArray WithoutByteOrderMark(const QByteArray& text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

// A file that holds passwords is readable by its owner only from the save that makes it; one that
// was there keeps the permissions it had (its owner may have widened them on purpose).
void RestrictNewToOwner(const QString& path, bool existed, bool ownerOnly)
{
    if (ownerOnly && !existed && QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString FileOf(const QSettings& ini)
{
    return ini.property(kFileProperty).toString();
}

bool EditsCopy(const QSettings& ini)
{
    return ini.property(kCopyTimeProperty).isValid();
}

void ApplyChanges(QSettings& ini, const KeptSettings::Changes& changes)
{
    for (const QString& key : changes.removed)
        ini.remove(key);
    for (auto it = changes.set.cbegin(); it != changes.set.cend(); ++it)
        ini.setValue(it.key(), it.value());
}

// What the object changed since it was opened: keys set to another value or added, keys removed.
KeptSettings::Changes ChangesOf(const QSettings& ini)
{
    const QVariantMap opened = ini.property(kOpenedProperty).toMap();
    KeptSettings::Changes changes;
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys)
    {
        const QVariant value = ini.value(key);
        const auto was = opened.constFind(key);
        if (was == opened.cend() || *was != value)
            changes.set.insert(key, value);
    }
    const QSet<QString> present(keys.cbegin(), keys.cend());
    for (auto it = opened.cbegin(); it != opened.cend(); ++it)
    {
        if (!present.contains(it.key()))
            changes.removed.insert(it.key());
    }
    return changes;
}

// The keys the changes set.
QSet<QString> KeysSet(const KeptSettings::Changes& changes)
{
    const QList<QString> keys = changes.set.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// Changes kept from saves that could not be written go under the object's own: what the client reads
// stays what the operator set, and the object's save writes them.
void LayKeptUnder(QSettings& ini)
{
    KeptSettings::Changes kept = KeptSettings::Of(FileOf(ini));
    if (kept.IsEmpty())
        return;
    const KeptSettings::Changes own = ChangesOf(ini);
    for (auto it = own.set.cbegin(); it != own.set.cend(); ++it)
        kept.set.remove(it.key());
    for (const QString& key : own.removed)
        kept.removed.remove(key);
    ApplyChanges(ini, kept);
}

// Marks the object as one of this file's, and notes what it holds as opened.
void Opened(QSettings& ini, const QString& path)
{
    ini.setProperty(kFileProperty, QFileInfo(path).absoluteFilePath());
    QVariantMap opened;
    for (const QString& key : ini.allKeys())
        opened.insert(key, ini.value(key));
    ini.setProperty(kOpenedProperty, opened);
}

// Why the file at path could not be written, from what its file system tells now.
KeptSettings::Fault FaultOf(const QString& path)
{
    DiskSpace space;
    if (DiskSpaceOf(QFileInfo(path).absolutePath(), space) && !space.readOnly &&
        space.availableBytes < kNoRoomBytes)
        return KeptSettings::Fault::NoRoom;
    return KeptSettings::Fault::NotWritable;
}

std::unique_ptr<QSettings> OpenItself(const QString& path)
{
    auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
    ini->setAtomicSyncRequired(true);
    return ini;
}

std::unique_ptr<QSettings> OpenCopy(const QString& path, const QByteArray& text)
{
    // A folder of its own for each copy, gone with the object; the folder of a process killed
    // meanwhile is removed by a later start (CSettingsCopyFolder::RemoveLeft).
    auto folder = std::make_shared<CSettingsCopyFolder>();
    const QString copy = folder->IsValid() ? folder->CopyPath() : QString();
    if (copy.isEmpty() || (!text.isEmpty() && !WriteCopy(copy, WithoutByteOrderMark(text))))
    {
        // No private copy to be had (no usable temporary folder, or a full one): QSettings edits the
        // file itself, as it saves it, rather than settings read as empty whose next save would drop
        // every value.
        qCWarning(lcData) << "no private copy of" << path << "; QSettings saves it itself";
        return OpenItself(path);
    }
    auto ini = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    ini->setProperty(kCopyTimeProperty, QFileInfo(copy).lastModified());
    QFile::remove(copy);
    // Changes never saved are written to the copy when the object goes; nothing else may keep them.
    QObject::connect(ini.get(), &QObject::destroyed, [folder] { folder->Remove(); });
    return ini;
}

// Where QSettings saves the file itself: what it wrote in place of before, written again with every
// line of before that the save did not change (IniText::Merge). A mark before the text, which a
// QSettings save cannot read past, goes first, and comes back with the lines. error receives the errno
// of a write the disk refused.
bool SyncItself(QSettings& ini, const QString& path, const KeptSettings::Changes& changes, bool ownerOnly,
                int& error)
{
    TakeOverDeadLock(path);
    const bool existed = QFile::exists(path);
    const QByteArray before = FileText(path);
    if (UnreadFiles::Of(path))
        return false;
    if (before.startsWith("\xEF\xBB\xBF") &&
        !AtomicSave::Write(path, WithoutByteOrderMark(before), ownerOnly, &error))
        return false;
    ini.sync();
    RestrictNewToOwner(path, existed, ownerOnly);
    if (ini.status() != QSettings::NoError)
        return false;
    const QByteArray after = CopyText(path);
    const QByteArray merged = IniText::Merge(before, after, KeysSet(changes), changes.removed);
    return merged == after || AtomicSave::Write(path, merged, ownerOnly, &error);
}

// Writes the object's changes into the file itself, through a QSettings of the file: for a save
// whose private copy cannot be written (the temporary folder filled up since the open).
bool SaveItself(const QString& path, const KeptSettings::Changes& changes, bool ownerOnly, int& error)
{
    TakeOverDeadLock(path);
    auto file = OpenItself(path);
    if (file->status() != QSettings::NoError)
        return false; // what the file holds now does not read: it is not written over
    ApplyChanges(*file, changes);
    return SyncItself(*file, path, changes, ownerOnly, error);
}

enum class CopySave
{
    Saved,
    CopyFailed, // the private copy could not be written: the file is as it was
    FileFailed, // the file could not be written
};

// The writes of a save run through the store's one seam, as those of its other files.
bool RunWrites(const WriteStep& write)
{
    return UnwrittenFiles::RunWrites(write);
}

// error receives the errno of a file the disk refused.
CopySave SaveThroughCopy(QSettings& ini, const QString& path, bool ownerOnly, int& error)
{
    TakeOverDeadLock(path);
    // The same lock QSettings takes: one save of the file at a time, across processes.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kSaveLockWaitMs))
    {
        if (lock.error() == QLockFile::PermissionError)
        {
            error = EACCES; // the folder takes no lock: it takes no file either
            return CopySave::FileFailed;
        }
        if (lock.error() == QLockFile::UnknownError)
            qCWarning(lcData) << "settings not saved: the lock file of" << path << "cannot be written";
        else
            qCWarning(lcData) << "settings not saved: another save of" << path << "holds its lock";
        return CopySave::FileFailed;
    }
    // Another save may have changed the file since it was opened: as QSettings does with its own
    // file, this object's changes are laid over the text the file holds now. The copy's time differs
    // from the one read at the open, so that QSettings reads it again.
    // What this object changed, before the sync lays it over what the file holds now.
    const KeptSettings::Changes changes = ChangesOf(ini);
    const QString copy = ini.fileName();
    const QByteArray before = FileText(path);
    if (const std::optional<UnreadFiles::Entry> unread = UnreadFiles::Of(path))
    {
        error = unread->error;
        return CopySave::FileFailed;
    }
    const QDateTime copyTime = ini.property(kCopyTimeProperty).toDateTime();
    if (!before.isEmpty() && !WriteCopy(copy, WithoutByteOrderMark(before),
                                        copyTime.isValid() ? copyTime.addSecs(-1) : QDateTime()))
    {
        QFile::remove(copy);
        return CopySave::CopyFailed;
    }
    ini.sync();
    const QByteArray after = CopyText(copy);
    QFile::remove(copy);
    if (ini.status() != QSettings::NoError)
        return CopySave::CopyFailed;
    // QSettings writes the file anew from its keys: the file's own lines stay where the save did not
    // change them.
    const QByteArray merged = IniText::Merge(before, after, KeysSet(changes), changes.removed);
    if (merged != before)
        return AtomicSave::Write(path, merged, ownerOnly, &error) ? CopySave::Saved : CopySave::FileFailed;
    return CopySave::Saved;
}
} // namespace

void TakeOverDeadLock(const QString& path)
{
    // What is in the file's place or the lock's must be something QSettings and QLockFile can take
    // without waiting: a FIFO, a folder or a link to nothing is kept aside first.
    OutsideFile::PrepareSettingsFile(path);
    const QString lockPath = path + QStringLiteral(".lock");
    for (qint64 waited = 0; waited <= kEmptyLockGraceMs; waited += 20)
    {
        const LockState state = ProbeLock(lockPath);
        if (state == LockState::Dead)
            qCWarning(lcData) << "took over the lock of a settings save that did not finish:" << lockPath;
        if (state != LockState::Young)
            return;
        QThread::msleep(20);
    }
}

std::unique_ptr<QSettings> Open(const QString& path)
{
    TakeOverDeadLock(path);
    auto ini = OpenCopy(path, FileText(path));
    if (ini->status() == QSettings::FormatError)
    {
        ini.reset();
        OutsideFile::KeepAside(path);
        ini = OpenCopy(path, QByteArray());
    }
    Opened(*ini, path);
    LayKeptUnder(*ini);
    return ini;
}

int Number(const QSettings& ini, const QString& key, int min, int max, int fallback)
{
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < min || n > max)
    {
        if (!v.toString().isEmpty())
            qCWarning(lcData) << "setting out of range, default used:" << key;
        return fallback;
    }
    return int(n);
}

void MergeGroup(QSettings& ini, const QString& old, const QString& group)
{
    if (old == group || !ini.childGroups().contains(old))
        return;
    ini.beginGroup(old);
    const QStringList keys = ini.allKeys();
    QList<QVariant> values;
    for (const QString& key : keys)
        values.append(ini.value(key));
    ini.endGroup();
    ini.remove(old);
    for (qsizetype i = 0; i < keys.size(); ++i)
    {
        const QString key = group + QLatin1Char('/') + keys.at(i);
        if (!ini.contains(key))
            ini.setValue(key, values.at(i));
    }
}

bool Finish(QSettings& ini, bool ownerOnly)
{
    const QString path = FileOf(ini);
    // Changes kept by another object of the file since this one was opened are written with it.
    LayKeptUnder(ini);
    bool saved = false;
    int error = 0; // why the disk refused the file, where the save learns it
    if (UnreadFiles::Of(path))
    {
        // Read as empty, so saved as empty but for this object's keys: they are kept until the client
        // ends, and an object that changed nothing has nothing to keep.
        if (ChangesOf(ini).IsEmpty())
            return true;
        saved = false;
    }
    else if (!EditsCopy(ini)) // the file itself, without a copy
    {
        saved = RunWrites([&ini, &path, ownerOnly, &error]
                          { return SyncItself(ini, path, ChangesOf(ini), ownerOnly, error); });
    }
    else
    {
        CopySave result = CopySave::FileFailed;
        RunWrites(
            [&]
            {
                result = SaveThroughCopy(ini, path, ownerOnly, error);
                return result == CopySave::Saved;
            });
        switch (result)
        {
        case CopySave::Saved:
            saved = true;
            break;
        case CopySave::CopyFailed:
        {
            // The temporary folder took the copy at the open but cannot take its text now (it filled
            // up): the file itself is written, as where no copy can be had at all.
            qCWarning(lcData) << "the private copy of" << path
                              << "cannot be written; the file is saved itself";
            const KeptSettings::Changes changes = ChangesOf(ini);
            saved = RunWrites([&path, &changes, ownerOnly, &error]
                              { return SaveItself(path, changes, ownerOnly, error); });
            break;
        }
        case CopySave::FileFailed:
            break;
        }
    }
    if (saved)
    {
        KeptSettings::Written(path);
        return true;
    }
    // Logged and told once by the record, however often the client tries again.
    KeptSettings::Keep(path, ChangesOf(ini), ownerOnly);
    UnwrittenFiles::Failed(path, UnwrittenFiles::Kind::Settings, error,
                           FaultOf(path) == KeptSettings::Fault::NoRoom, [path] { return WriteKept(path); });
    return false;
}

bool WriteKept(const QString& path)
{
    if (!KeptSettings::Files().contains(path))
    {
        UnwrittenFiles::Written(path);
        return true;
    }
    bool ownerOnly = false;
    KeptSettings::Of(path, &ownerOnly);
    auto ini = Open(path);
    return Finish(*ini, ownerOnly);
}

bool WriteKept()
{
    for (const QString& path : KeptSettings::Files())
        WriteKept(path);
    return !KeptSettings::Any();
}

void SetSaveSeam(SaveSeam seam)
{
    UnwrittenFiles::SetWriteSeam(std::move(seam));
}
} // namespace IniFile
