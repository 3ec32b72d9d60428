// Client of the cloud server: per device GID it fetches an access token of an outside cloud storage
// service, resolves the host the token names and caches the token for 3300 s. It connects only while
// requests are in flight. Everything but postTask and the token cache runs on the event-loop thread.
#pragma once

#include "DNSResolver.h"

#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"
#include "p2p/foundation/Threads.h"
#include "p2p/transport/Connection0Handler.h"
#include "p2p/transport/IParser.h"
#include "p2p/transport/MyUsageEnvironment.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;
class ZelkCloudSvrHandler;

class ZELKIO_EXPORT AliToken : public RefBase
{
public:
    int64_t mRecvTimeS = 0;
    char mName1[32] = {};
    char mName2[128] = {};
    char mText1[32] = {};
    char mText2[64] = {};
    char mText3[2048] = {};
    char mAddress[16] = {};
};

class ZELKIO_EXPORT AliCloudTask : public RefBase
{
public:
    using Callback = void (*)(int result, sp<AliCloudTask>& task);

    // Each text is kept up to 31 characters.
    AliCloudTask(const char* comid, const char* gid);
    ~AliCloudTask() override;

    void setStartTime(int64_t us) { mStartTimeUs = us; }
    int64_t getStartTime() const { return mStartTimeUs; }
    void setResult(int result) { mResult = result; }
    int getResult() const { return mResult; }
    void setErrCode(int code) { mErrCode = code; }
    int getErrCode() const { return mErrCode; }
    void cancel() { mState = -1; }
    int getState() const { return mState; }
    void setReqid(uint32_t id) { mReqId = id; }
    uint32_t getReqid() const { return mReqId; }
    const char* getComid() const { return mComid; }
    const char* getGid() const { return mGid; }
    void setCloudSvrHandler(const sp<ZelkCloudSvrHandler>& handler);
    sp<ZelkCloudSvrHandler> getCloudSvrHandler() const;
    void setAliToken(const sp<AliToken>& token) { mToken = token; }
    const sp<AliToken>& getAliToken() const { return mToken; }
    const sp<RefBase>& getOriginalObj() const { return mOwner; }
    const sp<RefBase>& getSecondObj() const { return mSecond; }
    void setCallback(Callback callback, const sp<RefBase>& owner, const sp<RefBase>& second);
    // Stores the result and calls the callback on the environment's event loop.
    void postTaskDone(const sp<MyUsageEnvironment>& env, int result);

private:
    static void cloudTaskDoneHandler(const sp<RefBase>& task, const sp<RefBase>&);

    sp<RefBase> mHandler; // the ZelkCloudSvrHandler that served it
    sp<AliToken> mToken;
    Callback mCallback = nullptr;
    sp<RefBase> mOwner;
    sp<RefBase> mSecond;
    int64_t mStartTimeUs = 0;
    int32_t mResult = -1;
    int32_t mErrCode = 0;
    int32_t mState = 0;
    uint32_t mReqId = 0;
    char mComid[32] = {};
    char mGid[32] = {};
};

class ZELKIO_EXPORT ZelkCloudSvrHandler : public RefBase, public IParser
{
public:
    static constexpr int64_t kTokenLifeS = 3300;
    static constexpr int64_t kFirstCheckUs = 4000000;
    static constexpr int64_t kCheckPeriodUs = 2000000;
    static constexpr int64_t kAnswerTimeoutUs = 20000000;
    static constexpr uint32_t kAnswerUnitSize = 2324; // a token answer reaches this far
    static constexpr uint32_t kBufferSize = 3096;

    ZelkCloudSvrHandler(ZelkService* service, uint32_t id);
    // For a client on an environment without a service: host names go to the given resolver.
    ZelkCloudSvrHandler(const sp<MyUsageEnvironment>& env, const sp<DNSResolver>& resolver, uint32_t id);
    ~ZelkCloudSvrHandler() override;

    int start();
    int stop();
    // Ends the connection and the check timer; every request still held completes with -1 and the error
    // code -5110, so that no caller waits for ever.
    void stopTasks();
    // Any thread. -1 when not started; else the request is handed to the event loop; 0.
    int postTask(const sp<AliCloudTask>& request);
    // Event-loop thread. 0 when sent, -2 when it waits for the connection.
    int doTask(const sp<AliCloudTask>& request, int unused = 0);
    int sendReq(const sp<AliCloudTask>& request, uint16_t unused = 0);
    uint32_t getRequestID();
    const sp<MyUsageEnvironment>& getEnv() const { return mEnv; }
    void doResolve(const sp<AliCloudTask>& request);

    // Token cache: any thread.
    int addAliToken(const char* gid, const sp<AliToken>& token);
    int removeAliToken(const char* gid);
    // 0 and the token when one at most 3300 s old is cached; an older one is removed; -1 otherwise.
    int haveAliToken(sp<AliToken>& out, const char* gid);

    void setCheckTimer(int64_t delayUs);
    void cancelCheckTimer();

    // Test view (event-loop thread).
    size_t sentCount() const { return mSent.size(); }
    size_t waitingCount() const { return mWaiting.size(); }
    bool connected() const { return mConnection != nullptr; }
    // Puts a request among those on the wire without sending it (for the fuzz target).
    void putSentForTest(const sp<AliCloudTask>& request)
    {
        mSent.replaceValueFor(request->getReqid(), request);
    }

    // The request on the wire (72 bytes), exposed for tests.
    static void buildRequest(uint8_t* out72, uint32_t requestId, const char* comid, const char* gid);

protected:
    int onParse(uint8_t* unit, uint32_t length) override;
    int handling(uint32_t* offset, uint32_t* remaining) override;

private:
    static void doTaskHandler(const sp<RefBase>& request, const sp<RefBase>& self);
    static void connectedHandler(int result, sp<Connection0Task>& task);
    static void incomingDataHandler(void* data, int mask);
    static void checkTaskHandler(void* data);
    static void onResolveDone(int result, const sp<DomainTask>& task);
    void openConnectionTask();
    void onConnected(int result, const sp<Connection0>& connection);
    void onIncoming();
    void onCheck();
    void onConnectFailed(int errorCode);
    void pickNextTask();
    void closeConnection();
    void complete(const sp<AliCloudTask>& request, int result);

    mutable Mutex mLock; // guards mTokens
    KeyedVector<String8, sp<AliToken>> mTokens;
    KeyedVector<uint32_t, sp<AliCloudTask>> mSent;    // event-loop thread
    KeyedVector<uint32_t, sp<AliCloudTask>> mWaiting; // event-loop thread
    sp<Connection0Handler> mConnectHandler;
    sp<Connection0> mConnection;
    TaskToken mCheckTimer = nullptr;
    ZelkService* mService;
    sp<MyUsageEnvironment> mEnv;
    sp<DNSResolver> mResolver;
    uint32_t mReqCounter = 0;
    std::atomic<bool> mStarted{false};
    uint32_t mId;
};
} // namespace tarvik
