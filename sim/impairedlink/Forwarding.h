// Internal to the impairedlink library: what the two forwarders (the two-namespace link and the routed
// lab) share. The clock they schedule deliveries on, the packets under way in order of due time, the
// loss draw, seeded anew whenever the configured seed changes, the forwarding thread with its wake
// pipe, making their namespaces and TUN devices, and running code inside one of their namespaces.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace impairedlink
{
// Monotonic microseconds.
int64_t nowUs();

// "what: <the text of errno>".
std::string errnoText(const std::string& what);

// Closes each descriptor that is open (>= 0).
void closeAll(std::initializer_list<int> fds);

// Writes the value into a /proc file; nothing when it cannot be opened.
void writeProc(const char* path, const char* value);

// Moves the calling thread into a new network namespace with IPv6 off and its loopback device up. The
// namespace's descriptor, or -1 with the reason in why.
int enterNewNamespace(std::string& why);
// In the calling thread's namespace: a TUN device (no packet information, non-blocking, IPv6 off) with
// the address on a /24, up. Its descriptor, or -1 with the reason in why.
int makeTun(const char* name, const char* addr, std::string& why);

// Runs fn on a thread of its own inside the network namespace nsFd and waits for it. Threads that fn
// starts stay in that namespace.
void runInNamespace(int nsFd, const std::function<void()>& fn);
// A new socket(AF_INET, type, 0) living in the namespace; -1 on failure.
int socketInNamespace(int nsFd, int type);

// The forwarding thread and the pipe that wakes it to stop. Its owner calls stop() before it closes
// the descriptors the thread reads.
class ForwarderThread
{
public:
    ForwarderThread() = default;
    ForwarderThread(const ForwarderThread&) = delete;
    ForwarderThread& operator=(const ForwarderThread&) = delete;
    ~ForwarderThread();

    // The wake pipe; false, with the reason in why, when it cannot be made.
    bool openPipe(std::string& why);
    void start(std::function<void()> loop);
    // Wakes the thread and joins it.
    void stop();
    bool stopping() const { return mStop; }
    // The descriptor to poll beside the devices: readable once stop() was called.
    int wakeFd() const { return mPipe[0]; }

private:
    int mPipe[2] = {-1, -1};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

struct Pending
{
    int64_t deliverUs;
    uint64_t order;
    int to;
    std::vector<uint8_t> bytes;
    bool operator>(const Pending& o) const
    {
        return deliverUs != o.deliverUs ? deliverUs > o.deliverUs : order > o.order;
    }
};

// The packets under way: each is delivered once its time has come, those due at the same time in the
// order they were sent.
class DelayLine
{
public:
    void push(int64_t deliverUs, int to, const uint8_t* data, size_t size);
    // Writes every packet due by now to the descriptor fdOf(to).
    void deliverDue(int64_t now, const std::function<int(int)>& fdOf);
    // How long a poll may wait for the next delivery (100 ms when nothing is under way), to the
    // microsecond: a wait rounded to whole milliseconds would deliver packets that left the rate
    // limiter 1.5 ms apart in the same wake-up or 2 ms apart, and a receiver measuring the gap
    // between two packets would see a link that is not there.
    timespec pollTimeout(int64_t now) const;

private:
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> mInFlight;
    uint64_t mOrder = 0;
};

// Loss in bursts, as radio links lose packets (the Gilbert-Elliott model, in time): the link is either
// in a good state, where it loses packets at the random rate, or in a bad one (a fade), where it loses
// them at lossInBurst. Each state lasts a random time (exponential around its mean), so bursts are
// spans of time, as fades are: a sender of a few packets a second meets as few of them as on a real
// link. The bad state holds meanBadUs / (meanGoodUs + meanBadUs) of the time. Off while meanBadUs is 0.
struct BurstLoss
{
    int64_t meanGoodUs = 0;
    int64_t meanBadUs = 0;
    double lossInBurst = 1.0;
};

// Decides which packets the link loses, from a generator seeded with the configured seed.
class LossDraw
{
public:
    // Seeds the generator when the seed is new (the first time, or when the configuration changed it).
    void useSeed(uint32_t seed);
    // Whether the packet that crosses at nowUs is lost. Without bursts, one draw per packet at the
    // random rate, as always.
    bool lose(double lossRate, const BurstLoss& burst = BurstLoss{}, int64_t nowUs = 0);

private:
    std::mt19937_64 mRng;
    std::uniform_real_distribution<double> mUniform{0.0, 1.0};
    uint32_t mSeededWith = 0;
    bool mSeeded = false;
    bool mInBurst = false;
    int64_t mStateEndsUs = 0; // 0: the bursts have not started
};
} // namespace impairedlink
