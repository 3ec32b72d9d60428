// The routed test network: broadcasts reach the LAN, the servers are reached through the router, and
// the servers see the client behind the router's address when address translation is set up.
#include "sim/impairedlink/NetLab.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace impairedlink;

namespace
{
sockaddr_in at(const char* address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, address, &sa.sin_addr);
    sa.sin_port = htons(port);
    return sa;
}

// Linux refuses a send to a broadcast address unless SO_BROADCAST is set, so each socket made here
// gets it. Port 0 lets the kernel pick a free port, which the other end learns from the sender of
// the first datagram. The caller closes the descriptor.
int bound(const NetLab& lab, NetLab::Node node, const char* address, uint16_t port)
{
    const int fd = lab.socketIn(node, SOCK_DGRAM);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    const sockaddr_in sa = at(address, port);
    EXPECT_EQ(0, bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
    return fd;
}

// One datagram within ms, with its sender; false on time-out.
bool receive(int fd, std::string& text, sockaddr_in& from, int ms = 3000)
{
    pollfd p{fd, POLLIN, 0};
    // Zero means time-out and -1 an error; both count as nothing received, and text and from stay
    // as they were.
    if (poll(&p, 1, ms) != 1)
        return false;
    char buf[256];
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return false;
    // The bytes carry no terminator, so the received length sets the size of the text. Anything
    // beyond 256 bytes of a datagram is cut off.
    text.assign(buf, size_t(n));
    return true;
}

std::string dotted(const sockaddr_in& a)
{
    char t[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, t, sizeof t);
    return t;
}

// There are two grades of failure. Without a lab the result is null and the tests skip; without
// address translation the lab is still returned, and a test that depends on translation has to ask
// natActive itself.
std::unique_ptr<NetLab> makeLab(const LinkConfig& config = {})
{
    std::string why;
    auto lab = NetLab::create(config, &why);
    if (!lab)
        std::cout << "test network not available: " << why << std::endl;
    else if (!lab->natActive())
        std::cout << "router without address translation: " << lab->natWhyNot() << std::endl;
    return lab;
}
} // namespace

TEST(NetLab, BroadcastFromTheClientReachesTheLanDevice)
{
    auto lab = makeLab();
    if (!lab)
        GTEST_SKIP() << "network namespaces or TUN devices cannot be made here";
    // The device listens on the wildcard address because a socket bound to its own unicast address
    // would not be given a datagram sent to 255.255.255.255.
    const int device = bound(*lab, NetLab::LanDevice, "0.0.0.0", 1500);
    const int client = bound(*lab, NetLab::Client, "0.0.0.0", 0);
    const sockaddr_in everyone = at("255.255.255.255", 1500);
    ASSERT_EQ(5,
              sendto(client, "hello", 5, 0, reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone));
    std::string text;
    sockaddr_in from{};
    ASSERT_TRUE(receive(device, text, from));
    EXPECT_EQ("hello", text);
    EXPECT_EQ(NetLab::address(NetLab::Client), dotted(from));
    // The answer goes back to the sender directly.
    ASSERT_EQ(3, sendto(device, "yes", 3, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from));
    ASSERT_TRUE(receive(client, text, from));
    EXPECT_EQ("yes", text);
    close(device);
    close(client);
}

TEST(NetLab, ServersSeeTheClientBehindTheRouter)
{
    auto lab = makeLab();
    if (!lab)
        GTEST_SKIP() << "network namespaces or TUN devices cannot be made here";
    const int server = bound(*lab, NetLab::Servers, NetLab::address(NetLab::Servers), 53);
    const int client = bound(*lab, NetLab::Client, "0.0.0.0", 0);
    const sockaddr_in to = at(NetLab::address(NetLab::Servers), 53);
    ASSERT_EQ(4, sendto(client, "ping", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    std::string text;
    sockaddr_in from{};
    ASSERT_TRUE(receive(server, text, from));
    // The expected sender is asked from the lab instead of being written down here, because this
    // test also runs when translation is not active.
    EXPECT_EQ(lab->clientSeenAddress(), dotted(from));
    ASSERT_EQ(4, sendto(server, "pong", 4, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from));
    sockaddr_in back{};
    ASSERT_TRUE(receive(client, text, back));
    EXPECT_EQ("pong", text);
    // The client must see the answer coming from the address it wrote to, whatever happened to the
    // packet on the way.
    EXPECT_EQ(NetLab::address(NetLab::Servers), dotted(back));
    close(server);
    close(client);
}

TEST(NetLab, TheNatLetsInOnlyWhatTheClientOpened)
{
    auto lab = makeLab();
    if (!lab || !lab->natActive())
        GTEST_SKIP() << "no router with address translation here";
    const int server = bound(*lab, NetLab::Servers, NetLab::address(NetLab::Servers), 7000);
    // The stranger shares the server's address and differs only in its port, so a router that
    // compared addresses alone would let it through and fail the test.
    const int stranger = bound(*lab, NetLab::Servers, NetLab::address(NetLab::Servers), 7001);
    const int client = bound(*lab, NetLab::Client, "0.0.0.0", 0);
    const sockaddr_in to = at(NetLab::address(NetLab::Servers), 7000);
    // The client has to send first: this datagram creates the mapping, and its arrival tells the
    // server the outside address and port kept in mapped.
    ASSERT_EQ(4, sendto(client, "open", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    std::string text;
    sockaddr_in mapped{};
    ASSERT_TRUE(receive(server, text, mapped));
    // Another port of the servers cannot use the mapping the client made toward port 7000.
    ASSERT_EQ(4, sendto(stranger, "sneak", 4, 0, reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped));
    sockaddr_in from{};
    // Silence for 300 ms counts as blocked. Should the unwanted datagram arrive later, the next
    // receive would return "sneak" and the comparison with "okay" would fail.
    EXPECT_FALSE(receive(client, text, from, 300));
    ASSERT_EQ(4, sendto(server, "okay", 4, 0, reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped));
    ASSERT_TRUE(receive(client, text, from));
    EXPECT_EQ("okay", text);
    close(server);
    close(stranger);
    close(client);
}

TEST(NetLab, LossDropsAShareOfThePackets)
{
    LinkConfig config;
    config.lossRate = 0.5;
    // A fixed seed starts the random draws from the same point in each run.
    config.seed = 7;
    auto lab = makeLab(config);
    if (!lab)
        GTEST_SKIP() << "network namespaces or TUN devices cannot be made here";
    const int server = bound(*lab, NetLab::Servers, NetLab::address(NetLab::Servers), 9000);
    const int client = bound(*lab, NetLab::Client, "0.0.0.0", 0);
    const sockaddr_in to = at(NetLab::address(NetLab::Servers), 9000);
    for (int i = 0; i < 100; ++i)
        sendto(client, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int got = 0;
    std::string text;
    sockaddr_in from{};
    // Loss leaves the number of arrivals open, so the loop reads until nothing has come for 300
    // ms.
    while (receive(server, text, from, 300))
        ++got;
    // Two hops at 50 % each: about a quarter arrives.
    EXPECT_GT(got, 5);
    // With 100 packets and a chance of 0.5 x 0.5 = 0.25, about 25 arrive, with a standard
    // deviation near 4. The limits of 5 and 60 lie far outside that.
    EXPECT_LT(got, 60);
    // The first hop alone is expected to lose about 50, so the limit of 20 leaves wide room.
    EXPECT_GT(lab->stats().lost, 20u);
    close(server);
    close(client);
}
