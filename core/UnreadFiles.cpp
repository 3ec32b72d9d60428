#include "UnreadFiles.h"

#include "ToldOnce.h"

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <optional>
#include <utility>

// Of its own, as the file reader beside it: both are built into the libraries that read files alone.
Q_LOGGING_CATEGORY(lcUnread, "vistrel.files")

namespace
{
struct UnreadFilesRecord
{
    ToldOnce<QString, UnreadFiles::Entry> told;
    QMutex mutex; // guards noted
    // Every name a noted file is known by, its own and the one a link there resolves to: a save
    // follows the link.
    QHash<QString, UnreadFiles::Entry> noted;
};

UnreadFilesRecord& UnreadRecord()
{
    // Never destroyed: a store may save while the process exits.
    static UnreadFilesRecord* record = new UnreadFilesRecord;
    return *record;
}

QString AbsoluteName(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

void NoteEntry(UnreadFiles::Entry entry)
{
    UnreadFilesRecord& record = UnreadRecord();
    const QString canonical = QFileInfo(entry.path).canonicalFilePath();
    {
        QMutexLocker lock(&record.mutex);
        if (record.noted.contains(entry.path))
            return;
        record.noted.insert(entry.path, entry);
        if (!canonical.isEmpty() && canonical != entry.path)
            record.noted.insert(canonical, entry);
    }
    qCWarning(lcUnread).noquote() << "cannot read" << entry.path << ":" << entry.cause
                                << "- nothing is written over it while the client runs";
    const QString key = entry.path;
    record.told.Note(key, std::move(entry));
}
} // namespace

namespace UnreadFiles
{
void Note(const QString& path, int error)
{
    NoteEntry(Entry{AbsoluteName(path), error ? qt_error_string(error) : QStringLiteral("?"), error});
}

void Note(const QString& path, const QString& cause)
{
    NoteEntry(Entry{AbsoluteName(path), cause, 0});
}

std::optional<Entry> Of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo file(path);
    UnreadFilesRecord& record = UnreadRecord();
    {
        QMutexLocker lock(&record.mutex);
        if (record.noted.isEmpty())
            return std::nullopt;
        if (const auto it = record.noted.constFind(file.absoluteFilePath()); it != record.noted.cend())
            return *it;
    }
    // Resolved without the lock: it asks the file system.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    QMutexLocker lock(&record.mutex);
    if (const auto it = record.noted.constFind(canonical); it != record.noted.cend())
        return *it;
    return std::nullopt;
}

QList<Entry> TakeUntold()
{
    return UnreadRecord().told.TakeUntold();
}

std::optional<Entry> TakeUntold(const QString& path)
{
    const QString name = AbsoluteName(path);
    return UnreadRecord().told.TakeUntoldIf([&name](const Entry& entry) { return entry.path == name; });
}

void SetListener(std::function<void()> listener)
{
    UnreadRecord().told.SetListener(std::move(listener));
}
} // namespace UnreadFiles
