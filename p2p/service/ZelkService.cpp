/*
 * Ties the connection components to one event-loop thread and offers the application a single
 * entry to them. init creates the components and starts the loop, start has them started on the
 * loop thread, and stop ends the loop before taking them down; mRunState goes from 1 after init to
 * 2 while started and 0 once stopped. Devices are kept by GID and Rask clients by address and
 * port, both under mLock. Events are queued under that lock by notify_l and passed to the listener
 * by deliverEvents once it is released.
 */
#include "ZelkService.h"

#include "DNSResolver.h"
#include "NetEnvironment.h"
#include "PreConnectHelper.h"
#include "PreConnectHoleKeeper.h"
#include "RaskSvrHandler.h"
#include "SearchHandler.h"
#include "ZelkCloudSvrHandler.h"
#include "ZelkLBSHandler.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace tarvik
{
namespace
{
constexpr const char* kTag = "ZelkService";
// Lower bound for the period in setStatusAutoUpdate: a request for 5000 ms is raised to 60000.
constexpr int kMinStatusPeriodMs = 60000;
constexpr size_t kPushTextMax = 255;

std::mutex& currentLock()
{
    static std::mutex m;
    return m;
}

// Callers hold currentLock. The holder is allocated once and never deleted, so no static
// destructor releases the service at process exit.
sp<ZelkService>& currentService()
{
    static sp<ZelkService>* current = new sp<ZelkService>();
    return *current;
}

bool validGid(const char* gid)
{
    if (gid == nullptr || gid[0] == '\0')
        return false;
    // Looks at no more than kGidMax + 1 bytes, so an overlong text is refused without being
    // scanned to its end.
    return strnlen(gid, kGidMax + 1) <= kGidMax;
}

bool shortGid(const sp<ZelkDevice>& device)
{
    return device == nullptr || std::strlen(device->getGid()) < 2;
}
} // namespace

sp<ZelkService> ZelkService::Create(const sp<NotifyListener>& listener)
{
    sp<ZelkService> service = new ZelkService(listener);
    // When init fails, the local reference is the last one and the half-built service is destroyed
    // on return.
    if (service->init() != 0)
        return nullptr;
    return service;
}

ZelkService::ZelkService(const sp<NotifyListener>& listener) : mListener(listener)
{
}

ZelkService::~ZelkService()
{
    // Covers a service that was initialised but not stopped; after stop the run state is 0 and the
    // scheduler is gone, so it isn't repeated.
    if (mRunState != 0 && mScheduler != nullptr)
        stop();
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "dtor, exit");
    mCloud.clear();
    mHoleKeeper.clear();
    mPreConnect.clear();
    mLBS.clear();
    mDNS.clear();
    mSearch.clear();
    mNetEnv.clear();
    mScheduler.clear();
    mEnv.clear();
    mListener.clear();
}

const char* ZelkService::CurrentVersion()
{
    return "common@4.1.55 #r2";
}

sp<ZelkService> ZelkService::getZelkService()
{
    std::lock_guard<std::mutex> guard(currentLock());
    return currentService();
}

int ZelkService::init()
{
    mEnv = MyUsageEnvironment::Create();
    if (mEnv == nullptr)
        return -1;
    // The scheduler thread is built on the environment, so the environment has to exist first. The
    // components take their ids from getId, which locks mLock; init must not hold it here.
    mScheduler = new SchedulerThread(mEnv);
    mNetEnv = new NetEnvironment(this, getId());
    mSearch = new SearchHandler(this);
    mDNS = new DNSResolver(this, getId());
    mLBS = new ZelkLBSHandler(this, getId());
    mPreConnect = new PreConnectHelper(this);
    mHoleKeeper = new PreConnectHoleKeeper(this);
    mCloud = new ZelkCloudSvrHandler(this, getId());
    mEnv->start();
    if (!mEnv->isRunning() || !mScheduler->start())
    {
        // mScheduler may exist without running at this point, and state 0 keeps the destructor
        // from calling stop on it.
        mEnv->stop();
        mRunState = 0;
        return -1;
    }
    mRunState = 1;
    return 0;
}

