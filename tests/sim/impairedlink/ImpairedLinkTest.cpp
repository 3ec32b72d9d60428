/*
 * These tests run real sockets across an impaired link and compare what arrives, and the link's
 * own counters, with the configured delay, loss, rate and queue. A test builds a LinkConfig,
 * creates the link through makeLink, skips itself when that gives null, and then opens sockets on
 * side A or B. The counters are polled against a deadline, because packets cross the link while
 * the test thread goes on. The burst statistics need no link at all: they drive LossDraw directly
 * with made-up packet times.
 */
#include "sim/impairedlink/ImpairedLink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace impairedlink;

namespace
{
sockaddr_in addressOf(Side side, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, ImpairedLink::address(side), &sa.sin_addr);
    sa.sin_port = htons(port);
    return sa;
}

// The caller owns the returned descriptor and closes it. A failed bind marks the test as failed
// but does not stop it, so the descriptor comes back either way.
int boundSocket(const ImpairedLink& link, Side side, int type, uint16_t port)
{
    const int fd = link.socketIn(side, type);
    const sockaddr_in sa = addressOf(side, port);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    EXPECT_EQ(0, bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    return fd;
}

// The count also takes in the entries for "." and ".." and the descriptor that opendir itself
// holds, so it is three too high: with only 0, 1 and 2 open it gives 6. The excess is the same on
// every call, so compare two results rather than using one alone. Zero means the directory could
// not be opened.
int openDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd"))
    {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

std::unique_ptr<ImpairedLink> makeLink(const LinkConfig& config)
{
    std::string why;
    auto link = ImpairedLink::create(config, &why);
    if (!link)
        std::cout << "impaired link not available: " << why << std::endl;
    return link;
}

// Sends ten datagrams from a to B and waits, until end at most, until the link has lost them all.
void sendTenAndSeeThemLost(const ImpairedLink& link, int a, const sockaddr_in& toB,
                           std::chrono::steady_clock::time_point end)
{
    for (int i = 0; i < 10; ++i)
        sendto(a, "x", 1, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB);
    while (link.stats().lost < 10 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // These are EXPECT checks because an ASSERT here would leave only this helper, not the test
    // that called it.
    EXPECT_EQ(10u, link.stats().lost);
    EXPECT_EQ(0u, link.stats().forwarded);
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test body itself.
#define SKIP_WITHOUT_LINK(link)                                                                              \
    if (!(link))                                                                                             \
    GTEST_SKIP() << "network namespaces or TUN devices cannot be made here"

TEST(ImpairedLink, CarriesUdpBothWaysAfterTheSetDelay)
{
    LinkConfig config;
    config.oneWayDelayUs = 20000;
    auto link = makeLink(config);
    SKIP_WITHOUT_LINK(link);
    const int a = boundSocket(*link, Side::A, SOCK_DGRAM, 4000);
    const int b = boundSocket(*link, Side::B, SOCK_DGRAM, 4001);
    const sockaddr_in toB = addressOf(Side::B, 4001);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(4, sendto(a, "ping", 4, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB));
    char buf[16];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    pollfd p{b, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 3000));
    ASSERT_EQ(4, recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len));
    // The answer goes to the sender address taken from the datagram, so the way back is tested
    // with what B really saw.
    ASSERT_EQ(4, sendto(b, "pong", 4, 0, reinterpret_cast<const sockaddr*>(&from), len));
    p = pollfd{a, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 3000));
    ASSERT_EQ(4, recv(a, buf, sizeof buf, 0));
    EXPECT_EQ("pong", std::string(buf, 4));
    // Two crossings of 20000 us make 40 ms. Only the lower bound is checked, since scheduling can
    // add time but not take it away.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(40)); // two crossings
    EXPECT_EQ(std::string(ImpairedLink::address(Side::A)), inet_ntoa(from.sin_addr));
    close(a);
    close(b);
}

TEST(ImpairedLink, CarriesTcp)
{
    auto link = makeLink(LinkConfig{});
    SKIP_WITHOUT_LINK(link);
    const int server = boundSocket(*link, Side::B, SOCK_STREAM, 5000);
    ASSERT_EQ(0, listen(server, 1));
    const int client = link->socketIn(Side::A, SOCK_STREAM);
    const sockaddr_in to = addressOf(Side::B, 5000);
    ASSERT_EQ(0, connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    const int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    const std::string data(200000, 'x');
    // Sending needs its own thread: send can block once the socket buffers are full, and only the
    // reads below empty them. MSG_NOSIGNAL turns a broken connection into an error return instead
    // of a signal that ends the process.
    std::thread writer(
        [&] { EXPECT_EQ(ssize_t(data.size()), send(client, data.data(), data.size(), MSG_NOSIGNAL)); });
    size_t got = 0;
    char buf[65536];
    // TCP keeps no message borders, so one recv may return any part of the 200000 bytes and the
    // parts are added up.
    while (got < data.size())
    {
        const ssize_t n = recv(accepted, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    writer.join();
    EXPECT_EQ(data.size(), got);
    close(client);
    close(accepted);
    close(server);
}

TEST(ImpairedLink, LosesAtTheSetRateAndDropsBeyondTheQueue)
{
    LinkConfig config;
    config.lossRate = 1.0;
    auto link = makeLink(config);
    SKIP_WITHOUT_LINK(link);
    const int a = boundSocket(*link, Side::A, SOCK_DGRAM, 4000);
    const sockaddr_in toB = addressOf(Side::B, 4001);
    // One deadline covers both phases, so the second has what the first left of the three seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    sendTenAndSeeThemLost(*link, a, toB, end);

    config.lossRate = 0;
    config.rateBitsPerSec = 80000; // 10 kB/s: a burst of 20 x 1000 bytes overflows a queue of 5
    config.queuePackets = 5;
    link->setConfig(config);
    const std::string big(1000, 'y');
    for (int i = 0; i < 20; ++i)
        sendto(a, big.data(), big.size(), 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB);
    // Every packet of the burst ends up either forwarded or dropped, so a sum of 20 means the link
    // is done with it. The first phase forwarded nothing, which is why the 5 can be checked
    // without subtracting.
    while (link->stats().forwarded + link->stats().queueDrops < 20 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(5u, link->stats().forwarded);
    EXPECT_EQ(15u, link->stats().queueDrops);
    close(a);
}

TEST(ImpairedLinkLoss, LosesInBurstsOfTheSetLengthAndShare)
{
    LossDraw draw;
    draw.useSeed(5);
    BurstLoss burst;
    burst.meanGoodUs = 24000;
    burst.meanBadUs = 1000; // 4 % of the time, in fades of 1 ms: 10 packets at one every 100 us
    int lost = 0, runs = 0;
    bool previous = false;
    const int packets = 1000000;
    for (int i = 0; i < packets; ++i)
    {
        // Time is only the number passed in: a million packets at 100 us stand for 100 s. A good
        // and a bad spell together average 25 ms, giving about 4000 fades and 40000 lost packets.
        const bool l = draw.lose(0.0, burst, int64_t(i) * 100);
        lost += l;
        // A run is counted at its first lost packet only, so lost divided by runs is the mean
        // burst length.
        runs += l && !previous;
        previous = l;
    }
    EXPECT_NEAR(0.04, double(lost) / packets, 0.005);
    EXPECT_NEAR(10.0, double(lost) / runs, 1.0);

    // Without bursts the draw is the plain random one: the same seed loses the same packets.
    LossDraw plain, again;
    plain.useSeed(9);
    again.useSeed(9);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(plain.lose(0.1), again.lose(0.1, BurstLoss{}, i));
}

TEST(ImpairedLink, ForwarderLosesInBurstsWhenTheyAreSet)
{
    LinkConfig config;
    config.burst.meanGoodUs = 1; // in a fade from the first packet on, for days
    // 2^40 us is about 12.7 days, far longer than the test runs.
    config.burst.meanBadUs = int64_t(1) << 40;
    auto link = makeLink(config);
    SKIP_WITHOUT_LINK(link);
    const int a = boundSocket(*link, Side::A, SOCK_DGRAM, 4000);
    sendTenAndSeeThemLost(*link, a, addressOf(Side::B, 4001),
                          std::chrono::steady_clock::now() + std::chrono::seconds(3));
    close(a);
}

TEST(ImpairedLink, LeavesNothingBehind)
{
    const int before = openDescriptors();
    {
        auto link = makeLink(LinkConfig{});
        SKIP_WITHOUT_LINK(link);
        // Without this check the test would also pass if the link were not seen to hold any
        // descriptors. The inner block destroys the link before the second count.
        EXPECT_GT(openDescriptors(), before);
    }
    EXPECT_EQ(before, openDescriptors()); // namespaces and devices lived only in these descriptors
}
} // namespace
