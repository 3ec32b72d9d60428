// A TCP connect without blocking, run on the event-loop thread; the owner's completion function gets
// 0 (connected), -1 (the connect could not start) or a positive socket error code, always on a later
// turn of the loop.
#pragma once

#include "Connection0.h"

#include <atomic>

namespace tarvik
{
class ZELKIO_EXPORT Connection0Task : public RefBase
{
public:
    using Callback = void (*)(int result, sp<Connection0Task>& task);

    Connection0Task(const sp<RefBase>& object, Callback callback);
    // A completion already queued does not call back any more.
    void stop() { mActive = false; }
    sp<RefBase>& getObject() { return mObject; }
    sp<Connection0>& getConnection0() { return mConnection; }
    void setResult(int result, const sp<Connection0>& connection);
    void postTaskDone(const sp<MyUsageEnvironment>& env);
    static void connectedTaskDoneHandler(const sp<RefBase>& first, const sp<RefBase>& second);

private:
    sp<RefBase> mObject;
    Callback mCallback;
    sp<Connection0> mConnection;
    int mResult = 0;
    std::atomic<bool> mActive{false};
};

class ZELKIO_EXPORT Connection0Handler : public RefBase
{
public:
    Connection0Handler(const sp<MyUsageEnvironment>& env, uint32_t id);
    ~Connection0Handler() override;

    // 1 (nothing done) while an earlier open step is still scheduled; else 0.
    int openConnection(sp<Connection0Task>& task, const char* host, uint16_t port);
    // Abandons the connect, or closes the established connection; the completion is not called.
    void closeConnection();

    static void openConnection0Handler(void* clientData);
    static void connectingHandler(void* clientData, int mask);
    static void checkConnectHandler(void* clientData);
    void checkConnectHandler1() {}

private:
    sp<MyUsageEnvironment> mEnv;
    sp<Connection0Task> mTask;
    sp<Connection0> mConnection;
    TaskToken mOpenToken = nullptr;
    TaskToken mCheckToken = nullptr;
    uint32_t mId;
};
} // namespace tarvik
