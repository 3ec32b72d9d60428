// Finding devices on the network and changing their addresses.
#include "SimHub.h"

#include "SimHubPrivate.h"

#include <cstdio>

namespace simdev
{

// A device with an empty protocol matches every search; the others need an exact match.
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
    // `%c` catches anything left over: "1.2.3.1234" reads 123 as the last number and '4' as the
    // tail, so five items match and the text is refused. "1.2.3" matches three.
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        return false;
    // Three digits still allow 999. `out` is written after this check, so a refused text leaves it
    // unchanged.
    if (v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255)
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v[i]);
    return true;
}

// Re-keys the device in the map under its new address and cuts the sessions it had there. False
// leaves everything untouched: a bad address or port, an unknown `from`, or an address another
// device holds. `mask` and `gateway` are stored as given, without parsing.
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
        // A change of mask or gateway alone keeps the sessions alive.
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
        // Taken out before the erase, which ends both `it` and `c`. This also serves a change of
        // port alone, where the same key is erased and added again.
        DeviceState state = std::move(it->second);
        d->devices.erase(it);
        state.config.address = address;
        state.config.port = port;
        d->devices[address] = std::move(state);
    }
    // The sinks run after the lock is released, so one may call back into the hub, for instance
    // Logout, which takes the same mutex.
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
        // Checked first because operator[] would add an empty session for an unknown number.
        if (!d->DeviceOf(session))
            return false;
        from = d->sessions[session].address;
    }
    return MoveDevice(from, address, port, mask, gateway);
}

} // namespace simdev
