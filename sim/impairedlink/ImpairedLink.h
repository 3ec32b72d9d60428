// Stand-in for a network emulator (netem is not in this kernel): two network namespaces, each with a
// TUN device, joined by a forwarder thread that moves IP packets between the two TUN descriptors with
// a one-way delay, random loss (seeded), a rate limit and a bounded queue. TCP and UDP cross the same
// link. Needs root; create() says what is missing otherwise. The namespaces and devices exist only
// while the object (its descriptors) does, so they go away with it, also when a test fails.
#pragma once

#include "Forwarding.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace impairedlink
{
enum class Side
{
    A,
    B
};

struct LinkConfig
{
    int64_t oneWayDelayUs = 0;
    double lossRate = 0.0;       // 0..1, each packet independently, each direction
    BurstLoss burst;             // loss in bursts on top (off by default); both directions share it
    uint64_t rateBitsPerSec = 0; // 0: no limit
    int queuePackets = 1000;     // packets waiting for the rate limiter, per direction
    uint32_t seed = 1;
};

struct LinkStats
{
    uint64_t forwarded = 0;
    uint64_t lost = 0;       // dropped at random
    uint64_t queueDrops = 0; // dropped because the queue was full
};

class ImpairedLink
{
public:
    // Both namespaces with their devices and the running forwarder; null, with the reason in whyNot,
    // when namespaces or TUN devices cannot be made here.
    static std::unique_ptr<ImpairedLink> create(const LinkConfig& config, std::string* whyNot);
    ~ImpairedLink();

    // The side's IPv4 address in dotted form ("10.77.0.1" for A, "10.77.0.2" for B).
    static const char* address(Side side);
    // A new socket (socket(AF_INET, type, 0)) that lives in the side's namespace; -1 on failure.
    int socketIn(Side side, int type) const;
    // Runs fn on a thread of its own inside the side's namespace and waits for it (for code that
    // creates its sockets itself).
    void runIn(Side side, const std::function<void()>& fn) const;

    void setConfig(const LinkConfig& config);
    LinkStats stats() const;

private:
    ImpairedLink() = default;
    void forward();

    int mNs[2] = {-1, -1};
    int mTun[2] = {-1, -1};
    mutable std::mutex mLock; // guards mConfig and mStats
    LinkConfig mConfig;
    LinkStats mStats;
    ForwarderThread mForwarder;
};
} // namespace impairedlink
