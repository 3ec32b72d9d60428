#include "SimHub.h"

#include "SimHubPrivate.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace simdev
{

// ---- private helpers ------------------------------------------------------------------------------

DeviceState* SimHubPrivate::DeviceOf(int session)
{
    auto s = sessions.find(session);
    if (s == sessions.end() || !s->second.alive->load())
        return nullptr;
    auto d = devices.find(s->second.address);
    return d == devices.end() ? nullptr : &d->second;
}

const DeviceState* SimHubPrivate::DeviceOf(int session) const
{
    return const_cast<SimHubPrivate*>(this)->DeviceOf(session);
}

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
    ReapRetired();
}

void SimHubPrivate::ReapRetired()
{
    std::vector<std::unique_ptr<SimWorker>> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = retired.begin(); it != retired.end();)
        {
            if ((*it)->OnOwnThread())
            {
                ++it;
                continue;
            }
            done.push_back(std::move(*it));
            it = retired.erase(it);
        }
    }
    done.clear(); // joins outside the lock
}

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
    if (dev.recordings)
        return *dev.recordings;
    std::vector<Recording> out;
    const time_t now = static_cast<time_t>(Now() + dev.clockOffset);
    struct tm day;
    localtime_r(&now, &day);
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
            r.start = firstHour + h * 3600;
            r.end = r.start + 1800;
            r.type = 0;
            char name[64];
            snprintf(name, sizeof name, "ch%02d_%lld.h264", ch + 1, static_cast<long long>(r.start));
            r.fileName = name;
            r.sizeBytes = 1800 * 65536;
            out.push_back(r);
        }
    return out;
}

// ---- the hub --------------------------------------------------------------------------------------

SimHub::SimHub() : d(std::make_unique<SimHubPrivate>())
{
    if (const char* state = getenv("VISTREL_SIMSTATE"))
        d->stateFile = state;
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
    const std::string part = stateFile + ".part";
    FILE* f = fopen(part.c_str(), "w");
    if (!f)
        return;
    bool ok = true;
    for (const auto& [address, dev] : devices)
        for (const auto& [key, bytes] : dev.blocks)
        {
            ok = fprintf(f, "%s %s %d %d ", address.c_str(), std::get<0>(key).c_str(), std::get<1>(key),
                         std::get<2>(key)) > 0 &&
                 ok;
            for (uint8_t b : bytes)
                ok = fprintf(f, "%02x", b) > 0 && ok;
            ok = fputc('\n', f) != EOF && ok;
        }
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
            bytes[i] = static_cast<uint8_t>(strtoul(pair.c_str(), &end, 16));
            valid = end && *end == '\0';
        }
        if (valid)
            dev->second.blocks[{space, number, channel}] = std::move(bytes);
    }
}

SimHub::~SimHub()
{
    ClearDevices();
}

namespace
{
bool AlarmKindFromText(const char* text, AlarmKind* kind)
{
    static const std::pair<const char*, AlarmKind> kKinds[] = {
        {"AlarmInput", AlarmKind::AlarmInput}, {"Motion", AlarmKind::Motion},
        {"VideoLoss", AlarmKind::VideoLoss},   {"Tampering", AlarmKind::Tampering},
        {"DiskFull", AlarmKind::DiskFull},     {"DiskError", AlarmKind::DiskError}};
    for (const auto& k : kKinds)
    {
        if (text && strcmp(text, k.first) == 0)
        {
            *kind = k.second;
            return true;
        }
    }
    return false;
}
} // namespace

