// UdtConnection end to end: a client connection against an SCT listener of this process, on 127.0.0.1
// and, where it can be made, across the impaired link between two network namespaces.
#include "LoopTestSupport.h"

#include "p2p/transport/SCglobal.h"
#include "p2p/transport/UdtConnection.h"
#include "sim/impairedlink/ImpairedLink.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvik;
using looptest::waitFor;

namespace
{
std::string messageFor(int i, size_t size)
{
    std::string m(size, char('A' + i % 26));
    std::memcpy(m.data(), &i, sizeof i);
    return m;
}

int sctStatus(int id)
{
    int v = 0;
    SCTGetOption(id, SCT_OPT_STATUS, &v);
    return v;
}

struct UdtFixture : looptest::LoopFixture
{
    int listenerUdp = -1;
    int listener = 0;
    sp<UdtConnection> client;

    void SetUp() override
    {
        LoopFixture::SetUp();
        startup();
    }
    void TearDown() override
    {
        // The engine lets go of every UDP socket before the carriers close.
        cleanup();
        if (listenerUdp >= 0)
            close(listenerUdp);
        client.clear();
        LoopFixture::TearDown();
    }

    // An SCT listener on a UDP socket made by the caller (socketFn), bound to addr:0.
    uint16_t listen(int udp, const char* addr)
    {
        listenerUdp = udp;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, addr, &sa.sin_addr);
        bind(udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(udp, reinterpret_cast<sockaddr*>(&sa), &len);
        listener = SCTOpen();
        EXPECT_EQ(1, SCTBind(listener, udp));
        EXPECT_EQ(1, SCTListen(listener, 4));
        return ntohs(sa.sin_port);
    }

    int accept()
    {
        int server = -1;
        EXPECT_TRUE(waitFor([&] { return (server = SCTAccept(listener, nullptr, nullptr)) > 0; }));
        return server;
    }

    // A client connected to a listener on 127.0.0.1 over a carrier of its own, which the test keeps no
    // reference to: the client holds the carrier's last one. carrierSocket: the carrier's UDP socket.
    void connectOverOwnCarrier(int& carrierSocket)
    {
        const uint16_t port = listen(socket(AF_INET, SOCK_DGRAM, 0), "127.0.0.1");
        sp<Connection1> carrier = new Connection1(env, 4);
        client = new UdtConnection(env, carrier, "127.0.0.1", port, 3);
        onLoop([&] { ASSERT_EQ(0, client->openConnection(0)); });
        ASSERT_EQ(0, client->waitConnected(3000));
        carrierSocket = carrier->fInputSocketNum();
    }

