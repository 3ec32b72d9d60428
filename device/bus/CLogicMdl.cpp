/*
 * Runs the message hub and its five module threads: live view, login, configuration, talk and
 * playback. Factories build the modules, the constructor starts them, and the destructor stops
 * them and deletes those that have ended. PostCommand picks a module from the range the code falls
 * in and queues the message at the hub; RouteMessage then passes it to that module's queue, to the
 * UI callback or to the hub's own handlers. A factory must be registered before DefaultFactories
 * is called to have an effect on the hub built from it.
 */
#include "device/bus/CLogicMdl.h"

#include "CDataCenter.h"
#include "core/LeftThreads.h"
#include "device/bus/CConfigureMdl.h"
#include "device/bus/CDdnsClient.h"
#include "device/bus/CLoginDeviceMdl.h"
#include "device/bus/CSdkManager.h"
#include "device/bus/DeviceLog.h"

#include <QMutex>

namespace
{
QMutex g_factoryMutex;
CLogicMdl::ModuleFactories g_factories;

// Never returns null: an empty factory, or one that gives null, yields a CAbsentMdl, so the hub
// uses its module pointers without testing them.
CProcessBase* Build(const CLogicMdl::ModuleFactory& f, CProcessBase* hub)
{
    CProcessBase* m = f ? f(hub) : nullptr;
    return m ? m : new CAbsentMdl(hub);
}
} // namespace

void CLogicMdl::SetDefaultFactory(int moduleId, ModuleFactory factory)
{
    QMutexLocker lock(&g_factoryMutex);
    switch (moduleId)
    {
    case MODULE_REALPLAY:
        g_factories.realPlay = std::move(factory);
        break;
    case MODULE_LOGIN:
        g_factories.login = std::move(factory);
        break;
    case MODULE_CONFIGURE:
        g_factories.configure = std::move(factory);
        break;
    case MODULE_DEVTALK:
        g_factories.devTalk = std::move(factory);
        break;
    case MODULE_PLAYBACK:
        g_factories.playBack = std::move(factory);
        break;
    default:
        break;
    }
}

CLogicMdl::ModuleFactories CLogicMdl::DefaultFactories()
{
    QMutexLocker lock(&g_factoryMutex);
    // The defaults go into this copy and the registered set stays as it was. The three modules
    // without a default here keep an empty factory and end up as CAbsentMdl.
    ModuleFactories f = g_factories;
    // The login and configure modules are this library's own.
    if (!f.login)
        f.login = [](CProcessBase* hub) -> CProcessBase*
        {
            return new CLoginDeviceMdl(hub, CSdkManager::GetInstance(), CDataCenter::GetInstance(),
                                       CDdnsClient::GetInstance());
        };
    if (!f.configure)
        f.configure = [](CProcessBase* hub) -> CProcessBase*
        { return new CConfigureMdl(hub, CSdkManager::GetInstance(), CDataCenter::GetInstance()); };
    return f;
}

CLogicMdl::CLogicMdl(const ModuleFactories& factories) : CProcessBase(nullptr, true)
{
    // All five pointers are set before the first thread starts, because a running module may send
    // through the hub, whose routing reads them.
    m_realPlay = Build(factories.realPlay, this);
    m_login = Build(factories.login, this);
    m_configure = Build(factories.configure, this);
    m_devTalk = Build(factories.devTalk, this);
    m_playBack = Build(factories.playBack, this);
    // Names the threads carry in the system's lists (15 characters at most).
    setObjectName(QStringLiteral("bus hub"));
    m_realPlay->setObjectName(QStringLiteral("live module"));
    m_login->setObjectName(QStringLiteral("login module"));
    m_configure->setObjectName(QStringLiteral("config module"));
    m_devTalk->setObjectName(QStringLiteral("talk module"));
    m_playBack->setObjectName(QStringLiteral("playback module"));

    m_realPlay->Start(QThread::InheritPriority);
    m_login->Start(QThread::InheritPriority);
    m_configure->Start(QThread::InheritPriority);
    m_devTalk->Start(QThread::InheritPriority);
    m_playBack->Start(QThread::InheritPriority);
    Start(QThread::InheritPriority);
}

CLogicMdl::~CLogicMdl()
{
    // The hub is stopped ahead of its modules, since RouteMessage uses the pointers that
    // DeleteModule sets to null below.
    Stop(kStopTimeoutMs);
    const bool realPlay = m_realPlay->Stop(kStopTimeoutMs);
    const bool login = m_login->Stop(kStopTimeoutMs);
    const bool configure = m_configure->Stop(kStopTimeoutMs);
    const bool devTalk = m_devTalk->Stop(kStopTimeoutMs);
    const bool playBack = m_playBack->Stop(kStopTimeoutMs);

    DeleteModule(m_realPlay, realPlay);
    DeleteModule(m_configure, configure);
    DeleteModule(m_devTalk, devTalk);
    DeleteModule(m_playBack, playBack);
    DeleteModule(m_login, login);
}