void SimHub::SetAlarmSchedule(const std::vector<ScheduledAlarm>& schedule)
{
    std::unique_ptr<SimWorker> old;
    {
        std::lock_guard<std::mutex> lock(d->scheduleMutex);
        old = std::move(d->scheduleWorker);
        d->schedule = schedule;
    }
    old.reset(); // joins; the worker raises events without the lock
    if (schedule.empty())
        return;
    auto worker = std::make_unique<SimWorker>(
        [this, schedule](SimWorker& self)
        {
            constexpr int kTickMs = 100;
            const auto start = std::chrono::steady_clock::now();
            std::vector<int64_t> nextOn;
            std::vector<int64_t> offAt(schedule.size(), -1);
            for (const ScheduledAlarm& a : schedule)
                nextOn.push_back(a.firstMs);
            do
            {
                const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
                for (size_t i = 0; i < schedule.size(); ++i)
                {
                    const ScheduledAlarm& a = schedule[i];
                    DeviceEvent event;
                    event.kind = a.kind;
                    event.channel = a.channel;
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
                        offAt[i] = now + a.holdMs;
                        nextOn[i] = a.periodMs > 0 ? nextOn[i] + a.periodMs : -1;
                    }
                }
            } while (self.WaitFor(kTickMs));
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
    static SimHub hub;
    return hub;
}

std::string SimHub::DeviceFilePath()
{
    if (const char* env = getenv("VISTREL_SIMDEVICES"))
        return env;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&SimHub::DeviceFilePath), &info) && info.dli_fname)
    {
        std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
        {
            path.erase(slash); // .../SDK/common
            const auto up = path.rfind('/');
            if (up != std::string::npos)
                return path.substr(0, up) + "/SimDevices.xml";
        }
    }
    return "SimDevices.xml";
}

namespace
{

DeviceKind KindFromText(const char* text)
{
    const std::string t = text ? text : "";
    if (t == "NVR")
        return DeviceKind::Nvr;
    if (t == "IPC")
        return DeviceKind::Ipc;
    if (t == "HVR")
        return DeviceKind::Hybrid;
    if (t == "IVR")
        return DeviceKind::Ivr;
    if (t == "MVR")
        return DeviceKind::Mvr;
    if (t == "DECODER")
        return DeviceKind::Decoder;
    return DeviceKind::Dvr;
}

void ReadInt(const TiXmlElement* e, const char* name, int* value)
{
    int v = 0;
    if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS)
        *value = v;
}

void ReadText(const TiXmlElement* e, const char* name, std::string* value)
{
    if (const char* v = e->Attribute(name))
        *value = v;
}

// Local midnight `daysBack` days before today plus "hh:mm:ss".
int64_t DayTime(int daysBack, const char* clock)
{
    int h = 0, m = 0, sec = 0;
    if (clock)
        sscanf(clock, "%d:%d:%d", &h, &m, &sec);
    const time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    t.tm_mday -= daysBack;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = sec;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

std::vector<Recording> ReadRecordings(const TiXmlElement* device)
{
    std::vector<Recording> out;
    for (const TiXmlElement* e = device->FirstChildElement(); e; e = e->NextSiblingElement())
    {
        const std::string tag = e->Value() ? e->Value() : "";
        if (tag != "Record" && tag != "Picture")
            continue;
        Recording r;
        r.picture = tag == "Picture";
        int day = 0;
        ReadInt(e, "day", &day);
        ReadInt(e, "channel", &r.channel);
        ReadInt(e, "type", &r.type);
        r.start = DayTime(day, e->Attribute(r.picture ? "time" : "start"));
        r.end = r.picture ? r.start + 1 : DayTime(day, e->Attribute("end"));
        char name[64];
        snprintf(name, sizeof name, r.picture ? "ch%02d_%lld.jpg" : "ch%02d_%lld_t%d.h264", r.channel + 1,
                 static_cast<long long>(r.start), r.type);
        r.fileName = name;
        ReadText(e, "name", &r.fileName);
        r.sizeBytes = r.picture ? 24 * 1024 : static_cast<int>((r.end - r.start) * 65536);
        ReadInt(e, "size", &r.sizeBytes);
        if (r.end >= r.start)
            out.push_back(r);
    }
    return out;
}

} // namespace

