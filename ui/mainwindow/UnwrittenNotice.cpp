#include "ui/mainwindow/UnwrittenNotice.h"

#include "core/CInitLanguage.h"
#include "data/UnwrittenFiles.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace UnwrittenNotice
{
void Warn(const QString& textKey, const QString& titleKey, const QString& path, Change change)
{
    std::optional<UnwrittenFiles::Notice> notice;
    if (change == Change::GivenUp)
    {
        notice = UnwrittenFiles::Withdraw(path);
    }
    else
    {
        notice = UnwrittenFiles::TakeUntold(path);
        // Told before (an earlier save of the same file): the page says it again all the same.
        for (const UnwrittenFiles::Notice& kept : UnwrittenFiles::Kept())
        {
            if (!notice && kept.path == QFileInfo(path).absoluteFilePath())
            {
                notice = kept;
            }
        }
    }
    QString text = Tr(textKey);
    if (notice)
    {
        QString key = change == Change::Kept ? QStringLiteral("Tip.The change is kept for the file!")
                                             : QStringLiteral("Tip.The file cannot be written!");
        // Not written over, as it was not read: the change waits for the client's end, not for a disk.
        if (notice->unread && change == Change::Kept)
        {
            key = QStringLiteral("Tip.The change is kept, the file was not read!");
        }
        const QString cause =
            notice->cause.isEmpty() ? Tr(QStringLiteral("Tip.it cannot be written")) : notice->cause;
        text += QStringLiteral("\n\n") + Tr(key).arg(QDir::toNativeSeparators(notice->path), cause);
    }
    UiSeams::AskText(text, titleKey, true, textKey);
}
} // namespace UnwrittenNotice
