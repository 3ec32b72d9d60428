// End to end on 127.0.0.1: a started service against the simulated LBS, Rask (TCP and UDP), name
// server, LAN responder and punching device brings added GIDs to their status through each route
// (found on the LAN, Rask mode 1, TCP pre-connection, punched UDP to an SCT pre-connection) and
// reports the failure statuses of an unknown GID, servers that refuse or stay silent, and a Rask
// server name that does not resolve. The device side of punching sits on 127.0.0.2, so that its
// external address differs from the client's. The library's clock is frozen and stepped.
#include "ServiceTestSupport.h"

#include "p2p/service/NetEnvironment.h"
#include "p2p/service/SearchHandler.h"
#include "p2p/transport/SCglobal.h"
#include "sim/zelkpeers/DnsPeer.h"
#include "sim/zelkpeers/LanResponder.h"
#include "sim/zelkpeers/LbsPeer.h"
#include "sim/zelkpeers/RaskPeer.h"
#include "sim/zelkpeers/RaskUdpPeer.h"

using namespace servicetest;
using zelkpeers::LbsPeer;
using zelkpeers::RaskPeer;

namespace
{
struct EndToEnd : ServiceFixture
{
    LbsPeer lbs;
    RaskPeer rask;
    RaskPeer deviceTcp; // a device that takes TCP connections
    zelkpeers::RaskUdpPeer raskUdp;
    zelkpeers::PunchDevice punchDevice;
    zelkpeers::LanResponder lan;
    zelkpeers::DnsPeer dns;

    void SetUp() override
    {
        ServiceFixture::SetUp();
        tarvik::startup();
        ASSERT_TRUE(lbs.start());
        ASSERT_TRUE(rask.start());
        ASSERT_TRUE(deviceTcp.start());
        ASSERT_TRUE(raskUdp.start("127.0.0.1", 0));
        ASSERT_TRUE(punchDevice.open("127.0.0.2", 0));
        ASSERT_TRUE(punchDevice.listenSct());
        ASSERT_TRUE(lan.start("0.0.0.0", 0));
        ASSERT_TRUE(dns.start("127.0.0.1", 0));
        ZelkSettings::setLbsHostName("127.0.0.1");
        ZelkSettings::setLbsPort(lbs.port());
        ZelkSettings::setRaskUdpPort(raskUdp.port());
        ZelkSettings::setLanBroadcastAddr("127.255.255.255");
        ZelkSettings::setLanSearchPort(lan.port());
        ZelkSettings::setDefaultNameserver("127.0.0.1");
        ZelkSettings::setDnsPort(dns.port());
        NetEnvironment::setNameserver("127.0.0.1");
        makeService();
        ASSERT_EQ(0, service->setNetworkType(NET_WIRED, true));
        ASSERT_EQ(0, service->start());
    }
    void TearDown() override
    {
        ServiceFixture::TearDown();
        dns.stop();
        lan.stop();
        raskUdp.stop(); // its thread punches through the device's socket
        punchDevice.close();
        deviceTcp.stop();
        rask.stop();
        lbs.stop();
        tarvik::cleanup();
    }
    void lbsKnows(const std::string& gid, const std::string& raskAddr = "127.0.0.1", uint16_t raskPort = 0)
    {
        LbsPeer::Answer a;
        a.raskAddr = raskAddr;
        a.raskPort = raskPort ? raskPort : rask.port();
        lbs.setAnswer(gid, a);
    }
    void raskSays(const std::string& gid, int32_t mode, uint16_t port = 0)
    {
        RaskPeer::Answer a;
        a.status = 0;
        a.mode = mode;
        a.addr = "127.0.0.1";
        a.port = port;
        rask.setAnswer(gid, a);
    }
    int flowOf(const char* gid)
    {
        sp<ZelkDevice> d = service->findDevice(gid);
        return d != nullptr ? d->getCurrentFlow() : -1;
    }
    // What the LBS side and the lookup looked like, for a wait that ran out: tells a request that never
    // left (no new connection, a dead task queue, a finished lookup) from one the server saw.
    std::string lbsState(const char* gid)
    {
        std::string out = "requests " + std::to_string(lbs.requestCount()) + ", connections accepted " +
                          std::to_string(lbs.acceptedCount()) + ", open " + std::to_string(lbs.openCount()) +
                          ", flow " + std::to_string(flowOf(gid)) + ", task queue " +
                          (service->envir()->isRunning() ? "running" : "stopped") + ", statuses";
        for (int s : listener->statuses(gid))
            out += " " + std::to_string(s);
        return out;
    }
};
} // namespace

