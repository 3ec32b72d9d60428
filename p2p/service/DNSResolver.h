// Host-name resolution for the connection service without blocking its event loop: own DNS queries
// over UDP to the configured name server, a cache of answers, resends, and after 14 s the system's
// resolver on a looper thread of its own (DomainHandler). Each request is a DomainTask completed on the
// event loop.
//
// Answers are outside input: they are taken only from the configured server's address and port, with
// the random id of a pending query and its question, and read strictly within the datagram; names with
// a label over 63 or more than 253 characters are refused. Only validated addresses are cached.
#pragma once

#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"
#include "p2p/foundation/Threads.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <random>

namespace tarvik
{
class ZelkService;
class DomainHandler;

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

// What one datagram from the name server says about the question it answers.
enum DnsAnswerStatus
{
    DNS_ANSWER_ADDRESS = 0,   // an A record for the name (or a name it is an alias of)
    DNS_ANSWER_NONE = -1,     // no answer records: the request fails
    DNS_ANSWER_UNUSABLE = -2, // answers, but no usable A record: the request waits for its time-out
    DNS_ANSWER_INVALID = -3,  // malformed, or not an answer to this question: ignored
};

class ZELKIO_EXPORT DNSResolver : public RefBase
{
public:
    static constexpr int64_t kCheckFirstUs = 4000000;
    static constexpr int64_t kCheckPeriodUs = 2000000;
    static constexpr int64_t kResendFromUs = 2000000;
    static constexpr int64_t kGiveUpUs = 14000000;

    DNSResolver(ZelkService* service, uint32_t id);
    // For a resolver that runs on an environment without a service (the network type then counts as
    // present).
    DNSResolver(const sp<MyUsageEnvironment>& env, ZelkService* service, uint32_t id);
    ~DNSResolver() override;

    // Event-loop thread. 0, or -1 for a refused name or a query socket that cannot be opened; the
    // task is completed in every case, on a later turn of the loop.
    int doDNS(const sp<DomainTask>& task);
    // Cache lookup: copies the address (at most length - 1 characters, terminated) and returns 0, or -1.
    int localDNS(const char* name, char* buffer, int length);
    void add1(const char* name, const char* address);
    void remove1(const char* name);
    // A random id that no pending request uses.
    uint16_t obtainKey();
    int start();
    // Ends the lookups under way with -1. Event-loop thread (or after the loop has ended).
    int stop();

    // Test view (event-loop thread).
    size_t pendingCount() const { return mPending.size(); }
    bool usesSystemResolver() const { return mUseSystem != 0; }

    // Wire helpers, exposed for the tests and the fuzz target.
    // The query for name with the id (little-endian on the wire); its length, or -1 for a name that
    // cannot be asked (empty label, label over 63, name over 253 characters) or a short buffer.
    static int buildQuery(uint8_t* out, size_t capacity, uint16_t key, const char* name);
    // The id of an answer datagram; false when it is too short to hold one.
    static bool answerId(const uint8_t* data, size_t length, uint16_t* id);
    // Reads an answer to the question for name; on DNS_ANSWER_ADDRESS the dotted address (16 bytes).
    static DnsAnswerStatus parseAnswer(const uint8_t* data, size_t length, const char* name, char* address);

private:
    friend class DomainHandler;
    static void incomingHandler(void* data, int mask);
    static void checkHandler(void* data);
    static void systemDone(int result, const sp<DomainTask>& copy);
    void onIncoming();
    void onCheck();
    int openSocket();
    void closeSocket();
    int sendQuery(const sp<DomainTask>& task);
    void toSystemResolver(const sp<DomainTask>& task);
    void finish(int result, uint16_t key, const char* address, const char* name);

    KeyedVector<uint16_t, sp<DomainTask>> mPending; // event-loop thread
    mutable Mutex mCacheLock;                       // guards mCache (read by other threads too)
    KeyedVector<String8, String8> mCache;
    ZelkService* mService;
    sp<MyUsageEnvironment> mEnv;
    sp<Connection1> mSocket; // event-loop thread
    sp<DomainHandler> mSystem;
    uint8_t mBuffer[2048];
    TaskToken mCheckTimer = nullptr;
    int32_t mUseSystem = 0;
    uint32_t mId;
    bool mSocketOpen = false;
    in_addr mServerAddr{}; // where the queries go and the only source answers are taken from
    uint16_t mServerPort = 0;
    std::mt19937 mRandom;
};

// The system's name resolution on a looper thread of its own ("DomainHandler"): the resolver hands it
// copies of requests that its own queries could not answer in time.
class ZELKIO_EXPORT DomainHandler : public RefBase
{
public:
    // Resolves a name to an IPv4 address (network order); false when there is none. Tests replace the
    // system's resolution, so that no lookup leaves the machine; null restores it.
    using LookupFunction = bool (*)(const char* name, uint32_t* address);
    static void setLookupFunction(LookupFunction lookup);

    explicit DomainHandler(const sp<MyUsageEnvironment>& env);
    ~DomainHandler() override;

    int start();
    int stop();
    // 0 when queued, -1 when not running.
    int doDNS(const sp<DomainTask>& task);
    void cancelDoDns(const sp<DomainTask>& task);
    void onMessageReceived(const sp<class AMessage>& msg);

private:
    Mutex mLock; // guards mQueue and mRunning
    KeyedVector<uint16_t, sp<DomainTask>> mQueue;
    sp<RefBase> mReflector;
    int32_t mHandlerId = 0;
    sp<class ALooper> mLooper;
    bool mRunning = false;
    sp<MyUsageEnvironment> mEnv;
};
} // namespace tarvik
