// Moves data between two SCT sockets and between two TCP sockets over the same impaired link (50 ms
// round trip, 8 Mbit/s, 0 %, 2 % and 10 % random loss, and 2 % of the time lost in fades of 12 ms), as
// bulk transfers and as paced messages, with SCT at its defaults, with its send buffer set to the
// link's bandwidth-delay product and with one that also covers the acknowledgement period and loss
// recovery (half a second of the link). Bulk goodput is measured after the first two seconds, once SCT's
// bandwidth estimate has climbed from its start value; the sender's estimate at the end is printed beside the
// link's packet rate. Prints SCT's goodput and p99 message latency as ratios to TCP's, the ratios last.
#include "p2p/transport/SCTEngine.h"
#include "p2p/transport/SCglobal.h"
#include "sim/impairedlink/ImpairedLink.h"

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
constexpr int kBulkSeconds = 8;
constexpr int kRampSeconds = 2; // not counted: SCT's estimate climbs from 100 packets a second meanwhile
constexpr size_t kBulkMessage = 8000;
// On the wire an SCT packet of the default size is 1448 + 28 bytes: the link's packet rate.
constexpr int kWirePacket = 1476;
constexpr int kLinkPacketsPerS = int(kRateBits / 8 / kWirePacket);
// Bandwidth-delay product of the link in bytes (above the option's 30 KiB floor), and a buffer of half
// a second of the link, which also covers the ACK period (up to 100 ms), the sending application's
// 70 ms retry step and the recovery of lost packets.
constexpr int kBdpBytes = int(kRateBits / 8 * uint64_t(2 * kOneWayDelayUs) / 1000000);
constexpr int kLargeBytes = int(kRateBits / 8 / 2);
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
    int64_t estimate = 0; // SCT sender's bandwidth estimate at the end, packets per second
};

// Counts what the reader got, and what it got after the ramp.
struct Progress
{
    int64_t start = nowUs();
    size_t total = 0;
    size_t afterRamp = 0;
    void add(size_t n)
    {
        total += n;
        if (nowUs() - start >= int64_t(kRampSeconds) * 1000000)
            afterRamp += n;
    }
    bool bulkDone() const { return nowUs() - start >= int64_t(kBulkSeconds) * 1000000; }
    double bulkGoodput() const { return double(afterRamp) / double(kBulkSeconds - kRampSeconds); }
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

    const size_t size = paced ? kPacedMessage : kBulkMessage;
    std::vector<int64_t> latencies;
    Progress progress;
    std::atomic<int> sentCount{-1}; // set when the writer is done
    std::thread reader(
        [&]
        {
            std::vector<char> buf(size);
            for (int i = 0; sentCount < 0 || i < sentCount; ++i)
            {
                uint32_t len = 0;
                if (!recvAll(peer, reinterpret_cast<char*>(&len), 4) || len != size ||
                    !recvAll(peer, buf.data(), len))
                    return;
                int64_t sent;
                std::memcpy(&sent, buf.data(), sizeof sent);
                latencies.push_back(nowUs() - sent);
                progress.add(len);
            }
        });
    int i = 0;
    for (; paced ? i < kPacedMessages : !progress.bulkDone(); ++i)
    {
        const std::string m = message(size);
        const uint32_t len = uint32_t(m.size());
        if (!sendAll(client, reinterpret_cast<const char*>(&len), 4) || !sendAll(client, m.data(), m.size()))
            break;
        if (paced)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPacedIntervalMs));
    }
    sentCount = i;
    // A bulk reader stops counting at the end of the measured time; what is still under way is not.
    if (!paced)
        shutdown(peer, SHUT_RDWR);
    reader.join();
    close(client);
    close(peer);
    close(server);
    return Result{paced ? 0 : progress.bulkGoodput(), p99(latencies),
                  !paced || progress.total == size_t(kPacedMessages) * size};
}

// ---- SCT ---------------------------------------------------------------------------------------------

// The sender's bandwidth estimate (packets per second), read under the engine mutex.
int64_t estimateOf(int id)
{
    sct::Engine& e = sct::engine();
    pthread_mutex_lock(&e.mutex);
    const sct::Socket* s = sct::findSocket(e, id);
    const int64_t v = s ? s->bandwidth : 0;
    pthread_mutex_unlock(&e.mutex);
    return v;
}

