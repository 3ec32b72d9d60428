// The connection service of libzelkio: an application adds the cloud IDs (GIDs) of the devices it
// wants to reach and starts it; for every device a lookup flow asks the LAN search, the load-balancing
// server (LBS), the device's Rask server and, where told so, pre-connects. Device status reaches the
// listener; data channels take the pre-connection results. One event-loop thread ("ZelkScheduler")
// runs every socket, timer and completion of the service and its components.
//
// Lock order: the service lock before any component lock, never the reverse. The listener is never
// called with the service lock held: events are collected under the lock and delivered afterwards, in
// the order they were made, so a listener may call back into the service.
#pragma once

#include "DeviceTask.h"
#include "ZelkDevice.h"

#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/String8.h"
#include "p2p/foundation/Threads.h"
#include "p2p/foundation/Vector.h"
#include "p2p/transport/MyUsageEnvironment.h"
#include "p2p/transport/SchedulerThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

namespace tarvik
{
class NetEnvironment;
class SearchHandler;
class DNSResolver;
class DomainTask;
class ZelkLBSHandler;
class RaskSvrHandler;
class PreConnectHelper;
class PreConnectHoleKeeper;
class ZelkCloudSvrHandler;

// Receives the service's events: 1 device status (value1 the status, data the GID text), 2 push server
// (data "GID:IP:port").
class ZELKIO_EXPORT NotifyListener : public RefBase
{
public:
    virtual void notify(int what, int value1, int value2, const uint8_t* data) = 0;
};

enum ServiceEvent
{
    EVENT_DEVICE_STATUS = 1,
    EVENT_PUSH_SERVER = 2,
};

// Device status values of event 1.
enum DeviceStatus
{
    STATUS_LAN = 1,
    STATUS_ONLINE = 2,
    STATUS_CONNECTED_LAN = 3,
    STATUS_LBS_FAILED = -1,
    STATUS_OFFLINE = -2,
    STATUS_RASK_FAILED = -5,
    STATUS_RASK_AGAIN = -5299,
    STATUS_DNS_FAILED = -5303,
    STATUS_DNS_TIMEOUT = -5304,
    STATUS_NO_NETWORK = -5400,
};

class ZELKIO_EXPORT ZelkService : public RefBase
{
public:
    using DnsCallback = void (*)(int result, const sp<DomainTask>& task);

    // A service with its event loop running, or null when it cannot be made.
    static sp<ZelkService> Create(const sp<NotifyListener>& listener);
    ~ZelkService() override;
    // "common@4.1.55 #r2"
    static const char* CurrentVersion();
    // The service that was started last and not stopped, or null.
    static sp<ZelkService> getZelkService();

    int init();
    int start();
    int stop();
    bool started() const;
    uint32_t getId();
    uint32_t _getId();
    int getRunState() const;

    // Devices (GID: 1 to 32 characters).
    int createDevice(sp<ZelkDevice>& out, const char* gid);
    int addGID(const char* gid);
    int removeDevice(const sp<ZelkDevice>& device);
    int connect2(sp<ZelkDevice>& out, const char* gid, int urgent, uint32_t channelId);
    int disconnecting(const sp<ZelkDevice>& device);
    int postPreconnectTask(const sp<ZelkDevice>& device, int urgent);
    bool getUDPPreConnectRs(const sp<ZelkDevice>& device, sp<Connection1>& socket, int* mode, char* address,
                            int length, uint16_t* port);
    bool getTCPPreConnectRs(const sp<ZelkDevice>& device, int* mode, char* address, int length,
                            uint16_t* port);
    bool inLanDevice(const sp<ZelkDevice>& device);
    // 0, or -1 when the LAN search has no socket to send with.
    int searchInLan(const char* gid);
    int lookUpState();
    int doTest(sp<DeviceTask>& out, const char* gid);
    int removePreconnect(const char* gid);
    // The device of a GID, or null (test and self-test view).
    sp<ZelkDevice> findDevice(const char* gid);

    // Forwarding to the components.
    int postLanSearchTask(const sp<DeviceTask>& task, int value);
    int postLBSTask(const sp<DeviceTask>& task, int value);
    int postDNSTask(const char* name, DnsCallback callback);
    int doDns(const char* name);
    int getLBSDNSFlow();

    // Rask server clients, one per "address:port".
    int getRaskSvrHandler(sp<RaskSvrHandler>& out, const sp<ZelkDevice>& device);
    int postRaskSvrTask(const sp<DeviceTask>& task, int value);
    // The first client's address text, at most length - 1 characters and terminated; -1 without one.
    int getOneOfRask(char* buffer, int length);

    // Push server.
    int callBackPushserverInfo(const char* gid, const char* ip, int port);
    int getPushServerInfo(char* buffer, int& length, const char* gid);

