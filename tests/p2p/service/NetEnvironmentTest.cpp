// The network environment: local address and name server texts, and the external-address exchange
// with the simulated Rask UDP server on 127.0.0.1 (resends every two seconds of the library's clock for
// ten seconds, first answer only, answers only from the server asked, whole answers only).
#include "ServiceTestSupport.h"

#include "p2p/service/NetEnvironment.h"
#include "p2p/service/RaskSvrHandler.h"
#include "sim/zelkpeers/RaskUdpPeer.h"

#include <cstring>

using namespace servicetest;
using zelkpeers::RaskUdpPeer;

// Checks the address texts NetEnvironment keeps, then its external-address request against a
// simulated server. The text tests need no loop or socket. The others build a service whose
// settings name the server's port, make the server known with knowRaskServer, and send with
// request() on the loop thread. The answer arrives in real time and is awaited with waitFor, while
// resends depend on the frozen clock and are driven by runOutTheBudget.
TEST(NetEnvironmentTextTest, LocalAddressMustBeDottedIPv4)
{
    sp<NetEnvironment> net = new NetEnvironment(nullptr, 1);
    char text[16];
    EXPECT_EQ(-1, net->getLocalIP(text, sizeof(text)));
    net->setLocalIP("192.168.1.7");
    EXPECT_TRUE(net->haveLocalIP());
    ASSERT_EQ(0, net->getLocalIP(text, sizeof(text)));
    EXPECT_STREQ("192.168.1.7", text);
    // An invalid text clears the valid address set before, unlike setNameserver, which keeps the
    // last valid one.
    net->setLocalIP("192.168.1");
    EXPECT_FALSE(net->haveLocalIP());
    net->setLocalIP(nullptr);
    EXPECT_FALSE(net->haveLocalIP());
    EXPECT_EQ(NET_WIFI, net->getNetworkType());
    EXPECT_TRUE(net->mayPunch());
    net->setNetworkType(NET_MOBILE);
    EXPECT_TRUE(net->isMobileNet());
    // The second argument sets or clears the bits of the first: 0x5 sets 0x1 and 0x4, and clearing
    // 0x4 leaves 0x1.
    EXPECT_EQ(0, net->setNetState(0x5, 1));
    EXPECT_TRUE(net->haveNetState(0x4));
    net->setNetState(0x4, 0);
    EXPECT_FALSE(net->haveNetState(0x4));
    EXPECT_EQ(0x1, net->getNetState());
}

TEST(NetEnvironmentTextTest, NameServerKeepsTheLastValidAddressAndCopiesWithinTheCallersLength)
{
    NetEnvironment::setNameserver("10.20.30.40");
    NetEnvironment::setNameserver("");
    NetEnvironment::setNameserver("name.server");
    NetEnvironment::setNameserver(nullptr);
    char text[16];
    ASSERT_EQ(0, NetEnvironment::getNameserver(text, sizeof(text)));
    EXPECT_STREQ("10.20.30.40", text);
    char small[6];
    // Filled with 'x' so that the string comparison holds only if the call writes the terminator
    // itself. Six bytes take five characters and the terminator, "10.20", and the cut still
    // returns 0.
    std::memset(small, 'x', sizeof(small));
    ASSERT_EQ(0, have_nameserver(small, sizeof(small)));
    EXPECT_STREQ("10.20", small);
    EXPECT_EQ(-1, NetEnvironment::getNameserver(nullptr, 16));
    // The name server is static and outlives this test, and an empty or null text would not remove
    // it, so a loopback address replaces it.
    NetEnvironment::setNameserver("127.0.0.1");
}

namespace
{
struct ExtAddrFixture : ServiceFixture
{
    RaskUdpPeer server;
    sp<NetEnvironment> net;

