/*
 * Rotates the channels of a monitor project through the panes from a thread of its own. The
 * project is kept as a private clone; setting one only raises a restart flag, and the next step of
 * the loop resets the panes' state and opens the first channels. Each step asks the handler what a
 * pane shows and moves it on once its stay is over. One mutex guards the project and the per-pane
 * state, another only the sleep between steps. Stopping drops the project, so it must be set again
 * before a later start shows anything.
 */
#include "CProcessMonitorProject.h"

#include "core/TsanAnnotations.h"

#include "IMonitorProjectHandler.h"
#include "MonitorSchemeItems.h"

#include <QDateTime>
#include <QDeadlineTimer>

namespace
{
// Must have the same form as the handler's GetWindowChannelKey, since Step compares the two;
// device 7, channel 2 gives "7:2".
QString KeyOf(const XMLChannel& c)
{
    return QStringLiteral("%1:%2").arg(c.m_devId).arg(c.m_channelNo);
}
} // namespace

CProcessMonitorProject::CProcessMonitorProject(IMonitorProjectHandler* handler) : m_handler(handler)
{
}

CProcessMonitorProject::~CProcessMonitorProject()
{
    Stop();
}

void CProcessMonitorProject::SetProject(const XMLTask& task, bool closeFirst)
{
    QMutexLocker lock(&m_mutex);
    m_task.reset(task.Clone());
    // The old channels belonged to the old copy.
    std::fill(std::begin(m_current), std::end(m_current), nullptr);
    std::fill(std::begin(m_lastChange), std::end(m_lastChange), 0);
    m_closeFirst = closeFirst;
    m_restart = true;
}

bool CProcessMonitorProject::HasProject() const
{
    QMutexLocker lock(&m_mutex);
    return m_task != nullptr;
}

void CProcessMonitorProject::Start()
{
    if (isRunning())
        return;
    m_stop = false;
    start(QThread::InheritPriority);
}

void CProcessMonitorProject::Stop()
{
    {
        // Setting the flag under the sleep mutex keeps it from falling between run's check and its
        // wait, where the wake-up would be lost and stopping would take up to a full tick.
        QMutexLocker lock(&m_sleepMutex);
        m_stop = true;
        m_sleep.wakeAll();
    }
    // Joined before m_mutex is taken, because a last Step may still need that mutex to finish.
    wait();
    QMutexLocker lock(&m_mutex);
    if (!m_task)
        return;
    CloseTaskWindows();
    m_task.reset();
    std::fill(std::begin(m_current), std::end(m_current), nullptr);
}

void CProcessMonitorProject::run()
{
    const ThreadEndMark endMark(this);
    while (!m_stop)
    {
        Step(QDateTime::currentSecsSinceEpoch());
        QMutexLocker lock(&m_sleepMutex);
        if (!m_stop)
            m_sleep.wait(&m_sleepMutex, kTickMs);
    }
}

void CProcessMonitorProject::Step(qint64 now)
{
    QMutexLocker lock(&m_mutex);
    if (!m_task)
        return;
    const int windows = qBound(0, int(m_task->GetWindowCount()), kPanes);
    if (m_restart)
    {
        if (m_closeFirst)
            m_handler->CloseWindows(windows);
        m_restart = false;
        std::fill(std::begin(m_current), std::end(m_current), nullptr);
        std::fill(std::begin(m_lastChange), std::end(m_lastChange), 0);
    }
    for (int i = 0; i < windows; ++i)
    {
        if (m_handler->IsPaneBusy(i))
            continue;
        const qint64 elapsed = now - m_lastChange[i];
        const QString key = m_handler->GetWindowChannelKey(i);
        qint64 dwell = 0;
        // A pane without a current channel has a stay of 0 and is filled at once. With a
        // m_timeSpan of 10 and a change at 1000, a step at 1009 leaves the pane alone and one at
        // 1010 moves it on.
        if (m_current[i])
            dwell = key.isEmpty() ? kUnknownDwellSeconds : m_current[i]->m_timeSpan;
        if (elapsed < dwell)
            continue;
        XMLWindow* window = m_task->GetWindow(i);
        XMLChannel* next = window ? window->GetNextTourChannel(true) : nullptr;
        if (!next)
            continue;
        if (next == m_current[i])
        {
            // A window of one channel keeps showing it. When anything else closed its pane meanwhile
            // (a double-click in the device tree closes the channel in every pane, so does a close
            // of the pane or an open that failed), the pane opens it again at the end of its stay:
            // no tour window stays blank for longer than its stay.
            if (key != KeyOf(*next))
                m_handler->OpenChannel(*next, i);
            m_lastChange[i] = now;
            continue;
        }
        m_handler->OpenChannel(*next, i);
        m_current[i] = next;
        m_lastChange[i] = now;
    }
}

void CProcessMonitorProject::CloseTaskWindows()
{
    const int windows = qBound(0, int(m_task->GetWindowCount()), kPanes);
    for (int i = 0; i < windows; ++i)
    {
        if (m_handler->IsPaneBusy(i))
            continue;
        XMLWindow* window = m_task->GetWindow(i);
        if (!window)
            continue;
        for (XMLChannel* c = window->GetFirstChannel(); c; c = window->GetNextChannel())
            m_handler->CloseIfOther(c->m_devId, c->m_channelNo, i);
    }
}
