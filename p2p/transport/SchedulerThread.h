// The event-loop thread ("ZelkScheduler") of a connection service: runs the environment's scheduler
// until stop sets the watch byte.
#pragma once

#include "MyUsageEnvironment.h"

#include <atomic>

namespace tarvik
{
class ZELKIO_EXPORT SchedulerThread : public Thread
{
public:
    explicit SchedulerThread(const sp<MyUsageEnvironment>& env);
    ~SchedulerThread() override;

    // Starts the loop thread; false (with a log line) when it cannot be started.
    bool start();
    // Sets the watch byte; with wait, returns once the loop thread has ended (its status), else 0 at once.
    int stop(bool wait);

private:
    bool threadLoop() override;

    sp<MyUsageEnvironment> mEnv;
    std::atomic<char> mWatchVariable{0};
};
} // namespace tarvik
