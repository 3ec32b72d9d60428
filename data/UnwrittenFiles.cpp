#include "UnwrittenFiles.h"

#include "XmlFile.h"
#include "core/AtomicSave.h"
#include "core/OutsideFile.h"
#include "core/ToldOnce.h"
#include "core/UnreadFiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

namespace
{
using UnwrittenFiles::Kind;
using UnwrittenFiles::Notice;

struct UnwrittenEntry
{
    Kind kind = Kind::File;
    // A file written whole: its text the disk refused last, and the one kept before that save.
    QByteArray bytes;
    bool ownerOnly = false;
    bool hasBefore = false;
    QByteArray before;
    bool beforeOwnerOnly = false;
    // A store that keeps its own changes: how to write them.
    std::function<bool()> writeAgain;
    QString cause;
    bool noRoom = false;
    bool unread = false;
};

struct UnwrittenRecord
{
    QMutex mutex; // guards files and saveLocks
    QHash<QString, UnwrittenEntry> files;
    // One save of a file at a time, so that a text kept from a failed save never lands over a newer
    // one that a save wrote meanwhile.
    QHash<QString, std::shared_ptr<QMutex>> saveLocks;
    // Keyed by the file, the settings files by one empty key: told once until written again.
    ToldOnce<QString, Notice> told;
    QMutex seamMutex; // guards seam
    UnwrittenFiles::WriteSeam seam;
    // The last refused save of each file made under GiveUpRefused, until Withdraw takes it; guarded by
    // mutex.
    QHash<QString, Notice> givenUp;
};

// How many GiveUpRefused live on this thread, and the files whose saves they gave up: once the last
// goes, its notices go too, so that none is handed to a later Withdraw of another save.
thread_local int g_givingUp = 0;
thread_local QStringList g_givenUpHere;

UnwrittenRecord& TheUnwrittenRecord()
{
    // Never destroyed: a save may run while the process exits.
    static UnwrittenRecord* record = new UnwrittenRecord;
    return *record;
}

QString AbsoluteFile(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString ToldKey(Kind kind, const QString& file)
{
    return kind == Kind::Settings ? QString() : file;
}

QString CauseOf(int error)
{
    return error ? qt_error_string(error) : QString();
}

Notice NoticeOf(const QString& file, const UnwrittenEntry& entry)
{
    return Notice{entry.kind, file, entry.cause, entry.noRoom, entry.unread};
}

// Forgets that the file's failure was told once nothing of its key is kept any more: a later failure
// is news.
void ForgetIfNoneLeftLocked(UnwrittenRecord& record, Kind kind, const QString& file)
{
    const QString key = ToldKey(kind, file);
    for (auto it = record.files.cbegin(); it != record.files.cend(); ++it)
    {
        if (ToldKey(it->kind, it.key()) == key)
            return;
    }
    record.told.Forget(key);
}

// Notes what the disk refused for file, under the record's lock: news is logged and waits to be told,
// a failure repeated for the same reason only goes to the debug log.
void NoteFailureLocked(UnwrittenRecord& record, const QString& file, UnwrittenEntry& entry, bool isNew,
                       const QString& cause, bool noRoom)
{
    if (entry.unread)
    {
        // Told as the read failed: the save only keeps the change, to the client's end.
        if (isNew)
            qCWarning(lcData).noquote() << "not written over" << file << ", which could not be read ("
                                        << cause << "): the change is kept in use until the client ends";
        entry.cause = cause;
        entry.noRoom = false;
        return;
    }
    const bool sameCause = !isNew && entry.cause == cause;
    entry.cause = cause;
    entry.noRoom = noRoom;
    if (sameCause)
        qCDebug(lcData) << "still cannot save" << file << ":" << cause;
    else
        qCWarning(lcData).noquote() << "cannot save" << file << ":"
                                    << (cause.isEmpty() ? QStringLiteral("?") : cause)
                                    << "- the change is kept in use and written as soon as the disk takes it";
    // A notice that waits tells of the first file of its key; its reason is the latest.
    record.told.Note(ToldKey(entry.kind, file), NoticeOf(file, entry),
                     [&](Notice& waiting)
                     {
                         if (waiting.path == file)
                             waiting = NoticeOf(file, entry);
                     });
}

// Holds the one save of a file while it lives; the lock goes from the record with its last holder.
class FileSave
{
public:
    explicit FileSave(const QString& file) : m_file(file)
    {
        {
            UnwrittenRecord& record = TheUnwrittenRecord();
            QMutexLocker lock(&record.mutex);
            std::shared_ptr<QMutex>& saveLock = record.saveLocks[file];
            if (!saveLock)
                saveLock = std::make_shared<QMutex>();
            m_lock = saveLock;
        }
        m_lock->lock();
    }
    ~FileSave()
    {
        m_lock->unlock();
        UnwrittenRecord& record = TheUnwrittenRecord();
        QMutexLocker lock(&record.mutex);
        // The record's and this one: nobody else waits for it.
        if (m_lock.use_count() == 2)
            record.saveLocks.remove(m_file);
    }
    FileSave(const FileSave&) = delete;
    FileSave& operator=(const FileSave&) = delete;

private:
    QString m_file;
    std::shared_ptr<QMutex> m_lock;
};

// Writes bytes into file through the seam; error receives the errno of a refusal (0: not known).
bool WriteNow(const QString& path, QByteArrayView bytes, bool ownerOnly, int& error)
{
    error = 0;
    return UnwrittenFiles::RunWrites([&] { return AtomicSave::Write(path, bytes, ownerOnly, &error); });
}

// True when the file at path holds bytes already: a save of what it holds loses nothing when the disk
// refuses it (the close writes the device tree whether it changed or not).
bool FileHolds(const QString& path, QByteArrayView bytes)
{
    QByteArray text;
    return OutsideFile::Read(path, qMax<qint64>(bytes.size(), 1), text) == OutsideFile::Status::Ok &&
           QByteArrayView(text) == bytes;
}

bool NoRoomFor(int error)
{
    return error == ENOSPC || error == EDQUOT;
}
} // namespace

namespace UnwrittenFiles
{
bool Write(const QString& path, QByteArrayView bytes, bool ownerOnly)
{
    const QString file = AbsoluteFile(path);
    const FileSave saving(file);
    int error = 0;
    const std::optional<UnreadFiles::Entry> unread = UnreadFiles::Of(path);
    if (!unread && (WriteNow(path, bytes, ownerOnly, error) || FileHolds(path, bytes)))
    {
        Written(file);
        return true;
    }
    if (error == 0)
        error = EIO; // refused without a word of why
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.mutex);
    if (g_givingUp > 0)
    {
        const QString cause = unread ? unread->cause : CauseOf(error);
        qCWarning(lcData).noquote() << "cannot save" << file << ":" << cause
                                    << "- the change is given up and the file stays as it was";
        record.givenUp.insert(
            file, Notice{Kind::File, file, cause, !unread && NoRoomFor(error), unread.has_value()});
        g_givenUpHere.append(file);
        return false;
    }
    const bool isNew = !record.files.contains(file);
    UnwrittenEntry& entry = record.files[file];
    entry.unread = unread.has_value();
    entry.hasBefore = !isNew && entry.kind == Kind::File;
    if (entry.hasBefore)
    {
        entry.before = std::move(entry.bytes);
        entry.beforeOwnerOnly = entry.ownerOnly;
    }
    entry.kind = Kind::File;
    entry.writeAgain = {};
    entry.bytes = bytes.toByteArray();
    entry.ownerOnly = ownerOnly;
    NoteFailureLocked(record, file, entry, isNew, unread ? unread->cause : CauseOf(error), NoRoomFor(error));
    return false;
}

void Failed(const QString& path, Kind kind, int error, bool noRoom, std::function<bool()> writeAgain)
{
    const QString file = AbsoluteFile(path);
    const std::optional<UnreadFiles::Entry> unread = UnreadFiles::Of(path);
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.mutex);
    const bool isNew = !record.files.contains(file);
    UnwrittenEntry& entry = record.files[file];
    entry.kind = kind;
    entry.bytes.clear();
    entry.hasBefore = false;
    entry.before.clear();
    entry.writeAgain = std::move(writeAgain);
    entry.unread = unread.has_value();
    NoteFailureLocked(record, file, entry, isNew, unread ? unread->cause : CauseOf(error),
                      noRoom || NoRoomFor(error));
}

