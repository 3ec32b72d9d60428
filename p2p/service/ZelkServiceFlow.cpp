// The lookup flow of the connection service: for every device the steps LAN search and LBS query,
// name resolution of the Rask server, Rask server query and pre-connection, the status reported for
// each ending, and the timers that restart lookups. Runs on the event-loop thread unless said otherwise.
#include "ZelkService.h"

#include "DNSResolver.h"
#include "NetEnvironment.h"
#include "PreConnectHelper.h"
#include "PreConnectHoleKeeper.h"
#include "RaskSvrHandler.h"
#include "SearchHandler.h"
#include "ZelkLBSHandler.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"

namespace tarvik
{
namespace
{
constexpr const char* kTag = "ZelkService";
constexpr int64_t kTickUs = 1000000;
constexpr int64_t kReLookupDelayUs = 3000000;

// Gets the service back from the object that makeTask_l passes to setCallback. The cast is
// unchecked, so a task that reaches the flow must carry a ZelkService there or nothing; a null
// task gives null.
ZelkService* serviceOf(const sp<DeviceTask>& task)
{
    return task != nullptr ? static_cast<ZelkService*>(task->getOriginalObj().get()) : nullptr;
}
} // namespace

// Caller holds the service lock, which guards mIdCounter. Each task gets a fresh number, the first
// being 1, and onTaskDone uses it to tell the device's current lookup from older ones.
sp<DeviceTask> ZelkService::makeTask_l(const sp<ZelkDevice>& device)
{
    sp<DeviceTask> task = new DeviceTask(TASK_TYPE_LOOKUP, device, ++mIdCounter);
    task->setCallback(&onTaskDone, sp<RefBase>(this), nullptr);
    return task;
}

// Urgent tasks go to the front, so of two urgent ones the later runs first: queueing A and then B
// gives B, A. Each call triggers the handler once, and the handler takes one task per run.
void ZelkService::queueTask_l(const sp<DeviceTask>& task, int urgent)
{
    if (urgent)
        mTasks.push_front(task);
    else
        mTasks.push_back(task);
    mEnv->triggerTask_l(&preconnectTaskHandler, this);
}

void ZelkService::preconnectTask(const sp<ZelkDevice>& device, int urgent)
{
    queueTask_l(makeTask_l(device), urgent);
}

void ZelkService::pendingTestTask(const sp<DeviceTask>& task)
{
    Mutex::Autolock lock(mLock);
    queueTask_l(task, 1);
}

// Takes one task off the queue and starts its lookup on the event loop. An empty queue is no
// error, and a task without a device or with one in IP mode is dropped without a report.
void ZelkService::preconnectTaskHandler(void* data)
{
    auto* self = static_cast<ZelkService*>(data);
    sp<DeviceTask> task;
    {
        Mutex::Autolock lock(self->mLock);
        if (self->mTasks.empty())
            return;
        task = self->mTasks.front();
        self->mTasks.pop_front();
        const sp<ZelkDevice>& device = task->getZelkDevice();
        if (device == nullptr || device->isIPMode())
            return;
        // A device whose Rask server is already known skips the LAN and LBS step. Storing the id
        // makes this task the current one: once task 8 of a device is taken, a late completion of
        // its task 7 is ignored.
        device->setNextFlow(device->haveRaskSvrInfo() ? FLOW_RASK : FLOW_START);
        device->setCurrentTaskId(task->Id());
    }
    // The service lock has to be released here, because the flow can end in onFlowEnd, which takes
    // it again, and events must be delivered without it.
    self->nextFlow(task);
    self->deliverEvents();
}

// Returns the negative result of createDevice, 0 when a lookup was queued, or 2 when the device is
// still in the middle of one. With 2, out holds a task that was not queued.
int ZelkService::doTest(sp<DeviceTask>& out, const char* gid)
{
    sp<ZelkDevice> device;
    const int result = createDevice(device, gid);
    if (result < 0)
        return result;
    Mutex::Autolock lock(mLock);
    out = makeTask_l(device);
    if (result == 0)
    {
        queueTask_l(out, 1);
        return 0;
    }
    const int flow = device->getCurrentFlow();
    if (flow == FLOW_END || flow == FLOW_FINISHED)
    {
        // Dropping the known Rask server keeps the handler from taking its shortcut to the Rask
        // step, so that the test goes through the LBS again.
        device->setNonRaskSvrInfo();
        device->setNextFlow(FLOW_LBS);
        queueTask_l(out, 1);
        return 0;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "gid: %s in flow", gid);
    return 2;
}

// Starts the work of the device's current step and does not wait for it; the completion comes back
// through onTaskDone or onDnsDone. Callers set the step with setNextFlow first and hold no service
// lock, since a missing Rask client leads to onFlowEnd. A finished or ended flow matches no case,
// so the call does nothing.
void ZelkService::nextFlow(const sp<DeviceTask>& task)
{
    const sp<ZelkDevice>& device = task->getZelkDevice();
    switch (device->getCurrentFlow())
    {
    case FLOW_NEW:
    case FLOW_START:
    case FLOW_LBS:
        if (device->getCurrentFlow() != FLOW_LBS)
        {
            mSearch->doTask(task);
            // The step moves to LBS before the query is handed over, so that its completion finds
            // the step it belongs to. The LAN search runs beside it and the flow does not wait for
            // its answer.
            device->setNextFlow(FLOW_LBS);
        }
        mLBS->doTask(task, 0);
        break;
    case FLOW_DNS:
    {
        sp<RaskSvrInfo> info = device->getRaskSvrInfo();
        // Without server info the resolver gets an empty name. The device task rides along in the
        // name task so that onDnsDone can find the device and continue the same lookup.
        sp<DomainTask> name = new DomainTask(DomainTask::TYPE_DEVICE, info != nullptr ? info->mDomain : "");
        name->setDeviceTask(task);
        name->setCallback(&onDnsDone);
        mDNS->doDNS(name);
        break;
    }
    case FLOW_RASK:
    {
        if (!inLanDevice(device))
            mSearch->doTask(task);
        sp<RaskSvrHandler> handler;
        if (getRaskSvrHandler(handler, device) != 0)
            onFlowEnd(device, STATUS_RASK_FAILED);
        else
            handler->doTask(task, 0);
        break;
    }
    case FLOW_PRECONNECT:
        mPreConnect->doTask(task);
        break;
    default:
        break;
    }
}

// Moves the flow on when a step completes: it judges the result by the device's current step,
// picks the next one and calls nextFlow, or closes the lookup with onFlowEnd. A component that
// fails must have set the device's error code before it completes the task, because that code
// becomes the reported status.
void ZelkService::onTaskDone(int result, const sp<DeviceTask>& task)
{
    ZelkService* self = serviceOf(task);
    if (self == nullptr || task->getZelkDevice() == nullptr)
        return;
    const sp<ZelkDevice> device = task->getZelkDevice();
    // A task that a newer lookup of the device superseded still completes, but no longer moves the flow.
    if (task->Id() != device->getCurrentTaskId())
        return;
    switch (device->getCurrentFlow())
    {
    case FLOW_START:
    case FLOW_LBS:
    {
        if (result != 0)
        {
            self->onFlowEnd(device, device->getErrCode());
            break;
        }
        // A successful LBS answer still has to carry a Rask server; without one the lookup ends as
        // an LBS failure.
        sp<RaskSvrInfo> info = device->getRaskSvrInfo();
        if (!device->haveRaskSvrInfo() || info == nullptr)
        {
            self->onFlowEnd(device, STATUS_LBS_FAILED);
            break;
        }
        if (info->mAddrKind == RaskSvrInfo::ADDR_DOMAIN)
        {
            // Sixteen bytes hold the longest dotted IPv4 text, 15 characters and the terminator.
            // If localDNS has the address, the DNS step is skipped and the port from the LBS
            // answer is kept.
            char address[16];
            if (self->mDNS->localDNS(info->mDomain, address, sizeof(address)) == 0)
            {
                info->setRaskSvrAddr(address, info->mTcpPort);
                device->setNextFlow(FLOW_RASK);
            }
            else
                device->setNextFlow(FLOW_DNS);
        }
        else
            device->setNextFlow(FLOW_RASK);
        self->nextFlow(task);
        break;
    }
    case FLOW_DNS:
        device->setNextFlow(FLOW_RASK);
        self->nextFlow(task);
        break;
    case FLOW_RASK:
    {
        if (result != 0)
        {
            self->onFlowEnd(device, device->getErrCode());
            break;
        }
        sp<DevConnInfo> conn = device->getDevConnInfo();
        // Missing connection info counts as -1, which matches none of the known answers and ends
        // in STATUS_RASK_FAILED.
        const int status = conn != nullptr ? conn->mStatus : -1;
        if (status == 0)
        {
            // Modes 1 and 3 need no pre-connection, so the flow is finished at once and the
            // nextFlow call below does nothing. With another mode, such as 2, the same call starts
            // the pre-connection.
            const bool direct = conn->mMode == 1 || conn->mMode == 3;
            device->setNextFlow(direct ? FLOW_FINISHED : FLOW_PRECONNECT);
            // The LAN question is settled before the service lock is taken. The device is reported
            // as reachable here, before any pre-connection has completed.
            const bool lan = self->inLanDevice(device);
            {
                Mutex::Autolock lock(self->mLock);
                self->onStateChanged(device, lan ? STATUS_LAN : STATUS_ONLINE, false);
            }
            self->deliverEvents();
            self->nextFlow(task);
        }
        else if (status == 1)
        {
            // Status 1 sends the lookup back to the LBS only if haveLbs is false. Otherwise it
            // ends with STATUS_RASK_AGAIN, which keeps the two servers from passing the device
            // back and forth without end.
            if (device->haveLbs())
                self->onFlowEnd(device, STATUS_RASK_AGAIN);
            else
            {
                device->setNextFlow(FLOW_LBS);
                self->nextFlow(task);
            }
        }
        else if (status == 2)
            self->onFlowEnd(device, STATUS_OFFLINE);
        else
            self->onFlowEnd(device, STATUS_RASK_FAILED);
        break;
    }
    case FLOW_PRECONNECT:
        // The flow finishes even when the pre-connection failed, and no new status is sent, since
        // the Rask step has already reported the device. Only a success starts the hole keeper,
        // and only while mKeepHole is set.
        device->setNextFlow(FLOW_FINISHED);
        if (result == 0 && self->mKeepHole)
            self->mHoleKeeper->start();
        break;
    default:
        break;
    }
    self->deliverEvents();
}

// Result -4 is reported as a timeout and any other nonzero result as a DNS failure. On success the
// address is stored first, because the Rask step that onTaskDone starts next looks up its client
// for this device.
void ZelkService::onDnsDone(int result, const sp<DomainTask>& name)
{
    if (name == nullptr)
        return;
    sp<DeviceTask> task = static_cast<DeviceTask*>(name->getDeviceTask().get());
    ZelkService* self = serviceOf(task);
    if (self == nullptr || task->getZelkDevice() == nullptr)
        return;
    const sp<ZelkDevice> device = task->getZelkDevice();
    if (result == -4)
        self->onFlowEnd(device, STATUS_DNS_TIMEOUT);
    else if (result != 0)
        self->onFlowEnd(device, STATUS_DNS_FAILED);
    else
    {
        sp<RaskSvrInfo> info = device->getRaskSvrInfo();
        if (info != nullptr)
            info->setRaskSvrAddr(name->getAddress(), info->mTcpPort);
        onTaskDone(0, task);
    }
    self->deliverEvents();
}

// Closes a lookup with a failure code. A device found on the LAN is still reported as STATUS_LAN,
// except after STATUS_LBS_FAILED. Code -2 for a LAN device thus gives status 1, sent only if it
// changed, while off the LAN -2 is sent even when it repeats the last status. Call it without the
// service lock.
void ZelkService::onFlowEnd(const sp<ZelkDevice>& device, int code)
{
    device->setErrCode(code);
    device->setNextFlow(FLOW_END);
    const bool lan = code != STATUS_LBS_FAILED && inLanDevice(device);
    {
        Mutex::Autolock lock(mLock);
        onStateChanged(device, lan ? STATUS_LAN : code, !lan);
    }
    deliverEvents();
}

void ZelkService::onStateChanged(const sp<ZelkDevice>& device, int status, bool forced)
{
    if (device == nullptr || device->isIPMode())
        return;
    // The previous status has to be read before it is overwritten, as an unforced report is made
    // only on a change. The new status is stored before reconnLBS is asked and stays stored even
    // if no report follows.
    const int previous = device->getDevState();
    device->setDevState(status);
    if (device->reconnLBS())
    {
        // The Rask server keeps saying the device is away: ask the LBS again, without a report.
        device->setNonRaskSvrInfo();
        preconnectTask(device, 0);
        return;
    }
    if (status != previous || forced)
        notify_l(EVENT_DEVICE_STATUS, status, 0, device->getGid());
}

// For a device on the LAN the code is dropped and its error code stays as it was; otherwise the
// code becomes both error code and status. Returns -1 for a null device, else 0.
int ZelkService::stateChanged(const sp<ZelkDevice>& device, int code)
{
    if (device == nullptr)
        return -1;
    const bool lan = inLanDevice(device);
    {
        Mutex::Autolock lock(mLock);
        if (lan)
            onStateChanged(device, STATUS_LAN, false);
        else
        {
            device->setErrCode(code);
            onStateChanged(device, code, false);
        }
    }
    deliverEvents();
    return 0;
}

// Reports every device with a settled result again, even if its status is unchanged. Devices still
// in the LAN, LBS, DNS or Rask steps are passed over, as they report when that lookup ends.
int ZelkService::lookUpState()
{
    KeyedVector<String8, sp<ZelkDevice>> devices;
    {
        Mutex::Autolock lock(mLock);
        devices = mDevices;
    }
    // Whether a device is on the LAN is asked of the LAN search outside the service lock's walk.
    Vector<bool> lan;
    for (size_t i = 0; i < devices.size(); ++i)
        lan.push_back(inLanDevice(devices.valueAt(i)));
    {
        Mutex::Autolock lock(mLock);
        // The walk uses the same copy that filled the LAN answers, so index i means the same
        // device in both even if mDevices has changed since.
        for (size_t i = 0; i < devices.size(); ++i)
        {
            const sp<ZelkDevice>& device = devices.valueAt(i);
            const int flow = device->getCurrentFlow();
            if (flow == FLOW_END)
            {
                const int code = device->getErrCode();
                if (code != STATUS_LBS_FAILED && lan[i])
                    onStateChanged(device, STATUS_LAN, true);
                else
                    onStateChanged(device, code, true);
            }
            else if (flow == FLOW_PRECONNECT || flow == FLOW_FINISHED)
                onStateChanged(device, lan[i] ? STATUS_CONNECTED_LAN : STATUS_ONLINE, true);
        }
    }
    deliverEvents();
    return 0;
}

// ---- timers and updates ----------------------------------------------------------------------------

void ZelkService::onTimingHandler1(void* data)
{
    auto* self = static_cast<ZelkService*>(data);
    // The timer has just fired, so its token must not be used for cancelling any more.
    self->mTickTimer = nullptr;
    const int64_t elapsedMs = (ALooper::GetNowUs() - self->mLastUpdateUs) / 1000;
    // The extra second makes the update fall on the last tick before the period is over: with
    // 60000 ms, 58999 ms elapsed still checks for stalled flows, while 59000 ms starts an update.
    if (elapsedMs + 1000 < self->mStatusPeriodMs)
        self->stalledFlowTest();
    else
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "onTimingHandler1, uTime: %d, nettype: %d",
                            int(elapsedMs), self->mNetEnv->getNetworkType());
        self->mUpdateReason = 2;
        self->mEnv->triggerTask_l(&stateUpdateHandler, self);
    }
    // The tick rearms itself only in run state 2, so leaving that state ends the chain.
    if (self->mRunState == 2)
        self->mTickTimer = self->mEnv->scheduler().scheduleDelayedTask(kTickUs, &onTimingHandler1, self);
    self->deliverEvents();
}