bool SimHub::LoadFile(const std::string& path)
{
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str()))
        return false;
    const TiXmlElement* root = doc.RootElement();
    if (!root)
        return false;
    for (const TiXmlElement* e = root->FirstChildElement("Device"); e; e = e->NextSiblingElement("Device"))
    {
        DeviceConfig c;
        ReadText(e, "name", &c.name);
        ReadText(e, "address", &c.address);
        ReadInt(e, "port", &c.port);
        ReadText(e, "cloudId", &c.cloudId);
        ReadText(e, "user", &c.user);
        ReadText(e, "password", &c.password);
        ReadText(e, "model", &c.model);
        ReadText(e, "firmware", &c.firmware);
        ReadText(e, "mac", &c.mac);
        ReadText(e, "mask", &c.mask);
        ReadText(e, "gateway", &c.gateway);
        ReadText(e, "channelNamePrefix", &c.channelNamePrefix);
        ReadText(e, "protocol", &c.protocol);
        if (const char* date = e->Attribute("buildDate"))
            sscanf(date, "%d-%d-%d %d:%d:%d", &c.buildYear, &c.buildMonth, &c.buildDay, &c.buildHour,
                   &c.buildMinute, &c.buildSecond);
        c.kind = KindFromText(e->Attribute("kind"));
        ReadInt(e, "analog", &c.analogChannels);
        ReadInt(e, "ip", &c.ipChannels);
        ReadInt(e, "outputs", &c.ipChannels); // a decoder's display outputs
        ReadInt(e, "alarmIn", &c.alarmInputs);
        ReadInt(e, "alarmOut", &c.alarmOutputs);
        ReadInt(e, "talk", &c.talkChannels);
        ReadInt(e, "audio", &c.audioChannels);
        ReadInt(e, "restriction", &c.restriction);
        ReadInt(e, "p2pState", &c.p2pState);
        int p2pConfig = 0;
        ReadInt(e, "p2pConfig", &p2pConfig);
        c.p2pConfig = p2pConfig != 0;
        ReadInt(e, "width", &c.width);
        ReadInt(e, "height", &c.height);
        ReadInt(e, "fps", &c.frameRate);
        if (c.address.empty())
            continue;
        AddDevice(c);
        std::vector<Recording> recordings = ReadRecordings(e);
        if (!recordings.empty())
            SetRecordings(c.address, recordings);
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->LoadState();
    }
    std::vector<ScheduledAlarm> schedule;
    for (const TiXmlElement* e = root->FirstChildElement("AlarmSchedule"); e;
         e = e->NextSiblingElement("AlarmSchedule"))
    {
        ScheduledAlarm a;
        int first = 0;
        int period = 0;
        int hold = 1;
        ReadText(e, "address", &a.address);
        ReadInt(e, "channel", &a.channel);
        ReadInt(e, "first", &first);
        ReadInt(e, "period", &period);
        ReadInt(e, "hold", &hold);
        if (a.address.empty() || !AlarmKindFromText(e->Attribute("kind"), &a.kind))
            continue;
        a.firstMs = first * 1000;
        a.periodMs = period * 1000;
        a.holdMs = hold * 1000;
        schedule.push_back(a);
    }
    if (!schedule.empty())
        SetAlarmSchedule(schedule);
    return true;
}

void SimHub::ClearDevices()
{
    SetAlarmSchedule({});
    std::vector<std::unique_ptr<SimWorker>> workers;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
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
    d->ReapRetired();
}

void SimHub::AddDevice(const DeviceConfig& config)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState& dev = d->devices[config.address];
    dev.config = config;
    SimHubPrivate::PrepareDevice(dev);
}

bool SimHub::RemoveDevice(const std::string& address)
{
    if (!RaiseEvent(address, DeviceEvent{true}))
        return false;
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->devices.erase(address) > 0;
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
    if (out)
        *out = it->second.config;
    return true;
}

bool SimHub::RaiseEvent(const std::string& address, const DeviceEvent& event)
{
    std::vector<std::pair<int, EventSink>> targets;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->devices.count(address))
            return false;
        for (auto& s : d->sessions)
        {
            if (s.second.address != address || !s.second.alive->load())
                continue;
            targets.emplace_back(s.first, s.second.sink);
            if (event.disconnect)
                s.second.alive->store(false);
        }
    }
    for (auto& t : targets)
        if (t.second)
            t.second(t.first, event);
    return true;
}

void SimHub::SetClock(const std::string& address, int64_t deviceTime)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->devices.find(address);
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

// ---- call log --------------------------------------------------------------------------------------

void SimHub::RecordCall(const SimCall& call)
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    d->calls.push_back(call);
    if (d->calls.size() > 4096)
        d->calls.erase(d->calls.begin(), d->calls.begin() + 1024);
}

std::vector<SimCall> SimHub::Calls() const
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    return d->calls;
}

