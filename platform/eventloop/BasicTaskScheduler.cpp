#include "BasicUsageEnvironment.h"

#include "platform/p2pposix/P2pPosix.h"

#include <cerrno>
#include <poll.h>
#include <utility>

namespace
{
// The POSIX layer's monotonic clock, which tests may freeze and move.
int64_t nowUs()
{
    return p2pposix::monotonicNs() / 1000;
}
} // namespace

BasicTaskScheduler* BasicTaskScheduler::createNew(unsigned maxSchedulerGranularityUs)
{
    return new BasicTaskScheduler(maxSchedulerGranularityUs);
}

BasicTaskScheduler::BasicTaskScheduler(unsigned maxSchedulerGranularityUs)
    : mGranularityUs(maxSchedulerGranularityUs ? maxSchedulerGranularityUs : 10000)
{
}

BasicTaskScheduler::~BasicTaskScheduler() = default;

TaskToken BasicTaskScheduler::scheduleDelayedTask(int64_t delayUs, TaskFunc* proc, void* clientData)
{
    if (delayUs < 0)
        delayUs = 0;
    const uintptr_t token = mNextToken++;
    Task task;
    task.proc = proc;
    task.clientData = clientData;
    task.due = mDue.emplace(nowUs() + delayUs, token);
    mTasks.emplace(token, task);
    return reinterpret_cast<TaskToken>(token);
}

void BasicTaskScheduler::unscheduleDelayedTask(TaskToken& token)
{
    const auto it = mTasks.find(reinterpret_cast<uintptr_t>(token));
    if (it != mTasks.end())
    {
        mDue.erase(it->second.due);
        mTasks.erase(it);
    }
    token = nullptr;
}

void BasicTaskScheduler::setBackgroundHandling(int socketNum, int conditionSet,
                                               BackgroundHandlerProc* handlerProc, void* clientData)
{
    if (socketNum < 0)
        return;
    conditionSet &= SOCKET_READABLE | SOCKET_WRITABLE | SOCKET_EXCEPTION;
    if (conditionSet == 0 || !handlerProc)
    {
        mHandlers.erase(socketNum);
        return;
    }
    Handler& h = mHandlers[socketNum];
    h.conditionSet = conditionSet;
    h.proc = handlerProc;
    h.clientData = clientData;
    h.serial = mNextSerial++;
}

void BasicTaskScheduler::doEventLoop(std::atomic<char>* watchVariable)
{
    for (;;)
    {
        if (watchVariable && watchVariable->load() != 0)
            break;
        singleStep();
    }
}

void BasicTaskScheduler::singleStep(int64_t maxDelayUs)
{
    int64_t waitUs = mGranularityUs;
    if (maxDelayUs >= 0 && maxDelayUs < waitUs)
        waitUs = maxDelayUs;
    if (!mDue.empty())
    {
        const int64_t untilDue = mDue.begin()->first - nowUs();
        if (untilDue < waitUs)
            waitUs = untilDue < 0 ? 0 : untilDue;
    }

    std::vector<pollfd> fds;
    std::vector<uint64_t> serials;
    fds.reserve(mHandlers.size());
    for (const auto& [fd, h] : mHandlers)
    {
        short events = 0;
        if (h.conditionSet & SOCKET_READABLE)
            events |= POLLIN;
        if (h.conditionSet & SOCKET_WRITABLE)
            events |= POLLOUT;
        if (h.conditionSet & SOCKET_EXCEPTION)
            events |= POLLPRI;
        fds.push_back(pollfd{fd, events, 0});
        serials.push_back(h.serial);
    }
    // Round the wait up so that a task due within the next millisecond is not polled for in a spin.
    const int timeoutMs = int((waitUs + 999) / 1000);
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready > 0)
    {
        for (size_t i = 0; i < fds.size(); ++i)
        {
            const short re = fds[i].revents;
            if (!re)
                continue;
            // A handler removed or replaced by an earlier handler of this step is not called.
            const auto it = mHandlers.find(fds[i].fd);
            if (it == mHandlers.end() || it->second.serial != serials[i])
                continue;
            const Handler h = it->second;
            int mask = 0;
            // As with select: a socket with a pending error or hang-up reads and writes at once.
            if ((h.conditionSet & SOCKET_READABLE) && (re & (POLLIN | POLLHUP | POLLERR)))
                mask |= SOCKET_READABLE;
            if ((h.conditionSet & SOCKET_WRITABLE) && (re & (POLLOUT | POLLHUP | POLLERR)))
                mask |= SOCKET_WRITABLE;
            if ((h.conditionSet & SOCKET_EXCEPTION) && (re & (POLLPRI | POLLERR)))
                mask |= SOCKET_EXCEPTION;
            if (re & POLLNVAL)
            {
                // A descriptor closed without removing its handler would otherwise spin the loop.
                mHandlers.erase(it);
                continue;
            }
            if (mask)
                h.proc(h.clientData, mask);
        }
    }

    // Every task due by now, oldest first; a task scheduled by one of them with no delay waits for the
    // next step, so a task that reschedules itself cannot starve the sockets.
    const int64_t now = nowUs();
    while (!mDue.empty() && mDue.begin()->first <= now)
    {
        const uintptr_t token = mDue.begin()->second;
        mDue.erase(mDue.begin());
        const auto it = mTasks.find(token);
        const Task task = it->second;
        mTasks.erase(it);
        task.proc(task.clientData);
    }
}

BasicUsageEnvironment* BasicUsageEnvironment::createNew(TaskScheduler& scheduler)
{
    return new BasicUsageEnvironment(scheduler);
}

int BasicUsageEnvironment::getErrno() const
{
    return p2pposix::socketErrorFromErrno(errno);
}
