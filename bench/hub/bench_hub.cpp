// The command bus against a bare two-stage hand-off doing the same work: every record goes from its
// poster to the hub's thread, which routes it by its code to one of five module threads. The bare
// side is the same shape built from nothing but a mutex, a condition and a deque per thread
// (poster -> router thread -> five consumer threads), carrying the same records.
//
// 1. Latency: one record at a time, from the post to the start of its handling on the module
//    thread; the median of many. Both buses run side by side and their records are interleaved
//    pair by pair (a bare record, then a hub record, the order swapped every pair), so that the
//    machine's noise lands on both sides alike.
// 2. Throughput: 8 posting threads, a million records spread over the five modules; the side that
//    goes first alternates from pair to pair.
// Every consumer checks that the records of each poster come in order and the totals that none is
// lost. Several pairs; medians; the latency ratio is printed last.
#include "bench/common/BenchStats.h"
#include "device/bus/CLogicMdl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kPosters = 8;
constexpr int kRecords = 1000000;
constexpr int kPings = 3000;
constexpr int kPairs = 5;
constexpr int kModules = 5;
const int kCodes[kModules] = {161, 203, 276, 354, 404}; // one per module

// What each consumer sees: counts, order per poster, and the time the last record arrived.
struct Tally
{
    std::atomic<long> handled{0};
    std::atomic<long> outOfOrder{0};
    std::atomic<long long> lastArrivalNs{0};
    std::array<std::array<int, kPosters>, kModules> lastSeq{};
    std::mutex doneMutex;
    std::condition_variable done;

    void Reset()
    {
        handled = 0;
        outOfOrder = 0;
        for (auto& m : lastSeq)
            m.fill(-1);
    }
    // On a consumer thread: nParam1 is the poster's sequence number, nParam2 the poster.
    void Arrive(int module, const AppMessage& m)
    {
        lastArrivalNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        const int poster = m.nParam2;
        if (poster >= 0 && poster < kPosters && module >= 0 && module < kModules)
        {
            int& last = lastSeq[size_t(module)][size_t(poster)];
            if (m.nParam1 <= last)
                ++outOfOrder;
            last = m.nParam1;
        }
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            ++handled;
        }
        done.notify_all();
    }
    void WaitFor(long count)
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        done.wait_for(lock, std::chrono::seconds(60), [&] { return handled.load() >= count; });
    }
};

Tally g_tally;

int ModuleIndex(int code)
{
    for (int i = 0; i < kModules; ++i)
        if (kCodes[i] == code)
            return i;
    return -1;
}

class CCountingMdl : public CProcessBase
{
public:
    explicit CCountingMdl(CProcessBase* hub) : CProcessBase(hub, false) {}
    int HandleNotify(const ModuleMessage& m) override
    {
        g_tally.Arrive(ModuleIndex(m.msg.nCode), m.msg);
        return 0;
    }
};

// The bare side: one locked deque per thread; the router takes from its own and hands each record
// to the consumer of its code.
class BareBus
{
public:
    BareBus()
    {
        m_router = std::thread([this] { Route(); });
        for (int i = 0; i < kModules; ++i)
            m_consumers[size_t(i)] = std::thread([this, i] { Consume(i); });
    }
    ~BareBus()
    {
        m_stop = true;
        m_in.Wake();
        for (auto& q : m_out)
            q.Wake();
        m_router.join();
        for (auto& c : m_consumers)
            c.join();
    }
    void Post(const AppMessage& m) { m_in.Push(ModuleMessage(m, MODULE_UI, MODULE_LOGIC)); }

private:
    struct Queue
    {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<ModuleMessage> items;
        void Push(const ModuleMessage& m)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                items.push_back(m);
            }
            cv.notify_one();
        }
        bool Pop(ModuleMessage& out, const std::atomic<bool>& stop)
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return !items.empty() || stop.load(); });
            if (items.empty())
                return false;
            out = items.front();
            items.pop_front();
            return true;
        }
        void Wake()
        {
            std::lock_guard<std::mutex> lock(mutex);
            cv.notify_all();
        }
    };
    void Route()
    {
        ModuleMessage m;
        while (m_in.Pop(m, m_stop))
        {
            const int i = ModuleIndex(m.msg.nCode);
            if (i >= 0)
                m_out[size_t(i)].Push(m);
        }
    }
    void Consume(int i)
    {
        ModuleMessage m;
        while (m_out[size_t(i)].Pop(m, m_stop))
            g_tally.Arrive(i, m.msg);
    }

    std::atomic<bool> m_stop{false};
    Queue m_in;
    std::array<Queue, kModules> m_out;
    std::thread m_router;
    std::array<std::thread, kModules> m_consumers;
};

using BenchStats::Median;
using PostFn = std::function<void(const AppMessage&)>;

