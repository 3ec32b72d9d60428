/*
 * Sends a single ICMP echo request and reduces whatever happens next to one of two answers, in use
 * or free. Ping parses the address, opens a socket through OpenIcmp, seals a 16-byte packet with
 * Checksum and then polls for a matching reply until a fixed deadline. Only silence up to that
 * deadline gives kFree; a failure at any step gives kInUse.
 */
#include "Ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int kInUse = 1;
constexpr int kFree = 0;

int OpenIcmp()
{
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// Sums the data as big-endian 16-bit words, so the caller leaves the packet's checksum field zero
// until the result is known.
uint16_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    // Folding the carries can itself carry, hence a loop: 0x1FFFF becomes 0x10000 and then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}
} // namespace

namespace PingStandIn
{
bool IcmpAvailable()
{
    const int fd = OpenIcmp();
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
} // namespace PingStandIn

extern "C" int Ping(const char* address)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (!address || ::inet_pton(AF_INET, address, &target.sin_addr) != 1)
        return kInUse;
    const int fd = OpenIcmp();
    if (fd < 0)
        return kInUse;

    static uint16_t sequence = 0;
    const uint16_t seq = ++sequence;
    uint8_t packet[16] = {};
    packet[0] = ICMP_ECHO;
    packet[6] = static_cast<uint8_t>(seq >> 8);
    packet[7] = static_cast<uint8_t>(seq);
    std::memcpy(packet + 8, "vistrel!", 8);
    const uint16_t sum = Checksum(packet, sizeof packet);
    // High byte first, matching the order in which Checksum read the words.
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
    {
        ::close(fd);
        return kInUse;
    }

    using Clock = std::chrono::steady_clock;
    // Set once for the whole wait: a datagram that does not match uses up time but cannot extend
    // it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(PingStandIn::kPingTimeoutMs);
    int result = kFree;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0)
        {
            // This includes a poll interrupted by a signal: the wait was not completed, so the
            // silence proves nothing.
            result = kInUse;
            break;
        }
        if (ready == 0)
            break;
        uint8_t reply[128];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got =
            ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0)
        {
            result = kInUse;
            break;
        }
        // The kernel hands this socket only echo replies to its own identifier.
        if (got >= 8 && reply[0] == ICMP_ECHOREPLY && reply[6] == packet[6] && reply[7] == packet[7] &&
            from.sin_addr.s_addr == target.sin_addr.s_addr)
        {
            result = kInUse;
            break;
        }
    }
    ::close(fd);
    return result;
}