std::vector<SimCall> SimHub::CallsOf(const std::string& function) const
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    std::vector<SimCall> out;
    for (const auto& c : d->calls)
        if (c.function == function)
            out.push_back(c);
    return out;
}

bool SimHub::LastCall(const std::string& function, SimCall* out) const
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    for (auto it = d->calls.rbegin(); it != d->calls.rend(); ++it)
        if (it->function == function)
        {
            if (out)
                *out = *it;
            return true;
        }
    return false;
}

void SimHub::ClearCalls()
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    d->calls.clear();
}

void SimHub::ForceResult(const std::string& function, int64_t value, int times)
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    for (int i = 0; i < times; ++i)
        d->forced[function].push_back(value);
}

bool SimHub::TakeForcedResult(const std::string& function, int64_t* value)
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    auto it = d->forced.find(function);
    if (it == d->forced.end() || it->second.empty())
        return false;
    *value = it->second.front();
    it->second.erase(it->second.begin());
    return true;
}

void SimHub::ClearForcedResults()
{
    {
        std::lock_guard<std::mutex> lock(d->callMutex);
        d->forced.clear();
        d->closedGates.clear();
    }
    d->gateCv.notify_all();
}

void SimHub::CloseGate(const std::string& function)
{
    std::lock_guard<std::mutex> lock(d->callMutex);
    d->closedGates.insert(function);
}

void SimHub::OpenGate(const std::string& function)
{
    {
        std::lock_guard<std::mutex> lock(d->callMutex);
        d->closedGates.erase(function);
    }
    d->gateCv.notify_all();
}

void SimHub::PassGate(const std::string& function)
{
    std::unique_lock<std::mutex> lock(d->callMutex);
    d->gateCv.wait_for(lock, std::chrono::seconds(10), [&] { return !d->closedGates.count(function); });
}

// ---- sessions --------------------------------------------------------------------------------------

int SimHub::Login(const std::string& address, int port, const std::string& user, const std::string& password,
                  EventSink sink, DeviceConfig* device, int* error)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = nullptr;
    if (address == "127.0.0.1")
    {
        auto m = d->portMappings.find(port);
        if (m != d->portMappings.end())
            for (auto& e : d->devices)
                if (!m->second.empty() && e.second.config.cloudId == m->second)
                    dev = &e.second;
    }
    if (!dev)
    {
        auto it = d->devices.find(address);
        if (it == d->devices.end())
            for (auto& e : d->devices) // a peer-to-peer login names the device by its cloud id
                if (!address.empty() && e.second.config.cloudId == address)
                    it = d->devices.find(e.first);
        if (it != d->devices.end() &&
            (it->second.config.port == port || it->second.config.cloudId == address))
            dev = &it->second;
    }
    if (!dev)
    {
        if (error)
            *error = 2;
        return 0;
    }
    if (dev->config.user != user || dev->config.password != password)
    {
        if (error)
            *error = 1;
        return 0;
    }
    const int id = d->nextId++;
    d->sessions[id] =
        Session{dev->config.address, std::move(sink), std::make_shared<std::atomic<bool>>(true)};
    if (device)
        *device = dev->config;
    if (error)
        *error = 0;
    return id;
}

bool SimHub::Logout(int session)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->sessions.find(session);
    if (it == d->sessions.end())
        return false;
    it->second.alive->store(false);
    d->sessions.erase(it);
    return true;
}

bool SimHub::SessionDevice(int session, DeviceConfig* out) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const DeviceState* dev = d->DeviceOf(session);
    if (!dev)
        return false;
    if (out)
        *out = dev->config;
    return true;
}

int SimHub::P2PState(const std::string& cloudId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (const auto& e : d->devices)
        if (!cloudId.empty() && e.second.config.cloudId == cloudId)
            return e.second.config.p2pState;
    return -1;
}

bool SimHub::CreateMappingService(const std::string& server, int port)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->serviceReachable && !server.empty() && port > 0;
}

int SimHub::AddPortMapping(const std::string& cloudId)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (const auto& e : d->devices)
        if (!cloudId.empty() && e.second.config.cloudId == cloudId && e.second.config.p2pState >= 0)
        {
            const int port = d->nextPort++;
            d->portMappings[port] = cloudId;
            return port;
        }
    return 0;
}

