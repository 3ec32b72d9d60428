/*
 * Links the tour thread to the live panes. StartTask and StopTask drive the runner and publish its
 * state in the application context, while the overrides answer the runner's questions about a pane
 * and pass its opens and closes to two injected functions. A pane counts as the tour's own when
 * its nOpenType is kPlanPurpose. SetLiveOperations has to come before StartTask, because the
 * functions are read without a lock.
 */
#include "CProjectCommandHandler.h"

#include "app/CAppContext.h"
#include "app/CPlayWndInfo.h"
#include "data/MonitorSchemeItems.h"
#include "device/bus/DeviceLog.h"

#include <QMutexLocker>
#include <QString>

namespace
{
CProjectCommandHandler* g_handler = nullptr;
QMutex g_handlerMutex;
} // namespace

CProjectCommandHandler* CProjectCommandHandler::GetInstance()
{
    QMutexLocker lock(&g_handlerMutex);
    if (!g_handler)
        g_handler = new CProjectCommandHandler;
    return g_handler;
}

void CProjectCommandHandler::ReleaseInstance()
{
    QMutexLocker lock(&g_handlerMutex);
    // Pointers handed out earlier dangle from here on; a handler made by a later GetInstance
    // starts without live operations.
    delete g_handler;
    g_handler = nullptr;
}

CProjectCommandHandler::CProjectCommandHandler() : m_runner(this)
{
}

CProjectCommandHandler::~CProjectCommandHandler()
{
    // Stopped while this object is still whole, since the thread calls the overrides through the
    // pointer given to m_runner.
    m_runner.Stop();
}

void CProjectCommandHandler::StartTask(const XMLTask& task, bool closeFirst)
{
    m_runner.SetProject(task, closeFirst);
    m_runner.Start();
    CAppContext* context = CAppContext::GetInstance();
    context->m_tourRunning = 1;
    context->m_tourName = QString::fromUtf8(task.GetName());
}

void CProjectCommandHandler::StopTask()
{
    m_runner.Stop();
    CAppContext* context = CAppContext::GetInstance();
    context->m_tourRunning = 0;
    context->m_tourName = QString();
}

void CProjectCommandHandler::TakeTourPanes(const XMLTask& task, const QList<int>& panes)
{
    CAppContext* context = CAppContext::GetInstance();
    QMutexLocker lock(&context->PaneMutex());
    for (int index : panes)
    {
        CPlayWndInfo* pane = context->LivePane(index);
        // With a task of 4 windows, pane 2 is checked against window 2, while pane 5 has no window
        // and keeps its purpose.
        XMLWindow* window = index < task.GetWindowCount() ? task.GetWindow(index) : nullptr;
        if (!pane || !window)
            continue;
        for (const XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel())
        {
            if (pane->Shows(c->m_devId, c->m_channelNo))
            {
                pane->nOpenType = kPlanPurpose;
                break;
            }
        }
    }
}

void CProjectCommandHandler::SetLiveOperations(OpenVideoFn open, CloseVideoFn close)
{
    m_open = std::move(open);
    m_close = std::move(close);
}

// A pane that does not exist counts as busy, so the runner keeps off it. Status 1 with purpose 3
// is free for the next channel; status 1 with purpose 1 is busy.
bool CProjectCommandHandler::IsPaneBusy(int pane)
{
    const CPlayWndInfo* info = CAppContext::GetInstance()->LivePane(pane);
    if (!info)
        return true;
    if (info->nPlayStatus == 0)
        return false;
    return !(info->nPlayStatus == 1 && info->nOpenType == kPlanPurpose);
}

void CProjectCommandHandler::CloseWindows(int count)
{
    // The tour takes the panes: a recording their closes end is told.
    for (int i = 0; i < count; ++i)
        if (m_close)
            m_close(i, 1, true);
}

QString CProjectCommandHandler::GetWindowChannelKey(int pane)
{
    const CPlayWndInfo* info = CAppContext::GetInstance()->LivePane(pane);
    if (!info)
        return QString();
    // Device 12 with channel 3 gives "12:3"; the empty string above is kept for a missing pane.
    return QStringLiteral("%1:%2").arg(info->nDevID).arg(info->nChannel);
}

int CProjectCommandHandler::OpenChannel(const XMLChannel& channel, int pane)
{
    const CPlayWndInfo* info = CAppContext::GetInstance()->LivePane(pane);
    if (!info)
        return -1;
    if (info->nDevID == channel.m_devId && info->nChannel == channel.m_channelNo)
        return 0;
    if (m_open)
        m_open(channel.m_devId, channel.m_channelNo, channel.m_subStream, pane, kPlanPurpose, 0);
    else
        qCWarning(lcDevice) << "monitoring plan: no live view to open a channel in";
    // Tells that the pane exists, not that video runs: it is also reached after the warning.
    return 0;
}

void CProjectCommandHandler::CloseIfOther(int device, int channel, int pane)
{
    const CPlayWndInfo* info = CAppContext::GetInstance()->LivePane(pane);
    if (!info)
        return;
    // The pane stays only if it is open with this very channel for a purpose other than the
    // plan's; a plan pane is closed even when it shows the channel.
    if (info->nPlayStatus != 1 || info->nOpenType == kPlanPurpose || info->nDevID != device ||
        info->nChannel != channel)
    {
        if (m_close)
            m_close(pane, 1, false);
    }
}
