// Logins and their sessions, peer-to-peer port mappings, and a session's configuration blocks and clock.
#include "SimHub.h"

#include "SimHubPrivate.h"

namespace simdev
{

// Returns a session number, or 0 with `error` set: 1 for a wrong user or password, 2 when no
// device answers at that address and port or it is away. `device` and `error` may be null.
int SimHub::Login(const std::string& address, int port, const std::string& user, const std::string& password,
                  EventSink sink, DeviceConfig* device, int* error)
{
    // Counted for the login trace from start to end, the wait of a failing one included.
    struct Traced
    {
        SimHubPrivate& d;
        std::string address;
        bool ok = false;
        // Runs on every return path, after the inner block has released the hub's lock.
        ~Traced() { d.TraceLoginEnds(address, ok); }
    } traced{*d, address};
    d->TraceLoginBegins();
    int64_t failDelayMs = 0;
    std::string refusedAway; // the device is there but away: the attempt is traced
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        DeviceState* dev = nullptr;
        // On loopback the port stands for a device: AddPortMapping handed it out for a cloud id,
        // and the device with that id is taken. An unmapped port falls through to the lookup by
        // address.
        if (address == "127.0.0.1")
        {
            auto m = d->portMappings.find(port);
            if (m != d->portMappings.end())
                for (auto& e : d->devices)
                    if (!m->second.empty() && e.second.config.cloudId == m->second)
                        dev = &e.second;
        }
        // Looked up once: a site that does not answer comes here hundreds of times a second.
        const auto named = dev ? d->devices.end() : d->Named(address);
        // Reached by its address, a device must also be asked on its own port; reached by its
        // cloud id, any port will do.
        if (named != d->devices.end() &&
            (named->second.config.port == port || named->second.config.cloudId == address))
            dev = &named->second;
        const int64_t nowMs = d->SimulationMs();
        // An away device is dropped here and ends like a missing one, with error 2, even if the
        // password is wrong too. The delay is its own, as it is for a known device asked on the
        // wrong port; an unknown address gets the hub's general delay.
        if (dev && SimHubPrivate::AwayAt(dev->config, nowMs))
        {
            failDelayMs = d->FailDelayOf(dev->config, nowMs);
            refusedAway = dev->config.address;
            dev = nullptr;
        }
        else if (!dev)
            failDelayMs =
                named == d->devices.end() ? d->loginFailDelayMs : d->FailDelayOf(named->second.config, nowMs);
        // Wrong credentials are answered at once, without the failure delay.
        if (dev && (dev->config.user != user || dev->config.password != password))
        {
            if (error)
                *error = 1;
            return 0;
        }
        if (dev)
        {
            // The session keeps the device's own address, not the loopback or cloud id the caller
            // may have used, because MoveDevice finds the sessions to cut by it. The alive flag is
            // shared, so a holder of the pointer still sees it cleared after the session is
            // erased.
            const int id = d->nextId++;
            d->sessions[id] =
                Session{dev->config.address, std::move(sink), std::make_shared<std::atomic<bool>>(true)};
            if (device)
                *device = dev->config;
            if (error)
                *error = 0;
            traced.address = dev->config.address;
            traced.ok = true;
            return id;
        }
    }
    if (!refusedAway.empty())
        d->TraceEvent(refusedAway, "login-away");
    if (failDelayMs > 0)
        d->WaitOutLoginDelay(failDelayMs); // without the hub's lock: other logins go on meanwhile
    if (error)
        *error = 2;
    return 0;
}

// Looks in the session table itself, so a session already cut by MoveDevice can still be logged
// out. A second call for the same number returns false.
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

// `out` may be null when the caller just wants to know whether the session has a device.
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

// An empty id matches nothing, even though devices without a cloud id hold an empty one too.
int SimHub::P2PState(const std::string& cloudId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (const auto& e : d->devices)
        if (!cloudId.empty() && e.second.config.cloudId == cloudId)
            return e.second.config.p2pState;
    return -1;
}

// Nothing is created or stored: the result tells whether the service can be reached and the
// arguments are usable.
bool SimHub::CreateMappingService(const std::string& server, int port)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->serviceReachable && !server.empty() && port > 0;
}

// Each successful call takes a new port, even for an id that is already mapped. Only the id is
// stored and Login resolves it, so a mapping still holds after the device changes its address. 0
// means no mapping.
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

// False for a block the device does not have, with `out` untouched. Here `out` must not be null.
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

// Adds the block or replaces it whole, then saves the state with the lock still held.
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

// The clock is kept as a difference so that it goes on running: set to 1000 when Now() is 900, the
// offset is 100, and SessionTime gives 1050 when Now() is 950.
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

} // namespace simdev
