// The client side of the simulated peers' own tests: a TCP connection on 127.0.0.1 and a bounded read.
#pragma once

#include "sim/zelkpeers/PeerWire.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace peerclient
{
using Bytes = std::vector<uint8_t>;

// A connection to the port on 127.0.0.1; -1 when there is none.
inline int connectTo(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = zelkpeers::wire::endpoint("127.0.0.1", port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Reads until `size` bytes came, the peer closed, or five seconds passed.
inline Bytes receive(int fd, size_t size)
{
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < size && std::chrono::steady_clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        uint8_t buf[4096];
        const ssize_t n = recv(fd, buf, std::min(sizeof buf, size - got.size()), 0);
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}
} // namespace peerclient
