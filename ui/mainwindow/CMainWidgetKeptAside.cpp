// Telling the operator of files kept aside: a store file that could not be read leaves its part of
// the client empty, and without a word that reads as lost devices, plans or maps. Each file is told
// once, by its folder and name and the name it was kept as, and a device tree kept aside for the
// channels it holds by the bound it passed; those past the record's bound, together in one last box.
// A file that is in its place and refuses its read (UnreadFiles) is told once too, with its path and
// the system's reason: it stays as it is, and the changes of its part wait for the close.
#include "ui/mainwindow/CMainWidget.h"

#include "core/CInitLanguage.h"
#include "core/KeptAsideFiles.h"
#include "core/UnreadFiles.h"
#include "data/DataRecords.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QLoggingCategory>
#include <QShowEvent>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace
{
QString TextKey(KeptAsideFiles::Kind kind, KeptAsideFiles::Reason reason)
{
    if (reason == KeptAsideFiles::Reason::PastChannelBound)
        return QStringLiteral("Tip.The device list file holds too many channels!");
    switch (kind)
    {
    case KeptAsideFiles::Kind::DeviceList:
        return QStringLiteral("Tip.The device list file was kept aside!");
    case KeptAsideFiles::Kind::MonitorPlans:
        return QStringLiteral("Tip.The monitoring plan file was kept aside!");
    case KeptAsideFiles::Kind::TvWall:
        return QStringLiteral("Tip.The TV wall file was kept aside!");
    case KeptAsideFiles::Kind::Map:
        return QStringLiteral("Tip.The map file was kept aside!");
    case KeptAsideFiles::Kind::Other:
        break;
    }
    return QStringLiteral("Tip.A file was kept aside!");
}
} // namespace

void CMainWidget::WatchKeptAsideFiles()
{
    // Files are kept aside on whatever thread reads them; the box is shown on this one, later.
    const auto tell = [this]
    {
        QMetaObject::invokeMethod(
            this, [this] { TellKeptAsideFiles(); }, Qt::QueuedConnection);
    };
    KeptAsideFiles::SetListener(tell);
    UnreadFiles::SetListener(tell);
}

void CMainWidget::UnwatchKeptAsideFiles()
{
    // Under the records' locks: once this returns, no thread posts to this window any more.
    KeptAsideFiles::SetListener({});
    UnreadFiles::SetListener({});
}

void CMainWidget::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    QMetaObject::invokeMethod(
        this, [this] { TellKeptAsideFiles(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this] { TellLeftOutEntries(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this] { TellLogNotWritten(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this] { TellUnwrittenFiles(); }, Qt::QueuedConnection);
}

void CMainWidget::TellKeptAsideFiles()
{
    // A box runs an event loop of its own: files kept aside meanwhile are told by the loop below,
    // one after the other, not by a second box over the first.
    if (m_tellingKeptAside || m_workClosed || !isVisible())
    {
        return;
    }
    m_tellingKeptAside = true;
    for (QList<UnreadFiles::Entry> entries = UnreadFiles::TakeUntold(); !entries.isEmpty() && !m_workClosed;
         entries = UnreadFiles::TakeUntold())
    {
        for (const UnreadFiles::Entry& entry : std::as_const(entries))
        {
            qCInfo(lcMain) << "telling the operator that" << entry.path << "cannot be read";
            const QString key = QStringLiteral("Tip.A file cannot be read!");
            UiSeams::WarnText(Tr(key).arg(QDir::toNativeSeparators(entry.path), entry.cause), key);
            if (m_workClosed)
            {
                break;
            }
        }
    }
    for (QList<KeptAsideFiles::Entry> entries = KeptAsideFiles::TakeUntold();
         !entries.isEmpty() && !m_workClosed; entries = KeptAsideFiles::TakeUntold())
    {
        for (const KeptAsideFiles::Entry& entry : std::as_const(entries))
        {
            qCInfo(lcMain) << "telling the operator that" << entry.path << "was kept aside as" << entry.aside;
            const QString key = TextKey(entry.kind, entry.reason);
            const QString shown = KeptAsideFiles::ShownName(entry.path);
            const QString aside = KeptAsideFiles::ShownAsideName(entry.aside);
            // The bound as the operator's language writes numbers: "1,000,000".
            const QString text =
                entry.reason == KeptAsideFiles::Reason::PastChannelBound
                    ? Tr(key).arg(shown, aside,
                                  CInitLanguage::GetInstance()->GetLocale().toString(kMaxChannelsPerTree))
                    : Tr(key).arg(shown, aside);
            UiSeams::WarnText(text, key);
            if (m_workClosed)
            {
                break;
            }
        }
    }
    // Past the boxes the record holds, the rest are counted: one last box tells how many, and where
    // the log that names each of them is.
    const int more = KeptAsideFiles::TakeNotListed();
    if (more > 0 && !m_workClosed)
    {
        const QString key = QStringLiteral("Tip.More files were kept aside!");
        UiSeams::WarnText(Tr(key).arg(more).arg(KeptAsideFiles::LogPlace()), key);
    }
    m_tellingKeptAside = false;
}
