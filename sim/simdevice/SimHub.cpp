// The hub itself: its devices and their state, the workers it retires, the written-block state file
// and the alarm schedule.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace simdev
{

// ---- private helpers ------------------------------------------------------------------------------

DeviceState* SimHubPrivate::DeviceOf(int session)
{
    // Takes no lock itself, so the caller must hold the mutex, as FilesOf does, for as long as it
    // uses the returned pointer into the device table.
    auto s = sessions.find(session);
    // A disconnected session can still be in the table with its flag cleared; it counts as gone
    // here, just like an unknown id.
    if (s == sessions.end() || !s->second.alive->load())
        return nullptr;
    // Sessions refer to their device by address, so the device is looked up afresh on each call.
    auto d = devices.find(s->second.address);
    return d == devices.end() ? nullptr : &d->second;
}

const DeviceState* SimHubPrivate::DeviceOf(int session) const
{
    // The other overload only looks things up, so casting const away changes nothing in the hub.
    return const_cast<SimHubPrivate*>(this)->DeviceOf(session);
}

// Ends a worker from whichever thread asks. A thread cannot join itself, so a worker retired from
// inside its own sink call is parked in `retired`, and a later ReapRetired on another thread joins
// it. The caller must not hold the mutex: it is taken here, and the worker being joined may need
// it to finish.
void SimHubPrivate::Retire(std::unique_ptr<SimWorker> worker)
{
    if (!worker)
        return;
    if (worker->OnOwnThread())
    {
        worker->Stop(); // asks the body to end after this sink call returns
        std::lock_guard<std::mutex> lock(mutex);
        retired.push_back(std::move(worker));
        return;
    }
    worker.reset(); // joins
    // Also picks up workers that parked themselves earlier.
    ReapRetired();
}

void SimHubPrivate::ReapRetired()
{
    std::vector<std::unique_ptr<SimWorker>> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = retired.begin(); it != retired.end();)
        {
            // The calling worker may itself be on the list; it stays there for a later call from
            // another thread.
            if ((*it)->OnOwnThread())
            {
                ++it;
                continue;
            }
            done.push_back(std::move(*it));
            it = retired.erase(it);
        }
    }
    // A worker may be waiting for the mutex inside a sink call, so joining it under the lock could
    // hang both threads.
    done.clear(); // joins outside the lock
}

// Works for any of the media tables. The entry leaves the table under the lock, so of two callers
// stopping the same id only one gets the worker and the other gets false.
bool SimHubPrivate::StopMedia(std::map<int, Media>& table, int id)
{
    std::unique_ptr<SimWorker> worker;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = table.find(id);
        if (it == table.end())
            return false;
        worker = std::move(it->second.worker);
        table.erase(it);
    }
    Retire(std::move(worker)); // outside the lock
    return true;
}

std::vector<Recording> SimHubPrivate::FilesOf(int session, int channel, int type, bool pictures,
                                              const std::function<bool(const Recording&)>& inSpan) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const DeviceState* dev = DeviceOf(session);
    std::vector<Recording> out;
    if (!dev)
        return out;
    // Type 0 in the search matches every file, while a file of type 0 matches only such a search.
    // Pictures and recordings share one list and are told apart by the flag alone.
    for (const Recording& r : RecordingsOf(*dev))
        if (r.picture == pictures && r.channel == channel && inSpan(r) && (type == 0 || r.type == type))
            out.push_back(r);
    std::sort(out.begin(), out.end(),
              [](const Recording& a, const Recording& b) { return a.start < b.start; });
    return out;
}

int64_t SimHubPrivate::Now()
{
    return static_cast<int64_t>(time(nullptr));
}

