// Devices that go off the network for a time and logins that fail slowly, as a connect to a host that
// does not answer times out only after seconds.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace simdev
{

// Measures time in milliseconds from the hub's start on a steady clock and decides from it whether
// a device is away. One worker thread sleeps until the next away time begins and then tells the
// sessions of that device, while a login to an away device is given a delay by FailDelayOf that
// WaitOutLoginDelay can sit out. Devices and delays are read under mutex, but waiting logins sit
// in shards with locks of their own, so a slow login does not hold up the hub. StopAwayWatch joins
// the worker, and EndLoginWaits(true) returns once no login is waiting. Trace lines are written
// under traceMutex.
int64_t SimHubPrivate::SimulationMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// The start counts and the end does not: from 0 until 60000 is away at 59999 and back at 60000. A
// negative untilMs means there is no end.
bool SimHubPrivate::AwayAt(const DeviceConfig& device, int64_t ms)
{
    return std::any_of(device.away.begin(), device.away.end(),
                       [ms](const AwayTime& a)
                       { return ms >= a.fromMs && (a.untilMs < 0 || ms < a.untilMs); });
}

namespace
{
// The map key is tried first and the cloudId by a linear scan after it. An empty address skips the
// scan, since it would match the first device whose cloudId is empty. As a template it serves both
// the const and the non-const map.
template <class Devices> auto NamedIn(Devices& devices, const std::string& address)
{
    auto it = devices.find(address);
    if (it == devices.end() && !address.empty())
        it = std::find_if(devices.begin(), devices.end(),
                          [&address](const auto& e) { return e.second.config.cloudId == address; });
    return it;
}
} // namespace

std::map<std::string, DeviceState>::iterator SimHubPrivate::Named(const std::string& address)
{
    return NamedIn(devices, address);
}

// Call with mutex held, as LoginFailDelayMs does. An address that no device has gets the hub's own
// delay, like a host that does not answer.
int64_t SimHubPrivate::FailDelayOf(const std::string& address) const
{
    const auto it = NamedIn(devices, address);
    return it == devices.end() ? loginFailDelayMs : FailDelayOf(it->second.config, SimulationMs());
}

int64_t SimHubPrivate::FailDelayOf(const DeviceConfig& device, int64_t nowMs) const
{
    if (!AwayAt(device, nowMs))
        return 0;
    // Zero is a real setting and makes logins fail at once even while away; a negative value falls
    // back to the hub's delay.
    return device.loginFailDelayMs >= 0 ? device.loginFailDelayMs : loginFailDelayMs;
}

// One thread for all devices: it sleeps until the next away time begins (or a device is given new
// ones) and disconnects the sessions of each device whose time began since it last looked.
void SimHubPrivate::WatchAwayTimes()
{
    std::lock_guard<std::mutex> watchLock(awayMutex);
    if (awayWorker)
    {
        // The running worker may be asleep towards a start that is no longer the nearest, so it is
        // woken to scan the devices again.
        awayWorker->Wake();
        return;
    }
    awayWorker = std::make_unique<SimWorker>(
        [this](SimWorker& self)
        {
            constexpr int64_t kIdleMs = 60000;
            int64_t waitMs = 0;
            do
            {
                std::vector<std::string> gone;
                int64_t due = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    const int64_t now = SimulationMs();
                    // The wait is capped at a minute and shortened to the nearest start. At 5000
                    // with a start at 20000, due becomes 20000 and the worker sleeps about 15
                    // seconds.
                    due = now + kIdleMs;
                    for (const auto& [address, dev] : devices)
                        for (const AwayTime& a : dev.config.away)
                        {
                            // The window runs from just after the last look up to now, so a start
                            // falls into one pass and is told once. A start at or before
                            // awayToldMs is passed over.
                            if (a.fromMs > awayToldMs && a.fromMs <= now)
                            {
                                // The times of one device are visited in a row, so comparing with
                                // the last entry is enough to list it once.
                                if (gone.empty() || gone.back() != address)
                                    gone.push_back(address);
                            }
                            else if (a.fromMs > now)
                                due = std::min(due, a.fromMs);
                        }
                    awayToldMs = now;
                }
                // Told only while still away: the device may have been given new times meanwhile.
                for (const std::string& address : gone)
                {
                    {
                        // The lock covers just this check and is free again before the sessions
                        // are told. The list holds copies of the addresses, so a device removed in
                        // between is simply not found.
                        std::lock_guard<std::mutex> lock(mutex);
                        const auto dev = devices.find(address);
                        if (dev == devices.end() || !AwayAt(dev->second.config, SimulationMs()))
                            continue;
                    }
                    TraceEvent(address, "away");
                    TellSessions(address, DeviceEvent{true}, false, true);
                }
                // The clock is read again because telling the sessions took time; a start that has
                // passed meanwhile gives a wait of 0.
                waitMs = std::clamp<int64_t>(due - SimulationMs(), 0, kIdleMs);
            } while (self.WaitFor(static_cast<int>(waitMs)));
        });
    awayWorker->Start();
}

