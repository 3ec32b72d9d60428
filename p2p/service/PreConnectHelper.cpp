/*
 * Tries to reach a device in several ways, one after the other, and records in the device the
 * first one that connects. doTask files a task under the device's gid and enterStep begins an
 * attempt; timer checks, UDP server answers and punch results then move it on. The longest chain
 * is TCP, first query, same-NAT connection, punch 1, second query, punch 2, and steps that do not
 * apply are skipped. A task ends in finish, which stores the outcome and posts the result, or in
 * stopTasks, which posts nothing.
 */
#include "PreConnectHelper.h"

#include "ZelkService.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/foundation/Log.h"
#include "p2p/transport/Connection0.h"
#include "p2p/transport/UdtConnection.h"

#include <cstring>

namespace tarvik
{
namespace
{
const char* const kTag = "PreConnectHelper";
} // namespace

PreConnectHelper::PreConnectHelper(ZelkService* service)
    : PreConnectHelper(service != nullptr ? service->envir() : sp<MyUsageEnvironment>(), service)
{
}

PreConnectHelper::PreConnectHelper(const sp<MyUsageEnvironment>& env, ZelkService* service)
    : mService(service), mEnv(env)
{
}

PreConnectHelper::~PreConnectHelper()
{
    // Check timers hold plain task pointers and punch helpers hold this object as a plain owner
    // pointer, so both must end before the memory goes.
    stopTasks();
}

int PreConnectHelper::start()
{
    return 0;
}

int PreConnectHelper::stop()
{
    stopTasks();
    return 0;
}

sp<PreConnectTask> PreConnectHelper::find(const char* gid) const
{
    if (gid == nullptr)
        return nullptr;
    const ssize_t i = mTasks.indexOfKey(String8(gid));
    return i >= 0 ? mTasks.valueAt(size_t(i)) : nullptr;
}

int PreConnectHelper::stepOf(const char* gid) const
{
    const sp<PreConnectTask> task = find(gid);
    return task != nullptr ? task->mStep : STEP_NONE;
}

// The outcome travels through postTaskDone, not the return value: -1 without usable connection
// info, -2 for a LAN device or a mode other than 0 and 2, -3 for a gid already in work. A null
// task, or one without a device, gets no completion.
int PreConnectHelper::doTask(const sp<DeviceTask>& deviceTask)
{
    if (deviceTask == nullptr || deviceTask->getZelkDevice() == nullptr)
        return 0;
    const sp<ZelkDevice>& device = deviceTask->getZelkDevice();
    if (mService != nullptr && mService->inLanDevice(device))
    {
        deviceTask->postTaskDone(mEnv, -2);
        return 0;
    }
    const sp<DevConnInfo> info = device->haveDevConnInfo() ? device->getDevConnInfo() : nullptr;
    if (info == nullptr || info->mStatus != 0)
    {
        deviceTask->postTaskDone(mEnv, -1);
        return 0;
    }
    if (info->mMode != 0 && info->mMode != 2)
    {
        deviceTask->postTaskDone(mEnv, -2);
        return 0;
    }
    if (find(device->getGid()) != nullptr)
    {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "tsid: %d, gid:%s, preconnect task already in",
                            deviceTask->Id(), device->getGid());
        deviceTask->postTaskDone(mEnv, -3);
        return 0;
    }
    device->clearPreConnection();
    sp<PreConnectTask> task = new PreConnectTask;
    task->mDevice = device;
    task->mTask = deviceTask;
    task->mOwner = this;
    task->mStartUs = ALooper::GetNowUs();
    // Must precede enterStep: a step can fail at once and run finish, which removes the entry.
    // Added afterwards, the finished task would stay in the map and block its gid with -3.
    mTasks.add(String8(device->getGid()), task);
    if (info->mMode == 2)
        enterStep(task, STEP_FIRST_QUERY);
    else
    {
        std::snprintf(task->mAddr, sizeof task->mAddr, "%s", info->mAddr);
        task->mPort = info->mPort;
        enterStep(task, STEP_RASK_TCP);
    }
    return 0;
}

