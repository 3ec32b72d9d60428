// Telling the operator that the settings are not reaching the disk: on a full disk a save of the
// settings page, the login choices or the log-out's switch would otherwise be gone at the next start
// with only a log line. The changes stay in use in memory (KeptSettings) and are tried again while
// the client runs; the operator is told once, until they are all written.
#include "ui/mainwindow/CMainWidget.h"

#include "core/CInitLanguage.h"
#include "data/IniFile.h"
#include "data/KeptSettings.h"
#include "ui/mainwindow/UiSeams.h"

#include <QDir>
#include <QTimer>

void CMainWidget::WatchSettingsWrites()
{
    m_settingsRetry = new QTimer(this);
    m_settingsRetry->setObjectName(QStringLiteral("settingsRetry"));
    m_settingsRetry->setInterval(kSettingsRetryMs);
    connect(m_settingsRetry, &QTimer::timeout, this, &CMainWidget::RetrySettingsWrites);
    // A save fails on whatever thread makes it; the box and the timer are handled here, later.
    KeptSettings::SetListener(
        [this]
        {
            QMetaObject::invokeMethod(
                this, [this] { TellSettingsNotWritten(); }, Qt::QueuedConnection);
        });
    // The login's choices may have failed before the window was made.
    if (KeptSettings::Any())
    {
        m_settingsRetry->start();
    }
}

void CMainWidget::UnwatchSettingsWrites()
{
    KeptSettings::SetListener({});
    // A last try: what is kept in memory goes with the process.
    if (KeptSettings::Any())
    {
        IniFile::WriteKept();
    }
}

void CMainWidget::TellSettingsNotWritten()
{
    if (m_workClosed)
    {
        return;
    }
    if (KeptSettings::Any() && !m_settingsRetry->isActive())
    {
        m_settingsRetry->start();
    }
    if (!isVisible())
    {
        return;
    }
    const KeptSettings::FaultNotice notice = KeptSettings::TakeUntold();
    if (notice.fault == KeptSettings::Fault::None)
    {
        return;
    }
    const QString key = notice.fault == KeptSettings::Fault::NoRoom
                            ? QStringLiteral("Tip.The settings are not written: no room!")
                            : QStringLiteral("Tip.The settings are not written!");
    UiSeams::WarnText(Tr(key).arg(QDir::toNativeSeparators(notice.filePath)), key);
}

void CMainWidget::RetrySettingsWrites()
{
    if (IniFile::WriteKept())
    {
        m_settingsRetry->stop();
    }
}