    // Settings.
    int setNetworkType(int type, bool mayPunch);
    int networkChangeTo(int type, bool mayPunch);
    int setStatusAutoUpdate(bool on, int periodMs);
    int setNeedKeepHole(bool keep);
    bool needKeepHole() const { return mKeepHole; }
    // 0, or -1 (and no local address) for a text that is not a dotted IPv4 address.
    int setLocalIP(const char* ip);
    int getStatusPeriod() const { return mStatusPeriodMs; }

    // Lookup flow (event-loop thread unless said otherwise).
    // Caller holds the service lock.
    void preconnectTask(const sp<ZelkDevice>& device, int urgent);
    void pendingTestTask(const sp<DeviceTask>& task);
    void nextFlow(const sp<DeviceTask>& task);
    static void onTaskDone(int result, const sp<DeviceTask>& task);
    static void onDnsDone(int result, const sp<DomainTask>& task);
    void onFlowEnd(const sp<ZelkDevice>& device, int code);
    // Caller holds the service lock; the report is delivered once the lock is released.
    void onStateChanged(const sp<ZelkDevice>& device, int status, bool forced);
    // A data channel's relay connection reports its state.
    int stateChanged(const sp<ZelkDevice>& device, int code);

    // Accessors.
    sp<NotifyListener> getListener() const { return mListener; }
    const sp<MyUsageEnvironment>& envir() const { return mEnv; }
    const sp<NetEnvironment>& getNetEnvironment() const { return mNetEnv; }
    const sp<SearchHandler>& getSearchHandler() const { return mSearch; }
    const sp<DNSResolver>& getDNSResolver() const { return mDNS; }
    const sp<ZelkLBSHandler>& getLBSHandler() const { return mLBS; }
    const sp<PreConnectHelper>& getPreConnectHelper() const { return mPreConnect; }
    const sp<PreConnectHoleKeeper>& getHoleKeeper() const { return mHoleKeeper; }
    const sp<ZelkCloudSvrHandler>& getCloudSvrHandler() const { return mCloud; }
    // The service lock and the device map for components that walk the devices (the hole keeper).
    Mutex& getLock() { return mLock; }
    // Caller holds the service lock.
    const KeyedVector<String8, sp<ZelkDevice>>& devices_l() const { return mDevices; }
    // Sends the events collected so far; call without the service lock.
    void deliverEvents();

private:
    explicit ZelkService(const sp<NotifyListener>& listener);
    struct Event
    {
        int what;
        int value1;
        int value2;
        std::string data;
    };
    // Caller holds the service lock.
    void notify_l(int what, int value1, int value2, const std::string& data);
    void queueTask_l(const sp<DeviceTask>& task, int urgent);
    sp<DeviceTask> makeTask_l(const sp<ZelkDevice>& device);
    void reportLookUp_l(const sp<ZelkDevice>& device);
    void startUpdateTimer();
    void stalledFlowTest();
    void stateUpdate();
    void delayedReLookup();

    static void onStartHandler(void* data);
    static void preconnectTaskHandler(void* data);
    static void onTimingHandler1(void* data);
    static void stateUpdateHandler(void* data);
    static void delayedReLookupHandler(void* data);

    mutable Mutex mLock;
    KeyedVector<String8, sp<RaskSvrHandler>> mRaskSvrs;
    KeyedVector<String8, sp<ZelkDevice>> mDevices;
    std::deque<sp<DeviceTask>> mTasks;
    sp<NotifyListener> mListener;
    sp<MyUsageEnvironment> mEnv;
    sp<SchedulerThread> mScheduler;
    sp<NetEnvironment> mNetEnv;
    sp<SearchHandler> mSearch;
    sp<DNSResolver> mDNS;
    sp<ZelkLBSHandler> mLBS;
    sp<PreConnectHelper> mPreConnect;
    sp<PreConnectHoleKeeper> mHoleKeeper;
    sp<ZelkCloudSvrHandler> mCloud;
    TaskToken mUpdateTimer = nullptr; // event-loop thread
    TaskToken mTickTimer = nullptr;   // event-loop thread
    std::atomic<int64_t> mLastUpdateUs{0};
    std::atomic<int32_t> mStatusPeriodMs{60000};
    uint32_t mIdCounter = 0;
    std::atomic<int32_t> mRunState{-19};
    std::atomic<int32_t> mUpdateReason{0};
    std::atomic<bool> mAutoUpdate{false};
    std::atomic<bool> mKeepHole{true};

    // Events waiting for delivery (service lock) and whether some thread is delivering them.
    std::deque<Event> mEvents;
    bool mDelivering = false;
};
} // namespace tarvik