bool SimHub::RemovePortMapping(int localPort)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->portMappings.erase(localPort) > 0;
}

// ---- media -----------------------------------------------------------------------------------------

int SimHub::StartLive(int session, int channel, int streamIndex, DataSink sink)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || channel < 0 || channel >= dev->config.analogChannels + dev->config.ipChannels || !sink)
        return 0;
    const int id = d->nextId++;
    Media m;
    m.session = session;
    m.channel = channel;
    m.streamIndex = streamIndex;
    m.keyRequest = std::make_shared<std::atomic<bool>>(false);
    m.audio = std::make_shared<std::atomic<bool>>(false);
    m.worker = std::make_unique<SimWorker>(LiveBody(id, dev->config, channel, streamIndex, dev->clockOffset,
                                                    std::move(sink), d->sessions[session].alive, m.keyRequest,
                                                    m.audio));
    m.worker->Start();
    d->live[id] = std::move(m);
    return id;
}

bool SimHub::StopLive(int stream)
{
    return d->StopMedia(d->live, stream);
}

bool SimHub::RequestKeyFrame(int session, int channel, int streamIndex)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    bool any = false;
    for (auto& e : d->live)
        if (e.second.session == session && e.second.channel == channel && e.second.streamIndex == streamIndex)
        {
            e.second.keyRequest->store(true);
            any = true;
        }
    return any || d->DeviceOf(session) != nullptr;
}

bool SimHub::SetLiveAudio(int stream, bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->live.find(stream);
    if (it == d->live.end())
        return false;
    it->second.audio->store(on);
    return true;
}

std::vector<Recording> SimHub::FindRecordings(int session, int channel, int64_t start, int64_t end,
                                              int type) const
{
    // A recording counts when any of it falls in the span.
    return d->FilesOf(session, channel, type, false,
                      [&](const Recording& r) { return r.end >= start && r.start <= end; });
}

std::vector<Recording> SimHub::FindPictures(int session, int channel, int64_t start, int64_t end,
                                            int type) const
{
    return d->FilesOf(session, channel, type, true,
                      [&](const Recording& r) { return r.start >= start && r.start <= end; });
}

int SimHub::StartPlayback(int session, int channel, int64_t start, int64_t end, DataSink data,
                          ProgressSink progress)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || end < start || !data)
        return 0;
    const int id = d->nextId++;
    Media m;
    m.session = session;
    m.channel = channel;
    m.paused = std::make_shared<std::atomic<bool>>(false);
    m.speedSteps = std::make_shared<std::atomic<int>>(0);
    m.seekTo = std::make_shared<std::atomic<int64_t>>(INT64_MIN);
    m.worker =
        std::make_unique<SimWorker>(PlaybackBody(id, dev->config, channel, start, end, std::move(data),
                                                 std::move(progress), m.paused, m.speedSteps, m.seekTo));
    m.worker->Start();
    d->playbacks[id] = std::move(m);
    return id;
}

bool SimHub::PlaybackControl(int playback, PlaybackOp op, int64_t value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->playbacks.find(playback);
    if (it == d->playbacks.end())
        return false;
    Media& m = it->second;
    switch (op)
    {
    case PlaybackOp::Pause:
        m.paused->store(true);
        break;
    case PlaybackOp::Resume:
        m.paused->store(false);
        break;
    case PlaybackOp::Seek:
        m.seekTo->store(value);
        break;
    case PlaybackOp::Faster:
        m.speedSteps->store(std::min(4, m.speedSteps->load() + static_cast<int>(value > 0 ? value : 1)));
        break;
    case PlaybackOp::Slower:
        m.speedSteps->store(std::max(-4, m.speedSteps->load() - static_cast<int>(value > 0 ? value : 1)));
        break;
    }
    m.worker->Wake();
    return true;
}

bool SimHub::StopPlayback(int playback)
{
    return d->StopMedia(d->playbacks, playback);
}

