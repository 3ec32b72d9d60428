// Internal to the impairedlink library: what the two forwarders (the two-namespace link and the routed
// lab) share. The clock they schedule deliveries on, the packets under way in order of due time, and
// the loss draw, seeded anew whenever the configured seed changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace impairedlink
{
// Monotonic microseconds.
int64_t nowUs();

// "what: <the text of errno>".
std::string errnoText(const std::string& what);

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
    // How long a poll may wait for the next delivery (100 ms when nothing is under way).
    int pollTimeoutMs(int64_t now) const;

private:
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> mInFlight;
    uint64_t mOrder = 0;
};

// Decides which packets the link loses, from a generator seeded with the configured seed.
class LossDraw
{
public:
    // Seeds the generator when the seed is new (the first time, or when the configuration changed it).
    void useSeed(uint32_t seed);
    bool lose(double lossRate);

private:
    std::mt19937_64 mRng;
    std::uniform_real_distribution<double> mUniform{0.0, 1.0};
    uint32_t mSeededWith = 0;
    bool mSeeded = false;
};
} // namespace impairedlink
