// The ping stand-in: texts that are no IPv4 address count as in use; in a private network of
// its own (a new network namespace with loopback up, 10.77.0.1 on it, a route of 10.77.0.0/24
// over it and unprivileged ICMP allowed there) an answering host is in use, a silent address in a reachable
// subnet is free, and an address without a route cannot be checked, so counts as in use. Where
// the test may not make such a network it says so and skips.
#include "Ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace
{
bool SetAddress(int fd, unsigned long request, const char* name, const char* address)
{
    ifreq req{};
    std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    auto* in = reinterpret_cast<sockaddr_in*>(&req.ifr_addr);
    in->sin_family = AF_INET;
    return ::inet_pton(AF_INET, address, &in->sin_addr) == 1 && ::ioctl(fd, request, &req) == 0;
}

// Moves this test process into a network of its own; false with the reason when it may not.
bool EnterPrivateNetwork(std::string& why)
{
    if (::unshare(CLONE_NEWNET) != 0)
    {
        why = std::string("no network namespace of its own: ") + std::strerror(errno);
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    bool ok = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0 && SetAddress(fd, SIOCSIFADDR, "lo:1", "10.77.0.1") &&
         SetAddress(fd, SIOCSIFNETMASK, "lo:1", "255.255.255.255");
    // The rest of 10.77.0.0/24 is reachable over loopback, but nobody there answers.
    rtentry route{};
    for (auto [field, text] :
         {std::pair{&route.rt_dst, "10.77.0.0"}, std::pair{&route.rt_genmask, "255.255.255.0"}})
    {
        auto* in = reinterpret_cast<sockaddr_in*>(field);
        in->sin_family = AF_INET;
        ::inet_pton(AF_INET, text, &in->sin_addr);
    }
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    ok = ok && ::ioctl(fd, SIOCADDRT, &route) == 0;
    if (fd >= 0)
        ::close(fd);
    const int range = ::open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY | O_CLOEXEC);
    const char* all = "0 2147483647";
    ok = ok && range >= 0 && ::write(range, all, std::strlen(all)) > 0;
    if (range >= 0)
        ::close(range);
    if (!ok || !PingStandIn::IcmpAvailable())
    {
        why = "the private network could not be set up for unprivileged ICMP";
        return false;
    }
    return true;
}
} // namespace

TEST(PingStandIn, TextThatIsNoIpv4AddressCountsAsInUse)
{
    EXPECT_NE(Ping(nullptr), 0);
    EXPECT_NE(Ping(""), 0);
    EXPECT_NE(Ping("not an address"), 0);
    EXPECT_NE(Ping("10.0.0"), 0);
    EXPECT_NE(Ping("::1"), 0);
}

TEST(PingStandIn, AnsweringSilentAndUnreachableAddressesInAPrivateNetwork)
{
    std::string why;
    if (!EnterPrivateNetwork(why))
    {
        GTEST_SKIP() << why;
    }
    EXPECT_NE(Ping("127.0.0.1"), 0);
    EXPECT_NE(Ping("10.77.0.1"), 0);
    EXPECT_EQ(Ping("10.77.0.2"), 0);
    EXPECT_NE(Ping("10.78.0.1"), 0);
}