int ZelkService::start()
{
    {
        Mutex::Autolock lock(mLock);
        // State 0 is refused as well, so a stopped service can't be started again; a new one has
        // to be created.
        if (mRunState <= 0)
            return -1;
        if (mRunState == 2)
            return 1;
        mRunState = 2;
        // Counts as the first update, so networkChangeTo triggers none during the first second.
        mLastUpdateUs = ALooper::GetNowUs();
        // Only the trigger is made here. The components start later on the loop thread, so a
        // return of 0 doesn't mean they are already running.
        mEnv->triggerTask_l(&onStartHandler, this);
    }
    std::lock_guard<std::mutex> guard(currentLock());
    // This is a strong reference: a started service stays alive without other owners until stop
    // clears it or another service takes its place.
    currentService() = this;
    return 0;
}

// Runs on the loop thread. The LAN search is started only on Wi-Fi or a wired network, and the
// status timer is armed only if auto-update is already on at this moment. The period is widened to
// 64 bits before it becomes microseconds: 3600000 ms times 1000 wouldn't fit an int.
void ZelkService::onStartHandler(void* data)
{
    auto* self = static_cast<ZelkService*>(data);
    const int type = self->mNetEnv->getNetworkType();
    if (type == NET_WIFI || type == NET_WIRED)
        self->mSearch->start();
    self->mNetEnv->start();
    self->mDNS->start();
    self->mLBS->start();
    self->mPreConnect->start();
    self->mCloud->start();
    if (self->mAutoUpdate)
        self->mTickTimer = self->mEnv->scheduler().scheduleDelayedTask(int64_t(self->mStatusPeriodMs) * 1000,
                                                                       &onTimingHandler1, self);
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "onStart.");
}

int ZelkService::stop()
{
    {
        Mutex::Autolock lock(mLock);
        // mScheduler is cleared near the end of stop, so a repeated call returns here.
        if (mRunState == 0 && mScheduler == nullptr)
            return 0;
        mRunState = 0;
    }
    // Handlers on the loop thread take the service lock: wait for it without holding the lock.
    if (mScheduler != nullptr)
        mScheduler->stop(true);
    // The loop has ended: the components may touch the scheduler from here.
    if (mTickTimer)
        mEnv->scheduler().unscheduleDelayedTask(mTickTimer);
    if (mUpdateTimer)
        mEnv->scheduler().unscheduleDelayedTask(mUpdateTimer);
    mDNS->stop();
    mLBS->stop();
    // The clients are moved to a local list and stopped after mLock is released, so that none of
    // them is stopped with the service lock held.
    KeyedVector<String8, sp<RaskSvrHandler>> rask;
    {
        Mutex::Autolock lock(mLock);
        rask = mRaskSvrs;
        mRaskSvrs.clear();
        mTasks.clear();
    }
    for (size_t i = 0; i < rask.size(); ++i)
        rask.valueAt(i)->stop();
    mPreConnect->stop();
    mHoleKeeper->stop();
    mCloud->stop();
    mSearch->stop();
    mNetEnv->stop();
    // The environment goes after the components and timers that use its scheduler.
    mEnv->stop();
    mScheduler.clear();
    {
        std::lock_guard<std::mutex> guard(currentLock());
        // Clears only its own entry; another service that was started since stays the current one.
        if (currentService().get() == this)
            currentService().clear();
    }
    // Events made before the stop still reach the listener.
    deliverEvents();
    return 0;
}

bool ZelkService::started() const
{
    return mRunState == 2;
}

int ZelkService::getRunState() const
{
    return mRunState;
}

uint32_t ZelkService::getId()
{
    Mutex::Autolock lock(mLock);
    return ++mIdCounter;
}

uint32_t ZelkService::_getId()
{
    // For callers that already hold mLock, such as getRaskSvrHandler; getId would lock it a second
    // time.
    return ++mIdCounter;
}

// ---- devices -------------------------------------------------------------------------------------------

