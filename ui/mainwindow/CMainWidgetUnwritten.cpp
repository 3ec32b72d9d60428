// Telling the operator that the store's files are not reaching the disk (a read-only file or folder,
// a full disk): a device renamed, a plan or a setting would otherwise be gone at the next start with
// only a log line. What was not written stays in use in memory (UnwrittenFiles) and is tried again
// every kRetryUnwrittenMs and with the file's next save; each file is told once, with why the disk
// refused it, until it is written. A close the operator asks for while changes are still unwritten
// asks first; a close nobody answers (a quit signal) logs them and leaves a note that the next start
// tells.
#include "ui/mainwindow/CMainWidget.h"

#include "core/AtomicSave.h"
#include "core/CInitLanguage.h"
#include "core/OutsideFile.h"
#include "data/CDataCenter.h"
#include "data/UnwrittenFiles.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace
{
// The note a close leaves of the files whose changes it could not write, for the next start: in the
// user's folder, or beside it when the folder itself refuses it. Lines of path, tab, reason.
constexpr char kNoteName[] = "UnwrittenAtExit.txt";
// Far above any list of the store's files.
constexpr qint64 kNoteBytes = 64 * 1024;

QString CauseText(const UnwrittenFiles::Notice& notice)
{
    // Not written over, as it could not be read: the operator learns why from the read's reason.
    if (notice.unread)
        return Tr(QStringLiteral("Tip.it could not be read: %1")).arg(notice.cause);
    if (!notice.cause.isEmpty())
        return notice.cause;
    return Tr(notice.noRoom ? QStringLiteral("Tip.its disk is full")
                            : QStringLiteral("Tip.it cannot be written"));
}

QString FileLine(const UnwrittenFiles::Notice& notice)
{
    return QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(notice.path), CauseText(notice));
}
} // namespace

void CMainWidget::WatchUnwrittenFiles()
{
    m_unwrittenRetry = new QTimer(this);
    m_unwrittenRetry->setObjectName(QStringLiteral("unwrittenRetry"));
    m_unwrittenRetry->setInterval(kRetryUnwrittenMs);
    connect(m_unwrittenRetry, &QTimer::timeout, this, &CMainWidget::RetryUnwrittenFiles);
    // A save fails on whatever thread makes it; the box and the timer are handled here, later.
    UnwrittenFiles::SetListener(
        [this]
        {
            QMetaObject::invokeMethod(
                this, [this] { TellUnwrittenFiles(); }, Qt::QueuedConnection);
        });
    // The login's choices may have failed before the window was made.
    if (UnwrittenFiles::Any())
    {
        m_unwrittenRetry->start();
    }
    // What the last run could not write before it ended.
    CDataCenter* data = CDataCenter::GetInstance();
    if (!data->UserFolder().isEmpty())
    {
        m_unwrittenNotes = {data->UserFolder() + QLatin1Char('/') + QLatin1String(kNoteName),
                            data->UserRoot() + QLatin1Char('/') + data->CurrentUserName() + QLatin1Char('-') +
                                QLatin1String(kNoteName)};
    }
    for (const QString& note : std::as_const(m_unwrittenNotes))
    {
        QByteArray text;
        if (OutsideFile::Read(note, kNoteBytes, text) != OutsideFile::Status::Ok)
        {
            continue;
        }
        for (const QByteArray& line : text.split('\n'))
        {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2 && !parts[0].isEmpty())
            {
                m_lastRunUnwritten << FileLine(
                    {UnwrittenFiles::Kind::File, QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])});
            }
        }
        if (!QFile::remove(note))
        {
            qCWarning(lcMain) << "the note of changes the last run could not write stays:" << note;
        }
    }
}

void CMainWidget::UnwatchUnwrittenFiles()
{
    // Under the record's lock: once this returns, no thread posts to this window any more.
    UnwrittenFiles::SetListener({});
}

