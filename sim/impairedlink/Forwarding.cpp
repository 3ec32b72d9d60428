/*
 * Supplies what a forwarding loop needs: namespaces with TUN devices to read from, a loss decision
 * per packet, a time-ordered store for the packets under way and a thread that can be woken to
 * end. A loop asks LossDraw about each packet it reads, pushes the survivors into DelayLine with a
 * due time, and sleeps for no longer than pollTimeout allows before delivering what is due. The
 * delay line and the loss draw hold no lock, so each belongs to one loop.
 */
#include "Forwarding.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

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

namespace
{
bool bringUp(int ctl, const char* name)
{
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name);
    // The current flags are read first so that setting them below adds to them instead of clearing
    // the others.
    if (ioctl(ctl, SIOCGIFFLAGS, &ifr) < 0)
        return false;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    return ioctl(ctl, SIOCSIFFLAGS, &ifr) == 0;
}

bool setAddress(int ctl, const char* name, const char* addr, const char* mask)
{
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name);
    auto* sa = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
    sa->sin_family = AF_INET;
    inet_pton(AF_INET, addr, &sa->sin_addr);
    if (ioctl(ctl, SIOCSIFADDR, &ifr) < 0)
        return false;
    // Address and netmask share a union in ifreq, so sa now fills the mask. The mask must follow
    // the address, because setting an address makes the kernel choose a mask by address class,
    // which for 10.x is a /8.
    inet_pton(AF_INET, mask, &sa->sin_addr);
    return ioctl(ctl, SIOCSIFNETMASK, &ifr) == 0;
}
} // namespace

void writeProc(const char* path, const char* value)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        (void)!write(fd, value, std::strlen(value));
        close(fd);
    }
}

int enterNewNamespace(std::string& why)
{
    if (unshare(CLONE_NEWNET) < 0)
    {
        why = errnoText("cannot create a network namespace (unshare)");
        return -1;
    }
    // unshare moved only this thread, so thread-self is needed: /proc/self would name the main
    // thread's namespace. The open descriptor keeps the namespace alive after this thread ends.
    const int nsFd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (nsFd < 0)
    {
        why = errnoText("cannot open the new namespace");
        return -1;
    }
    // Only the traffic of the tests crosses the links: no IPv6 router solicitations or the like.
    writeProc("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
    writeProc("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
    const int ctl = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool up = ctl >= 0 && bringUp(ctl, "lo");
    // The reason is taken before close, which may change errno.
    if (!up)
        why = errnoText("cannot bring the loopback device up");
    if (ctl >= 0)
        close(ctl);
    if (!up)
    {
        close(nsFd);
        return -1;
    }
    return nsFd;
}

// Must run on a thread already inside the target namespace, since the device is created there. The
// descriptor works from other threads afterwards, and closing it removes the device.
int makeTun(const char* name, const char* addr, std::string& why)
{
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        why = errnoText("cannot open /dev/net/tun");
        return -1;
    }
    ifreq ifr{};
    // IFF_NO_PI makes each read return a bare IP packet, with the IP header at byte 0.
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name);
    if (ioctl(fd, TUNSETIFF, &ifr) < 0)
    {
        why = errnoText("cannot create a TUN device");
        close(fd);
        return -1;
    }
    char path[128];
    std::snprintf(path, sizeof path, "/proc/sys/net/ipv6/conf/%s/disable_ipv6", name);
    // Written before the device comes up, so that it sends no IPv6 traffic of its own.
    writeProc(path, "1");
    const int ctl = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool ok = ctl >= 0 && setAddress(ctl, name, addr, "255.255.255.0") && bringUp(ctl, name);
    if (!ok)
        why = errnoText(std::string("cannot configure ") + name);
    if (ctl >= 0)
        close(ctl);
    if (!ok)
    {
        close(fd);
        return -1;
    }
    return fd;
}