TEST_F(EndToEnd, DeviceOnTheLanIsReportedAsSuch)
{
    lan.addDevice({"LANDEV", 5001, 6001});
    lbsKnows("LANDEV");
    raskSays("LANDEV", 1);
    // Once the search run has heard the device, the lookup reports it as on the LAN.
    sp<ZelkDevice> probe = ZelkDevice::Create("LANDEV");
    ASSERT_TRUE(waitFor([&] { return service->getSearchHandler()->inLan(probe); }));
    ASSERT_EQ(0, service->addGID("LANDEV"));
    ASSERT_TRUE(listener->waitStatus("LANDEV", STATUS_LAN));
    ASSERT_TRUE(waitFor([&] { return flowOf("LANDEV") == FLOW_FINISHED; }));
    char address[32];
    uint16_t port = 0;
    ASSERT_EQ(0, service->findDevice("LANDEV")->getLanDeviceAddr(CONN_MODE_LAN_TCP, address, sizeof(address),
                                                                 &port));
    EXPECT_EQ(6001, port);
    listener->clear();
    service->lookUpState();
    // The loop thread may be delivering events at that moment: it then delivers these too.
    ASSERT_TRUE(listener->waitStatus("LANDEV", STATUS_CONNECTED_LAN));
    EXPECT_EQ((std::vector<int>{STATUS_CONNECTED_LAN}), listener->statuses("LANDEV"));
}

TEST_F(EndToEnd, DeviceTheRaskServerKnowsInMode1IsOnline)
{
    lbsKnows("MODE1");
    raskSays("MODE1", 1);
    ASSERT_EQ(0, service->addGID("MODE1"));
    ASSERT_TRUE(listener->waitStatus("MODE1", STATUS_ONLINE));
    ASSERT_TRUE(waitFor([&] { return flowOf("MODE1") == FLOW_FINISHED; }));
    EXPECT_EQ(0, raskUdp.queries());
}

TEST_F(EndToEnd, DeviceReachedOverTcpKeepsTheAddressForDataChannels)
{
    lbsKnows("TCPDEV");
    raskSays("TCPDEV", 0, deviceTcp.port());
    ASSERT_EQ(0, service->addGID("TCPDEV"));
    ASSERT_TRUE(listener->waitStatus("TCPDEV", STATUS_ONLINE));
    ASSERT_TRUE(advanceUntil([&] { return flowOf("TCPDEV") == FLOW_FINISHED; }, 0.1, 150));
    int mode = 0;
    char address[32];
    uint16_t port = 0;
    ASSERT_TRUE(
        service->getTCPPreConnectRs(service->findDevice("TCPDEV"), &mode, address, sizeof(address), &port));
    EXPECT_EQ(CONN_MODE_RASK_TCP, mode);
    EXPECT_EQ(deviceTcp.port(), port);
}

TEST_F(EndToEnd, DeviceBehindAnotherAddressIsPunchedAndPreConnectedOverReliableUdp)
{
    zelkpeers::RaskUdpPeer::DeviceInfo info;
    info.device = &punchDevice;
    info.lanIp = "127.0.0.2";
    info.lanPort = punchDevice.port();
    raskUdp.setDevice("PUNCHDEV", info);
    lbsKnows("PUNCHDEV");
    raskSays("PUNCHDEV", 2);
    ASSERT_EQ(0, service->addGID("PUNCHDEV"));
    ASSERT_TRUE(listener->waitStatus("PUNCHDEV", STATUS_ONLINE));
    ASSERT_TRUE(advanceUntil([&] { return flowOf("PUNCHDEV") == FLOW_FINISHED; }, 0.1, 150));
    sp<Connection1> socket;
    int mode = 0;
    char address[32];
    uint16_t port = 0;
    ASSERT_TRUE(service->getUDPPreConnectRs(service->findDevice("PUNCHDEV"), socket, &mode, address,
                                            sizeof(address), &port));
    EXPECT_TRUE(mode == CONN_MODE_PUNCH_1 || mode == CONN_MODE_PUNCH_2) << mode;
    EXPECT_STREQ("127.0.0.2", address);
    EXPECT_EQ(punchDevice.port(), port);
    EXPECT_GE(raskUdp.queries(), 1);
    EXPECT_GE(punchDevice.acceptSct(3000), 1);
}