void CLogicMdl::DeleteModule(CProcessBase*& module, bool stopped)
{
    // The second test catches a thread that ended after its Stop had already timed out.
    if (stopped || !module->isRunning())
    {
        delete module;
    }
    else
    {
        // Held in a plugin's call, say: it comes back to its module, and the process's end must not
        // tear down what it still reaches.
        qCCritical(lcDevice) << "a module thread is still running at shut-down; it is left alive";
        LeftThreads::Note(1);
    }
    // The parameter is a reference, so the hub's own member is cleared, whether the module was
    // deleted or left alive.
    module = nullptr;
}

bool CLogicMdl::StopModules(unsigned long timeoutMs)
{
    bool ok = m_realPlay->Stop(timeoutMs);
    // Stop stands left of the && so that it runs even after an earlier module failed; the other
    // way round, one failure would leave the later modules unasked.
    ok = m_login->Stop(timeoutMs) && ok;
    ok = m_configure->Stop(timeoutMs) && ok;
    ok = m_devTalk->Stop(timeoutMs) && ok;
    ok = m_playBack->Stop(timeoutMs) && ok;
    return ok;
}

// The ranges leave gaps that fall to the hub itself: 276 goes to the configuration module, but
// 250, 251 and 350 give MODULE_LOGIC.
int CLogicMdl::ModuleForCode(int code)
{
    if (code >= 152 && code <= 199)
        return MODULE_REALPLAY;
    if (code >= 202 && code <= 249)
        return MODULE_LOGIN;
    if (code >= 252 && code <= 349)
        return MODULE_CONFIGURE;
    if (code >= 352 && code <= 399)
        return MODULE_DEVTALK;
    if (code >= 402 && code <= 499)
        return MODULE_PLAYBACK;
    return MODULE_LOGIC;
}

void CLogicMdl::PostCommand(const AppMessage& msg)
{
    PostToQueue(ModuleMessage(msg, MODULE_UI, ModuleForCode(msg.nCode)));
}

void CLogicMdl::SetUiCallback(UiMessageCallback callback, void* user)
{
    // Taken so that a registration never races a running callback.
    QMutexLocker lock(&m_callbackMutex);
    // Both change under the one lock, so a message never meets the new callback with the old user
    // pointer. Once this returns, the former callback is no longer running.
    m_callback = callback;
    m_callbackUser = user;
}

CProcessBase* CLogicMdl::ModuleById(int moduleId) const
{
    switch (moduleId)
    {
    case MODULE_REALPLAY:
        return m_realPlay;
    case MODULE_DEVTALK:
        return m_devTalk;
    case MODULE_PLAYBACK:
        return m_playBack;
    case MODULE_CONFIGURE:
        return m_configure;
    case MODULE_LOGIN:
        return m_login;
    default:
        // MODULE_UI and MODULE_LOGIC end here too; RouteMessage takes null as the sign to deal
        // with the message itself.
        return nullptr;
    }
}

int CLogicMdl::HandleMessage(const ModuleMessage& msg)
{
    return RouteMessage(msg);
}

int CLogicMdl::RouteMessage(const ModuleMessage& msg)
{
    if (CProcessBase* module = ModuleById(msg.nDstModule))
        return module->PostToQueue(msg);
    if (msg.nDstModule == MODULE_UI)
    {
        // Held throughout the call, so a slow callback holds up both the routing and
        // SetUiCallback.
        QMutexLocker lock(&m_callbackMutex);
        // With no callback registered the message is dropped, not kept for a later one.
        if (!m_callback)
            return -1;
        // The callback gets a pointer to this local copy, which is gone once RouteMessage returns;
        // a receiver that needs the message longer must copy it.
        ModuleMessage copy = msg;
        m_callback(&copy, m_callbackUser);
        return 0;
    }
    // Reached for MODULE_LOGIC and for an unknown destination; the result is 0 whatever the
    // handler returned.
    DispatchByKind(msg);
    return 0;
}

int CLogicMdl::HandleRequest(const ModuleMessage&)
{
    // A request that reaches the hub itself has no effect and gets no answer from here.
    return 0;
}

int CLogicMdl::HandleNotify(const ModuleMessage& msg)
{
    if (msg.msg.nCode != MSG_DEVICE_GONE)
        return 0;
    // One record serves both notices: only the code changes between the two posts. They go
    // straight into the modules' queues, without another pass through RouteMessage.
    AppMessage gone;
    gone.nKind = MSG_KIND_NOTIFY;
    gone.nDeviceId = msg.msg.nDeviceId;
    gone.nCode = MSG_REALPLAY_DEVICE_GONE;
    m_realPlay->PostToQueue(ModuleMessage(gone, MODULE_LOGIC, MODULE_REALPLAY));
    gone.nCode = MSG_TALK_DEVICE_GONE;
    m_devTalk->PostToQueue(ModuleMessage(gone, MODULE_LOGIC, MODULE_DEVTALK));
    return 0;
}

int CLogicMdl::HandleResponse(const ModuleMessage&, const ModuleMessage&)
{
    return 0;
}