int ZelkService::createDevice(sp<ZelkDevice>& out, const char* gid)
{
    if (!validGid(gid))
        return -1;
    // Lookup and insertion share one lock, so two threads asking for the same GID get the same
    // device. The result is 0 for a new device and 1 for a known one.
    Mutex::Autolock lock(mLock);
    const ssize_t i = mDevices.indexOfKey(String8(gid));
    if (i >= 0)
    {
        out = mDevices.valueAt(size_t(i));
        return 1;
    }
    sp<ZelkDevice> device = ZelkDevice::Create(gid);
    if (device == nullptr)
        return -1;
    mDevices.add(String8(gid), device);
    out = device;
    return 0;
}

sp<ZelkDevice> ZelkService::findDevice(const char* gid)
{
    if (!validGid(gid))
        return nullptr;
    Mutex::Autolock lock(mLock);
    const ssize_t i = mDevices.indexOfKey(String8(gid));
    return i >= 0 ? mDevices.valueAt(size_t(i)) : nullptr;
}

int ZelkService::addGID(const char* gid)
{
    sp<ZelkDevice> device;
    const int result = createDevice(device, gid);
    if (result == 0)
    {
        // createDevice has released mLock by now, and it is taken again because preconnectTask is
        // called with it held throughout.
        Mutex::Autolock lock(mLock);
        preconnectTask(device, 0);
    }
    else if (result == 1)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "already added gid: %s", gid);
        Mutex::Autolock lock(mLock);
        // A GID added again starts no new preconnect; the listener gets the present state once
        // more, and the push server too if its port is set.
        notify_l(EVENT_DEVICE_STATUS, device->getDevState(), 0, device->getGid());
        tagPushSvrInfo push{};
        device->getPushSvrInfo(push);
        if (push.port != 0)
        {
            // One byte longer than the field, so an address that fills the whole field still ends
            // in a zero.
            char ip[sizeof(push.ip) + 1] = {};
            copyTextField(ip, sizeof(ip), push.ip, sizeof(push.ip));
            char text[kPushTextMax + 1];
            std::snprintf(text, sizeof(text), "%s:%s:%d", device->getGid(), ip, int(push.port));
            notify_l(EVENT_PUSH_SERVER, 0, 0, text);
        }
    }
    // Called after the locked blocks have ended, since deliverEvents takes mLock itself.
    deliverEvents();
    return result;
}

int ZelkService::removeDevice(const sp<ZelkDevice>& device)
{
    if (device == nullptr)
        return -1;
    Mutex::Autolock lock(mLock);
    // Only the registry entry goes; a holder of the sp keeps the device object.
    mDevices.removeItem(String8(device->getGid()));
    return 0;
}

int ZelkService::connect2(sp<ZelkDevice>& out, const char* gid, int urgent, uint32_t channelId)
{
    const int result = createDevice(out, gid);
    if (result < 0)
        return result;
    Mutex::Autolock lock(mLock);
    // A new device is preconnected at once. A known one is sent back to FLOW_RASK only when its
    // flow has ended, so a preconnect in progress isn't started twice.
    if (result == 0)
        preconnectTask(out, urgent);
    else if (out->getCurrentFlow() == FLOW_END)
    {
        out->setNextFlow(FLOW_RASK);
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "id: %d, preconnect(%s)", int(channelId), gid);
        preconnectTask(out, urgent);
    }
    // Counts the caller as a client for new and known devices alike; disconnecting takes the count
    // back, so the two calls must be paired.
    out->incClient();
    return result;
}

int ZelkService::disconnecting(const sp<ZelkDevice>& device)
{
    if (shortGid(device))
        return 0;
    device->setLastConnectedTime(ALooper::GetNowUs());
    return device->decClient();
}

int ZelkService::postPreconnectTask(const sp<ZelkDevice>& device, int urgent)
{
    if (shortGid(device))
        return -1;
    Mutex::Autolock lock(mLock);
    preconnectTask(device, urgent);
    return 0;
}

bool ZelkService::getUDPPreConnectRs(const sp<ZelkDevice>& device, sp<Connection1>& socket, int* mode,
                                     char* address, int length, uint16_t* port)
{
    if (device == nullptr)
        return false;
    Mutex::Autolock lock(mLock);
    return device->haveUDPPreConnectRs(socket, mode, address, length, port);
}

