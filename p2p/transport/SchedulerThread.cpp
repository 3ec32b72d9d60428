/*
 * Runs the environment's event loop on a separate thread; stop and the loop share one watch byte,
 * passed by address.
 */
#include "SchedulerThread.h"

#include "p2p/foundation/Log.h"

namespace tarvik
{
SchedulerThread::SchedulerThread(const sp<MyUsageEnvironment>& env) : mEnv(env)
{
}

SchedulerThread::~SchedulerThread() = default;

bool SchedulerThread::start()
{
    if (run("ZelkScheduler", 0, 0) != 0)
    {
        __android_log_print(ANDROID_LOG_DEBUG, "SchedulerThread", "cannot start decoding thread");
        return false;
    }
    return true;
}

int SchedulerThread::stop(bool wait)
{
    // Set before the join, which would otherwise wait for a loop that was not told to leave.
    mWatchVariable = 1;
    if (wait)
        return requestExitAndWait();
    requestExit();
    return 0;
}

bool SchedulerThread::threadLoop()
{
    mEnv->scheduler().doEventLoop(&mWatchVariable);
    return false;
}
} // namespace tarvik