// Must not be called with mutex held: the worker needs it to finish its pass, and the join would
// never return.
void SimHubPrivate::StopAwayWatch()
{
    std::unique_ptr<SimWorker> worker;
    {
        std::lock_guard<std::mutex> lock(awayMutex);
        // Moving it out leaves awayWorker null, so the join happens outside awayMutex and a later
        // WatchAwayTimes can start a new worker.
        worker = std::move(awayWorker);
    }
    worker.reset(); // joins; the worker takes `mutex` and calls sinks
}

namespace
{
// Sleeps on `word` while it holds `expected`, until `deadline` (CLOCK_MONOTONIC); false once it is over.
bool SleepOnWord(std::atomic<uint32_t>& word, uint32_t expected, const timespec& deadline)
{
    // The kernel compares and sleeps on a plain 32-bit word, so the atomic must be nothing more
    // than that word.
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    // The bitset form takes an absolute deadline, so going back to sleep after an early wake does
    // not lengthen the wait. The kernel checks the word against expected before sleeping, so a
    // store made just before the call is not missed.
    const long r =
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG,
                expected, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    // An interrupted sleep or a word that has already changed also gives true; the caller has to
    // look at the word again.
    return !(r == -1 && errno == ETIMEDOUT);
}

// Waking one sleeper is enough, as each word belongs to one thread's waiter.
void WakeWord(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr,
            nullptr, 0);
}

// Must read the same clock that the futex deadline is measured on.
int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

// Each waiting login ends by its own deadline and wakes no other; EndLoginWaits ends every wait at
// once, and the hub's end waits for the last one to leave.
void SimHubPrivate::WaitOutLoginDelay(int64_t ms)
{
    // Threads are dealt to the shards in turn and keep theirs for life, which spreads many
    // simultaneous logins over several locks.
    static std::atomic<unsigned> nextShard{0};
    thread_local const unsigned shardOfThread = nextShard.fetch_add(1, std::memory_order_relaxed);
    // A thread sits in one delay at a time, so one waiter per thread will do. Its address is on
    // the list only until this method returns.
    thread_local DelayWaiter self;
    DelayShard& shard = delayShards[shardOfThread % kDelayShards];
    // Cleared before it is listed: once listed, EndLoginWaits may set it at any moment, and a
    // later reset would lose that.
    self.ended.store(0);
    {
        std::lock_guard<std::mutex> lock(shard.mutex);
        // After closing for good nobody joins the list, so it can only shrink and the closing
        // thread's wait comes to an end.
        if (shard.closing)
            return;
        shard.waiting.push_back(&self);
    }
    // A negative delay counts as 0. A deadline of 7250000000 ns splits into 7 s and 250000000 ns.
    const int64_t deadlineNs = MonotonicNs() + std::max<int64_t>(0, ms) * 1000000;
    const timespec deadline{time_t(deadlineNs / 1000000000), long(deadlineNs % 1000000000)};
    // Ends when the word is set or the deadline passes. A wake with neither reason is counted in
    // idleWakes, and the thread sleeps on towards the same deadline.
    while (self.ended.load() == 0 && SleepOnWord(self.ended, 0, deadline))
        if (self.ended.load() == 0 && MonotonicNs() < deadlineNs)
            shard.idleWakes.fetch_add(1);
    std::lock_guard<std::mutex> lock(shard.mutex);
    shard.waiting.erase(std::find(shard.waiting.begin(), shard.waiting.end(), &self));
    // Under the lock: the hub's end waits for the last one to leave before the lock goes.
    if (shard.closing && shard.waiting.empty())
        shard.leftCv.notify_all();
}

