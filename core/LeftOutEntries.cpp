#include "LeftOutEntries.h"

#include "ShownText.h"
#include "ToldOnce.h"

#include <QLoggingCategory>
#include <QSet>

#include <utility>

namespace
{
Q_LOGGING_CATEGORY(lcLeftOut, "vistrel.files")

struct UntoldFile
{
    LeftOutEntries::File file;
    // Its entries, for the look-up of one noted again: a device tree may leave out thousands.
    QSet<QString> noted;
};

// One notice per file, by its path.
ToldOnce<QString, UntoldFile>& LeftOutRecord()
{
    // Never destroyed: a thread may read a file while the process exits.
    static auto* record = new ToldOnce<QString, UntoldFile>;
    return *record;
}
} // namespace

namespace LeftOutEntries
{
void Note(const QString& path, const QString& line)
{
    // Callers show the values in the line as outside text; what reaches the log and the box is one
    // line all the same, whatever a caller let through.
    const QString entry = ShownText::Line(line);
    // Every entry, told or not, in the log with its file.
    qCWarning(lcLeftOut).noquote() << "left out of use in" << ShownText::Line(path) << "-" << entry;
    LeftOutRecord().Note(path, UntoldFile{File{path, {entry}}, {entry}},
                         [&entry](UntoldFile& untold)
                         {
                             if (untold.noted.contains(entry))
                                 return;
                             untold.noted.insert(entry);
                             untold.file.entries.append(entry);
                         });
}

QList<File> TakeUntold()
{
    QList<File> files;
    for (UntoldFile& untold : LeftOutRecord().TakeUntold())
        files.append(std::move(untold.file));
    return files;
}

void SetListener(std::function<void()> listener)
{
    LeftOutRecord().SetListener(std::move(listener));
}
} // namespace LeftOutEntries
