// The hub belongs to the application context; it is defined here because creating it builds
// every module thread of the device layer.
#include "CAppContext.h"
#include "device/bus/CLogicMdl.h"

CLogicMdl* CAppContext::LogicModel()
{
    // The main window makes the first call, after every plugin is loaded.
    if (!m_logicModel)
        m_logicModel = new CLogicMdl;
    return m_logicModel;
}

void CAppContext::DestroyLogicModel()
{
    delete m_logicModel;
    m_logicModel = nullptr;
}