    void SetUp() override
    {
        ServiceFixture::SetUp();
        ASSERT_TRUE(server.start("127.0.0.1", 0));
        // The server was started with port 0, so its real port is known only now. It is set before
        // the service is made and the request can use it.
        ZelkSettings::setRaskUdpPort(server.port());
        makeService();
        net = service->getNetEnvironment();
        onLoop([&] { net->start(); });
    }
    void TearDown() override
    {
        // The service goes down first, while the server it talks to is still running.
        ServiceFixture::TearDown();
        net.clear();
        server.stop();
    }
    // A Rask server client for 127.0.0.1, whose UDP server the request goes to.
    void knowRaskServer()
    {
        sp<ZelkDevice> d = ZelkDevice::Create("EXTDEV");
        sp<RaskSvrInfo> info = new RaskSvrInfo();
        // Port 9 is not where the simulated server listens. The external-address request takes its
        // port from the settings made in SetUp and just the host from here.
        info->setRaskSvrAddr("127.0.0.1", 9);
        d->setRaskSvrInfo(true, info);
        // This reference ends with the function, so later requests rely on what the service itself
        // keeps of the handler.
        sp<RaskSvrHandler> handler;
        ASSERT_EQ(0, service->getRaskSvrHandler(handler, d));
    }
    int request()
    {
        // Starts at 1 so that a result of 0 can come only from requestExtIP.
        int r = 1;
        onLoop([&] { r = net->requestExtIP(); });
        return r;
    }
    std::string extIP()
    {
        char text[16] = {};
        return net->getExtIP(text, sizeof(text)) == 0 ? text : "";
    }
    // Steps the clock through the whole request budget (twelve seconds and a bit).
    void runOutTheBudget()
    {
        // Seven steps of two seconds make 14 s, past the timer's end at 12 s. A step equals the
        // resend interval, so each resend falls due in its own step.
        for (int i = 0; i < 7; ++i)
        {
            advanceSeconds(2);
            // Two turns of the loop: the timer that fell due has run by the second.
            onLoop([] {});
            onLoop([] {});
        }
    }
};
} // namespace

TEST_F(ExtAddrFixture, ServerTellsTheAddressItSees)
{
    knowRaskServer();
    ASSERT_EQ(0, request());
    ASSERT_TRUE(waitFor([&] { return net->extIPReceived(); }));
    EXPECT_EQ("127.0.0.1", extIP());
    runOutTheBudget();
    EXPECT_EQ(1, server.extAddrRequests()); // answered at once: no resend
}

TEST_F(ExtAddrFixture, AnEmptyDatagramAheadOfTheAnswerIsPassedOver)
{
    RaskUdpPeer::Script script;
    // The zero-length datagram reads as 0 bytes, which must neither count as the answer nor end
    // the reading.
    script.extAddrEmptyFirst = true;
    server.setScript(script);
    knowRaskServer();
    ASSERT_EQ(0, request());
    ASSERT_TRUE(waitFor([&] { return net->extIPReceived(); })) << "the request socket is still read";
    EXPECT_EQ("127.0.0.1", extIP());
}

TEST_F(ExtAddrFixture, WithoutARaskServerNothingIsSent)
{
    // Having no server to ask is not an error: the request returns 0 and sends nothing through the
    // whole budget.
    ASSERT_EQ(0, request());
    runOutTheBudget();
    EXPECT_EQ(0, server.extAddrRequests());
    EXPECT_FALSE(net->extIPReceived());
}

TEST_F(ExtAddrFixture, ASecondAnswerIsIgnored)
{
    RaskUdpPeer::Script script;
    script.extAddrTwice = true;
    server.setScript(script);
    knowRaskServer();
    ASSERT_EQ(0, request());
    ASSERT_TRUE(waitFor([&] { return net->extIPReceived(); }));
    // Taken before the clock moves, to be compared once the second answer has had time to arrive.
    const std::string first = extIP();
    runOutTheBudget();
    EXPECT_EQ(first, extIP());
    EXPECT_EQ("127.0.0.1", first);
}

// One kind of answer that must be refused; the cases below set one flag each, so a failure points
// to one check.
struct Untrusted
{
    const char* name;
    bool shortAnswer;
    bool wrongSource;
};
class UntrustedExtAddr : public ExtAddrFixture, public testing::WithParamInterface<Untrusted>
{
};
TEST_P(UntrustedExtAddr, IsIgnoredAndTheRequestIsSentSixTimes)
{
    RaskUdpPeer::Script script;
    script.extAddrShort = GetParam().shortAnswer;
    script.extAddrFromWrongSource = GetParam().wrongSource;
    server.setScript(script);
    knowRaskServer();
    ASSERT_EQ(0, request());
    // The first request must reach the server in real time before the clock is stepped, so that it
    // is counted apart from the resends.
    ASSERT_TRUE(waitFor([&] { return server.extAddrRequests() == 1; }));
    runOutTheBudget();
    // At 0, 2, 4, 6, 8 and 10 seconds; the timer ends at 12.
    EXPECT_TRUE(waitFor([&] { return server.extAddrRequests() == 6; }));
    EXPECT_FALSE(net->extIPReceived());
    // A refused answer must leave no address behind either: getExtIP still fails, which extIP
    // turns into an empty text.
    EXPECT_EQ("", extIP());
}
INSTANTIATE_TEST_SUITE_P(Answers, UntrustedExtAddr,
                         testing::Values(Untrusted{"Short", true, false},
                                         Untrusted{"FromAnotherPort", false, true}),
                         [](const testing::TestParamInfo<Untrusted>& i)
                         { return std::string(i.param.name); });
