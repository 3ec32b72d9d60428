// Connectivity self-test offered to applications: runs one test lookup of a GID through the service
// and answers polls, step by step, with short texts: whether the LBS host name resolved (step 1), the
// LBS answered (3), the Rask server answered (5), and the external address (8).
#pragma once

#include "DeviceTask.h"

#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"

namespace tarvik
{
class ZelkService;

class ZELKIO_EXPORT ZelkTest : public RefBase
{
public:
    enum Step
    {
        STEP_LBS_NAME = 1,
        STEP_LBS = 3,
        STEP_RASK = 5,
        STEP_EXT_IP = 8,
    };

    explicit ZelkTest(ZelkService* service);
    ~ZelkTest() override;

    // 0 started, 1 already running, 2 the device is in the middle of a lookup, -1 a bad GID.
    int start(const char* gid);
    int stop();
    // Writes the answer for the step (at most size - 1 characters, terminated) and returns 0; -1
    // while the step is still open.
    int arriveAt(int step, char* buffer, int size);
    // The first IPv4 address of the name by the system's resolution, as dotted text in a buffer of at
    // least 16 bytes; 0, or -1 when there is none.
    static int get_host_by_name(char* buffer, const char* name);

private:
    Mutex mLock; // guards every field below
    ZelkService* mService;
    sp<DeviceTask> mTask;
    sp<ZelkDevice> mDevice;
    bool mRunning = false;
    int32_t mFailureMark = 0;
};
} // namespace tarvik
