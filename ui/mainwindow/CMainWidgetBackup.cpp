// The main window's door to the backup program: start, pause, resume and the settings page's
// requests, each reported through sig_BackStatusChange.
#include "ui/mainwindow/CMainWidget.h"

#include "app/CAppContext.h"

void CMainWidget::StartBackup(bool recordPlan)
{
    // Only state 0 leads to a start; in any other state nothing is sent, yet the signal below
    // still goes out.
    if (CAppContext::GetInstance()->m_backupState.load() == 0)
    {
        m_backupClient.StartBackup(recordPlan);
    }
    emit sig_BackStatusChange();
}

void CMainWidget::PauseBackup()
{
    if (CAppContext::GetInstance()->m_backupState.load() == 2)
    {
        m_backupClient.SendPause();
    }
    emit sig_BackStatusChange();
}

void CMainWidget::ResumeBackup()
{
    // Loaded once, so both tests judge the same value even if the state changes meanwhile: 1 sends
    // the start, 0 and 2 send nothing.
    const int state = CAppContext::GetInstance()->m_backupState.load();
    if (state != 0 && state != 2)
    {
        m_backupClient.SendStart();
    }
    emit sig_BackStatusChange();
}

void CMainWidget::slot_SendBackUpProgress(int action)
{
    switch (action)
    {
    case 0:
    // Actions 0 and 2 are the same request here, with recordPlan fixed to true.
    case 2:
        m_backupClient.StartBackup(true);
        break;
    case 1:
        m_backupClient.SendPause();
        break;
    case 3:
        // Returns only once the program has ended or been killed, so the caller is held that long.
        m_backupClient.QuitBackup();
        break;
    case 4:
        m_backupClient.SendRestart();
        break;
    default:
        break;
    }
}
