// What the SCT tests share: an engine started for each test, UDP sockets on 127.0.0.1, a raw peer
// that reads and writes SCT datagrams word by word, and bounded waits.
#pragma once

#include "p2p/transport/SCglobal.h"
#include "LoopTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace scttest
{
inline int udpSocket()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return s;
}

inline uint16_t portOf(int udp)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(udp, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

inline sockaddr_in loopbackAddr(uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

template <class Pred> bool waitFor(Pred pred, int ms = 3000) { return looptest::waitFor(pred, ms); }

inline int status(int id)
{
    int v = 0;
    SCTGetOption(id, SCT_OPT_STATUS, &v);
    return v;
}

// One SCT datagram as host-order words (header and body) plus the raw bytes.
struct Datagram
{
    std::vector<uint8_t> bytes;
    sockaddr_in from{};
    uint32_t word(int i) const
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        return ntohl(v);
    }
    bool control() const { return bytes.size() >= 4 && (word(0) & 0x80000000u); }
    int type() const { return int((word(0) >> 16) & 0x7fff); }
};

inline std::vector<uint8_t> words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> out;
    for (uint32_t v : w)
    {
        const uint32_t be = htonl(v);
        const auto* p = reinterpret_cast<const uint8_t*>(&be);
        out.insert(out.end(), p, p + 4);
    }
    return out;
}

// A UDP socket on 127.0.0.1 that plays the other side by hand.
struct RawPeer
{
    int fd = udpSocket();
    ~RawPeer() { close(fd); }
    uint16_t port() const { return portOf(fd); }

    void sendTo(uint16_t port, const std::vector<uint8_t>& bytes) const
    {
        const sockaddr_in to = loopbackAddr(port);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // The next datagram that satisfies the filter, within the time limit.
    template <class Filter> bool receive(Datagram& d, Filter keep, int ms = 3000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0)
                continue;
            uint8_t buf[2048];
            socklen_t len = sizeof d.from;
            const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&d.from), &len);
            if (n < 0)
                continue;
            d.bytes.assign(buf, buf + n);
            if (keep(d))
                return true;
        }
    }
    bool receive(Datagram& d, int ms = 3000) const
    {
        return receive(
            d, [](const Datagram&) { return true; }, ms);
    }
};

// Starts the engine for each test and stops it afterwards, so that no test sees another's sockets.
struct EngineFixture : testing::Test
{
    std::vector<int> udps;

    void SetUp() override { tarvik::startup(); }
    void TearDown() override
    {
        tarvik::cleanup();
        for (int u : udps)
            close(u);
    }

    int newUdp()
    {
        udps.push_back(udpSocket());
        return udps.back();
    }

    // A bound SCT socket over a new UDP socket.
    int boundSocket(int* udpOut = nullptr)
    {
        const int udp = newUdp();
        const int id = SCTOpen();
        EXPECT_GT(id, 0);
        EXPECT_EQ(1, SCTBind(id, udp));
        if (udpOut)
            *udpOut = udp;
        return id;
    }

    struct Pair
    {
        int listener = 0, client = 0, server = 0;
        int listenerUdp = -1, clientUdp = -1;
    };

    // A listener and a client in this process, connected over 127.0.0.1.
    Pair connectedPair(int sendBufferBytes = 0)
    {
        Pair p;
        p.listener = boundSocket(&p.listenerUdp);
        p.client = boundSocket(&p.clientUdp);
        if (sendBufferBytes)
        {
            SCTSetOption(p.listener, SCT_OPT_SNDBUF, sendBufferBytes);
            SCTSetOption(p.client, SCT_OPT_SNDBUF, sendBufferBytes);
        }
        EXPECT_EQ(1, SCTListen(p.listener, 8));
        SCTConnectNoBlock(p.client, "127.0.0.1", portOf(p.listenerUdp));
        EXPECT_TRUE(waitFor([&] { return status(p.client) == SCT_CONNECTED; }));
        sockaddr_in peer{};
        int len = 0;
        EXPECT_TRUE(waitFor(
            [&]
            {
                p.server = SCTAccept(p.listener, reinterpret_cast<sockaddr*>(&peer), &len);
                return p.server > 0;
            }));
        return p;
    }
};
} // namespace scttest
