/*
 * Checks stream and datagram connections against real sockets on 127.0.0.1. Connections are opened
 * and closed on the event loop through onLoop, while the test body waits and moves the data. A
 * stream connect ends in a callback that stores its outcome in the fixture's Completion, reached
 * through a global pointer that SetUp sets before a test connects. The datagram tests need no
 * callback, since their open has its result at once.
 */
#include "LoopTestSupport.h"

#include "p2p/transport/Connection0Handler.h"
#include "p2p/transport/Connection1.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvik;
using looptest::waitFor;

namespace
{
// Listens on a port the system picks: sa is zeroed, so bind() gets port 0, and getsockname() then
// tells the real one. A client can connect before accept() is called, because the backlog holds
// the finished connection.
struct Listener
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    Listener()
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(fd, 4);
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Listener() { close(fd); }
};

// A port on 127.0.0.1 where nothing listens.
uint16_t closedPort()
{
    Listener l;
    return l.port; // closed again when l goes
}

// Written by the callback while the test thread polls it, hence the atomics. The start value -999
// differs from the results the tests expect, so a callback that never ran cannot pass for one.
struct Completion
{
    std::atomic<int> calls{0};
    std::atomic<int> result{-999};
    sp<Connection0> connection;
};
// The callback is a plain function and cannot capture the fixture, so it finds the current test's
// Completion here.
Completion* gCompletion = nullptr;

// The counter goes up last: a test that has seen calls reach 1 can then read result and
// connection, although connection itself is not atomic.
void onConnected(int result, sp<Connection0Task>& task)
{
    gCompletion->connection = task->getConnection0();
    gCompletion->result = result;
    ++gCompletion->calls;
}

struct Connection0Test : looptest::LoopFixture
{
    Completion completion;
    sp<Connection0Handler> handler;
    void SetUp() override
    {
        LoopFixture::SetUp();
        gCompletion = &completion;
        handler = new Connection0Handler(env, 7);
    }
    // The handler is closed and the references are dropped on the loop, while the base fixture
    // still keeps it running.
    void TearDown() override
    {
        onLoop(
            [&]
            {
                handler->closeConnection();
                handler.clear();
                completion.connection.clear();
            });
        LoopFixture::TearDown();
    }
    // The 0 expected here means only that the connect was started. Its outcome comes later through
    // onConnected, so callers wait for completion.calls.
    void connectTo(uint16_t port)
    {
        onLoop(
            [&]
            {
                sp<Connection0Task> task = new Connection0Task(sp<RefBase>(), &onConnected);
                EXPECT_EQ(0, handler->openConnection(task, "127.0.0.1", port));
            });
    }
};

TEST_F(Connection0Test, ConnectsAsynchronouslyAndCarriesBytes)
{
    Listener l;
    connectTo(l.port);
    ASSERT_TRUE(waitFor([&] { return completion.calls.load() == 1; }));
    EXPECT_EQ(0, completion.result.load());
    const int peer = accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    sp<Connection0> c = completion.connection;
    EXPECT_EQ(5, c->writeData(reinterpret_cast<const uint8_t*>("hello"), 5, 0));
    char buf[8];
    ASSERT_EQ(5, recv(peer, buf, sizeof buf, 0));
    uint8_t in[8];
    EXPECT_EQ(0, c->readData(in, sizeof in, 0)); // nothing yet: would block
    send(peer, "ok", 2, 0);
    // For readData, 0 means nothing has arrived and -1 means the peer closed, the reverse of what
    // a plain recv() would suggest. waitData returns 1 when there is something to read.
    ASSERT_EQ(1, c->waitData(2000));
    EXPECT_EQ(2, c->readData(in, sizeof in, 0));
    EXPECT_EQ(0, c->waitConnected(100));
    EXPECT_GT(c->getLocalPort(), 0);
    EXPECT_EQ(-1, c->writeData(nullptr, 3, 0));
    // The form of writeData that names a target address is refused on a stream connection, even
    // with valid data.
    EXPECT_EQ(-1, c->writeData("127.0.0.1", 1, reinterpret_cast<const uint8_t*>("x"), 1, 0));
    close(peer);
    // A close by the peer also makes the socket readable, so the wait succeeds and only the read
    // after it tells the end.
    ASSERT_EQ(1, c->waitData(2000));
    EXPECT_EQ(-1, c->readData(in, sizeof in, 0));        // the peer closed
    onLoop([&] { EXPECT_EQ(1, c->openConnection(0)); }); // already open
}

// The refusal is not seen by openConnection, which still returns 0. It comes through the callback
// as a positive number, whereas a host that does not resolve gives -1.
TEST_F(Connection0Test, RefusedConnectReportsAPositiveSocketError)
{
    connectTo(closedPort());
    ASSERT_TRUE(waitFor([&] { return completion.calls.load() == 1; }));
    EXPECT_EQ(10061, completion.result.load()); // connection refused, in the Windows numbering
}

