/*
 * Starts one lookup through the service and turns the device's current flow into short text
 * answers. start() stores the task and its device, then arriveAt() is polled step by step: -1
 * means ask again, 0 means the step is settled. A failed step sets a mark that later polls report,
 * except those for the name step, until start() clears it. start(), stop() and arriveAt() hold
 * mLock throughout, so a poll cannot see a half-stored start.
 */
#include "ZelkTest.h"

#include "NetEnvironment.h"
#include "ZelkService.h"
#include "ZelkSettings.h"
#include "futils.h"

#include "platform/eventloop/GroupsockHelper.h"

#include <cstdio>

namespace tarvik
{
namespace
{
void answer(char* buffer, int size, const char* text)
{
    if (buffer != nullptr && size > 0)
        std::snprintf(buffer, size_t(size), "%s", text);
}
} // namespace

ZelkTest::ZelkTest(ZelkService* service) : mService(service)
{
}

ZelkTest::~ZelkTest() = default;

int ZelkTest::start(const char* gid)
{
    Mutex::Autolock lock(mLock);
    if (mRunning)
        return 1;
    mFailureMark = 0;
    sp<DeviceTask> task;
    const int result = mService->doTest(task, gid);
    if (result < 0)
        return result; // nothing to poll: the test does not run
    // Any result not below 0 can be polled, including 2. A null task leaves no device: polls then
    // answer STOP, while start() returns 1 until stop().
    mRunning = true;
    mTask = task;
    mDevice = task != nullptr ? task->getZelkDevice() : nullptr;
    return result;
}

int ZelkTest::stop()
{
    Mutex::Autolock lock(mLock);
    // Only the flag changes; the task and device stay referenced until a later successful start()
    // replaces them.
    mRunning = false;
    return 0;
}

int ZelkTest::get_host_by_name(char* buffer, const char* name)
{
    if (buffer == nullptr || name == nullptr || name[0] == '\0')
        return -1;
    NetAddressList addresses(name);
    if (addresses.numAddresses() == 0 || addresses.firstAddress() == nullptr)
        return -1;
    intToInetAddress(buffer, 16, addresses.firstAddress()->addr().s_addr);
    return 0;
}

int ZelkTest::arriveAt(int step, char* buffer, int size)
{
    Mutex::Autolock lock(mLock);
    if (!mRunning || mDevice == nullptr)
    {
        answer(buffer, size, "STOP");
        return 0;
    }
    const int flow = mDevice->getCurrentFlow();
    if (step == STEP_LBS_NAME)
    {
        if (mService->getLBSDNSFlow() == 2)
        {
            answer(buffer, size, "0:OK");
            return 0;
        }
        // The service may still resolve the name while the flow runs, so the system's resolver is
        // a fallback for the end.
        if (flow != FLOW_END)
            return -1;
        char address[16];
        char text[32];
        if (get_host_by_name(address, ZelkSettings::lbsSecondHostName().string()) == 0)
            std::snprintf(text, sizeof(text), "sys OK(%s)", address);
        else
            std::snprintf(text, sizeof(text), "all Failed");
        answer(buffer, size, text);
        return 0;
    }
    if (mFailureMark == -1)
    {
        answer(buffer, size, "Failed");
        return 0;
    }
    if (flow == FLOW_END)
    {
        // The external address step has no success case here, so at FLOW_END it takes the error
        // branch.
        if ((step == STEP_LBS && mDevice->haveLbs()) || (step == STEP_RASK && mDevice->haveDevConnInfo()))
            answer(buffer, size, "0:OK");
        else
        {
            char text[24];
            std::snprintf(text, sizeof(text), "-1:%d", mDevice->getErrCode());
            answer(buffer, size, text);
            mFailureMark = -1;
        }
        return 0;
    }
    // Steps and flow share one scale: at a running flow of 5, step 3 is settled because 3 < 5,
    // while step 5 stays open.
    if (flow == FLOW_FINISHED || step < flow)
    {
        if (step == STEP_LBS || step == STEP_RASK)
            answer(buffer, size, "0:OK");
        else if (step == STEP_EXT_IP)
        {
            char ext[16] = {};
            mService->getNetEnvironment()->getExtIP(ext, sizeof(ext));
            char text[24];
            std::snprintf(text, sizeof(text), "0:%s", ext);
            answer(buffer, size, text);
        }
        return 0;
    }
    return -1;
}
} // namespace tarvik
