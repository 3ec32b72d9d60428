// Telling the operator of entries left out of use: a plan channel, a linkage or a map spot whose
// number is outside what it may be is not used, and without a word that reads as lost settings.
// One box per file, naming the entries and why; the file keeps them as they are.
#include "ui/mainwindow/CMainWidget.h"

#include "core/CInitLanguage.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"
#include "ui/mainwindow/UiSeams.h"

void CMainWidget::WatchLeftOutEntries()
{
    LeftOutEntries::SetListener(
        [this]
        {
            QMetaObject::invokeMethod(
                this, [this] { TellLeftOutEntries(); }, Qt::QueuedConnection);
        });
}

void CMainWidget::UnwatchLeftOutEntries()
{
    LeftOutEntries::SetListener({});
}

void CMainWidget::TellLeftOutEntries()
{
    if (m_tellingLeftOut || m_workClosed || !isVisible())
    {
        return;
    }
    m_tellingLeftOut = true;
    const QString key = QStringLiteral("Tip.Entries of a file were left out!");
    for (QList<LeftOutEntries::File> files = LeftOutEntries::TakeUntold(); !files.isEmpty() && !m_workClosed;
         files = LeftOutEntries::TakeUntold())
    {
        for (const LeftOutEntries::File& file : std::as_const(files))
        {
            // Every entry, however many: the box scrolls, and an entry only counted is one the
            // operator cannot find.
            UiSeams::WarnText(
                Tr(key).arg(KeptAsideFiles::ShownName(file.path), file.entries.join(QLatin1Char('\n'))), key);
            if (m_workClosed)
            {
                break;
            }
        }
    }
    m_tellingLeftOut = false;
}
