// Host-name resolution for the connection service without blocking its event loop: own DNS queries
// over UDP to the configured name server, a cache of answers, resends, and after 14 s the system's
// resolver on a looper thread of its own. Each request is a DomainTask completed on the event loop.
#pragma once

#include "p2p/foundation/RefBase.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <atomic>
#include <cstdint>

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT DomainTask : public RefBase
{
public:
    using Callback = void (*)(int result, const sp<DomainTask>& task);
    enum Type
    {
        TYPE_PLAIN = 0,
        TYPE_DEVICE = 1,
    };

    // The name is cut to 63 characters.
    DomainTask(int type, const char* name);
    ~DomainTask() override;

    void setCallback(Callback callback) { mCallback = callback; }
    void setObject(const sp<RefBase>& object) { mObject = object; }
    const sp<RefBase>& getObject() const { return mObject; }
    void setDeviceTask(const sp<RefBase>& task) { mDeviceTask = task; }
    const sp<RefBase>& getDeviceTask() const { return mDeviceTask; }
    // Stores the result and calls the callback on the environment's event loop.
    void postTaskDone(const sp<MyUsageEnvironment>& env, int result);

    int getType() const { return mType; }
    int getResult() const { return mResult; }
    void setResult(int result) { mResult = result; }
    const char* getName() const { return mName; }
    const char* getAddress() const { return mAddress; }
    void setAddress(const char* address);
    void setStartTime(int64_t us) { mStartTimeUs = us; }
    int64_t getStartTime() const { return mStartTimeUs; }
    void setResolver(int resolver) { mResolver = resolver; }
    int getResolver() const { return mResolver; }
    void setKey(uint16_t key) { mKey = key; }
    uint16_t getKey() const { return mKey; }

private:
    static void taskDoneHandler(const sp<RefBase>& task, const sp<RefBase>&);

    Callback mCallback = nullptr;
    sp<RefBase> mObject;
    sp<RefBase> mDeviceTask;
    int64_t mStartTimeUs = 0;
    int32_t mResolver = 0;
    int32_t mType;
    std::atomic<int32_t> mResult{-1};
    char mAddress[16] = {};
    char mName[64] = {};
    uint16_t mKey = 0;
};

class ZELKIO_EXPORT DNSResolver : public RefBase
{
public:
    DNSResolver(ZelkService* service, uint32_t id);
    ~DNSResolver() override;

    // Event-loop thread. 0 (the task completes later), or -1.
    int doDNS(const sp<DomainTask>& task);
    // Cache lookup: copies the address (at most length - 1 characters, terminated) and returns 0, or -1.
    int localDNS(const char* name, char* buffer, int length);
    void add1(const char* name, const char* address);
    void remove1(const char* name);
    uint16_t obtainKey();
    int start();
    int stop();
};
} // namespace tarvik
