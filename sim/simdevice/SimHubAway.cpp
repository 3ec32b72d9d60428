// Devices that go off the network for a time and logins that fail slowly, as a connect to a host that
// does not answer times out only after seconds.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <algorithm>

namespace simdev
{

int64_t SimHubPrivate::SimulationMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

bool SimHubPrivate::AwayAt(const DeviceConfig& device, int64_t ms)
{
    return std::any_of(device.away.begin(), device.away.end(),
                       [ms](const AwayTime& a)
                       { return ms >= a.fromMs && (a.untilMs < 0 || ms < a.untilMs); });
}

int64_t SimHubPrivate::FailDelayOf(const std::string& address) const
{
    auto it = devices.find(address);
    if (it == devices.end())
        it = std::find_if(devices.begin(), devices.end(),
                          [&address](const auto& e)
                          { return !address.empty() && e.second.config.cloudId == address; });
    if (it == devices.end())
        return loginFailDelayMs;
    const DeviceConfig& c = it->second.config;
    if (!AwayAt(c, SimulationMs()))
        return 0;
    return c.loginFailDelayMs >= 0 ? c.loginFailDelayMs : loginFailDelayMs;
}

// One thread for all devices: it sleeps until the next away time begins (or a device is given new
// ones) and disconnects the sessions of each device whose time began since it last looked.
void SimHubPrivate::WatchAwayTimes()
{
    std::lock_guard<std::mutex> watchLock(awayMutex);
    if (awayWorker)
    {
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
                    due = now + kIdleMs;
                    for (const auto& [address, dev] : devices)
                        for (const AwayTime& a : dev.config.away)
                        {
                            if (a.fromMs > awayToldMs && a.fromMs <= now)
                            {
                                if (gone.empty() || gone.back() != address)
                                    gone.push_back(address);
                            }
                            else if (a.fromMs > now)
                                due = std::min(due, a.fromMs);
                        }
                    awayToldMs = now;
                }
                for (const std::string& address : gone)
                {
                    TraceAway(address, "away");
                    TellSessions(address, DeviceEvent{true}, false);
                }
                waitMs = std::clamp<int64_t>(due - SimulationMs(), 0, kIdleMs);
            } while (self.WaitFor(static_cast<int>(waitMs)));
        });
    awayWorker->Start();
}

void SimHubPrivate::StopAwayWatch()
{
    std::unique_ptr<SimWorker> worker;
    {
        std::lock_guard<std::mutex> lock(awayMutex);
        worker = std::move(awayWorker);
    }
    worker.reset(); // joins; the worker takes `mutex` and calls sinks
}

// Each waiting login ends by its own deadline; the condition is notified only to end every wait at
// once, and the leaving login tells the hub's end only when it is the last, so an ending wait wakes
// no other.
void SimHubPrivate::WaitOutLoginDelay(int64_t ms)
{
    std::unique_lock<std::mutex> lock(delayMutex);
    const uint64_t round = delayRound;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, ms));
    const auto ended = [&] { return closing || delayRound != round; };
    ++delayedLogins;
    while (!ended())
    {
        if (delayCv.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
        if (!ended() && std::chrono::steady_clock::now() < deadline)
            ++delayIdleWakes;
    }
    --delayedLogins;
    // Under the lock: the hub's end waits for the last one to leave before the lock goes.
    if (closing && delayedLogins == 0)
        delayLeftCv.notify_all();
}

void SimHubPrivate::EndLoginWaits(bool forGood)
{
    std::unique_lock<std::mutex> lock(delayMutex);
    ++delayRound;
    closing = closing || forGood;
    delayCv.notify_all();
    if (forGood)
        delayLeftCv.wait(lock, [this] { return delayedLogins == 0; });
}

void SimHubPrivate::TraceSecond(int64_t now)
{
    if (now / 1000 == traceSecondMs / 1000)
        return;
    if (traceAttempts > 0)
    {
        fprintf(traceFile, "%lld logins %d ok %d most-at-once %d threads %d\n",
                static_cast<long long>(traceSecondMs / 1000 * 1000), traceAttempts, traceOk, traceMostRunning,
                static_cast<int>(traceThreads.size()));
        fflush(traceFile);
    }
    traceSecondMs = now;
    traceAttempts = traceOk = 0;
    traceMostRunning = traceRunning;
    traceThreads.clear();
}

void SimHubPrivate::TraceLoginBegins()
{
    if (!traceFile)
        return;
    std::lock_guard<std::mutex> lock(traceMutex);
    TraceSecond(SimulationMs());
    ++traceAttempts;
    traceMostRunning = std::max(traceMostRunning, ++traceRunning);
    traceThreads.insert(std::this_thread::get_id());
}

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

void SimHubPrivate::TraceAway(const std::string& address, const char* what)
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

int SimHub::DelayedLogins() const
{
    std::lock_guard<std::mutex> lock(d->delayMutex);
    return d->delayedLogins;
}

int64_t SimHub::LoginWaitWakes() const
{
    std::lock_guard<std::mutex> lock(d->delayMutex);
    return d->delayIdleWakes;
}

void SimHub::EndLoginWaits()
{
    d->EndLoginWaits(false);
}

} // namespace simdev
