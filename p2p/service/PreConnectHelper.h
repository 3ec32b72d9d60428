// Pre-connection of a device before a data channel asks for it: TCP to the address the Rask server
// gave, or a punched hole with a reliable-UDP connection through it; the result is stored in the
// device. One PreConnectTask per device, stepping through the ways to reach it. Event-loop thread.
#pragma once

#include "DeviceTask.h"
#include "PunchHelper.h"

#include "p2p/foundation/KeyedVector.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/String8.h"
#include "p2p/transport/Connection.h"
#include "p2p/transport/Connection1.h"

#include <cstdint>

namespace tarvik
{
class ZelkService;
class PreConnectHelper;

// Steps of a pre-connection.
enum ConnectingStep
{
    STEP_NONE = 0,
    STEP_RASK_TCP = 1,     // TCP to the Rask server's address for the device (mode 16)
    STEP_FIRST_QUERY = 2,  // first UDP server query
    STEP_SAME_NAT = 3,     // reliable UDP to the LAN address named by the UDP server (mode 8)
    STEP_PUNCH_1 = 4,      // punching, mode 1 (mode 64)
    STEP_SECOND_QUERY = 5, // second UDP server query
    STEP_PUNCH_2 = 6,      // punching, mode 2 (mode 128)
};

class ZELKIO_EXPORT PreConnectTask : public RefBase
{
public:
    sp<ZelkDevice> mDevice;
    sp<DeviceTask> mTask;
    sp<Connection> mConnection; // under test: a Connection0 or a UdtConnection
    sp<Connection1> mSocket;    // the UDP socket under the reliable-UDP connection
    sp<PunchHelper> mPunch;
    PreConnectHelper* mOwner = nullptr;
    int64_t mStartUs = 0;
    TaskToken mCheckTimer = nullptr;
    int32_t mMode = 0;
    int32_t mStep = STEP_NONE;
    int32_t mBudgetMs = 0;
    uint16_t mPort = 0;
    char mAddr[16] = {};
    bool mSameNetTested = false;
};

class ZELKIO_EXPORT PreConnectHelper : public RefBase, public PunchOwner
{
public:
    static constexpr int64_t kCheckUs = 100000;

    explicit PreConnectHelper(ZelkService* service);
    // For pre-connections on an environment without a service: nothing counts as on the LAN.
    PreConnectHelper(const sp<MyUsageEnvironment>& env, ZelkService* service);
    ~PreConnectHelper() override;

    int start();
    // Starts a pre-connection; failures complete the task at once. 0.
    int doTask(const sp<DeviceTask>& task);
    // Ends every pre-connection without completing its task.
    void stopTasks();
    int stop();
    void onUdpSvrResponse(const char* gid, int result) override;
    void onPunchResponse(const char* gid, int result, const sp<Connection1>& socket, const char* address,
                         uint16_t port) override;

    // Test view.
    size_t taskCount() const { return mTasks.size(); }
    int stepOf(const char* gid) const;

private:
    static void checkHandler(void* data);
    sp<PreConnectTask> find(const char* gid) const;
    void enterStep(const sp<PreConnectTask>& task, int step);
    void startPunchHelper(const sp<PreConnectTask>& task, int step);
    void openForMode(const sp<PreConnectTask>& task, int mode, int budgetMs);
    void startCheck(const sp<PreConnectTask>& task);
    void onCheck(const sp<PreConnectTask>& task);
    void onFailedConnection(const sp<PreConnectTask>& task);
    void finish(const sp<PreConnectTask>& task, bool success);
    void endTask(const sp<PreConnectTask>& task);

    KeyedVector<String8, sp<PreConnectTask>> mTasks; // event-loop thread
    ZelkService* mService;
    sp<MyUsageEnvironment> mEnv;
};
} // namespace tarvik