// Without recordings set by a test, every channel has a half-hour recording at the start of each hour
// of yesterday and today (device time), whatever the time of day, so that a day's searches find the
// same files at any hour.
std::vector<Recording> SimHubPrivate::RecordingsOf(const DeviceState& dev) const
{
    // A list that was set wins even when it is empty, which gives a device without any recordings.
    if (dev.recordings)
        return *dev.recordings;
    std::vector<Recording> out;
    const time_t now = static_cast<time_t>(Now() + dev.clockOffset);
    struct tm day;
    localtime_r(&now, &day);
    // On the first of a month this gives day 0, which mktime turns into the last day of the month
    // before. The -1 below makes mktime work out for itself whether summer time applied at that
    // midnight.
    day.tm_mday -= 1;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const int64_t firstHour = static_cast<int64_t>(mktime(&day));
    const int channels = dev.config.analogChannels + dev.config.ipChannels;
    for (int ch = 0; ch < channels; ++ch)
        for (int h = 0; h < 48; ++h)
        {
            Recording r;
            r.channel = ch;
            // Hours count on from yesterday's midnight: on days without a clock change, h = 25 is
            // today's recording from 01:00 to 01:30.
            r.start = firstHour + h * 3600;
            r.end = r.start + 1800;
            r.type = 0;
            char name[64];
            // Names count channels from 1 while `channel` counts from 0, so channel 0 gives
            // "ch01_" and the start time. The start keeps the names within a channel distinct.
            snprintf(name, sizeof name, "ch%02d_%lld.h264", ch + 1, static_cast<long long>(r.start));
            r.fileName = name;
            // 65536 bytes for each of the 1800 seconds, 117964800 in all, which still fits an int.
            r.sizeBytes = 1800 * 65536;
            out.push_back(r);
        }
    return out;
}

// ---- the hub --------------------------------------------------------------------------------------

SimHub::SimHub() : d(std::make_unique<SimHubPrivate>())
{
    // Set before the device file is loaded, so that the blocks kept in the state file can be given
    // back to its devices.
    if (const char* state = getenv("VISTREL_SIMSTATE"))
        d->stateFile = state;
    if (const char* trace = getenv("VISTREL_SIMTRACE"))
        d->traceFile = fopen(trace, "a");
    LoadFile(DeviceFilePath());
}

void SimHub::SetStateFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->stateFile = path;
}

// One line a block: address, name space, number, channel, then the bytes in hex.
void SimHubPrivate::SaveState() const
{
    if (stateFile.empty())
        return;
    // Written to a side file first and renamed at the end, so an error halfway leaves the previous
    // state file as it was.
    const std::string part = stateFile + ".part";
    FILE* f = fopen(part.c_str(), "w");
    if (!f)
        return;
    bool ok = true;
    for (const auto& [address, dev] : devices)
        for (const auto& [key, bytes] : dev.blocks)
        {
            // The write stands before `&& ok`, so it runs even after an earlier failure, and one
            // failure keeps `ok` false to the end.
            ok = fprintf(f, "%s %s %d %d ", address.c_str(), std::get<0>(key).c_str(), std::get<1>(key),
                         std::get<2>(key)) > 0 &&
                 ok;
            for (uint8_t b : bytes)
                ok = fprintf(f, "%02x", b) > 0 && ok;
            ok = fputc('\n', f) != EOF && ok;
        }
    // Buffered data may reach the disk only on closing, so a full disk can first show here.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(part.c_str(), stateFile.c_str()) != 0)
        remove(part.c_str());
}

void SimHubPrivate::LoadState()
{
    if (stateFile.empty())
        return;
    std::ifstream in(stateFile);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string address, space, hex;
        int number = 0;
        int channel = 0;
        // A line with a missing field or half a byte at its end is skipped, and the remaining
        // lines are still read.
        if (!(fields >> address >> space >> number >> channel >> hex) || hex.size() % 2 != 0)
            continue;
        auto dev = devices.find(address);
        if (dev == devices.end())
            continue;
        std::vector<uint8_t> bytes(hex.size() / 2);
        bool valid = true;
        for (size_t i = 0; i < bytes.size() && valid; ++i)
        {
            char* end = nullptr;
            const std::string pair = hex.substr(2 * i, 2);
            // Two hex digits make a byte: "1f" gives 31 and leaves `end` on the terminator. In
            // "1g" the parse stops at the g, and the whole line is dropped rather than half a
            // block restored.
            bytes[i] = static_cast<uint8_t>(strtoul(pair.c_str(), &end, 16));
            valid = end && *end == '\0';
        }
        if (valid)
            dev->second.blocks[{space, number, channel}] = std::move(bytes);
    }
}

SimHub::~SimHub()
{
    d->StopAwayWatch();
    d->EndLoginWaits(true);
    ClearDevices();
    // Closed last, because the alarm worker writes to the trace until ClearDevices has joined it.
    if (d->traceFile)
        fclose(d->traceFile);
}

