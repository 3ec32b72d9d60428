/*
 * Holds packets back until they are due, draws losses, opens sockets inside another network
 * namespace and runs a loop on a thread of its own. To end that thread, stop sets a flag, writes a
 * byte to the pipe and joins, so the loop passed to start has to return on one of those signals.
 */
#include "Forwarding.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace impairedlink
{
int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void closeAll(std::initializer_list<int> fds)
{
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
}

void runInNamespace(int nsFd, const std::function<void()>& fn)
{
    // setns moves only the calling thread, so a short-lived thread enters the namespace and the
    // caller stays where it is. The immediate join keeps the captured references valid. If setns
    // fails, fn does not run, and socketInNamespace returns its initial -1.
    std::thread(
        [&]
        {
            if (setns(nsFd, CLONE_NEWNET) == 0)
                fn();
        })
        .join();
}

int socketInNamespace(int nsFd, int type)
{
    int fd = -1;
    runInNamespace(nsFd, [&] { fd = socket(AF_INET, type | SOCK_CLOEXEC, 0); });
    return fd;
}

ForwarderThread::~ForwarderThread()
{
    // The thread has to be finished before its pipe is closed, or it could go on using descriptor
    // numbers that were given out again.
    stop();
    closeAll({mPipe[0], mPipe[1]});
}

bool ForwarderThread::openPipe(std::string& why)
{
    if (pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    why = errnoText("pipe");
    return false;
}

void ForwarderThread::start(std::function<void()> loop)
{
    mThread = std::thread(std::move(loop));
}

void ForwarderThread::stop()
{
    mStop = true;
    if (mPipe[1] >= 0)
        (void)!write(mPipe[1], "x", 1);
    if (mThread.joinable())
        mThread.join();
}

void DelayLine::push(int64_t deliverUs, int to, const uint8_t* data, size_t size)
{
    mInFlight.push(Pending{deliverUs, mOrder++, to, std::vector<uint8_t>(data, data + size)});
}

void DelayLine::deliverDue(int64_t now, const std::function<int(int)>& fdOf)
{
    while (!mInFlight.empty() && mInFlight.top().deliverUs <= now)
    {
        const Pending& p = mInFlight.top();
        (void)!write(fdOf(p.to), p.bytes.data(), p.bytes.size());
        // p refers to the queue's top element, so the pop must follow the write.
        mInFlight.pop();
    }
}

int DelayLine::pollTimeoutMs(int64_t now) const
{
    if (mInFlight.empty())
        return 100;
    // Rounds up so that the poll does not end before the packet is due: 1500 us left gives (1500 +
    // 999) / 1000 = 2 ms. An overdue packet gives 0.
    return int(std::max<int64_t>(0, (mInFlight.top().deliverUs - now + 999) / 1000));
}

void LossDraw::useSeed(uint32_t seed)
{
    // Seeding again with an unchanged seed would restart the same sequence of losses. mSeeded lets
    // a first seed of 0 count as new.
    if (!mSeeded || mSeededWith != seed)
    {
        mRng.seed(seed);
        mSeededWith = seed;
        mSeeded = true;
    }
}

bool LossDraw::lose(double lossRate)
{
    // A rate of 0 uses up no random number. Draws lie below 1.0, so a rate of 1 loses every
    // packet.
    return lossRate > 0 && mUniform(mRng) < lossRate;
}
} // namespace impairedlink