bool ZelkService::getTCPPreConnectRs(const sp<ZelkDevice>& device, int* mode, char* address, int length,
                                     uint16_t* port)
{
    if (device == nullptr)
        return false;
    Mutex::Autolock lock(mLock);
    return device->haveTCPPreConnectRs(mode, address, length, port);
}

bool ZelkService::inLanDevice(const sp<ZelkDevice>& device)
{
    if (shortGid(device))
        return false;
    return mSearch->inLan(device);
}

int ZelkService::searchInLan(const char* gid)
{
    // A search that cannot go out (no search socket) is reported, not passed off as started.
    if (gid != nullptr)
        return mSearch->doSearch(gid) == 0 ? 0 : -1;
    // From an application thread: the run starts on the event loop.
    return mSearch->searchInLan(1) == 0 ? 0 : -1;
}

int ZelkService::removePreconnect(const char*)
{
    return 0;
}

// ---- forwarding -------------------------------------------------------------------------------------------

int ZelkService::postLanSearchTask(const sp<DeviceTask>& task, int)
{
    return mSearch->doTask(task);
}

int ZelkService::postLBSTask(const sp<DeviceTask>& task, int value)
{
    return mLBS->doTask(task, value);
}

int ZelkService::postDNSTask(const char* name, DnsCallback callback)
{
    sp<DomainTask> task = new DomainTask(DomainTask::TYPE_PLAIN, name);
    task->setCallback(callback);
    return mDNS->doDNS(task);
}

int ZelkService::doDns(const char* name)
{
    return postDNSTask(name, &onDnsDone);
}

int ZelkService::getLBSDNSFlow()
{
    return mLBS->getDNSFlow();
}

// ---- Rask server clients ----------------------------------------------------------------------------

int ZelkService::getRaskSvrHandler(sp<RaskSvrHandler>& out, const sp<ZelkDevice>& device)
{
    if (device == nullptr)
        return -1;
    sp<RaskSvrInfo> info = device->getRaskSvrInfo();
    if (info == nullptr)
        return -1;
    const String8 key = String8::format("%s:%d", info->mTcpAddr, int(info->mTcpPort));
    Mutex::Autolock lock(mLock);
    const ssize_t i = mRaskSvrs.indexOfKey(key);
    if (i >= 0)
    {
        out = mRaskSvrs.valueAt(size_t(i));
        return 0;
    }
    // Created, started and added under mLock, so concurrent callers can't make two clients for one
    // key. The address is set before start.
    sp<RaskSvrHandler> handler = new RaskSvrHandler(this, _getId());
    handler->setRaskIP(info->mTcpAddr);
    handler->start();
    mRaskSvrs.add(key, handler);
    out = handler;
    return 0;
}

int ZelkService::postRaskSvrTask(const sp<DeviceTask>& task, int)
{
    sp<RaskSvrHandler> handler;
    if (task == nullptr || getRaskSvrHandler(handler, task->getZelkDevice()) != 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "getRaskSvr error");
        return -1;
    }
    return handler->postTask(task);
}

int ZelkService::getOneOfRask(char* buffer, int length)
{
    Mutex::Autolock lock(mLock);
    if (mRaskSvrs.size() == 0 || buffer == nullptr || length <= 0)
        return -1;
    // KeyedVector is ordered by key, so this is the client with the lowest key, not the one added
    // first.
    copyTextField(buffer, size_t(length), mRaskSvrs.valueAt(0)->getRaskIP(), 16);
    return 0;
}

// ---- push server -------------------------------------------------------------------------------------

int ZelkService::callBackPushserverInfo(const char* gid, const char* ip, int port)
{
    char text[kPushTextMax + 1];
    // Null texts become empty ones, and a result over 255 characters is cut.
    std::snprintf(text, sizeof(text), "%s:%s:%d", gid ? gid : "", ip ? ip : "", port);
    {
        Mutex::Autolock lock(mLock);
        notify_l(EVENT_PUSH_SERVER, 0, 0, text);
    }
    deliverEvents();
    return 0;
}