void runInNamespace(int nsFd, const std::function<void()>& fn)
{
    // setns changes only the calling thread, so a short-lived thread spares the caller's
    // namespace. If setns fails, fn does not run.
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
    // Stays -1 when the namespace cannot be entered, so that failure looks like a failed socket
    // call. A socket belongs to the namespace it was created in, whichever thread uses it later.
    int fd = -1;
    runInNamespace(nsFd, [&] { fd = socket(AF_INET, type | SOCK_CLOEXEC, 0); });
    return fd;
}

ForwarderThread::~ForwarderThread()
{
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
    // Set before the byte is written, so the woken thread finds the flag. A second call is
    // harmless: the join is skipped once done.
    mStop = true;
    if (mPipe[1] >= 0)
        (void)!write(mPipe[1], "x", 1);
    if (mThread.joinable())
        mThread.join();
}

void DelayLine::push(int64_t deliverUs, int to, const uint8_t* data, size_t size)
{
    // The bytes are copied because the caller reuses its buffer; mOrder settles equal due times.
    mInFlight.push(Pending{deliverUs, mOrder++, to, std::vector<uint8_t>(data, data + size)});
}

void DelayLine::deliverDue(int64_t now, const std::function<int(int)>& fdOf)
{
    while (!mInFlight.empty() && mInFlight.top().deliverUs <= now)
    {
        const Pending& p = mInFlight.top();
        (void)!write(fdOf(p.to), p.bytes.data(), p.bytes.size());
        mInFlight.pop();
    }
}

timespec DelayLine::pollTimeout(int64_t now) const
{
    const int64_t us = mInFlight.empty() ? 100000 : std::max<int64_t>(0, mInFlight.top().deliverUs - now);
    timespec ts{};
    // A packet due in 1500 us gives 0 s and 1,500,000 ns; an overdue one gives a zero wait.
    ts.tv_sec = time_t(us / 1000000);
    ts.tv_nsec = long(us % 1000000) * 1000;
    return ts;
}

void LossDraw::useSeed(uint32_t seed)
{
    // An unchanged seed lets the sequence run on, so this can be called every round. mSeeded is
    // needed because a first seed of 0 would equal the initial mSeededWith.
    if (!mSeeded || mSeededWith != seed)
    {
        mRng.seed(seed);
        mStateEndsUs = 0;
        mSeededWith = seed;
        mSeeded = true;
    }
}

bool LossDraw::lose(double lossRate, const BurstLoss& burst, int64_t nowUs)
{
    if (burst.meanBadUs > 0)
    {
        // How long a state lasts: exponential around its mean, at least a microsecond and at most a
        // year (a mean of "for ever" stays a number).
        const auto lasting = [this](int64_t meanUs)
        {
            // The draw is below 1, so the logarithm never sees 0. With a mean of 100000 us, a draw
            // of 0.5 lasts 69314 us.
            const double us = -double(meanUs) * std::log(1.0 - mUniform(mRng));
            return int64_t(std::clamp(us, 1.0, 3.2e13));
        };
        if (mStateEndsUs == 0)
        {
            // The chain starts as it runs: bad with the share of time the bad state holds.
            const double badShare = double(burst.meanBadUs) / double(burst.meanGoodUs + burst.meanBadUs);
            // With means of 900000 us good and 100000 us bad, the share is 0.1.
            mInBurst = mUniform(mRng) < badShare;
            mStateEndsUs = nowUs + lasting(mInBurst ? burst.meanBadUs : burst.meanGoodUs);
        }
        while (nowUs >= mStateEndsUs)
        {
            mInBurst = !mInBurst;
            // The next state starts where the last one ended, not at nowUs, so a long gap between
            // packets steps through every state that passed meanwhile.
            mStateEndsUs += lasting(mInBurst ? burst.meanBadUs : burst.meanGoodUs);
        }
        if (mInBurst)
            return mUniform(mRng) < burst.lossInBurst;
    }
    else
        mStateEndsUs = 0;
    return lossRate > 0 && mUniform(mRng) < lossRate;
}
} // namespace impairedlink
