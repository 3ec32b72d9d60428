#include "CMyThread.h"

#include "core/TsanAnnotations.h"

#include "PluginLog.h"

#include <QDeadlineTimer>

CMyThread::CMyThread(QObject* parent) : QThread(parent)
{
}

CMyThread::~CMyThread()
{
    // Destroying a running QThread aborts the process; the owner is meant to wait for the function to
    // return, so this join only covers an owner that did not.
    if (isRunning() && !wait(QDeadlineTimer(60000)))
        qCWarning(lcPlugin) << "worker thread still running at destruction";
    wait(QDeadlineTimer(1000));
}

void CMyThread::SetThreadFunc(ThreadFunc func, void* user)
{
    m_func = func;
    m_user = user;
}

void CMyThread::Msleep(unsigned long ms)
{
    QThread::msleep(ms);
}

void CMyThread::run()
{
    const ThreadEndMark endMark(this);
    if (m_func)
        m_func(m_user);
}
