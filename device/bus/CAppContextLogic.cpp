// The hub belongs to the application context; it is defined here because creating it builds
// every module thread of the device layer.
#include "CAppContext.h"
#include "device/bus/CLogicMdl.h"

CLogicMdl* CAppContext::HubLocked()
{
    // The main window makes the first call, after every plugin is loaded. After its teardown a
    // late post (a handler still running on the message thread) must not start every module thread
    // again.
    if (!m_logicModel && !m_logicModelEnded)
        m_logicModel = new CLogicMdl;
    return m_logicModel;
}

CLogicMdl* CAppContext::LogicModel()
{
    QMutexLocker lock(&m_logicModelMutex);
    return HubLocked();
}

bool CAppContext::PostToHub(const AppMessage& msg)
{
    QMutexLocker lock(&m_logicModelMutex);
    CLogicMdl* hub = HubLocked();
    if (!hub)
        return false;
    hub->PostCommand(msg);
    return true;
}

void CAppContext::DestroyLogicModel()
{
    CLogicMdl* hub = nullptr;
    {
        QMutexLocker lock(&m_logicModelMutex);
        hub = m_logicModel;
        m_logicModel = nullptr;
        m_logicModelEnded = true;
    }
    // Outside the lock: its module threads end now, and a post that comes meanwhile finds no hub.
    delete hub;
}

void CAppContext::ReopenLogicModel()
{
    QMutexLocker lock(&m_logicModelMutex);
    m_logicModelEnded = false;
}
