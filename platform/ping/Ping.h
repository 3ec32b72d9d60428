// Stands in for Ping.dll, which the device page's one-key IPC address change calls to find a free
// address: Ping(address) sends one ICMP echo to a dotted IPv4 address and gives 0 when nobody
// answered within kPingTimeoutMs, anything else when someone did or when it could not check (bad
// text, no ICMP socket, nowhere to send), so that an address is never taken for free by mistake.
// It uses an unprivileged ICMP datagram socket and never runs a program.
#pragma once

#ifdef __cplusplus
extern "C"
{
#endif

    int Ping(const char* address);

#ifdef __cplusplus
}

namespace PingStandIn
{
constexpr int kPingTimeoutMs = 300;
// True when this process may open an unprivileged ICMP socket (net.ipv4.ping_group_range).
bool IcmpAvailable();
} // namespace PingStandIn
#endif