TEST_F(EndToEnd, EveryFailingStepReportsItsStatus)
{
    // Unknown at the LBS.
    ASSERT_EQ(0, service->addGID("UNKNOWN"));
    // Named a Rask server where nothing listens.
    RaskPeer closed;
    ASSERT_TRUE(closed.start());
    const uint16_t closedPort = closed.port();
    closed.stop();
    lbsKnows("NORASK", "127.0.0.1", closedPort);
    ASSERT_EQ(0, service->addGID("NORASK"));
    // Named a Rask server by a name the name server does not know.
    lbsKnows("NONAME", "rask.noname.test");
    dns.setMode(zelkpeers::DnsPeer::Mode::NoRecords);
    ASSERT_EQ(0, service->addGID("NONAME"));
    // Away, as the Rask server says.
    RaskPeer::Answer away;
    away.status = 2;
    rask.setAnswer("AWAY", away);
    lbsKnows("AWAY");
    ASSERT_EQ(0, service->addGID("AWAY"));

    EXPECT_TRUE(listener->waitStatus("UNKNOWN", STATUS_LBS_FAILED));
    EXPECT_TRUE(listener->waitStatus("NORASK", -4111));
    EXPECT_TRUE(listener->waitStatus("NONAME", STATUS_DNS_FAILED));
    EXPECT_TRUE(listener->waitStatus("AWAY", STATUS_OFFLINE));
}

TEST_F(EndToEnd, RefusingLbsReportsTheConnectionCode)
{
    lbs.stop();
    ASSERT_EQ(0, service->addGID("NOLBS"));
    EXPECT_TRUE(listener->waitStatus("NOLBS", -4111));
}

TEST_F(EndToEnd, SilentLbsIsAskedAgainAndNothingIsReported)
{
    LbsPeer::Answer quiet;
    quiet.form = LbsPeer::Silent;
    lbs.setAnswer("QUIET", quiet);
    ASSERT_EQ(0, service->addGID("QUIET"));
    ASSERT_TRUE(waitFor([&] { return lbs.requestCount() == 1; })) << lbsState("QUIET");
    onLoop([] {}); // the sender has armed its timer and stamped the request
    advanceSeconds(11);
    ASSERT_TRUE(waitFor([&] { return lbs.requestCount() == 2; })) << lbsState("QUIET");
    onLoop([] {}); // the sender has armed its timer and stamped the request
    EXPECT_TRUE(listener->statuses("QUIET").empty());
    EXPECT_EQ(FLOW_LBS, flowOf("QUIET"));
    // Once the server answers, the lookup goes on to its end.
    lbsKnows("QUIET");
    raskSays("QUIET", 1);
    advanceSeconds(11);
    EXPECT_TRUE(listener->waitStatus("QUIET", STATUS_ONLINE));
}

TEST_F(EndToEnd, ApplicationThreadStartsASearchRunOnTheEventLoop)
{
    // The run started by the service's start has sent its first request.
    ASSERT_TRUE(waitFor([&] { return !lan.searches().empty(); }));
    ASSERT_TRUE(advanceUntil([&] { return lan.searches().size() >= 8; }, 0.25, 20));
    const size_t before = lan.searches().size();
    EXPECT_EQ(0, service->searchInLan(nullptr));
    ASSERT_TRUE(waitFor([&] { return lan.searches().size() > before; }));
    EXPECT_EQ("", lan.searches().back()); // a search for every device
    EXPECT_EQ(0, service->searchInLan("ONEDEV"));
    ASSERT_TRUE(waitFor([&] { return lan.searches().back() == "ONEDEV"; }));
}