void SimHub::SetAlarmSchedule(const std::vector<ScheduledAlarm>& schedule)
{
    std::unique_ptr<SimWorker> old;
    {
        std::lock_guard<std::mutex> lock(d->scheduleMutex);
        // Moved out under the lock but joined after it, so a slow event sink does not block
        // AlarmSchedule meanwhile.
        old = std::move(d->scheduleWorker);
        d->schedule = schedule;
    }
    old.reset(); // joins; the worker raises events without the lock
    if (schedule.empty())
        return;
    // The worker has its own copy of the schedule, so it runs without scheduleMutex and a later
    // call cannot change the list under it.
    auto worker = std::make_unique<SimWorker>(
        [this, schedule](SimWorker& self)
        {
            // The worker sleeps until the next alarm of the schedule begins or ends; with none left,
            // in long waits until it is stopped.
            constexpr int64_t kIdleMs = 60000;
            const auto start = std::chrono::steady_clock::now();
            const auto elapsedMs = [start]
            {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                    .count();
            };
            std::vector<int64_t> nextOn;
            // In both lists -1 means nothing is planned: no further start in `nextOn`, no alarm
            // being held in `offAt`.
            std::vector<int64_t> offAt(schedule.size(), -1);
            for (const ScheduledAlarm& a : schedule)
                nextOn.push_back(a.firstMs);
            int64_t waitMs = 0;
            do
            {
                const int64_t now = elapsedMs();
                for (size_t i = 0; i < schedule.size(); ++i)
                {
                    const ScheduledAlarm& a = schedule[i];
                    DeviceEvent event;
                    event.kind = a.kind;
                    event.channel = a.channel;
                    // The end is handled before the start, so when both fall due in one pass the
                    // sinks hear the old alarm end before the new one begins.
                    if (offAt[i] >= 0 && now >= offAt[i])
                    {
                        event.active = false;
                        RaiseEvent(a.address, event);
                        offAt[i] = -1;
                    }
                    if (nextOn[i] >= 0 && now >= nextOn[i])
                    {
                        event.active = true;
                        RaiseEvent(a.address, event);
                        d->TraceEvent(a.address, "alarm");
                        // The hold counts from the actual start, but the next start from the
                        // planned one, so delays do not add up. With first 1000, period 5000 and
                        // hold 1000, an alarm raised late at 1003 ends at 2003 and the next is
                        // still due at 6000.
                        offAt[i] = now + a.holdMs;
                        nextOn[i] = a.periodMs > 0 ? nextOn[i] + a.periodMs : -1;
                    }
                }
                int64_t due = now + kIdleMs;
                for (size_t i = 0; i < schedule.size(); ++i)
                    for (int64_t at : {nextOn[i], offAt[i]})
                        if (at >= 0)
                            due = std::min(due, at);
                // The clock is read again because the sinks took time. A moment already past gives
                // a wait of 0, so missed starts are caught up one per pass.
                waitMs = std::max<int64_t>(0, due - elapsedMs());
            } while (self.WaitFor(static_cast<int>(waitMs)));
        });
    worker->Start();
    std::lock_guard<std::mutex> lock(d->scheduleMutex);
    d->scheduleWorker = std::move(worker);
}

std::vector<ScheduledAlarm> SimHub::AlarmSchedule() const
{
    std::lock_guard<std::mutex> lock(d->scheduleMutex);
    return d->schedule;
}

SimHub& SimHub::Instance()
{
    // Built on the first call, with the language making concurrent first calls wait; destroyed at
    // process exit, which ends the workers.
    static SimHub hub;
    return hub;
}

void SimHub::ClearDevices()
{
    // The schedule goes first, so its worker raises no more alarms while the tables are emptied.
    SetAlarmSchedule({});
    std::vector<std::unique_ptr<SimWorker>> workers;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Sessions end silently here: unlike RemoveDevice, no sink is told of a disconnect.
        for (auto& s : d->sessions)
            s.second.alive->store(false);
        for (auto* m : {&d->live, &d->playbacks, &d->downloads, &d->talks})
        {
            for (auto& e : *m)
                workers.push_back(std::move(e.second.worker));
            m->clear();
        }
        d->sessions.clear();
        d->devices.clear();
        d->portMappings.clear();
    }
    for (auto& w : workers)
        d->Retire(std::move(w)); // joins outside the lock: a sink may be calling into the hub
    // Needed even when no stream was running, since Retire reaps only when it is given a worker.
    d->ReapRetired();
    SetLoginFailDelay(0);
    d->EndLoginWaits(false);
}

