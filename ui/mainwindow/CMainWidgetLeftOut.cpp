// Telling the operator of entries left out of use: a plan channel, a linkage or a map spot whose
// number is outside what it may be is not used, and without a word that reads as lost settings.
// One box per file, naming the entries and why; the file keeps them as they are.
#include "ui/mainwindow/CMainWidget.h"

#include "core/CInitLanguage.h"
#include "core/KeptAsideFiles.h"
#include "core/LeftOutEntries.h"
#include "ui/mainwindow/UiSeams.h"

namespace
{
// The box wraps its text at blanks; a value of many characters without one (a long number as the
// file holds it) would run out of its side. After this many, a run gets a place to break.
constexpr int kUnbrokenChars = 24;

QString Breakable(const QString& line)
{
    QString out;
    out.reserve(line.size() + line.size() / kUnbrokenChars);
    int run = 0;
    for (const QChar c : line)
    {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run >= kUnbrokenChars && !c.isHighSurrogate())
        {
            out += QChar(0x200B); // zero-width space
            run = 0;
        }
    }
    return out;
}
} // namespace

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
            UiSeams::WarnText(Tr(key).arg(KeptAsideFiles::ShownName(file.path),
                                          Breakable(file.entries.join(QLatin1Char('\n')))),
                              key);
            if (m_workClosed)
            {
                break;
            }
        }
    }
    m_tellingLeftOut = false;
}
