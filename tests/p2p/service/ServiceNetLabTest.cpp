// End to end in network namespaces: the service runs in the client's namespace behind a router that
// translates its address (where nftables allows it), the LBS, Rask (TCP and UDP), name server and the
// device side of punching run on the public side, a device answers LAN searches on the client's LAN.
// The library speaks its production ports and addresses here: DNS on port 53, the LAN search broadcast
// to 255.255.255.255:1500, the Rask UDP server on 28678, the LBS on 48500. Skipped, with the reason,
// where namespaces or TUN devices cannot be made.
#include "ServiceTestSupport.h"

#include "p2p/service/DNSResolver.h"
#include "p2p/service/NetEnvironment.h"
#include "p2p/service/SearchHandler.h"
#include "p2p/transport/SCglobal.h"
#include "sim/impairedlink/NetLab.h"
#include "sim/zelkpeers/DnsPeer.h"
#include "sim/zelkpeers/LanResponder.h"
#include "sim/zelkpeers/LbsPeer.h"
#include "sim/zelkpeers/RaskPeer.h"
#include "sim/zelkpeers/RaskUdpPeer.h"

#include <algorithm>
#include <iostream>
#include <memory>

using namespace servicetest;
using impairedlink::LinkConfig;
using impairedlink::NetLab;
using zelkpeers::LbsPeer;
using zelkpeers::RaskPeer;

namespace
{
const char* const kServers = "10.78.2.2";

// No lookup of the system's resolver leaves the namespaces in these tests.
bool noSystemLookup(const char*, uint32_t*)
{
    return false;
}

struct NetLabEndToEnd : ServiceFixture
{
    std::unique_ptr<NetLab> lab;
    LbsPeer lbs;
    RaskPeer rask;
    zelkpeers::RaskUdpPeer raskUdp;
    zelkpeers::PunchDevice punchDevice;
    zelkpeers::LanResponder lan;
    zelkpeers::DnsPeer dns;
    bool peersUp = false;

    void start(double lossRate)
    {
        LinkConfig config;
        config.oneWayDelayUs = 2000;
        config.lossRate = lossRate;
        config.seed = 31;
        std::string why;
        lab = NetLab::create(config, &why);
        if (!lab)
        {
            std::cout << "network namespaces not available: " << why << std::endl;
            return;
        }
        if (!lab->natActive())
            std::cout << "the router translates no addresses here: " << lab->natWhyNot() << std::endl;
        tarvik::startup();
        lab->runIn(NetLab::Servers,
                   [&]
                   {
                       peersUp = lbs.start(kServers, 48500) && rask.start(kServers, 0) &&
                                 raskUdp.start(kServers, 28678) && punchDevice.open(kServers, 0) &&
                                 punchDevice.listenSct() && dns.start(kServers, 53);
                   });
        lab->runIn(NetLab::LanDevice, [&] { peersUp = peersUp && lan.start("0.0.0.0", 1500); });
        ASSERT_TRUE(peersUp);
        dns.setAddress("lbs.vistrel.test", kServers);
        dns.setAddress("rask.vistrel.test", kServers);
        DomainHandler::setLookupFunction(&noSystemLookup);
        ZelkSettings::setLbsHostName("lbs.vistrel.test");
        ZelkSettings::setDefaultNameserver(kServers);
        NetEnvironment::setNameserver(kServers);
        // The service and every thread it starts live in the client's namespace.
        lab->runIn(NetLab::Client,
                   [&]
                   {
                       makeService();
                       ASSERT_EQ(0, service->setNetworkType(NET_WIRED, true));
                       ASSERT_EQ(0, service->start());
                   });
    }
    void TearDown() override
    {
        ServiceFixture::TearDown();
        DomainHandler::setLookupFunction(nullptr);
        NetEnvironment::setNameserver("127.0.0.1");
        dns.stop();
        lan.stop();
        raskUdp.stop();
        punchDevice.close();
        rask.stop();
        lbs.stop();
        if (lab)
            tarvik::cleanup();
        lab.reset();
    }
    void lbsKnows(const std::string& gid)
    {
        LbsPeer::Answer a;
        a.raskAddr = "rask.vistrel.test"; // resolved through the name server
        a.raskPort = rask.port();
        lbs.setAnswer(gid, a);
    }
    void raskSays(const std::string& gid, int32_t mode)
    {
        RaskPeer::Answer a;
        a.status = 0;
        a.mode = mode;
        a.addr = kServers;
        rask.setAnswer(gid, a);
    }
    int flowOf(const char* gid)
    {
        sp<ZelkDevice> d = service->findDevice(gid);
        return d != nullptr ? d->getCurrentFlow() : -1;
    }
    bool hasStatus(const std::string& gid, int status)
    {
        for (int s : listener->statuses(gid))
            if (s == status)
                return true;
        return false;
    }
};

#define SKIP_WITHOUT_LAB()                                                                                   \
    if (!lab)                                                                                                \
    GTEST_SKIP() << "network namespaces or TUN devices cannot be made here"
} // namespace

