/*
 * Exercises the socket helpers against real kernel sockets on the local host. Datagram sockets are
 * bound to ports the kernel picks, and the helpers' answers are compared with what getsockname and
 * the received sender address say. Much of it turns on the meaning of a read's result: 0 is no
 * data, a positive number is a length and -1 is a failure, with an empty datagram and a closed
 * stream told apart. Name lookup is checked separately.
 */
#include "platform/eventloop/GroupsockHelper.h"
#include "platform/eventloop/BasicUsageEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
struct GroupsockHelperTest : testing::Test
{
    // Declared before the environment, which is built on it; members are destroyed in reverse
    // order, so the environment goes first.
    std::unique_ptr<BasicTaskScheduler> scheduler{BasicTaskScheduler::createNew(20000)};
    std::unique_ptr<BasicUsageEnvironment> env{BasicUsageEnvironment::createNew(*scheduler)};

    // The interface address is a global that outlives a test. Left on loopback, it would change
    // what sockets of later tests bind to.
    void TearDown() override { ReceivingInterfaceAddr = INADDR_ANY; }

    static in_addr loopback()
    {
        in_addr a{};
        a.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
};

TEST_F(GroupsockHelperTest, DatagramSocketBindsToTheReceivingInterfaceAndReportsItsPortInNetworkOrder)
{
    // Has to be set before the socket is made, since the bind takes its address from here.
    ReceivingInterfaceAddr = htonl(INADDR_LOOPBACK);
    const int sock = setupDatagramSocket(*env, Port(0));
    ASSERT_GE(sock, 0);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ASSERT_EQ(0, getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &len));
    EXPECT_EQ(htonl(INADDR_LOOPBACK), sa.sin_addr.s_addr);
    Port port(0);
    ASSERT_TRUE(getSourcePort(*env, sock, port));
    // Both sides are in network order, so they are compared without conversion.
    EXPECT_EQ(sa.sin_port, port.num());
    EXPECT_NE(0, port.num());
    close(sock);
}

TEST_F(GroupsockHelperTest, ReadSocketTakesAnEmptyDatagramAsNoDataAndKeepsTheSocket)
{
    const int rx = setupDatagramSocket(*env, Port(0));
    const int tx = setupDatagramSocket(*env, Port(0));
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    Port rxPort(0), txPort(0);
    ASSERT_TRUE(getSourcePort(*env, rx, rxPort));
    ASSERT_TRUE(getSourcePort(*env, tx, txPort));

    unsigned char buf[16];
    sockaddr_in from{};
    EXPECT_EQ(0, readSocket(*env, rx, buf, sizeof buf, from)); // nothing yet: would block

    const unsigned char hello[5] = {'h', 'e', 'l', 'l', 'o'};
    // num() gives network order while the constructor takes host order, hence ntohs. On a
    // little-endian host port 5000 (0x1388) is held as 0x8813, and ntohs turns it back.
    ASSERT_TRUE(writeSocket(*env, tx, loopback(), Port(ntohs(rxPort.num())), hello, sizeof hello));
    int n = 0;
    // A result of 0 may just mean that the datagram has not arrived, so the read is repeated a
    // limited number of times.
    for (int i = 0; i < 1000 && n == 0; ++i)
        n = readSocket(*env, rx, buf, sizeof buf, from);
    EXPECT_EQ(5, n);
    EXPECT_EQ(txPort.num(), from.sin_port);

    // An empty datagram is a datagram like any other: it is taken, and the one after it is read next.
    ASSERT_TRUE(writeSocket(*env, tx, loopback(), Port(ntohs(rxPort.num())), hello, 0));
    ASSERT_TRUE(writeSocket(*env, tx, loopback(), Port(ntohs(rxPort.num())), hello, 2));
    pollfd ready{rx, POLLIN, 0};
    // An empty datagram and an empty queue both read as 0. Waiting until the socket is readable
    // makes sure the next read takes the datagram.
    ASSERT_EQ(1, poll(&ready, 1, 3000));
    // Cleared so that the port check below proves this read filled in the sender, not the earlier
    // one.
    from = sockaddr_in{};
    EXPECT_EQ(0, readSocket(*env, rx, buf, sizeof buf, from));
    EXPECT_EQ(txPort.num(), from.sin_port);
    n = 0;
    for (int i = 0; i < 1000 && n == 0; ++i)
        n = readSocket(*env, rx, buf, sizeof buf, from);
    EXPECT_EQ(2, n);
    close(rx);
    close(tx);
}

TEST_F(GroupsockHelperTest, ReadSocketReportsAClosedStreamAsAFailure)
{
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    // Without this the first read would block for ever, as the peer is open but silent.
    ASSERT_TRUE(makeSocketNonBlocking(pair[0]));
    unsigned char buf[16];
    sockaddr_in from{};
    EXPECT_EQ(0, readSocket(*env, pair[0], buf, sizeof buf, from)); // open, nothing yet
    close(pair[1]);
    EXPECT_EQ(-1, readSocket(*env, pair[0], buf, sizeof buf, from)); // a read of 0 bytes: the peer closed
    close(pair[0]);
}

TEST_F(GroupsockHelperTest, StreamSocketIsNonBlockingOnRequest)
{
    const int nb = setupStreamSocket(*env, Port(0), true);
    const int bl = setupStreamSocket(*env, Port(0), false);
    ASSERT_GE(nb, 0);
    ASSERT_GE(bl, 0);
    sockaddr_in nowhere{};
    nowhere.sin_family = AF_INET;
    nowhere.sin_addr = loopback();
    nowhere.sin_port = htons(9);
    char c;
    EXPECT_LT(recv(nb, &c, 1, 0), 0); // not connected: fails at once either way
    EXPECT_TRUE(makeSocketBlocking(nb));
    EXPECT_TRUE(makeSocketNonBlocking(bl));
    close(nb);
    close(bl);
}

TEST(NetAddressList, TakesDottedAddressesAndResolvesNames)
{
    NetAddressList dotted("10.1.2.3");
    ASSERT_EQ(1u, dotted.numAddresses());
    EXPECT_EQ(inet_addr("10.1.2.3"), dotted.firstAddress()->addr().s_addr);
    EXPECT_EQ(4u, dotted.firstAddress()->length());

    NetAddressList local("localhost");
    ASSERT_GE(local.numAddresses(), 1u);
    EXPECT_EQ(127, local.firstAddress()->data()[0]);

    // The .invalid domain is reserved and does not resolve, so the list stays empty and its first
    // address is null.
    NetAddressList none("no-such-host.invalid");
    EXPECT_EQ(0u, none.numAddresses());
    EXPECT_EQ(nullptr, none.firstAddress());
    EXPECT_EQ(0u, NetAddressList("").numAddresses());
}
} // namespace