void PreConnectHelper::enterStep(const sp<PreConnectTask>& task, int step)
{
    task->mStep = step;
    switch (step)
    {
    case STEP_RASK_TCP:
        openForMode(task, CONN_MODE_RASK_TCP, 10000);
        break;
    case STEP_FIRST_QUERY:
    case STEP_SECOND_QUERY:
        startPunchHelper(task, step);
        break;
    case STEP_SAME_NAT:
        openForMode(task, CONN_MODE_SAME_NAT, 5000);
        break;
    // Works with the helper left by the last query. After a failed same-NAT connection that is
    // still the first query's helper, so no new query is needed.
    case STEP_PUNCH_1:
        task->mMode = CONN_MODE_PUNCH_1;
        if (task->mPunch == nullptr || task->mPunch->punch(1) != 0)
            finish(task, false);
        break;
    case STEP_PUNCH_2:
        task->mMode = CONN_MODE_PUNCH_2;
        if (task->mPunch == nullptr || task->mPunch->punch(2) != 0)
            finish(task, false);
        break;
    default:
        break;
    }
}

void PreConnectHelper::startPunchHelper(const sp<PreConnectTask>& task, int)
{
    if (task->mPunch != nullptr)
        task->mPunch->stop();
    // Each query gets a fresh helper. Before punch 2 this is essential, because the old helper
    // gave its socket away in onPunchResponse and cannot send again.
    task->mPunch = new PunchHelper(mEnv, mService, this, task->mTask->Id());
    if (task->mPunch->start(task->mDevice) != 0)
        finish(task, false);
}

void PreConnectHelper::openForMode(const sp<PreConnectTask>& task, int mode, int budgetMs)
{
    if (task->mConnection != nullptr)
    {
        task->mConnection->disconnect();
        task->mConnection.clear();
    }
    task->mMode = mode;
    task->mBudgetMs = budgetMs;
    int result = -1;
    if (mode == CONN_MODE_LAN_UDT || mode == CONN_MODE_SAME_NAT)
    {
        // A separate socket, so the punch helper keeps its own for STEP_PUNCH_1 should this
        // connection fail.
        task->mSocket = new Connection1(mEnv, task->mTask->Id());
        sp<UdtConnection> udt =
            new UdtConnection(mEnv, task->mSocket, task->mAddr, task->mPort, task->mTask->Id());
        task->mConnection = udt;
        result = udt->openConnection(0);
    }
    else
    {
        sp<Connection0> tcp = new Connection0(mEnv, task->mAddr, task->mPort, task->mTask->Id());
        task->mConnection = tcp;
        result = tcp->openConnection(0);
        // A TCP connect may complete at once (1); the check then sees it connected.
        if (result == 1)
            result = 0;
    }
    if (result != 0)
    {
        onFailedConnection(task);
        return;
    }
    startCheck(task);
}

