// Stand-in for the live555 event library (UsageEnvironment, BasicUsageEnvironment, groupsock) that
// libzelkio's event environment is built on: a poll-based task scheduler with delayed tasks and
// level-triggered socket handlers, a usage environment that reports socket errors in the Windows
// numbering, and the few socket helpers the connections call. Tests drive it directly.
#pragma once

#include <atomic>
#include <cstdint>

using TaskToken = void*;
using TaskFunc = void(void* clientData);
using BackgroundHandlerProc = void(void* clientData, int mask);

// Condition sets of setBackgroundHandling, combined by or.
enum : int
{
    SOCKET_READABLE = 2,
    SOCKET_WRITABLE = 4,
    SOCKET_EXCEPTION = 8,
};

class TaskScheduler
{
public:
    virtual ~TaskScheduler() = default;

    // Calls proc(clientData) once after delayUs on the loop thread; the token names the call until it
    // ran or was unscheduled.
    virtual TaskToken scheduleDelayedTask(int64_t delayUs, TaskFunc* proc, void* clientData) = 0;
    // Cancels the call and clears the token; harmless on a null token or one that already ran.
    virtual void unscheduleDelayedTask(TaskToken& token) = 0;
    // Registers (or, with conditionSet 0 or no procedure, removes) the socket's handler; it is called
    // on every loop step while one of the conditions holds.
    virtual void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handlerProc,
                                       void* clientData) = 0;
    void disableBackgroundHandling(int socketNum) { setBackgroundHandling(socketNum, 0, nullptr, nullptr); }
    // Runs until the watch variable is non-zero (never with none).
    virtual void doEventLoop(std::atomic<char>* watchVariable = nullptr) = 0;
};

class UsageEnvironment
{
public:
    virtual ~UsageEnvironment() = default;
    TaskScheduler& taskScheduler() const { return mScheduler; }
    // The last socket error of the calling thread, in the Windows numbering (10035 would block ...).
    virtual int getErrno() const = 0;

protected:
    explicit UsageEnvironment(TaskScheduler& scheduler) : mScheduler(scheduler) {}

private:
    TaskScheduler& mScheduler;
};