void Written(const QString& path)
{
    const QString file = AbsoluteFile(path);
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.mutex);
    const auto it = record.files.constFind(file);
    if (it == record.files.cend())
        return;
    const Kind kind = it->kind;
    record.files.erase(it);
    qCInfo(lcData) << "written after all:" << file;
    ForgetIfNoneLeftLocked(record, kind, file);
}

std::optional<Notice> Withdraw(const QString& path)
{
    const QString file = AbsoluteFile(path);
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.mutex);
    if (const auto given = record.givenUp.constFind(file); given != record.givenUp.cend())
    {
        const Notice notice = *given;
        record.givenUp.erase(given);
        return notice;
    }
    const auto it = record.files.find(file);
    if (it == record.files.end() || it->kind != Kind::File)
        return std::nullopt;
    const Notice notice = NoticeOf(file, *it);
    if (it->hasBefore)
    {
        it->bytes = std::move(it->before);
        it->ownerOnly = it->beforeOwnerOnly;
        it->hasBefore = false;
        it->before.clear();
        return notice;
    }
    record.files.erase(it);
    record.told.TakeUntoldIf([&file](const Notice& waiting) { return waiting.path == file; });
    ForgetIfNoneLeftLocked(record, Kind::File, file);
    qCInfo(lcData) << "the change of" << file << "that could not be written is given up";
    return notice;
}