// Each tick for which diffFlow holds raises the device's pause count, and a single one without it
// clears the count. Once needRestart agrees, the count is cleared, so the new lookup starts from
// zero, and a fresh task supersedes the stuck one.
void ZelkService::stalledFlowTest()
{
    Mutex::Autolock lock(mLock);
    for (size_t i = 0; i < mDevices.size(); ++i)
    {
        const sp<ZelkDevice>& device = mDevices.valueAt(i);
        if (device->diffFlow())
        {
            device->incPauseTimes();
            if (device->needRestart())
            {
                device->setPauseTimesNone();
                __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %s , restart", device->getGid());
                preconnectTask(device, 0);
            }
        }
        else
            device->setPauseTimesNone();
    }
}

void ZelkService::stateUpdateHandler(void* data)
{
    static_cast<ZelkService*>(data)->stateUpdate();
}

void ZelkService::stateUpdate()
{
    // Set first, so that the next period is measured from the start of this update.
    mLastUpdateUs = ALooper::GetNowUs();
    const bool mobile = mNetEnv->isMobileNet();
    // Reason 1 restarts everything: the LAN search runs only off mobile networks, and pending work
    // of the other components is stopped before the devices are looked up again. Any other reason
    // just sends a LAN search.
    if (mUpdateReason == 1)
    {
        if (mobile)
            mSearch->stop();
        else
            mSearch->start();
        mDNS->stop();
        mLBS->stopTasks();
        // The clients are copied so that their tasks are stopped without holding the service lock.
        KeyedVector<String8, sp<RaskSvrHandler>> rask;
        {
            Mutex::Autolock lock(mLock);
            rask = mRaskSvrs;
        }
        for (size_t i = 0; i < rask.size(); ++i)
            rask.valueAt(i)->stopTasks();
        mPreConnect->stopTasks();
        mHoleKeeper->stop();
    }
    else if (!mobile)
        mSearch->searchInLan(0);
    bool haveDevices;
    {
        Mutex::Autolock lock(mLock);
        haveDevices = mDevices.size() > 0;
    }
    if (haveDevices)
    {
        // A waiting timer is replaced, so several updates in quick succession lead to one lookup
        // round, three seconds after the last of them.
        if (mUpdateTimer)
            mEnv->scheduler().unscheduleDelayedTask(mUpdateTimer);
        mUpdateTimer = mEnv->scheduler().scheduleDelayedTask(kReLookupDelayUs, &delayedReLookupHandler, this);
    }
}

