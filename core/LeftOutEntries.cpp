#include "LeftOutEntries.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <utility>

namespace
{
Q_LOGGING_CATEGORY(lcLeftOut, "vistrel.files")

struct NotedFiles
{
    QMutex mutex; // guards everything below
    QList<LeftOutEntries::File> untold;
    // The entries of each untold file, for the look-up of one noted again: a device tree may leave
    // out thousands.
    QHash<QString, QSet<QString>> noted;
    QSet<QString> told;
    std::function<void()> listener;
};

NotedFiles& TheNotedFiles()
{
    // Never destroyed: a thread may read a file while the process exits.
    static NotedFiles* record = new NotedFiles;
    return *record;
}
} // namespace

namespace LeftOutEntries
{
void Note(const QString& path, const QString& entry)
{
    qCWarning(lcLeftOut).noquote() << "left out of use in" << path << "-" << entry;
    NotedFiles& record = TheNotedFiles();
    QMutexLocker lock(&record.mutex);
    if (record.told.contains(path))
        return;
    QSet<QString>& noted = record.noted[path];
    if (noted.contains(entry))
        return;
    noted.insert(entry);
    for (File& file : record.untold)
    {
        if (file.path == path)
        {
            file.entries.append(entry);
            return;
        }
    }
    record.untold.append(File{path, {entry}});
    if (record.listener)
        record.listener();
}

QList<File> TakeUntold()
{
    NotedFiles& record = TheNotedFiles();
    QMutexLocker lock(&record.mutex);
    for (const File& file : std::as_const(record.untold))
    {
        record.told.insert(file.path);
        record.noted.remove(file.path);
    }
    return std::exchange(record.untold, {});
}

void SetListener(std::function<void()> listener)
{
    NotedFiles& record = TheNotedFiles();
    QMutexLocker lock(&record.mutex);
    record.listener = std::move(listener);
}
} // namespace LeftOutEntries