TEST_F(NetLabEndToEnd, PunchedUdpThroughTheRouterBecomesAnSctPreConnection)
{
    start(0.0);
    SKIP_WITHOUT_LAB();
    zelkpeers::RaskUdpPeer::DeviceInfo info;
    info.device = &punchDevice;
    info.lanIp = "192.168.77.5"; // the device's own LAN, unreachable from here
    info.lanPort = 9000;
    raskUdp.setDevice("PUNCHNAT", info);
    lbsKnows("PUNCHNAT");
    raskSays("PUNCHNAT", 2);
    ASSERT_EQ(0, service->addGID("PUNCHNAT"));
    ASSERT_TRUE(advanceUntil([&] { return hasStatus("PUNCHNAT", STATUS_ONLINE); }, 0.5, 100));
    ASSERT_TRUE(advanceUntil([&] { return flowOf("PUNCHNAT") == FLOW_FINISHED; }, 0.1, 300));
    sp<Connection1> socket;
    int mode = 0;
    char address[32];
    uint16_t port = 0;
    ASSERT_TRUE(service->getUDPPreConnectRs(service->findDevice("PUNCHNAT"), socket, &mode, address,
                                            sizeof(address), &port));
    EXPECT_TRUE(mode == CONN_MODE_PUNCH_1 || mode == CONN_MODE_PUNCH_2) << mode;
    EXPECT_STREQ(kServers, address);
    EXPECT_EQ(punchDevice.port(), port);
    EXPECT_GE(punchDevice.acceptSct(5000), 1);
    // The server saw the client behind the router's address, and the device punched toward it.
    const auto targets = raskUdp.punchTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(0u, targets.back().rfind(std::string(lab->clientSeenAddress()) + ":", 0)) << targets.back();
    EXPECT_GE(punchDevice.punchesSent(), 1);
}

TEST_F(NetLabEndToEnd, ADeviceOnTheClientsLanAnswersTheBroadcast)
{
    start(0.0);
    SKIP_WITHOUT_LAB();
    lan.addDevice({"LANNS01", 5001, 6001});
    lbsKnows("LANNS01");
    raskSays("LANNS01", 1);
    sp<ZelkDevice> probe = ZelkDevice::Create("LANNS01");
    ASSERT_TRUE(waitFor([&] { return service->getSearchHandler()->inLan(probe); }));
    EXPECT_STREQ(NetLab::address(NetLab::LanDevice), probe->getLanDevice()->mAddr);
    ASSERT_EQ(0, service->addGID("LANNS01"));
    ASSERT_TRUE(advanceUntil([&] { return hasStatus("LANNS01", STATUS_LAN); }, 0.5, 100));
    EXPECT_FALSE(lan.searches().empty());
}

TEST_F(NetLabEndToEnd, LookupsCompleteAtTenPercentLoss)
{
    start(0.10);
    SKIP_WITHOUT_LAB();
    const std::vector<std::string> gids = {"LOSSY01", "LOSSY02", "LOSSY03", "LOSSY04", "LOSSY05"};
    for (const std::string& gid : gids)
    {
        lbsKnows(gid);
        raskSays(gid, 1);
        ASSERT_EQ(0, service->addGID(gid.c_str()));
    }
    for (const std::string& gid : gids)
        EXPECT_TRUE(advanceUntil([&] { return hasStatus(gid, STATUS_ONLINE); }, 0.5, 400)) << gid;
    EXPECT_GT(lab->stats().lost, 0u);
}

TEST_F(NetLabEndToEnd, PunchingStillSucceedsAtTenPercentLoss)
{
    start(0.10);
    SKIP_WITHOUT_LAB();
    zelkpeers::RaskUdpPeer::DeviceInfo info;
    info.device = &punchDevice;
    info.lanIp = "192.168.77.5";
    info.lanPort = 9000;
    raskUdp.setDevice("PUNCHLOSS", info);
    lbsKnows("PUNCHLOSS");
    raskSays("PUNCHLOSS", 2);
    ASSERT_EQ(0, service->addGID("PUNCHLOSS"));
    ASSERT_TRUE(advanceUntil([&] { return hasStatus("PUNCHLOSS", STATUS_ONLINE); }, 0.5, 400));
    ASSERT_TRUE(advanceUntil([&] { return flowOf("PUNCHLOSS") == FLOW_FINISHED; }, 0.1, 600));
    EXPECT_NE(0, service->findDevice("PUNCHLOSS")->getPreConnectMode());
}

TEST_F(NetLabEndToEnd, FailuresAreReportedAcrossTheNetwork)
{
    start(0.0);
    SKIP_WITHOUT_LAB();
    // Unknown at the LBS.
    ASSERT_EQ(0, service->addGID("NOSUCHGID"));
    // Named a Rask server by a name the name server has no address for.
    LbsPeer::Answer a;
    a.raskAddr = "rask.missing.test";
    a.raskPort = rask.port();
    lbs.setAnswer("NONAMEGID", a);
    ASSERT_EQ(0, service->addGID("NONAMEGID"));
    EXPECT_TRUE(advanceUntil([&] { return hasStatus("NOSUCHGID", STATUS_LBS_FAILED); }, 0.5, 100));
    EXPECT_TRUE(advanceUntil([&] { return hasStatus("NONAMEGID", STATUS_DNS_FAILED); }, 0.5, 100));
    const auto asked = dns.questions();
    EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), "rask.missing.test"));
}