// length is the buffer size on entry and the text length, without the terminating zero, on return;
// failures set it to 0.
int ZelkService::getPushServerInfo(char* buffer, int& length, const char* gid)
{
    Mutex::Autolock lock(mLock);
    if (mDevices.size() < 1)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "mDevices size < 1");
        length = 0;
        return -1;
    }
    const ssize_t i = validGid(gid) ? mDevices.indexOfKey(String8(gid)) : -1;
    if (i < 0)
    {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "can not find dev = %s from devices", gid ? gid : "");
        length = 0;
        return -1;
    }
    if (buffer == nullptr || length <= 0)
    {
        length = 0;
        return -1;
    }
    tagPushSvrInfo push{};
    mDevices.valueAt(size_t(i))->getPushSvrInfo(push);
    char ip[sizeof(push.ip) + 1] = {};
    copyTextField(ip, sizeof(ip), push.ip, sizeof(push.ip));
    const int n = std::snprintf(buffer, size_t(length), "%s:%s:%d", gid, ip, int(push.port));
    // snprintf returns the length it needed. With a 16-byte buffer and a 20-character text, 15
    // characters are stored, and so 15 is reported.
    length = n < 0 ? 0 : std::min(n, length - 1);
    return 0;
}

// ---- settings -------------------------------------------------------------------------------------------

int ZelkService::setNetworkType(int type, bool mayPunch)
{
    if (type == NET_NONE)
        return -1;
    mNetEnv->setNetworkType(type);
    mNetEnv->setMayPunch(mayPunch);
    return 0;
}

int ZelkService::networkChangeTo(int type, bool mayPunch)
{
    if (mRunState < 2)
        return -1;
    if (type == NET_NONE)
        return -1;
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "networkChanged: %d->%d", mNetEnv->getNetworkType(), type);
    setNetworkType(type, mayPunch);
    // The new type is already stored when -2 is returned; only the state update is left out, if
    // the last one is less than a second old.
    if (ALooper::GetNowUs() - mLastUpdateUs <= 999999)
        return -2;
    mUpdateReason = 1;
    mEnv->triggerTask_l(&stateUpdateHandler, this);
    return 0;
}

int ZelkService::setStatusAutoUpdate(bool on, int periodMs)
{
    mStatusPeriodMs = periodMs >= kMinStatusPeriodMs ? periodMs : kMinStatusPeriodMs;
    mAutoUpdate = on;
    return 0;
}

int ZelkService::setNeedKeepHole(bool keep)
{
    mKeepHole = keep;
    return 0;
}

int ZelkService::setLocalIP(const char* ip)
{
    mNetEnv->setLocalIP(ip);
    return mNetEnv->haveLocalIP() ? 0 : -1;
}

// ---- events --------------------------------------------------------------------------------------------

void ZelkService::notify_l(int what, int value1, int value2, const std::string& data)
{
    // The caller must hold mLock. The text is copied into the queue, so a buffer on the caller's
    // stack may go away before delivery.
    mEvents.push_back({what, value1, value2, data});
}

void ZelkService::deliverEvents()
{
    {
        Mutex::Autolock lock(mLock);
        // Whoever delivers already takes these too, in order; a listener calling back lands here.
        if (mDelivering)
            return;
        // The flag leaves one thread delivering at a time, which keeps the events in queue order.
        mDelivering = true;
    }
    for (;;)
    {
        Event event;
        {
            Mutex::Autolock lock(mLock);
            if (mEvents.empty())
            {
                // Cleared under the same lock as the check for an empty queue, so an event queued
                // later finds no deliverer and its own deliverEvents call sends it.
                mDelivering = false;
                return;
            }
            event = std::move(mEvents.front());
            mEvents.pop_front();
        }
        // Called without mLock, so the listener may call back into the service. The data pointer
        // belongs to the local event and is valid only during this call.
        if (mListener != nullptr)
            mListener->notify(event.what, event.value1, event.value2,
                              reinterpret_cast<const uint8_t*>(event.data.c_str()));
    }
}
} // namespace tarvik