// A device given an away time that covers the present drops off at once; the watch disconnects it
// when a later one begins.
void SimHub::AddDevice(const DeviceConfig& config)
{
    bool awayNow = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // An address already known keeps its existing state entry, and its configuration is
        // replaced; sessions at that address stay in the table.
        DeviceState& dev = d->devices[config.address];
        dev.config = config;
        SimHubPrivate::PrepareDevice(dev);
        awayNow = SimHubPrivate::AwayAt(config, d->SimulationMs());
    }
    if (config.away.empty())
        return;
    d->WatchAwayTimes();
    // Called after the lock is released, because TellSessions takes the same mutex.
    if (awayNow)
        d->TellSessions(config.address, DeviceEvent{true}, false);
}

// A removed device is gone before its sessions hear of it: a login that their disconnect sets off at
// once finds no device, as it would on the network.
bool SimHubPrivate::TellSessions(const std::string& address, const DeviceEvent& event, bool removeDevice,
                                 bool onlyIfAway)
{
    // Sinks are copied under the lock and called after it, since a sink may call back into the
    // hub, for example to log in again.
    std::vector<std::pair<int, EventSink>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto dev = devices.find(address);
        if (dev == devices.end())
            return false;
        // Checked again under the lock, as the device may have been given other away times since
        // the caller decided.
        if (onlyIfAway && !AwayAt(dev->second.config, SimulationMs()))
            return false;
        for (auto& s : sessions)
        {
            // Skipping ended sessions means that each hears of its disconnect only once.
            if (s.second.address != address || !s.second.alive->load())
                continue;
            targets.emplace_back(s.first, s.second.sink);
            // Cleared before any sink runs, so DeviceOf already refuses the session when its sink
            // hears the news. The entry itself stays in the table.
            if (event.disconnect)
                s.second.alive->store(false);
        }
        if (removeDevice)
            devices.erase(address);
    }
    for (auto& t : targets)
        if (t.second)
            t.second(t.first, event);
    // True says that the device was found, even if no session was there to be told.
    return true;
}

bool SimHub::RemoveDevice(const std::string& address)
{
    return d->TellSessions(address, DeviceEvent{true}, true);
}

bool SimHub::RaiseEvent(const std::string& address, const DeviceEvent& event)
{
    // An event with `disconnect` set ends the sessions but keeps the device, so they can log in
    // again.
    return d->TellSessions(address, event, false);
}

std::vector<DeviceConfig> SimHub::Devices() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<DeviceConfig> out;
    for (const auto& e : d->devices)
        out.push_back(e.second.config);
    return out;
}

bool SimHub::FindDevice(const std::string& address, DeviceConfig* out) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    if (it == d->devices.end())
        return false;
    // `out` may be null when only the device's existence matters.
    if (out)
        *out = it->second.config;
    return true;
}

void SimHub::SetClock(const std::string& address, int64_t deviceTime)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    // Keeps the difference, not the time, so the device's clock runs on: set to 4600 when the host
    // is at 1000, the offset is 3600 and ten seconds later the device shows 4610.
    if (it != d->devices.end())
        it->second.clockOffset = deviceTime - SimHubPrivate::Now();
}

int64_t SimHub::DeviceTime(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    return it == d->devices.end() ? 0 : SimHubPrivate::Now() + it->second.clockOffset;
}

void SimHub::SetRecordings(const std::string& address, const std::vector<Recording>& recordings)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    if (it != d->devices.end())
        it->second.recordings = recordings;
}

PtzState SimHub::GetPtzState(const std::string& address, int channel) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    if (it == d->devices.end())
        return {};
    // Uses find, so asking about a channel that was never moved adds no entry and gives the
    // default state.
    auto p = it->second.ptz.find(channel);
    return p == it->second.ptz.end() ? PtzState{} : p->second;
}

void SimHub::SetServiceReachable(bool reachable)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->serviceReachable = reachable;
}

bool SimHub::SetBlock(const std::string& address, const std::string& space, int number, int channel,
                      const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    if (it == d->devices.end())
        return false;
    it->second.blocks[{space, number, channel}] = bytes;
    return true;
}

int64_t SimHub::TalkBytesReceived(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
    return it == d->devices.end() ? 0 : it->second.talkBytes;
}

int SimHub::ActiveStreams() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counts table entries, so a stream whose session was disconnected still counts until its
    // entry is erased.
    return static_cast<int>(d->live.size());
}

int SimHub::ActiveSessions() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    int n = 0;
    for (const auto& s : d->sessions)
        n += s.second.alive->load() ? 1 : 0;
    return n;
}

} // namespace simdev