int SimHub::StartDownload(int session, int channel, int64_t start, int64_t end, const std::string& path,
                          ProgressSink progress, const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || end < start || path.empty())
        return 0;
    const int id = d->nextId++;
    Media m;
    m.session = session;
    m.channel = channel;
    const Recording* picture = nullptr;
    const std::vector<Recording> files = fileName.empty() ? std::vector<Recording>() : d->RecordingsOf(*dev);
    for (const Recording& r : files)
        if (r.picture && r.channel == channel && r.fileName == fileName)
            picture = &r;
    m.worker = std::make_unique<SimWorker>(
        picture ? PictureDownloadBody(id, dev->config, *picture, path, std::move(progress))
                : DownloadBody(id, dev->config, channel, start, end, path, std::move(progress)));
    m.worker->Start();
    d->downloads[id] = std::move(m);
    return id;
}

bool SimHub::StopDownload(int download)
{
    return d->StopMedia(d->downloads, download);
}

// ---- PTZ -------------------------------------------------------------------------------------------

bool SimHub::Ptz(int session, int channel, PtzOp op, int a, int b, int c, bool stop)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || channel < 0 || channel >= dev->config.analogChannels + dev->config.ipChannels)
        return false;
    PtzState& p = dev->ptz[channel];
    switch (op)
    {
    case PtzOp::Move:
        p.lastCommand = "move";
        p.lastSpeed = c;
        p.moving = !stop;
        if (!stop)
        {
            p.pan += a * std::max(1, c);
            p.tilt += b * std::max(1, c);
        }
        break;
    case PtzOp::Zoom:
    case PtzOp::Focus:
    case PtzOp::Iris:
    {
        int& v = op == PtzOp::Zoom ? p.zoom : (op == PtzOp::Focus ? p.focus : p.iris);
        p.lastCommand = op == PtzOp::Zoom ? "zoom" : (op == PtzOp::Focus ? "focus" : "iris");
        p.lastSpeed = c;
        p.moving = !stop;
        if (!stop)
            v += a;
        break;
    }
    case PtzOp::PresetSet:
        p.lastCommand = "preset-set";
        p.presets[a] = {p.pan, p.tilt, p.zoom};
        break;
    case PtzOp::PresetGoto:
    {
        p.lastCommand = "preset-goto";
        auto it = p.presets.find(a);
        if (it == p.presets.end())
            return false;
        p.pan = it->second[0];
        p.tilt = it->second[1];
        p.zoom = it->second[2];
        break;
    }
    case PtzOp::PresetClear:
        p.lastCommand = "preset-clear";
        if (!p.presets.erase(a))
            return false;
        break;
    case PtzOp::CruiseAddPoint:
        p.lastCommand = "cruise-add";
        p.cruises[a].push_back(PtzPoint{b, c, 0});
        break;
    case PtzOp::CruiseRemovePoint:
    {
        p.lastCommand = "cruise-remove";
        auto it = p.cruises.find(a);
        if (it == p.cruises.end())
            return false;
        auto& pts = it->second;
        auto pt = std::find_if(pts.begin(), pts.end(), [b](const PtzPoint& x) { return x.preset == b; });
        if (pt == pts.end())
            return false;
        pts.erase(pt);
        break;
    }
    case PtzOp::CruiseDelete:
        p.lastCommand = "cruise-delete";
        p.cruises.erase(a);
        break;
    case PtzOp::CruiseRun:
        p.lastCommand = "cruise-run";
        p.runningCruise = a;
        break;
    case PtzOp::CruiseStop:
        p.lastCommand = "cruise-stop";
        p.runningCruise = -1;
        break;
    case PtzOp::AutoPanStart:
        p.lastCommand = "autopan-start";
        p.autoPan = true;
        break;
    case PtzOp::AutoPanStop:
        p.lastCommand = "autopan-stop";
        p.autoPan = false;
        break;
    case PtzOp::Function:
        p.lastCommand = "function";
        p.functions[a] = b;
        break;
    case PtzOp::AuxOn:
    case PtzOp::AuxOff:
        p.lastCommand = op == PtzOp::AuxOn ? "aux-on" : "aux-off";
        (a == 1 ? p.wiper : p.light) = op == PtzOp::AuxOn;
        break;
    }
    return true;
}

// ---- configuration, clock, talk, search ------------------------------------------------------------