void ZelkService::delayedReLookupHandler(void* data)
{
    auto* self = static_cast<ZelkService*>(data);
    self->mUpdateTimer = nullptr;
    self->delayedReLookup();
    self->deliverEvents();
}

void ZelkService::delayedReLookup()
{
    KeyedVector<String8, sp<ZelkDevice>> devices;
    {
        Mutex::Autolock lock(mLock);
        devices = mDevices;
    }
    Vector<bool> lan;
    // The answers are gathered before the lock is taken. For reasons other than 2 the LAN search
    // is not asked and the entry is false.
    for (size_t i = 0; i < devices.size(); ++i)
        lan.push_back(mUpdateReason == 2 && inLanDevice(devices.valueAt(i)));
    Mutex::Autolock lock(mLock);
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const sp<ZelkDevice>& device = devices.valueAt(i);
        // After reason 1 every device is looked up again, even in the middle of a flow or with
        // clients; the new task id makes the old completions stale.
        if (mUpdateReason == 1)
        {
            preconnectTask(device, 0);
            continue;
        }
        // A periodic round leaves alone devices that are in use or still being looked up. Of the
        // idle ones, those on the LAN only have their status refreshed and the rest get a new
        // lookup.
        const int flow = device->getCurrentFlow();
        if (device->getClientCount() != 0 || device->haveUDPConnection() ||
            (flow != FLOW_END && flow != FLOW_FINISHED))
            continue;
        if (lan[i])
            onStateChanged(device, STATUS_LAN, false);
        else
            preconnectTask(device, 0);
    }
}
} // namespace tarvik