struct Latency
{
    double bareNs = 0; // median, post to handling
    double hubNs = 0;
    long lost = 0;
    long outOfOrder = 0;
};

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One record at a time, alternating between the two sides; each side posts as its own poster.
Latency MeasureLatency(const PostFn& bare, const PostFn& hub)
{
    Latency r;
    g_tally.Reset();
    std::vector<double> bareSamples, hubSamples;
    bareSamples.reserve(kPings);
    hubSamples.reserve(kPings);
    long expected = 0;
    auto ping = [&](const PostFn& post, int poster, int i, std::vector<double>& samples)
    {
        AppMessage m;
        m.nKind = MSG_KIND_NOTIFY;
        m.nCode = kCodes[i % kModules];
        m.nParam1 = i;
        m.nParam2 = poster;
        const long long t0 = NowNs();
        post(m);
        g_tally.WaitFor(++expected);
        samples.push_back(double(g_tally.lastArrivalNs.load() - t0));
    };
    for (int i = 0; i < kPings; ++i)
    {
        if (i % 2 == 0)
        {
            ping(bare, 0, i, bareSamples);
            ping(hub, 1, i, hubSamples);
        }
        else
        {
            ping(hub, 1, i, hubSamples);
            ping(bare, 0, i, bareSamples);
        }
    }
    r.bareNs = Median(bareSamples);
    r.hubNs = Median(hubSamples);
    r.lost = expected - g_tally.handled.load();
    r.outOfOrder = g_tally.outOfOrder.load();
    return r;
}

struct Throughput
{
    double nsPerRecord = 0; // wall time per record, 8 posters
    long lost = 0;
    long outOfOrder = 0;
};

Throughput MeasureThroughput(const PostFn& post)
{
    Throughput r;
    g_tally.Reset();
    const auto start = Clock::now();
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t)
        posters.emplace_back(
            [&, t]
            {
                AppMessage a;
                a.nKind = MSG_KIND_NOTIFY;
                a.nParam2 = t;
                int seq = 0;
                for (int i = t; i < kRecords; i += kPosters)
                {
                    a.nCode = kCodes[i % kModules];
                    a.nParam1 = seq++;
                    post(a);
                }
            });
    for (auto& p : posters)
        p.join();
    g_tally.WaitFor(kRecords);
    r.nsPerRecord =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) / kRecords;
    r.lost = kRecords - g_tally.handled.load();
    r.outOfOrder = g_tally.outOfOrder.load();
    return r;
}

} // namespace

int main()
{
    std::printf("latency: %d single records a side, interleaved; throughput: %d records from %d threads; %d "
                "module threads\n",
                kPings, kRecords, kPosters, kModules);
    std::printf("%-5s %14s %14s %16s %16s %6s %8s\n", "pair", "hub lat ns", "bare lat ns", "hub ns/record",
                "bare ns/record", "lost", "reorder");
    std::vector<double> hubLat, bareLat, hubPut, barePut, latRatios;
    long problems = 0;
    for (int p = 0; p < kPairs; ++p)
    {
        Latency lat;
        Throughput bare, hub;
        {
            BareBus bus;
            CLogicMdl::ModuleFactories f;
            auto make = [](CProcessBase* h) -> CProcessBase* { return new CCountingMdl(h); };
            f.realPlay = f.login = f.configure = f.devTalk = f.playBack = make;
            CLogicMdl logic(f);
            const PostFn barePost = [&](const AppMessage& m) { bus.Post(m); };
            const PostFn hubPost = [&](const AppMessage& m) { logic.PostCommand(m); };
            lat = MeasureLatency(barePost, hubPost);
            if (p % 2 == 0)
            {
                bare = MeasureThroughput(barePost);
                hub = MeasureThroughput(hubPost);
            }
            else
            {
                hub = MeasureThroughput(hubPost);
                bare = MeasureThroughput(barePost);
            }
        }
        const long lost = lat.lost + bare.lost + hub.lost;
        const long reordered = lat.outOfOrder + bare.outOfOrder + hub.outOfOrder;
        problems += lost + reordered;
        hubLat.push_back(lat.hubNs);
        bareLat.push_back(lat.bareNs);
        latRatios.push_back(lat.hubNs / lat.bareNs);
        hubPut.push_back(hub.nsPerRecord);
        barePut.push_back(bare.nsPerRecord);
        std::printf("%-5d %14.0f %14.0f %16.1f %16.1f %6ld %8ld\n", p + 1, lat.hubNs, lat.bareNs,
                    hub.nsPerRecord, bare.nsPerRecord, lost, reordered);
        std::fflush(stdout);
    }
    std::printf("records lost or out of order: %ld\n", problems);
    std::printf("latency ratio per pair: min %.2f, max %.2f\n",
                *std::min_element(latRatios.begin(), latRatios.end()),
                *std::max_element(latRatios.begin(), latRatios.end()));
    std::printf("throughput ratio hub/bare: %.2f\n", Median(hubPut) / Median(barePut));
    std::printf("latency ratio hub/two chained bare hand-offs: %.2f\n", Median(latRatios));
    return problems == 0 ? 0 : 2;
}