bool SimHub::ReadBlock(int session, const std::string& space, int number, int channel,
                       std::vector<uint8_t>* out) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const DeviceState* dev = d->DeviceOf(session);
    if (!dev)
        return false;
    auto it = dev->blocks.find({space, number, channel});
    if (it == dev->blocks.end())
        return false;
    *out = it->second;
    return true;
}

bool SimHub::WriteBlock(int session, const std::string& space, int number, int channel,
                        const std::vector<uint8_t>& in)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev)
        return false;
    dev->blocks[{space, number, channel}] = in;
    d->SaveState();
    return true;
}

bool SimHub::SetDeviceTime(int session, int64_t deviceTime)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev)
        return false;
    dev->clockOffset = deviceTime - SimHubPrivate::Now();
    return true;
}

int64_t SimHub::SessionTime(int session) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const DeviceState* dev = d->DeviceOf(session);
    return dev ? SimHubPrivate::Now() + dev->clockOffset : 0;
}

int SimHub::StartTalk(int session, AudioSink sink)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    DeviceState* dev = d->DeviceOf(session);
    if (!dev || dev->config.talkChannels <= 0)
        return 0;
    const int id = d->nextId++;
    Media m;
    m.session = session;
    if (sink)
    {
        m.worker = std::make_unique<SimWorker>(TalkBody(id, std::move(sink), d->sessions[session].alive));
        m.worker->Start();
    }
    d->talks[id] = std::move(m);
    return id;
}

bool SimHub::SendTalk(int talk, const uint8_t* data, int length)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->talks.find(talk);
    if (it == d->talks.end() || !data || length <= 0)
        return false;
    DeviceState* dev = d->DeviceOf(it->second.session);
    if (!dev)
        return false;
    dev->talkBytes += length;
    return true;
}

bool SimHub::StopTalk(int talk)
{
    return d->StopMedia(d->talks, talk);
}

std::vector<DeviceConfig> SimHub::Search(const std::string& protocol) const
{
    std::vector<DeviceConfig> found;
    for (DeviceConfig& c : Devices())
        if (c.protocol.empty() || c.protocol == protocol)
            found.push_back(std::move(c));
    return found;
}

bool ParseDottedIpv4(const std::string& text, uint8_t out[4])
{
    // Digits and dots only: sscanf alone would take signs, spaces and leading text.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    unsigned v[4] = {};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        return false;
    if (v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255)
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v[i]);
    return true;
}

bool SimHub::MoveDevice(const std::string& from, const std::string& address, int port,
                        const std::string& mask, const std::string& gateway)
{
    uint8_t bytes[4];
    if (!ParseDottedIpv4(address, bytes) || port < 1 || port > 65535)
        return false;
    std::vector<std::pair<int, EventSink>> cut;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        auto it = d->devices.find(from);
        if (it == d->devices.end())
            return false;
        if (address != from && d->devices.count(address))
            return false; // somebody else answers there
        DeviceConfig& c = it->second.config;
        const bool moved = address != c.address || port != c.port;
        c.mask = mask;
        c.gateway = gateway;
        if (!moved)
            return true;
        for (auto& s : d->sessions)
        {
            if (s.second.address != from || !s.second.alive->load())
                continue;
            s.second.alive->store(false);
            cut.emplace_back(s.first, s.second.sink);
        }
        DeviceState state = std::move(it->second);
        d->devices.erase(it);
        state.config.address = address;
        state.config.port = port;
        d->devices[address] = std::move(state);
    }
    DeviceEvent gone;
    gone.disconnect = true;
    for (auto& s : cut)
        if (s.second)
            s.second(s.first, gone);
    return true;
}

bool SimHub::ChangeNetwork(const std::string& mac, const std::string& address, int port,
                           const std::string& mask, const std::string& gateway)
{
    std::string from;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (const auto& e : d->devices)
            if (!mac.empty() && e.second.config.mac == mac)
                from = e.first;
    }
    return !from.empty() && MoveDevice(from, address, port, mask, gateway);
}

bool SimHub::ChangeSessionNetwork(int session, const std::string& address, int port, const std::string& mask,
                                  const std::string& gateway)
{
    std::string from;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->DeviceOf(session))
            return false;
        from = d->sessions[session].address;
    }
    return MoveDevice(from, address, port, mask, gateway);
}

} // namespace simdev
