#include "CMyThread.h"

#include "TsanAnnotations.h"

#include "CoreLog.h"

CMyThread::CMyThread(QObject* parent) : QThread(parent)
{
}

CMyThread::~CMyThread()
{
    if (isRunning())
    {
        // The owner should have stopped us; ask the function to end and wait a bounded time.
        if (!StopAndWait(kDestroyWaitMs))
        {
            qCCritical(lcCore) << "worker thread did not stop in time; terminating it";
            terminate();
            wait(kDestroyWaitMs);
        }
    }
    m_func = nullptr;
    m_user = nullptr;
}

void CMyThread::SetThreadFunc(ThreadFunc func, void* user)
{
    m_func = func;
    m_user = user;
}

void CMyThread::RequestStop()
{
    m_stopRequested.store(true);
    requestInterruption();
}

bool CMyThread::StopAndWait(unsigned long timeoutMs)
{
    RequestStop();
    return wait(QDeadlineTimer(static_cast<qint64>(timeoutMs)));
}

void CMyThread::Msleep(unsigned long ms)
{
    QThread::msleep(ms);
}

void CMyThread::run()
{
    const ThreadEndMark endMark(this);
    if (m_func)
        (void)m_func(m_user);
    // Cleared on the way out, not on the way in: a stop asked for between start() and the
    // first instruction of the function must not be lost. A restarted worker runs afresh.
    m_stopRequested.store(false);
}
