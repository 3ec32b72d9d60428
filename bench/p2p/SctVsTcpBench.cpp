// Moves data between two SCT sockets and between two TCP sockets over the same impaired link (50 ms
// round trip, rate-limited, 0 %, 2 % and 10 % loss), as bulk transfers and as paced messages, with SCT
// at its defaults and with its send buffer set to the link's bandwidth-delay product. Prints SCT's
// goodput and p99 message latency as ratios to TCP's, the ratios last.
#include "p2p/transport/SCglobal.h"
#include "platform/impairedlink/ImpairedLink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace impairedlink;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int64_t kOneWayDelayUs = 25000;
constexpr uint64_t kRateBits = 8000000; // 8 Mbit/s
constexpr int kQueuePackets = 100;
constexpr size_t kBulkBytes = 1500000;
constexpr size_t kBulkMessage = 8000;
constexpr int kPacedMessages = 150;
constexpr size_t kPacedMessage = 1000;
constexpr int kPacedIntervalMs = 10;
constexpr int kRunLimitS = 25;

int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

struct Result
{
    double goodputBytesPerS = 0;
    double p99LatencyMs = 0;
    bool complete = true;
};

double p99(std::vector<int64_t> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))]) / 1000.0;
}

sockaddr_in addr(Side side, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, ImpairedLink::address(side), &sa.sin_addr);
    sa.sin_port = htons(port);
    return sa;
}

// A message carries its send time (microseconds) in its first bytes, for the latency.
std::string message(size_t size)
{
    std::string m(size, 'm');
    const int64_t t = nowUs();
    std::memcpy(m.data(), &t, sizeof t);
    return m;
}

// ---- TCP ---------------------------------------------------------------------------------------------

