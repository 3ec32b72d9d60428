// The device side of punching punches toward the client named in the punch request only when that
// names a dotted IPv4 address: anything else would reach this host as 0.0.0.0 and look like success.
#include "sim/zelkpeers/PeerWire.h"
#include "sim/zelkpeers/RaskUdpPeer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

using zelkpeers::PunchDevice;
using zelkpeers::RaskUdpPeer;

namespace
{
// The type of the next datagram on the socket within five seconds; 0 when none came.
uint16_t nextType(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0)
        return 0;
    uint8_t buf[256];
    return recv(fd, buf, sizeof buf, 0) >= 2 ? zelkpeers::wire::getLe16(buf) : 0;
}
} // namespace

struct PunchCase
{
    const char* clientIp;
    bool punched;
};

void PrintTo(const PunchCase& c, std::ostream* out)
{
    *out << '"' << c.clientIp << '"';
}

class PunchDeviceTest : public ::testing::TestWithParam<PunchCase>
{
};

TEST_P(PunchDeviceTest, PunchesOnlyTowardADottedAddress)
{
    PunchDevice device;
    ASSERT_TRUE(device.open("127.0.0.1"));
    RaskUdpPeer rask;
    RaskUdpPeer::DeviceInfo info;
    info.device = &device;
    rask.setDevice("ZKPUNCH0001", info);
    ASSERT_TRUE(rask.start("127.0.0.1", 0));

    const int client = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in self = zelkpeers::wire::endpoint("127.0.0.1", 0);
    socklen_t length = sizeof self;
    ASSERT_EQ(bind(client, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
    ASSERT_EQ(getsockname(client, reinterpret_cast<sockaddr*>(&self), &length), 0);

    std::vector<uint8_t> request(76, 0);
    zelkpeers::wire::putLe16(&request[0], 0x3001);
    zelkpeers::wire::putLe16(&request[2], 72);
    zelkpeers::wire::putText(&request[4], 32, "ZKPUNCH0001");
    zelkpeers::wire::putText(&request[56], 16, GetParam().clientIp);
    zelkpeers::wire::putLe16(&request[74], ntohs(self.sin_port));
    const sockaddr_in to = zelkpeers::wire::endpoint("127.0.0.1", rask.port());
    ASSERT_EQ(
        sendto(client, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
        ssize_t(request.size()));

    // The server's answer goes out after the device was told to punch; the punch itself may come first.
    int punchesSeen = 0;
    uint16_t type = nextType(client);
    for (; type == 0x1008; type = nextType(client))
        ++punchesSeen;
    ASSERT_EQ(type, 0x3002);
    EXPECT_EQ(device.punchesSent(), GetParam().punched ? 1 : 0);
    if (GetParam().punched && punchesSeen == 0 && nextType(client) == 0x1008)
        ++punchesSeen;
    EXPECT_EQ(punchesSeen, device.punchesSent());
    close(client);
}

INSTANTIATE_TEST_SUITE_P(ClientAddresses, PunchDeviceTest,
                         ::testing::Values(PunchCase{"127.0.0.1", true}, PunchCase{"", false},
                                           PunchCase{"not-an-address", false},
                                           PunchCase{"127.0.0.1.7", false}, PunchCase{"127.0.0.256", false}));
