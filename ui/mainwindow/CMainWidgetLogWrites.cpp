// Telling the operator that the alarm and operator log is not being written: a full disk or a
// read-only folder drops every row, and without a word the log searches later show a gap nobody
// knew of. Told once per login, with the reason; the log takes rows again once the cause is gone.
#include "ui/mainwindow/CMainWidget.h"

#include "core/CInitLanguage.h"
#include "data/CDataCenter.h"
#include "data/sqlite/CProcessInfoDb.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>

void CMainWidget::WatchLogWrites()
{
    // A row is written on the thread that owns the log's connection; the box comes later, here.
    CDataCenter::GetInstance()->LogDatabase()->SetWriteFaultListener(
        [this]
        {
            QMetaObject::invokeMethod(
                this, [this] { TellLogNotWritten(); }, Qt::QueuedConnection);
        });
}

void CMainWidget::UnwatchLogWrites()
{
    CDataCenter::GetInstance()->LogDatabase()->SetWriteFaultListener({});
}

void CMainWidget::TellLogNotWritten()
{
    if (m_workClosed || !isVisible())
    {
        return;
    }
    const CProcessInfoDb::WriteFaultNotice notice =
        CDataCenter::GetInstance()->LogDatabase()->TakeUntoldWriteFault();
    QString key;
    switch (notice.fault)
    {
    case CProcessInfoDb::WriteFault::None:
        return;
    case CProcessInfoDb::WriteFault::NoRoom:
        key = QStringLiteral("Tip.The log is not written: no room!");
        break;
    case CProcessInfoDb::WriteFault::NotWritable:
        key = QStringLiteral("Tip.The log is not written: read-only!");
        break;
    case CProcessInfoDb::WriteFault::Failed:
        key = QStringLiteral("Tip.The log is not written!");
        break;
    }
    QString text = Tr(key).arg(QDir::toNativeSeparators(notice.filePath));
    if (notice.fault == CProcessInfoDb::WriteFault::Failed)
    {
        text = text.arg(notice.detail);
    }
    UiSeams::WarnText(text, key);
}