void CMainWidget::TellUnwrittenFiles()
{
    if (m_workClosed)
    {
        return;
    }
    if (UnwrittenFiles::Any() && !m_unwrittenRetry->isActive())
    {
        m_unwrittenRetry->start();
    }
    // A box runs an event loop of its own: failures noted meanwhile are told by the loop below, one
    // after the other, not by a second box over the first.
    if (m_tellingUnwritten || !isVisible())
    {
        return;
    }
    m_tellingUnwritten = true;
    if (!m_lastRunUnwritten.isEmpty())
    {
        const QString key = QStringLiteral("Tip.Changes of the last run were not written!");
        const QString text = Tr(key) + QStringLiteral("\n\n") + m_lastRunUnwritten.join(QLatin1Char('\n'));
        m_lastRunUnwritten.clear();
        UiSeams::WarnText(text, key);
    }
    for (QList<UnwrittenFiles::Notice> notices = UnwrittenFiles::TakeUntold();
         !notices.isEmpty() && !m_workClosed; notices = UnwrittenFiles::TakeUntold())
    {
        for (const UnwrittenFiles::Notice& notice : std::as_const(notices))
        {
            const QString path = QDir::toNativeSeparators(notice.path);
            if (notice.kind == UnwrittenFiles::Kind::Settings)
            {
                // The settings files are told as one: the box names every one that was not written.
                QStringList paths{path};
                for (const UnwrittenFiles::Notice& kept : UnwrittenFiles::Kept())
                {
                    const QString other = QDir::toNativeSeparators(kept.path);
                    if (kept.kind == UnwrittenFiles::Kind::Settings && !kept.unread && !paths.contains(other))
                    {
                        paths << other;
                    }
                }
                const bool several = paths.size() > 1;
                const QString key =
                    notice.noRoom
                        ? (several ? QStringLiteral("Tip.The settings files are not written: no room!")
                                   : QStringLiteral("Tip.The settings are not written: no room!"))
                        : (several ? QStringLiteral("Tip.The settings files are not written!")
                                   : QStringLiteral("Tip.The settings are not written!"));
                UiSeams::WarnText(Tr(key).arg(paths.join(QStringLiteral(", "))), key);
                continue;
            }
            const QString key = QStringLiteral("Tip.A file is not written!");
            UiSeams::WarnText(Tr(key).arg(path, CauseText(notice)), key);
        }
    }
    m_tellingUnwritten = false;
}

void CMainWidget::RetryUnwrittenFiles()
{
    if (UnwrittenFiles::WriteAgain())
    {
        m_unwrittenRetry->stop();
        return;
    }
    // What is left waits for the close: files this run could not read are not tried again.
    const QList<UnwrittenFiles::Notice> kept = UnwrittenFiles::Kept();
    if (std::all_of(kept.cbegin(), kept.cend(),
                    [](const UnwrittenFiles::Notice& notice) { return notice.unread; }))
    {
        m_unwrittenRetry->stop();
    }
}

bool CMainWidget::MayCloseWithUnwritten()
{
    // The device tree's edits wait for its writer: what the close would write anyway, written now.
    CDataCenter* data = CDataCenter::GetInstance();
    if (data->IsDeviceFileChanged())
    {
        data->SaveDeviceFile();
    }
    if (UnwrittenFiles::WriteAgain())
    {
        return true;
    }
    const QList<UnwrittenFiles::Notice> kept = UnwrittenFiles::Kept();
    QStringList files;
    for (const UnwrittenFiles::Notice& notice : kept)
    {
        files << FileLine(notice);
    }
    const QString key = QStringLiteral("Tip.Changes are not written, close anyway?");
    const QString text = Tr(key) + QStringLiteral("\n\n") + files.join(QLatin1Char('\n'));
    if (UiSeams::AskText(text, QStringLiteral("System.Prompt"), false, key) != 1)
    {
        qCInfo(lcMain) << "the close waits: changes of" << files.size() << "files are not written yet";
        return false;
    }
    for (const UnwrittenFiles::Notice& notice : kept)
    {
        m_unwrittenAcknowledged.insert(notice.path);
    }
    return true;
}

void CMainWidget::ReportUnwrittenAtEnd()
{
    // The stores are gone and have written what they held: a last try of what the disk refused.
    if (UnwrittenFiles::WriteAgain())
    {
        return;
    }
    QByteArray note;
    for (const UnwrittenFiles::Notice& notice : UnwrittenFiles::Kept())
    {
        qCWarning(lcMain).noquote() << "the changes of" << FileLine(notice)
                                    << "could not be written and are lost with the client's end";
        if (!m_unwrittenAcknowledged.contains(notice.path))
        {
            note += notice.path.toUtf8() + '\t' + CauseText(notice).toUtf8() + '\n';
        }
    }
    if (note.isEmpty())
    {
        return;
    }
    // Told by the next start: the user's folder may be the one that refuses it.
    for (const QString& path : std::as_const(m_unwrittenNotes))
    {
        if (AtomicSave::Write(path, note, false))
        {
            return;
        }
    }
    qCWarning(lcMain) << "no note of the changes lost could be left for the next start";
}