bool sendAll(int fd, const char* p, size_t n)
{
    while (n)
    {
        const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool recvAll(int fd, char* p, size_t n)
{
    while (n)
    {
        const ssize_t k = recv(fd, p, n, 0);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

Result runTcp(const ImpairedLink& link, bool paced, uint16_t port)
{
    const int server = link.socketIn(Side::B, SOCK_STREAM);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = addr(Side::B, port);
    bind(server, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    listen(server, 1);
    const int client = link.socketIn(Side::A, SOCK_STREAM);
    timeval limit{kRunLimitS, 0};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(client, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return Result{0, 0, false};
    const int peer = accept(server, nullptr, nullptr);
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    const int count = paced ? kPacedMessages : int(kBulkBytes / kBulkMessage);
    const size_t size = paced ? kPacedMessage : kBulkMessage;
    std::vector<int64_t> latencies;
    size_t received = 0;
    const int64_t start = nowUs();
    std::thread reader(
        [&]
        {
            std::vector<char> buf(size);
            for (int i = 0; i < count; ++i)
            {
                uint32_t len = 0;
                if (!recvAll(peer, reinterpret_cast<char*>(&len), 4) || len != size ||
                    !recvAll(peer, buf.data(), len))
                    return;
                int64_t sent;
                std::memcpy(&sent, buf.data(), sizeof sent);
                latencies.push_back(nowUs() - sent);
                received += len;
            }
        });
    for (int i = 0; i < count; ++i)
    {
        const std::string m = message(size);
        const uint32_t len = uint32_t(m.size());
        if (!sendAll(client, reinterpret_cast<const char*>(&len), 4) || !sendAll(client, m.data(), m.size()))
            break;
        if (paced)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPacedIntervalMs));
    }
    reader.join();
    const double seconds = double(nowUs() - start) / 1e6;
    close(client);
    close(peer);
    close(server);
    return Result{double(received) / seconds, p99(latencies), received == size_t(count) * size};
}

// ---- SCT ---------------------------------------------------------------------------------------------

Result runSct(const ImpairedLink& link, bool paced, bool bdpBuffer, uint16_t port)
{
    const int udpB = link.socketIn(Side::B, SOCK_DGRAM);
    const int udpA = link.socketIn(Side::A, SOCK_DGRAM);
    const sockaddr_in sb = addr(Side::B, port), sa = addr(Side::A, port);
    bind(udpB, reinterpret_cast<const sockaddr*>(&sb), sizeof sb);
    bind(udpA, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    const int listener = SCTOpen();
    SCTBind(listener, udpB);
    const int client = SCTOpen();
    if (bdpBuffer)
    {
        // Bandwidth-delay product of the link in bytes, above the option's 30 KiB floor.
        const int bdp = int(kRateBits / 8 * uint64_t(2 * kOneWayDelayUs) / 1000000);
        const int bytes = std::max(bdp, 30720 + 2 * 1432);
        SCTSetOption(listener, SCT_OPT_SNDBUF, bytes);
        SCTSetOption(client, SCT_OPT_SNDBUF, bytes);
    }
    SCTListen(listener, 4);
    SCTBind(client, udpA);
    Result r{0, 0, false};
    int server = -1;
    if (SCTConnectTimeOut(client, ImpairedLink::address(Side::B), port, 10000) == 1)
    {
        for (int i = 0; i < 200 && (server = SCTAccept(listener, nullptr, nullptr)) <= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (server > 0)
    {
        const int count = paced ? kPacedMessages : int(kBulkBytes / kBulkMessage);
        const size_t size = paced ? kPacedMessage : kBulkMessage;
        std::vector<int64_t> latencies;
        size_t received = 0;
        const int64_t start = nowUs();
        std::atomic<bool> giveUp{false};
        std::thread reader(
            [&]
            {
                std::vector<char> buf(size);
                const int64_t deadline = start + int64_t(kRunLimitS) * 1000000;
                for (int i = 0; i < count && nowUs() < deadline;)
                {
                    const int n = SCTRecvTimeOut(server, buf.data(), int(buf.size()), 200);
                    if (n == -1)
                        continue;
                    if (n != int(size))
                        break;
                    int64_t sent;
                    std::memcpy(&sent, buf.data(), sizeof sent);
                    latencies.push_back(nowUs() - sent);
                    received += size_t(n);
                    ++i;
                }
                giveUp = true;
            });
        for (int i = 0; i < count && !giveUp;)
        {
            const std::string m = message(size);
            const int n = SCTSendTimeOut(client, m.data(), int(m.size()), 200);
            if (n == int(m.size()))
            {
                ++i;
                if (paced)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kPacedIntervalMs));
            }
            else if (n >= 0)
                break;
        }
        reader.join();
        const double seconds = double(nowUs() - start) / 1e6;
        r = Result{double(received) / seconds, p99(latencies), received == size_t(count) * size};
    }
    int l = listener, c = client, s = server;
    SCTClose(&c);
    if (s > 0)
        SCTClose(&s);
    SCTClose(&l);
    // The UDP sockets must outlive the engine's use of them: it has let go of a port once
    // SCTRecvMsgByPort reports that no entry has it.
    char scratch[64];
    for (int i = 0; i < 500 && (SCTRecvMsgByPort(port, scratch, sizeof scratch, nullptr) != 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(udpA);
    close(udpB);
    return r;
}

struct Row
{
    double loss;
    bool paced;
    Result tcp, sctDefault, sctBdp;
};

std::string fmt(const Result& r, bool paced)
{
    char buf[64];
    if (paced)
        std::snprintf(buf, sizeof buf, "p99 %7.1f ms%s", r.p99LatencyMs, r.complete ? "" : " (incomplete)");
    else
        std::snprintf(buf, sizeof buf, "%8.1f kB/s%s", r.goodputBytesPerS / 1000,
                      r.complete ? "" : " (incomplete)");
    return buf;
}
} // namespace

int main()
{
    std::string why;
    LinkConfig config;
    config.oneWayDelayUs = kOneWayDelayUs;
    config.rateBitsPerSec = kRateBits;
    config.queuePackets = kQueuePackets;
    auto link = ImpairedLink::create(config, &why);
    if (!link)
    {
        std::printf("SCT vs TCP: the impaired link cannot be made here (%s); nothing measured.\n",
                    why.c_str());
        return 0;
    }
    tarvik::startup();
    std::printf("SCT vs TCP over an impaired link: %lld ms round trip, %.1f Mbit/s, queue %d packets\n",
                static_cast<long long>(2 * kOneWayDelayUs / 1000), double(kRateBits) / 1e6, kQueuePackets);
    std::vector<Row> rows;
    uint16_t port = 6000;
    for (double loss : {0.0, 0.02, 0.10})
    {
        config.lossRate = loss;
        config.seed = 7;
        link->setConfig(config);
        for (bool paced : {false, true})
        {
            Row row{loss, paced, {}, {}, {}};
            const LinkStats before = link->stats();
            row.tcp = runTcp(*link, paced, port++);
            const LinkStats afterTcp = link->stats();
            row.sctDefault = runSct(*link, paced, false, port++);
            row.sctBdp = runSct(*link, paced, true, port++);
            const LinkStats after = link->stats();
            auto sent = [](const LinkStats& a, const LinkStats& b)
            {
                return static_cast<unsigned long long>(b.lost + b.forwarded + b.queueDrops - a.lost -
                                                       a.forwarded - a.queueDrops);
            };
            std::printf("loss %4.1f %% %-6s  TCP %-26s SCT default %-26s SCT BDP buffer %-26s"
                        " (link drops: TCP %llu of %llu packets, SCT %llu of %llu)\n",
                        loss * 100, paced ? "paced" : "bulk", fmt(row.tcp, paced).c_str(),
                        fmt(row.sctDefault, paced).c_str(), fmt(row.sctBdp, paced).c_str(),
                        static_cast<unsigned long long>(afterTcp.lost + afterTcp.queueDrops - before.lost -
                                                        before.queueDrops),
                        sent(before, afterTcp),
                        static_cast<unsigned long long>(after.lost + after.queueDrops - afterTcp.lost -
                                                        afterTcp.queueDrops),
                        sent(afterTcp, after));
            std::fflush(stdout);
            rows.push_back(row);
        }
    }
    tarvik::cleanup();

    std::printf("\nRatios SCT / TCP (goodput: above 1 is faster; p99 latency: below 1 is quicker)\n");
    for (const Row& r : rows)
    {
        auto ratio = [&](const Result& s)
        {
            const double a = r.paced ? s.p99LatencyMs : s.goodputBytesPerS;
            const double b = r.paced ? r.tcp.p99LatencyMs : r.tcp.goodputBytesPerS;
            return b > 0 ? a / b : 0.0;
        };
        std::printf("loss %4.1f %% %-6s %-12s SCT default %.2f   SCT BDP buffer %.2f\n", r.loss * 100,
                    r.paced ? "paced" : "bulk", r.paced ? "p99 latency" : "goodput", ratio(r.sctDefault),
                    ratio(r.sctBdp));
    }
    return 0;
}
