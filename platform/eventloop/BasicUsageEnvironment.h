// The poll-based scheduler and the usage environment of the event-library stand-in (see
// UsageEnvironment.h). The scheduler is not thread-safe: only its loop thread calls it.
#pragma once

#include "UsageEnvironment.h"

#include <cstdint>
#include <map>
#include <vector>

class BasicTaskScheduler : public TaskScheduler
{
public:
    // The loop wakes at least once per granularity even when nothing is due.
    static BasicTaskScheduler* createNew(unsigned maxSchedulerGranularityUs = 10000);
    ~BasicTaskScheduler() override;

    TaskToken scheduleDelayedTask(int64_t delayUs, TaskFunc* proc, void* clientData) override;
    void unscheduleDelayedTask(TaskToken& token) override;
    void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handlerProc,
                               void* clientData) override;
    void doEventLoop(std::atomic<char>* watchVariable = nullptr) override;

    // One wait of at most maxDelayUs (and the granularity), then the ready handlers and the due tasks.
    void singleStep(int64_t maxDelayUs = -1);

    // Test view.
    size_t pendingDelayedTasks() const { return mTasks.size(); }
    size_t handlerCount() const { return mHandlers.size(); }

protected:
    explicit BasicTaskScheduler(unsigned maxSchedulerGranularityUs);

private:
    struct Handler
    {
        int conditionSet = 0;
        BackgroundHandlerProc* proc = nullptr;
        void* clientData = nullptr;
        uint64_t serial = 0; // tells a handler registered during a step from the one polled
    };
    struct Task
    {
        TaskFunc* proc = nullptr;
        void* clientData = nullptr;
        std::multimap<int64_t, uintptr_t>::iterator due;
    };

    unsigned mGranularityUs;
    std::map<int, Handler> mHandlers;
    uint64_t mNextSerial = 1;
    // Tokens are counters, never reused, so a stale token can never name a newer task.
    uintptr_t mNextToken = 1;
    std::map<uintptr_t, Task> mTasks;
    std::multimap<int64_t, uintptr_t> mDue; // monotonic due time (us) -> token, ties in scheduling order
};

class BasicUsageEnvironment : public UsageEnvironment
{
public:
    static BasicUsageEnvironment* createNew(TaskScheduler& scheduler);
    int getErrno() const override;

protected:
    explicit BasicUsageEnvironment(TaskScheduler& scheduler) : UsageEnvironment(scheduler) {}
};