    // Messages both ways through the connection, checked one by one.
    void exchange(int server, int count, size_t size)
    {
        std::atomic<bool> ok{true};
        std::thread reader(
            [&]
            {
                std::vector<char> buf(size + 8);
                for (int i = 0; i < count && ok; ++i)
                {
                    const int n = SCTRecvTimeOut(server, buf.data(), int(buf.size()), 20000);
                    if (n != int(size) || std::string(buf.data(), size) != messageFor(i, size))
                        ok = false;
                }
            });
        for (int i = 0; i < count && ok; ++i)
        {
            const std::string m = messageFor(i, size);
            if (client->writeData(reinterpret_cast<const uint8_t*>(m.data()), int(m.size()), 20000) !=
                int(m.size()))
                ok = false;
        }
        reader.join();
        EXPECT_TRUE(ok) << "client to server";

        for (int i = 0; i < 20; ++i)
        {
            const std::string m = messageFor(i, 300);
            ASSERT_EQ(300, SCTSendTimeOut(server, m.data(), 300, 5000));
            uint8_t buf[400];
            int n = 0;
            ASSERT_TRUE(waitFor([&] { return (n = client->readData(buf, sizeof buf, 100)) != 0; }, 20000));
            ASSERT_EQ(300, n);
            EXPECT_EQ(m, std::string(reinterpret_cast<char*>(buf), 300));
        }
    }
};

using UdtConnectionTest = UdtFixture;

TEST_F(UdtConnectionTest, WaitConnectedReportsWouldBlockUntilTheHandshakeEnds)
{
    // A UDP socket without an SCT listener: nothing answers there.
    listenerUdp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenerUdp, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(listenerUdp, reinterpret_cast<sockaddr*>(&sa), &len);
    const uint16_t port = ntohs(sa.sin_port);
    client = new UdtConnection(env, "127.0.0.1", port, 3);
    onLoop([&] { ASSERT_EQ(0, client->openConnection(0)); });
    EXPECT_EQ(1, client->openConnection(0));
    EXPECT_EQ(-10035, client->waitConnected(1));
    EXPECT_EQ(-10035, client->waitConnected(60));
    EXPECT_EQ(2, client->waitData(0));
    EXPECT_EQ(-2, client->writeData("127.0.0.1", 1, reinterpret_cast<const uint8_t*>("x"), 1, 0));
    int state = 0;
    EXPECT_EQ(0, client->getOption(SCT_OPT_STATUS, &state));
    EXPECT_EQ(SCT_CONNECTING, state);
    EXPECT_EQ(-1, client->setOption(SCT_OPT_PKTSIZE, 1000)); // too late once connecting
}

TEST_F(UdtConnectionTest, RefusesAHostNameAndLeavesNoSocket)
{
    client = new UdtConnection(env, "localhost", 9, 3);
    onLoop([&] { EXPECT_EQ(-1, client->openConnection(0)); });
    EXPECT_EQ(-1, client->waitData(0));
}

TEST_F(UdtConnectionTest, CarriesMegabytesInOrderAndClosingEitherSideEndsTheOther)
{
    const uint16_t port = listen(socket(AF_INET, SOCK_DGRAM, 0), "127.0.0.1");
    client = new UdtConnection(env, "127.0.0.1", port, 3);
    onLoop([&] { ASSERT_EQ(0, client->openConnection(0)); });
    ASSERT_EQ(0, client->waitConnected(3000));
    EXPECT_EQ(0, client->setOption(SCT_OPT_SNDBUF, 500 * 1342));
    const int server = accept();
    uint8_t buf[16];
    EXPECT_EQ(0, client->readData(buf, sizeof buf, 100)); // nothing within the time-out
    int pkt = 0;
    client->getOption(SCT_OPT_PKTSIZE, &pkt);
    EXPECT_EQ(1400, pkt);

    exchange(server, 400, 8000); // 3.2 MB

    // The server closes: the client's reads end.
    int s = server;
    SCTClose(&s);
    ASSERT_TRUE(waitFor([&] { return client->readData(buf, sizeof buf, 10) == -1; }));
    EXPECT_EQ(-1, client->waitConnected(10));
}

TEST_F(UdtConnectionTest, DisconnectEndsTheServerSideAndKeepsTheCarrierTwoSeconds)
{
    const uint16_t port = listen(socket(AF_INET, SOCK_DGRAM, 0), "127.0.0.1");
    client = new UdtConnection(env, "127.0.0.1", port, 3);
    onLoop([&] { ASSERT_EQ(0, client->openConnection(0)); });
    ASSERT_EQ(0, client->waitConnected(3000));
    const int server = accept();
    onLoop([&] { client->disconnect(); });
    EXPECT_EQ(-1, client->waitData(0));
    EXPECT_EQ(1u, env->delayedTaskCount()); // the carrier's hold
    EXPECT_TRUE(waitFor([&] { return sctStatus(server) == SCT_CLOSED; }));
}

TEST_F(UdtConnectionTest, CarrierClosesTwoSecondsAfterDisconnectWhileTheEngineRuns)
{
    int carrierSocket = -1;
    ASSERT_NO_FATAL_FAILURE(connectOverOwnCarrier(carrierSocket));
    const int server = accept();
    onLoop([&] { client->disconnect(); });
    client.clear(); // the delayed hold is now the carrier's last owner
    ASSERT_TRUE(waitFor([&] { return sctStatus(server) == SCT_CLOSED; }));
    EXPECT_EQ(1u, env->delayedTaskCount());
    // The engine has let go of the carrier's port long before its hold ends.
    ASSERT_TRUE(waitFor([&] { return env->delayedTaskCount() == 0; }, 4000));
    EXPECT_EQ(-1, fcntl(carrierSocket, F_GETFD)); // closed with the carrier's last reference
    EXPECT_EQ(SCT_CLOSED, sctStatus(server));
}

TEST_F(UdtConnectionTest, AfterTheLoopStoppedTheCarrierStaysOpenUntilTheEngineLetGo)
{
    // A service that stops first leaves no loop to hold the carrier: the engine still sends the
    // shutdown over it, so it must not be closed (or its number reused) before the engine let go.
    int carrierSocket = -1;
    ASSERT_NO_FATAL_FAILURE(connectOverOwnCarrier(carrierSocket));
    const int server = accept();
    loop->stop(true);
    env->stop();

    client->disconnect();
    client.clear();
    EXPECT_NE(-1, fcntl(carrierSocket, F_GETFD)) << "closed while the engine may still send on it";
    ASSERT_TRUE(waitFor([&] { return sctStatus(server) == SCT_CLOSED; }));
    ASSERT_TRUE(waitFor([&] { return fcntl(carrierSocket, F_GETFD) == -1; }, 6000))
        << "closed once the engine let go";
}

TEST_F(UdtConnectionTest, AfterTheLoopStoppedTheCarrierClosesWhenTheEngineStops)
{
    int carrierSocket = -1;
    ASSERT_NO_FATAL_FAILURE(connectOverOwnCarrier(carrierSocket));
    loop->stop(true);
    env->stop();
    client->disconnect();
    client.clear();
    cleanup();
    EXPECT_EQ(-1, fcntl(carrierSocket, F_GETFD)) << "the stopped engine hands every carrier back";
}

using UdtConnectionLink = UdtFixture;

TEST_F(UdtConnectionLink, CarriesMegabytesAcrossTheImpairedLinkWithLoss)
{
    using impairedlink::ImpairedLink;
    using impairedlink::Side;
    impairedlink::LinkConfig config;
    config.oneWayDelayUs = 10000;
    config.lossRate = 0.03;
    config.seed = 11;
    std::string why;
    auto link = ImpairedLink::create(config, &why);
    if (!link)
        GTEST_SKIP() << "impaired link not available: " << why;

    const uint16_t port = listen(link->socketIn(Side::B, SOCK_DGRAM), ImpairedLink::address(Side::B));
    // The UDP carrier is made inside namespace A (opening it does not touch the scheduler).
    sp<Connection1> carrier = new Connection1(env, 4);
    link->runIn(Side::A, [&] { EXPECT_EQ(0, carrier->openConnection(0)); });
    client = new UdtConnection(env, carrier, ImpairedLink::address(Side::B), port, 3);
    carrier.clear();
    onLoop([&] { ASSERT_EQ(0, client->openConnection(0)); });
    ASSERT_EQ(0, client->waitConnected(10000));
    EXPECT_EQ(0, client->setOption(SCT_OPT_SNDBUF, 300 * 1342));
    const int server = accept();

    exchange(server, 250, 8000); // 2 MB
    EXPECT_GT(link->stats().lost, 0u);

    onLoop([&] { client->disconnect(); });
    EXPECT_TRUE(waitFor([&] { return sctStatus(server) == SCT_CLOSED; }, 10000));
}
} // namespace