TEST_F(Connection0Test, CloseRightAfterOpenCancelsTheCompletion)
{
    Listener l;
    // Open, second open and close share one call on the loop, so the pending open step cannot run
    // between them.
    onLoop(
        [&]
        {
            sp<Connection0Task> task = new Connection0Task(sp<RefBase>(), &onConnected);
            handler->openConnection(task, "127.0.0.1", l.port);
            EXPECT_EQ(1, handler->openConnection(task, "127.0.0.1", l.port)); // the open step is pending
            handler->closeConnection();
        });
    // There is no event to wait for when nothing should happen, so a fixed pause gives a stray
    // callback time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, completion.calls.load());
}

// The name ends in .invalid, a domain reserved never to resolve, so the result does not depend on
// the network.
TEST_F(Connection0Test, UnresolvableHostFailsToStart)
{
    onLoop(
        [&]
        {
            sp<Connection0Task> task = new Connection0Task(sp<RefBase>(), &onConnected);
            handler->openConnection(task, "no-such-host.invalid", 80);
        });
    ASSERT_TRUE(waitFor([&] { return completion.calls.load() == 1; }));
    EXPECT_EQ(-1, completion.result.load());
}

// The connection is only constructed, never opened, so the 200-character name is stored and cut
// without being looked up.
TEST(Connection, HostTextIsCutTo127Characters)
{
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    const std::string host(200, 'h');
    sp<Connection1> c = new Connection1(env, host.c_str(), 80, 1);
    EXPECT_EQ(127u, std::strlen(c->getRemoteIP()));
    EXPECT_EQ(80, c->getRemotePort());
}

TEST(Connection, WaitsTakeDescriptorZeroAsValid)
{
    EXPECT_EQ(-1, waitData0(-1, 0));
    // Descriptor 0 may or may not have input when the tests run, so the check only rules out the
    // error value -1.
    EXPECT_NE(-1, waitData0(0, 0));
    EXPECT_EQ(1, is_ipv4_address("10.0.0.1"));
    EXPECT_EQ(0, is_ipv4_address("host"));
    EXPECT_EQ(0, is_ipv4_address(nullptr));
}

using Connection1Test = looptest::LoopFixture;

// getLocalPort() gives the port in network order, while the constructor and writeData take host
// order, so the value passes through ntohs() on its way there. Port 5000 is 0x1388 and lies in
// memory as 0x13, 0x88.
TEST_F(Connection1Test, ReportsItsPortInNetworkOrderAndCarriesDatagrams)
{
    sp<Connection1> a = new Connection1(env, 1);
    sp<Connection1> b;
    // A failed ASSERT inside the lambda leaves only the lambda; the test body goes on.
    onLoop([&] { ASSERT_EQ(0, a->openConnection(0)); });
    const uint16_t aPort = ntohs(uint16_t(a->getLocalPort()));
    b = new Connection1(env, "127.0.0.1", aPort, 2);
    onLoop(
        [&]
        {
            ASSERT_EQ(0, b->openConnection(0));
            EXPECT_EQ(1, b->openConnection(0));
        });
    const uint16_t raw = uint16_t(a->getLocalPort());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&raw);
    EXPECT_EQ(aPort >> 8, bytes[0]); // network order in memory
    EXPECT_EQ(aPort & 0xff, bytes[1]);

    EXPECT_EQ(3, b->writeData(reinterpret_cast<const uint8_t*>("abc"), 3, 0));
    ASSERT_EQ(1, a->waitData(2000));
    uint8_t buf[8];
    sockaddr_in from{};
    EXPECT_EQ(3, a->readData(buf, sizeof buf, from, 0));
    // Both sides are in network order, so they are compared without conversion.
    EXPECT_EQ(b->getLocalPort(), from.sin_port);
    EXPECT_EQ(2,
              a->writeData("127.0.0.1", ntohs(from.sin_port), reinterpret_cast<const uint8_t*>("ok"), 2, 0));
    // The target must be a dotted address with a port other than 0; a name is not looked up here.
    EXPECT_EQ(-1, a->writeData("not-dotted", 5, reinterpret_cast<const uint8_t*>("ok"), 2, 0));
    EXPECT_EQ(-1, a->writeData("127.0.0.1", 0, reinterpret_cast<const uint8_t*>("ok"), 2, 0));
    onLoop(
        [&]
        {
            a->disconnect();
            b->disconnect();
        });
    EXPECT_EQ(0, a->getLocalPort());
}

// Covers two ways to lack a peer: no host given at all, and a host that does not resolve. Opening
// succeeds in both cases, so a caller learns of the lack only when writeData returns -1.
TEST_F(Connection1Test, WriteWithoutAResolvedPeerSendsNothing)
{
    sp<Connection1> noPeer = new Connection1(env, 1);
    sp<Connection1> unresolvable = new Connection1(env, "no-such-host.invalid", 9, 2);
    onLoop(
        [&]
        {
            EXPECT_EQ(0, noPeer->openConnection(0));
            EXPECT_EQ(0, unresolvable->openConnection(0)); // still opens, without a peer
        });
    EXPECT_EQ(-1, noPeer->writeData(reinterpret_cast<const uint8_t*>("x"), 1, 0));
    EXPECT_EQ(-1, unresolvable->writeData(reinterpret_cast<const uint8_t*>("x"), 1, 0));
    onLoop(
        [&]
        {
            noPeer->disconnect();
            unresolvable->disconnect();
        });
}
} // namespace