// sendBufferBytes 0: the default send buffer.
Result runSct(const ImpairedLink& link, bool paced, int sendBufferBytes, uint16_t port)
{
    const int udpB = link.socketIn(Side::B, SOCK_DGRAM);
    const int udpA = link.socketIn(Side::A, SOCK_DGRAM);
    const sockaddr_in sb = addr(Side::B, port), sa = addr(Side::A, port);
    bind(udpB, reinterpret_cast<const sockaddr*>(&sb), sizeof sb);
    bind(udpA, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    const int listener = SCTOpen();
    SCTBind(listener, udpB);
    const int client = SCTOpen();
    if (sendBufferBytes > 0)
    {
        SCTSetOption(listener, SCT_OPT_SNDBUF, sendBufferBytes);
        SCTSetOption(client, SCT_OPT_SNDBUF, sendBufferBytes);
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
        const size_t size = paced ? kPacedMessage : kBulkMessage;
        std::vector<int64_t> latencies;
        Progress progress;
        std::atomic<bool> giveUp{false};
        std::thread reader(
            [&]
            {
                std::vector<char> buf(size);
                const int64_t deadline = progress.start + int64_t(kRunLimitS) * 1000000;
                for (int i = 0; (paced ? i < kPacedMessages : !progress.bulkDone()) && nowUs() < deadline;)
                {
                    const int n = SCTRecvTimeOut(server, buf.data(), int(buf.size()), 200);
                    if (n == -1)
                        continue;
                    if (n != int(size))
                        break;
                    int64_t sent;
                    std::memcpy(&sent, buf.data(), sizeof sent);
                    latencies.push_back(nowUs() - sent);
                    progress.add(size_t(n));
                    ++i;
                }
                giveUp = true;
            });
        for (int i = 0; (!paced || i < kPacedMessages) && !giveUp;)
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
        r = Result{paced ? 0 : progress.bulkGoodput(), p99(latencies),
                   !paced || progress.total == size_t(kPacedMessages) * size, estimateOf(client)};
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

struct Case
{
    const char* name;
    double loss;
    bool bursts;
};

struct Row
{
    const Case* what;
    bool paced;
    Result tcp, sct[3];
};

const int kSctBuffers[3] = {0, kBdpBytes, kLargeBytes};
const char* const kSctNames[3] = {"SCT default", "SCT BDP buffer", "SCT 0.5 s buffer"};

std::string fmt(const Result& r, bool paced)
{
    char buf[80];
    if (paced)
        std::snprintf(buf, sizeof buf, "p99 %6.1f ms%s", r.p99LatencyMs, r.complete ? "" : " (incomplete)");
    else if (r.estimate > 0)
        std::snprintf(buf, sizeof buf, "%6.1f kB/s est %4lld", r.goodputBytesPerS / 1000,
                      static_cast<long long>(r.estimate));
    else
        std::snprintf(buf, sizeof buf, "%6.1f kB/s", r.goodputBytesPerS / 1000);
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
    std::printf("SCT vs TCP over an impaired link: %lld ms round trip, %.1f Mbit/s (%d SCT packets a "
                "second), queue %d packets; bulk goodput from %d s to %d s; SCT buffers: default 21 "
                "packets, BDP %d bytes, 0.5 s %d bytes; est: the SCT sender's bandwidth estimate at the end "
                "(packets a second)\n",
                static_cast<long long>(2 * kOneWayDelayUs / 1000), double(kRateBits) / 1e6, kLinkPacketsPerS,
                kQueuePackets, kRampSeconds, kBulkSeconds, kBdpBytes, kLargeBytes);
    // Bursts: fades of 12 ms on average (8 full-size packets at the link's rate) every 0.6 s, 2 % of
    // the time.
    static const Case cases[] = {
        {"0 %", 0.0, false}, {"2 %", 0.02, false}, {"10 %", 0.10, false}, {"2 % fades", 0.0, true}};
    std::vector<Row> rows;
    uint16_t port = 6000;
    for (const Case& c : cases)
    {
        config.lossRate = c.loss;
        config.burst = BurstLoss{};
        if (c.bursts)
        {
            config.burst.meanBadUs = 12000;
            config.burst.meanGoodUs = 12000 * 49;
        }
        config.seed = 7;
        link->setConfig(config);
        for (bool paced : {false, true})
        {
            Row row{&c, paced, {}, {}};
            const LinkStats before = link->stats();
            row.tcp = runTcp(*link, paced, port++);
            const LinkStats afterTcp = link->stats();
            for (int k = 0; k < 3; ++k)
                row.sct[k] = runSct(*link, paced, kSctBuffers[k], port++);
            const LinkStats after = link->stats();
            auto dropped = [](const LinkStats& a, const LinkStats& b)
            { return static_cast<unsigned long long>(b.lost + b.queueDrops - a.lost - a.queueDrops); };
            auto sent = [](const LinkStats& a, const LinkStats& b)
            {
                return static_cast<unsigned long long>(b.lost + b.forwarded + b.queueDrops - a.lost -
                                                       a.forwarded - a.queueDrops);
            };
            std::printf("loss %-10s %-6s TCP %-16s", c.name, paced ? "paced" : "bulk",
                        fmt(row.tcp, paced).c_str());
            for (int k = 0; k < 3; ++k)
                std::printf(" %s %-24s", kSctNames[k], fmt(row.sct[k], paced).c_str());
            std::printf(" (link drops: TCP %llu of %llu packets, SCT %llu of %llu)\n",
                        dropped(before, afterTcp), sent(before, afterTcp), dropped(afterTcp, after),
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
        std::printf("loss %-10s %-6s %-12s", r.what->name, r.paced ? "paced" : "bulk",
                    r.paced ? "p99 latency" : "goodput");
        for (int k = 0; k < 3; ++k)
            std::printf("   %s %.2f", kSctNames[k], ratio(r.sct[k]));
        std::printf("\n");
    }
    return 0;
}