// With forGood false only the logins waiting now are let go and later ones wait as usual. Once
// closing is set it stays set.
void SimHubPrivate::EndLoginWaits(bool forGood)
{
    for (DelayShard& shard : delayShards)
    {
        std::lock_guard<std::mutex> lock(shard.mutex);
        shard.closing = shard.closing || forGood;
        for (DelayWaiter* waiter : shard.waiting)
        {
            // The store comes before the wake, so the woken thread finds 1 and leaves; the other
            // way round it could read 0 and go back to sleep.
            waiter->ended.store(1);
            WakeWord(waiter->ended);
        }
    }
    if (!forGood)
        return;
    // A second pass, so that the waits in every shard have been ended before this thread blocks on
    // the first one.
    for (DelayShard& shard : delayShards)
    {
        std::unique_lock<std::mutex> lock(shard.mutex);
        shard.leftCv.wait(lock, [&shard] { return shard.waiting.empty(); });
    }
}

// Call with traceMutex held. The sums of a second are written when the first login event of a
// later second arrives, so 4999 to 5000 writes a line and 4100 to 4900 does not. Seconds without
// attempts get no line.
void SimHubPrivate::TraceSecond(int64_t now)
{
    if (now / 1000 == traceSecondMs / 1000)
        return;
    if (traceAttempts > 0)
    {
        fprintf(traceFile, "%lld logins %d ok %d most-at-once %d threads %d\n",
                static_cast<long long>(traceSecondMs / 1000 * 1000), traceAttempts, traceOk, traceMostRunning,
                traceThreads);
        fflush(traceFile);
    }
    traceSecondMs = now;
    traceAttempts = traceOk = 0;
    // Logins still running carry over, so the new second's peak starts from them and not from 0.
    traceMostRunning = traceRunning;
    traceThreads = 0;
    // A new number makes every thread's countedIn stale at once, without having to reach into the
    // threads.
    ++traceSecondNumber;
}

void SimHubPrivate::TraceLoginBegins()
{
    if (!traceFile)
        return;
    std::lock_guard<std::mutex> lock(traceMutex);
    // The time is read under the lock, so seconds are closed in order.
    TraceSecond(SimulationMs());
    ++traceAttempts;
    traceMostRunning = std::max(traceMostRunning, ++traceRunning);
    // Each thread counts once a second: it keeps the number of the second it was last counted in.
    thread_local uint64_t countedIn = 0;
    if (countedIn != traceSecondNumber)
    {
        countedIn = traceSecondNumber;
        ++traceThreads;
    }
}

// Needs a TraceLoginBegins before it, or traceRunning drifts. A failed login lowers the running
// count and writes no line.
void SimHubPrivate::TraceLoginEnds(const std::string& address, bool ok)
{
    if (!traceFile)
        return;
    std::lock_guard<std::mutex> lock(traceMutex);
    const int64_t now = SimulationMs();
    TraceSecond(now);
    --traceRunning;
    if (!ok)
        return;
    ++traceOk;
    fprintf(traceFile, "%lld login-ok %s\n", static_cast<long long>(now), address.c_str());
    fflush(traceFile);
}

void SimHubPrivate::TraceEvent(const std::string& address, const char* what)
{
    if (!traceFile)
        return;
    std::lock_guard<std::mutex> lock(traceMutex);
    fprintf(traceFile, "%lld %s %s\n", static_cast<long long>(SimulationMs()), what, address.c_str());
    fflush(traceFile);
}

int64_t SimHub::SimulationMs() const
{
    return d->SimulationMs();
}

// Looks up by address alone, not by cloudId; an unknown address does not answer.
bool SimHub::Answers(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    return it != d->devices.end() && !SimHubPrivate::AwayAt(it->second.config, d->SimulationMs());
}

void SimHub::SetLoginFailDelay(int64_t ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->loginFailDelayMs = std::max<int64_t>(0, ms);
}

int64_t SimHub::LoginFailDelayMs(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->FailDelayOf(address);
}

// The shards are locked one after the other, so the sum is not a snapshot of one moment while
// logins come and go.
int SimHub::DelayedLogins() const
{
    int delayed = 0;
    for (SimHubPrivate::DelayShard& shard : d->delayShards)
    {
        std::lock_guard<std::mutex> lock(shard.mutex);
        delayed += int(shard.waiting.size());
    }
    return delayed;
}

int64_t SimHub::LoginWaitWakes() const
{
    int64_t wakes = 0;
    for (const SimHubPrivate::DelayShard& shard : d->delayShards)
        wakes += shard.idleWakes.load();
    return wakes;
}

void SimHub::EndLoginWaits()
{
    d->EndLoginWaits(false);
}

} // namespace simdev