void PreConnectHelper::startCheck(const sp<PreConnectTask>& task)
{
    if (task->mCheckTimer != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(task->mCheckTimer);
    // The scheduler gets a plain pointer, not a reference. The entry in mTasks keeps the task
    // alive, and endTask cancels the timer before that entry goes.
    task->mCheckTimer = mEnv->scheduler().scheduleDelayedTask(kCheckUs, &checkHandler, task.get());
}

void PreConnectHelper::checkHandler(void* data)
{
    // This strong reference keeps the task valid when finish removes it from mTasks during the
    // check.
    sp<PreConnectTask> task = static_cast<PreConnectTask*>(data);
    task->mCheckTimer = nullptr;
    task->mOwner->onCheck(task);
}

void PreConnectHelper::onCheck(const sp<PreConnectTask>& task)
{
    if (task->mConnection == nullptr)
        return;
    const int result = task->mConnection->waitConnected(1);
    // Each check costs 100 ms, the interval of kCheckUs. A budget of 10000 reaches 0 at the 100th
    // check, and a connection still pending then counts as failed; 5000 allows 50 checks.
    task->mBudgetMs -= 100;
    if (result == 0)
    {
        finish(task, true);
        return;
    }
    // A result below -1 is taken as still connecting; -1 ends the attempt whatever budget is left.
    if (result < -1 && task->mBudgetMs > 0)
    {
        startCheck(task);
        return;
    }
    onFailedConnection(task);
}

void PreConnectHelper::onFailedConnection(const sp<PreConnectTask>& task)
{
    if (task->mConnection != nullptr)
    {
        task->mConnection->disconnect();
        task->mConnection.clear();
    }
    switch (task->mStep)
    {
    case STEP_RASK_TCP:
        task->mDevice->setUnableConnMode(CONN_MODE_RASK_TCP);
        enterStep(task, STEP_FIRST_QUERY);
        break;
    case STEP_SAME_NAT:
        task->mDevice->setUnableConnMode(CONN_MODE_SAME_NAT);
        enterStep(task, STEP_PUNCH_1);
        break;
    case STEP_PUNCH_1:
        task->mDevice->setUnableConnMode(CONN_MODE_PUNCH_1);
        enterStep(task, STEP_SECOND_QUERY);
        break;
    case STEP_PUNCH_2:
        if (task->mCheckTimer != nullptr)
            mEnv->scheduler().unscheduleDelayedTask(task->mCheckTimer);
        task->mDevice->setUnableConnMode(CONN_MODE_PUNCH_2);
        finish(task, false);
        break;
    default:
        break;
    }
}

void PreConnectHelper::onUdpSvrResponse(const char* gid, int result)
{
    const sp<PreConnectTask> task = find(gid);
    if (task == nullptr)
        return;
    if (result != 0)
    {
        finish(task, false);
        return;
    }
    if (!task->mSameNetTested)
    {
        // Limits the same-NAT attempt to one per task. Otherwise a second query with the same
        // answer would lead back to STEP_SAME_NAT, then punch 1 and yet another query, without
        // end.
        task->mSameNetTested = true;
        bool same = false;
        uint16_t port = 0;
        task->mPunch->sameExtIp(&same, task->mAddr, sizeof task->mAddr, &port);
        if (same)
        {
            task->mPort = port;
            enterStep(task, STEP_SAME_NAT);
            return;
        }
    }
    if (task->mPunch->mayPunch() != 0)
    {
        finish(task, false);
        return;
    }
    enterStep(task, task->mStep == STEP_SECOND_QUERY ? STEP_PUNCH_2 : STEP_PUNCH_1);
}

void PreConnectHelper::onPunchResponse(const char* gid, int result, const sp<Connection1>& socket,
                                       const char* address, uint16_t port)
{
    const sp<PreConnectTask> task = find(gid);
    if (task == nullptr)
        return;
    // A punch that yields no address ends the task, even in punch 1; the second query follows only
    // a connection that opened and then failed its checks.
    if ((result != 1 && result != 2) || socket == nullptr)
    {
        finish(task, false);
        return;
    }
    // Stops the helper from reading datagrams meant for the connection. It needs the helper's
    // socket for this, so it must come before setConnectionToNULL.
    task->mPunch->disableBgHandling();
    std::snprintf(task->mAddr, sizeof task->mAddr, "%s", address);
    task->mPort = port;
    sp<UdtConnection> udt = new UdtConnection(mEnv, socket, task->mAddr, task->mPort, task->mTask->Id());
    if (udt->openConnection(0) < 0)
    {
        finish(task, false);
        return;
    }
    task->mConnection = udt;
    // Copied before setConnectionToNULL, since socket may refer to the very member of the helper
    // which that call clears. Afterwards the helper's stop in endTask no longer disconnects this
    // socket.
    task->mSocket = socket;
    task->mPunch->setConnectionToNULL();
    task->mBudgetMs = result == 1 ? 10000 : 5000;
    startCheck(task);
}

void PreConnectHelper::finish(const sp<PreConnectTask>& task, bool success)
{
    int result = -5;
    if (success)
    {
        const int mode = task->mMode;
        if (mode == CONN_MODE_LAN_UDT || mode == CONN_MODE_SAME_NAT || mode == CONN_MODE_PUNCH_1 ||
            mode == CONN_MODE_PUNCH_2)
            task->mDevice->setUDPPreConnectRs(task->mSocket, mode, task->mAddr, task->mPort);
        else
            task->mDevice->setTCPPreConnectRs(mode, task->mAddr, task->mPort);
        task->mDevice->setLastConnectedTime(ALooper::GetNowUs());
        result = 0;
    }
    task->mTask->setResult(result);
    // Runs after the device has taken the socket and address. The entry is removed before
    // completion is posted, so a new request made in response is not refused as a duplicate.
    endTask(task);
    mTasks.removeItem(String8(task->mDevice->getGid()));
    task->mTask->postTaskDone(mEnv, result);
}

void PreConnectHelper::endTask(const sp<PreConnectTask>& task)
{
    if (task->mPunch != nullptr)
    {
        task->mPunch->stop();
        task->mPunch.clear();
    }
    if (task->mConnection != nullptr)
    {
        task->mConnection->disconnect();
        task->mConnection.clear();
    }
    if (task->mCheckTimer != nullptr)
        mEnv->scheduler().unscheduleDelayedTask(task->mCheckTimer);
}

void PreConnectHelper::stopTasks()
{
    for (size_t i = 0; i < mTasks.size(); ++i)
        endTask(mTasks.valueAt(i));
    mTasks.clear();
}
} // namespace tarvik
