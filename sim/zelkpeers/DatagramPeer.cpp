/*
 * One thread waits in poll on the serving socket and a wake pipe, sends what is due and hands each
 * datagram to the subclass. sendTo never touches a socket: it queues under mLock and writes to the
 * pipe, so all sending happens on that thread. The second socket is only sent from, never read.
 * Setting the stop flag and waking the pipe ends the thread, and the descriptors are closed after
 * it is joined.
 */
#include "DatagramPeer.h"
#include "PeerBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelkpeers
{
namespace
{
// Takes over `fd`: on failure it is closed and -1 returned.
int bindUdp(int fd, const std::string& address, uint16_t port, uint16_t* bound)
{
    if (fd < 0)
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in sa{};
    if (!wire::endpointOf(address, port, sa) || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    {
        close(fd);
        return -1;
    }
    // With port 0 the system picks one, so the real number is read back.
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *bound = ntohs(sa.sin_port);
    // The receive loop in serve relies on this: it reads until a call fails, and a blocking socket
    // would hang there.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    return fd;
}
} // namespace

// A subclass has to stop first because the thread calls its onDatagram, which is gone by the time
// this destructor runs.
DatagramPeer::~DatagramPeer()
{
    // Subclasses call stop() in their destructors; this one only closes what is left.
    stop();
}

// Call stop before starting again: assigning to a std::thread that is still joinable ends the
// program.
bool DatagramPeer::start(const std::string& address, uint16_t port, int socketFd, int otherFd)
{
    mAddress = address;
    mFd = bindUdp(socketFd, address, port, &mPort);
    mOtherFd = bindUdp(otherFd, address, 0, &mOtherPort);
    if (mFd < 0 || mOtherFd < 0 || pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        stop();
        return false;
    }
    mStop = false;
    mThread = std::thread([this] { serve(); });
    return true;
}

// The join comes before the closing, so serve never works on a closed descriptor. Setting each to
// -1 lets a second call pass. onDatagram must not call this, as the thread cannot join itself.
void DatagramPeer::stop()
{
    mStop = true;
    if (mWake[1] >= 0)
        (void)!write(mWake[1], "x", 1);
    if (mThread.joinable())
        mThread.join();
    for (int* fd : {&mFd, &mOtherFd, &mWake[0], &mWake[1]})
        if (*fd >= 0)
        {
            close(*fd);
            *fd = -1;
        }
}

// May be called from onDatagram, but not with mLock held, since it is taken here.
void DatagramPeer::sendTo(const std::vector<uint8_t>& bytes, const sockaddr_in& to, int delayMs,
                          bool fromOther)
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        mPending.push_back(Pending{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs),
                                   bytes, to, fromOther});
    }
    // Wakes poll, whose timeout was worked out before this entry existed. A full pipe makes the
    // write fail, which does no harm: the bytes in it wake the thread anyway.
    if (mWake[1] >= 0)
        (void)!write(mWake[1], "x", 1);
}

bool DatagramPeer::waitReceived(int count, int ms)
{
    std::unique_lock<std::mutex> lock(mLock);
    return mReceivedCv.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return mReceived.load() >= count; });
}

void DatagramPeer::flushDue()
{
    for (const Pending& p : takeDue(mLock, mPending))
    {
        sendto(p.fromOther ? mOtherFd : mFd, p.bytes.data(), p.bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
        // Counts attempts, whatever sendto returned.
        ++mSent;
    }
}

void DatagramPeer::serve()
{
    std::vector<uint8_t> buffer(65536);
    while (!mStop)
    {
        // At most 50 ms, less if a send is due sooner: 20 ms left gives 20, and an overdue one
        // gives 0.
        int timeoutMs = 50;
        {
            std::lock_guard<std::mutex> lock(mLock);
            const auto now = std::chrono::steady_clock::now();
            for (const Pending& p : mPending)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count();
                timeoutMs = std::max(0, std::min<int>(timeoutMs, int(left)));
            }
        }
        pollfd fds[2] = {{mFd, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        poll(fds, 2, timeoutMs);
        if (fds[1].revents & POLLIN)
        {
            char drain[64];
            // Emptied completely, or the next poll would return at once for old wake-ups.
            while (read(mWake[0], drain, sizeof drain) > 0)
            {
            }
        }
        flushDue();
        if (fds[0].revents & POLLIN)
            for (;;)
            {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n =
                    recvfrom(mFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                // An empty datagram gives 0 and is still delivered; only a negative result ends
                // the loop.
                if (n < 0)
                    break;
                // Called without mLock, so the subclass can take it or call sendTo. The count
                // rises afterwards, so when waitReceived returns true the counted datagrams have
                // been handled.
                onDatagram(buffer.data(), size_t(n), from);
                {
                    std::lock_guard<std::mutex> lock(mLock);
                    ++mReceived;
                }
                mReceivedCv.notify_all();
            }
    }
}
} // namespace zelkpeers