GiveUpRefused::GiveUpRefused()
{
    ++g_givingUp;
}

GiveUpRefused::~GiveUpRefused()
{
    if (--g_givingUp > 0)
        return;
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.mutex);
    for (const QString& file : std::as_const(g_givenUpHere))
        record.givenUp.remove(file);
    g_givenUpHere.clear();
}

bool WriteAgain()
{
    UnwrittenRecord& record = TheUnwrittenRecord();
    QStringList files;
    {
        QMutexLocker lock(&record.mutex);
        files = record.files.keys();
    }
    for (const QString& file : std::as_const(files))
    {
        std::function<bool()> writeAgain;
        {
            QMutexLocker lock(&record.mutex);
            const auto it = record.files.constFind(file);
            // A file this run could not read stays as it is, however often the client tries.
            if (it == record.files.cend() || it->unread)
                continue;
            writeAgain = it->writeAgain;
        }
        if (writeAgain)
        {
            writeAgain(); // the store notes what became of it
            continue;
        }
        const FileSave saving(file);
        QByteArray bytes;
        bool ownerOnly = false;
        {
            QMutexLocker lock(&record.mutex);
            const auto it = record.files.constFind(file);
            if (it == record.files.cend() || it->kind != Kind::File)
                continue; // written, or given up, meanwhile
            bytes = it->bytes;
            ownerOnly = it->ownerOnly;
        }
        int error = 0;
        if (WriteNow(file, bytes, ownerOnly, error) || FileHolds(file, bytes))
        {
            Written(file);
            continue;
        }
        QMutexLocker lock(&record.mutex);
        if (const auto it = record.files.find(file); it != record.files.end())
            NoteFailureLocked(record, file, *it, false, CauseOf(error), NoRoomFor(error));
    }
    return !Any();
}

bool Any()
{
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.mutex);
    return !record.files.isEmpty();
}

QList<Notice> Kept()
{
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.mutex);
    QList<Notice> kept;
    for (auto it = record.files.cbegin(); it != record.files.cend(); ++it)
        kept.append(NoticeOf(it.key(), *it));
    std::sort(kept.begin(), kept.end(), [](const Notice& a, const Notice& b) { return a.path < b.path; });
    return kept;
}

QList<Notice> TakeUntold()
{
    return TheUnwrittenRecord().told.TakeUntold();
}

std::optional<Notice> TakeUntold(const QString& path)
{
    const QString file = AbsoluteFile(path);
    return TheUnwrittenRecord().told.TakeUntoldIf([&file](const Notice& waiting)
                                                  { return waiting.path == file; });
}

std::optional<Notice> TakeUntoldSettings()
{
    return TheUnwrittenRecord().told.TakeUntoldIf([](const Notice& waiting)
                                                  { return waiting.kind == Kind::Settings; });
}

void SetListener(std::function<void()> listener)
{
    TheUnwrittenRecord().told.SetListener(std::move(listener));
}

void SetWriteSeam(WriteSeam seam)
{
    UnwrittenRecord& record = TheUnwrittenRecord();
    QMutexLocker lock(&record.seamMutex);
    record.seam = std::move(seam);
}

bool RunWrites(const WriteStep& write)
{
    WriteSeam seam;
    {
        UnwrittenRecord& record = TheUnwrittenRecord();
        QMutexLocker lock(&record.seamMutex);
        seam = record.seam;
    }
    return seam ? seam(write) : write();
}
} // namespace UnwrittenFiles
