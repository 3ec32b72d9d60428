/*
 * Joins two network namespaces by copying IP packets between their TUN descriptors on one thread.
 * Each packet read from one side goes through the loss draw, then the rate limiter, which fixes
 * its departure, then the delay line, which writes it to the other side when due. Callers change
 * the configuration and read the counters under mLock while the thread runs. The wake pipe must
 * exist before the thread starts, and the thread must end before the descriptors are closed.
 */
#include "ImpairedLink.h"
#include "Forwarding.h"

#include <poll.h>
#include <unistd.h>

#include <deque>
#include <vector>

namespace impairedlink
{
namespace
{
// Both addresses lie in one /24, so the sides reach each other without a route.
const char* const kAddress[2] = {"10.77.0.1", "10.77.0.2"};

// On a thread of its own (a namespace change affects only the calling thread): a new network
// namespace with a TUN device carrying the address. Fills the namespace and TUN descriptors, or the
// reason.
void makeSide(int index, int& nsFd, int& tunFd, std::string& why)
{
    nsFd = enterNewNamespace(why);
    if (nsFd >= 0)
        tunFd = makeTun("vtl0", kAddress[index], why);
}
} // namespace

std::unique_ptr<ImpairedLink> ImpairedLink::create(const LinkConfig& config, std::string* whyNot)
{
    std::unique_ptr<ImpairedLink> link(new ImpairedLink);
    link->mConfig = config;
    if (access("/dev/net/tun", R_OK | W_OK) != 0)
    {
        if (whyNot)
            *whyNot = "no usable /dev/net/tun (TUN devices are needed)";
        return nullptr;
    }
    std::string why;
    // Each thread is joined before the next starts, so why needs no lock, and the first failure
    // ends the loop.
    for (int i = 0; i < 2 && why.empty(); ++i)
        std::thread([&] { makeSide(i, link->mNs[i], link->mTun[i], why); }).join();
    if (why.empty())
        link->mForwarder.openPipe(why);
    if (!why.empty())
    {
        if (whyNot)
            *whyNot = why;
        // Dropping the link runs its destructor, which closes what was opened so far and skips
        // descriptors still at -1.
        return nullptr;
    }
    // The raw pointer holds because the destructor joins this thread before the object goes away.
    link->mForwarder.start([l = link.get()] { l->forward(); });
    return link;
}

ImpairedLink::~ImpairedLink()
{
    mForwarder.stop();
    closeAll({mTun[0], mTun[1], mNs[0], mNs[1]});
}

const char* ImpairedLink::address(Side side)
{
    return kAddress[side == Side::A ? 0 : 1];
}

void ImpairedLink::runIn(Side side, const std::function<void()>& fn) const
{
    runInNamespace(mNs[side == Side::A ? 0 : 1], fn);
}

int ImpairedLink::socketIn(Side side, int type) const
{
    return socketInNamespace(mNs[side == Side::A ? 0 : 1], type);
}

void ImpairedLink::setConfig(const LinkConfig& config)
{
    std::lock_guard<std::mutex> lock(mLock);
    mConfig = config;
}

LinkStats ImpairedLink::stats() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mStats;
}

void ImpairedLink::forward()
{
    LossDraw loss;
    DelayLine inFlight;
    // Per direction: when the rate limiter is free again, and the departure times still queued.
    int64_t busyUntilUs[2] = {0, 0};
    std::deque<int64_t> departures[2];
    std::vector<uint8_t> buf(65536);

    while (!mForwarder.stopping())
    {
        int64_t now = nowUs();
        inFlight.deliverDue(now, [&](int to) { return mTun[to]; });
        const timespec timeout = inFlight.pollTimeout(now);
        pollfd fds[3] = {{mTun[0], POLLIN, 0}, {mTun[1], POLLIN, 0}, {mForwarder.wakeFd(), POLLIN, 0}};
        // A timeout is the normal way to reach the next delivery: the loop goes round and writes
        // what is due.
        if (ppoll(fds, 3, &timeout, nullptr) <= 0)
            continue;
        // One copy per round: the whole batch sees the same settings, and reads happen without the
        // lock.
        const LinkConfig config = [this]
        {
            std::lock_guard<std::mutex> lock(mLock);
            return mConfig;
        }();
        loss.useSeed(config.seed);
        for (int from = 0; from < 2; ++from)
        {
            if (!(fds[from].revents & POLLIN))
                continue;
            const int to = 1 - from;
            // Bounded, so that one busy direction cannot starve the deliveries.
            for (int i = 0; i < 64; ++i)
            {
                // The descriptor is non-blocking, so an empty device returns -1 and ends the
                // batch.
                const ssize_t n = read(mTun[from], buf.data(), buf.size());
                if (n <= 0)
                    break;
                now = nowUs();
                if (loss.lose(config.lossRate, config.burst, now))
                {
                    std::lock_guard<std::mutex> lock(mLock);
                    ++mStats.lost;
                    continue;
                }
                auto& queued = departures[from];
                // Departures that have passed free their queue places. Only times are kept here;
                // the bytes wait in inFlight.
                while (!queued.empty() && queued.front() <= now)
                    queued.pop_front();
                int64_t departUs = now;
                if (config.rateBitsPerSec > 0)
                {
                    if (int(queued.size()) >= config.queuePackets)
                    {
                        std::lock_guard<std::mutex> lock(mLock);
                        ++mStats.queueDrops;
                        continue;
                    }
                    const int64_t txUs = int64_t(uint64_t(n) * 8 * 1000000 / config.rateBitsPerSec);
                    // A packet starts once the one before it has left. At 10 Mbit/s, 1500 bytes
                    // take 1200 us, so two packets read at time 0 depart at 1200 and 2400.
                    departUs = std::max(now, busyUntilUs[from]) + txUs;
                    busyUntilUs[from] = departUs;
                    queued.push_back(departUs);
                }
                // The delay counts from departure, so it does not hold a place in the rate
                // limiter's queue.
                inFlight.push(departUs + config.oneWayDelayUs, to, buf.data(), size_t(n));
                std::lock_guard<std::mutex> lock(mLock);
                ++mStats.forwarded;
            }
        }
    }
}
} // namespace impairedlink
