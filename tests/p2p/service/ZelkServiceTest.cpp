// The connection service with its lookup flow against the simulated LBS, Rask and name servers on
// 127.0.0.1: lifecycle, GID rules, settings, the statuses each flow ends with, and a listener that
// calls back into the service.
#include "ServiceTestSupport.h"

#include "p2p/service/DNSResolver.h"
#include "p2p/service/NetEnvironment.h"
#include "p2p/service/PreConnectHoleKeeper.h"
#include "p2p/service/ZelkLBSHandler.h"
#include "sim/zelkpeers/DnsPeer.h"
#include "sim/zelkpeers/LbsPeer.h"
#include "sim/zelkpeers/RaskPeer.h"

#include <cstring>
#include <future>

using namespace servicetest;
using zelkpeers::LbsPeer;
using zelkpeers::RaskPeer;

namespace
{
// Drives ZelkService through its device lookup against simulated servers and checks statuses, flow
// states and return codes. A lookup goes from addGID to the LBS, which names a Rask server by
// address or by a name to be resolved; the Rask server's answer then decides whether the device is
// online and whether a TCP pre-connection follows. Tests set the servers' answers with knownAt and
// raskSays, start the service and wait, because the flow runs on a loop thread. Where time matters
// they move the library's clock with advanceSeconds and use onLoop to let posted work run.
struct FlowFixture : ServiceFixture
{
    LbsPeer lbs;
    RaskPeer rask;
    RaskPeer deviceTcp; // only listens: a device that takes TCP connections
    zelkpeers::DnsPeer dns;

    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The servers start before the settings are written, since their ports are known only
        // then, and the service is built last.
        ASSERT_TRUE(lbs.start());
        ASSERT_TRUE(rask.start());
        ASSERT_TRUE(deviceTcp.start());
        ASSERT_TRUE(dns.start("127.0.0.1", 0));
        ZelkSettings::setLbsHostName("127.0.0.1");
        ZelkSettings::setLbsPort(lbs.port());
        ZelkSettings::setDefaultNameserver("127.0.0.1");
        ZelkSettings::setDnsPort(dns.port());
        // The environment's name server is set to loopback as well as the default one in the
        // settings, so that neither leads to a real resolver.
        NetEnvironment::setNameserver("127.0.0.1");
        makeService();
        // A mobile network: no LAN search, so that only the servers decide.
        ASSERT_EQ(0, service->setNetworkType(NET_MOBILE, true));
    }
    void TearDown() override
    {
        // The base teardown comes first and the servers stop after it, the reverse of SetUp.
        ServiceFixture::TearDown();
        dns.stop();
        deviceTcp.stop();
        rask.stop();
        lbs.stop();
    }
    // Makes the LBS answer for the GID with the running Rask server's port. A host name as
    // raskAddr sends the flow through the resolver; a GID without this call is unknown to the LBS
    // and ends with STATUS_LBS_FAILED.
    void knownAt(const std::string& gid, const std::string& raskAddr = "127.0.0.1")
    {
        LbsPeer::Answer a;
        a.raskAddr = raskAddr;
        a.raskPort = rask.port();
        lbs.setAnswer(gid, a);
    }
    // Sets what the Rask server says about a device. Status 0 means reachable. Mode 1 finishes the
    // flow without a TCP connection, while mode 0 with the port of deviceTcp leads to a TCP
    // pre-connection to 127.0.0.1.
    void raskSays(const std::string& gid, int32_t status, int32_t mode, uint16_t port = 0)
    {
        RaskPeer::Answer a;
        a.status = status;
        a.mode = mode;
        a.addr = "127.0.0.1";
        a.port = port;
        rask.setAnswer(gid, a);
    }
    int flowOf(const char* gid)
    {
        sp<ZelkDevice> d = service->findDevice(gid);
        // -1 stands for a GID the service does not hold, so waitFlow can be called before the
        // device exists.
        return d != nullptr ? d->getCurrentFlow() : -1;
    }
    bool waitFlow(const char* gid, int flow)
    {
        return waitFor([&] { return flowOf(gid) == flow; });
    }
};
} // namespace

TEST_F(FlowFixture, StartsOnceAndNeverAfterStop)
{
    EXPECT_STREQ("common@4.1.55 #r2", ZelkService::CurrentVersion());
    // getZelkService returns the service only between a successful start and stop.
    EXPECT_EQ(nullptr, ZelkService::getZelkService().get());
    EXPECT_FALSE(service->started());
    EXPECT_EQ(0, service->start());
    // Starting a running service gives 1 and leaves it running.
    EXPECT_EQ(1, service->start());
    EXPECT_TRUE(service->started());
    EXPECT_EQ(service.get(), ZelkService::getZelkService().get());
    EXPECT_EQ(0, service->stop());
    EXPECT_EQ(nullptr, ZelkService::getZelkService().get());
    // A stopped service cannot be started again; a new one has to be created.
    EXPECT_EQ(-1, service->start());
    EXPECT_FALSE(service->started());
}

TEST_F(FlowFixture, ComponentsTakeTheFirstIdsAndIdsCountOn)
{
    // The network environment, resolver, LBS and cloud clients took 1 to 4.
    EXPECT_EQ(5u, service->getId());
    EXPECT_EQ(6u, service->getId());
}

TEST_F(FlowFixture, GidOfWrongLengthIsRefusedAndNothingIsSent)
{
    // A GID must have 1 to 32 characters: 33, none and a null pointer are all refused.
    EXPECT_EQ(-1, service->addGID(std::string(33, 'x').c_str()));
    EXPECT_EQ(-1, service->addGID(""));
    EXPECT_EQ(-1, service->addGID(nullptr));
    sp<ZelkDevice> out;
    EXPECT_EQ(-1, service->connect2(out, std::string(33, 'x').c_str(), 0, 1));
    // A refusal shows in the return value alone; the listener hears nothing of it.
    EXPECT_TRUE(listener->events().empty());
    // 32 characters is the longest GID taken.
    EXPECT_EQ(0, service->addGID(std::string(32, 'y').c_str()));
}

TEST_F(FlowFixture, SameGidTwiceReportsItsCurrentStatusAndPushServer)
{
    LbsPeer::Answer a;
    a.raskAddr = "127.0.0.1";
    a.raskPort = rask.port();
    a.pushAddr = "10.2.2.2";
    a.pushPort = 7100;
    lbs.setAnswer("TWICE", a);
    raskSays("TWICE", 0, 1);
    ASSERT_EQ(0, service->start());
    EXPECT_EQ(0, service->addGID("TWICE"));
    ASSERT_TRUE(listener->waitStatus("TWICE", STATUS_ONLINE));
    // Drops the events of the first addGID, so that exactly the two repeated ones are counted
    // below.
    listener->clear();
    // 1 tells the caller that the GID was already there. No new lookup is needed for the answer:
    // the known status and push server are reported again.
    EXPECT_EQ(1, service->addGID("TWICE"));
    // Delivered on this thread, or by the loop thread when it was delivering at that moment.
    ASSERT_TRUE(waitFor([&] { return listener->events().size() >= 2; }));
    const auto events = listener->events();
    ASSERT_EQ(2u, events.size());
    // An event with what 1 carries the status in value1; one with what 2 carries
    // "GID:address:port" as its data.
    EXPECT_EQ(1, events[0].what);
    EXPECT_EQ(STATUS_ONLINE, events[0].value1);
    EXPECT_EQ(2, events[1].what);
    EXPECT_EQ("TWICE:10.2.2.2:7100", events[1].data);

    char text[64];
    int length = sizeof(text);
    EXPECT_EQ(0, service->getPushServerInfo(text, length, "TWICE"));
    EXPECT_STREQ("TWICE:10.2.2.2:7100", text);
    char small[8];
    // The length goes in as the buffer's size and comes back as the number of characters without
    // the terminator: 8 bytes hold the 7 characters "TWICE:1" and a zero, so 7 is returned.
    length = sizeof(small);
    EXPECT_EQ(0, service->getPushServerInfo(small, length, "TWICE"));
    EXPECT_STREQ("TWICE:1", small); // bounded by the caller's size
    EXPECT_EQ(7, length);
    length = sizeof(text);
    EXPECT_EQ(-1, service->getPushServerInfo(text, length, "NOBODY"));
    // For an unknown GID the length is set to 0 along with the -1.
    EXPECT_EQ(0, length);
}

TEST_F(FlowFixture, NetworkChangeWithinASecondOnlySetsTheType)
{
    EXPECT_EQ(-1, service->networkChangeTo(NET_WIRED, true)); // not started
    ASSERT_EQ(0, service->start());
    // Less than a second after the start this gives -2, yet the type and the punch flag are
    // stored, as the next two checks show.
    EXPECT_EQ(-2, service->networkChangeTo(NET_WIRED, false));
    EXPECT_EQ(NET_WIRED, service->getNetEnvironment()->getNetworkType());
    EXPECT_FALSE(service->getNetEnvironment()->mayPunch());
    // NET_NONE is refused by both calls, and the stored type stays NET_WIRED.
    EXPECT_EQ(-1, service->networkChangeTo(NET_NONE, true));
    EXPECT_EQ(-1, service->setNetworkType(NET_NONE, true));
    EXPECT_EQ(NET_WIRED, service->getNetEnvironment()->getNetworkType());
}

TEST_F(FlowFixture, NetworkChangeLooksEveryDeviceUpAgain)
{
    knownAt("NETCH");
    raskSays("NETCH", 0, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("NETCH"));
    ASSERT_TRUE(waitFlow("NETCH", FLOW_FINISHED));
    const size_t raskBefore = rask.requestCount();
    // Gets past the first second, in which networkChangeTo would only set the type and return -2.
    advanceSeconds(2);
    EXPECT_EQ(0, service->networkChangeTo(NET_MOBILE, true));
    // The new lookup starts three seconds after the change, at the Rask server the device is known at.
    onLoop([] {}); // the state update has run and scheduled the re-lookup
    // Just beyond the three seconds, so that the scheduled lookup is surely due.
    advanceSeconds(3.1);
    ASSERT_TRUE(waitFor([&] { return rask.requestCount() > raskBefore; }));
}

TEST_F(FlowFixture, SettingsAsAsked)
{
    EXPECT_EQ(0, service->setStatusAutoUpdate(true, 1000));
    // Shorter periods are raised to 60000 ms, so 1000 becomes 60000, while 90000 is kept as given.
    EXPECT_EQ(60000, service->getStatusPeriod());
    EXPECT_EQ(0, service->setStatusAutoUpdate(true, 90000));
    EXPECT_EQ(90000, service->getStatusPeriod());
    // Keeping the hole is on before anyone sets it.
    EXPECT_TRUE(service->needKeepHole());
    EXPECT_EQ(0, service->setNeedKeepHole(true));
    EXPECT_TRUE(service->needKeepHole());
    EXPECT_EQ(0, service->setNeedKeepHole(false));
    EXPECT_FALSE(service->needKeepHole());
    EXPECT_EQ(0, service->setLocalIP("192.168.9.9"));
    EXPECT_TRUE(service->getNetEnvironment()->haveLocalIP());
    EXPECT_EQ(-1, service->setLocalIP("192.168.9"));
    // A malformed address is not just refused: the one set before is gone too.
    EXPECT_FALSE(service->getNetEnvironment()->haveLocalIP());
}

TEST_F(FlowFixture, ReachableDeviceWithoutPreConnectionIsOnline)
{
    knownAt("ONLINE");
    raskSays("ONLINE", 0, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("ONLINE"));
    ASSERT_TRUE(listener->waitStatus("ONLINE", STATUS_ONLINE));
    ASSERT_TRUE(waitFlow("ONLINE", FLOW_FINISHED));
    // Mode 1 made no TCP connection, so there is also no pre-connection result to hand out below.
    EXPECT_EQ(0, deviceTcp.acceptedCount());
    int mode = 0;
    uint16_t port = 0;
    char addr[32];
    EXPECT_FALSE(
        service->getTCPPreConnectRs(service->findDevice("ONLINE"), &mode, addr, sizeof(addr), &port));
}

TEST_F(FlowFixture, DeviceReachedByTcpKeepsTheAddressForDataChannels)
{
    knownAt("TCPDEV");
    raskSays("TCPDEV", 0, 0, deviceTcp.port());
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("TCPDEV"));
    // The device is reported online before the TCP connect has ended; the flow becomes
    // FLOW_FINISHED only afterwards.
    ASSERT_TRUE(listener->waitStatus("TCPDEV", STATUS_ONLINE));
    // The connect is checked every 100 ms of the library's clock.
    ASSERT_TRUE(advanceUntil([&] { return flowOf("TCPDEV") == FLOW_FINISHED; }, 0.1, 50));
    int mode = 0;
    uint16_t port = 0;
    char addr[32];
    ASSERT_TRUE(service->getTCPPreConnectRs(service->findDevice("TCPDEV"), &mode, addr, sizeof(addr), &port));
    // Mode, address and port together are what a data channel needs to connect to the device
    // directly.
    EXPECT_EQ(CONN_MODE_RASK_TCP, mode);
    EXPECT_STREQ("127.0.0.1", addr);
    EXPECT_EQ(deviceTcp.port(), port);
    EXPECT_GE(deviceTcp.acceptedCount(), 1);
}

// One way for a lookup to end in an error. The name serves both as the GID and as the suffix of
// the test's name, so it must be unique, use only letters and digits, and have at most 32
// characters.
struct EndCase
{
    const char* name;
    int lbsResult;  // 0 known, else the LBS does not know the GID
    int raskStatus; // the Rask server's status for the device
    int expected;   // the status reported
};
class FlowEnd : public FlowFixture, public testing::WithParamInterface<EndCase>
{
};
TEST_P(FlowEnd, EndsWithTheStatusOfTheFailingStep)
{
    const EndCase& c = GetParam();
    // A row unknown to the LBS gets no answer there, so its Rask status is never asked for.
    if (c.lbsResult == 0)
        knownAt(c.name);
    raskSays(c.name, c.raskStatus, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID(c.name));
    ASSERT_TRUE(listener->waitStatus(c.name, c.expected)) << c.name;
    EXPECT_TRUE(waitFlow(c.name, FLOW_END));
    // The status stays with the device after it was reported, so it can still be read once the
    // flow has ended.
    EXPECT_EQ(c.expected, service->findDevice(c.name)->getErrCode());
}
// Rask status 2 means away and 1 means ask again; 7 stands for a value with no status of its own
// and ends as STATUS_RASK_FAILED.
INSTANTIATE_TEST_SUITE_P(Statuses, FlowEnd,
                         testing::Values(EndCase{"UNKNOWN", 1, 0, STATUS_LBS_FAILED},
                                         EndCase{"AWAY", 0, 2, STATUS_OFFLINE},
                                         EndCase{"ASKAGAIN", 0, 1, STATUS_RASK_AGAIN},
                                         EndCase{"ODDSTATUS", 0, 7, STATUS_RASK_FAILED}),
                         [](const testing::TestParamInfo<EndCase>& info)
                         { return std::string(info.param.name); });

TEST_F(FlowFixture, RefusedLbsReportsTheConnectionCode)
{
    // The settings still hold the port the LBS had, so the service's connection to it is refused.
    lbs.stop();
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("NOLBS"));
    ASSERT_TRUE(listener->waitStatus("NOLBS", -4111));
}

TEST_F(FlowFixture, SecondAwayInARowAsksTheLbsAgainWithoutAReport)
{
    knownAt("AWAY2");
    raskSays("AWAY2", 2, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("AWAY2"));
    ASSERT_TRUE(listener->waitStatus("AWAY2", STATUS_OFFLINE));
    // The flow must really have ended: connect2 on a device in the middle of its flow only counts
    // the client and starts no lookup.
    ASSERT_TRUE(waitFlow("AWAY2", FLOW_END));
    EXPECT_EQ(1u, lbs.requestCount());
    // From now on the LBS does not know the device, so that the flow ends at the LBS query.
    LbsPeer::Answer unknown;
    unknown.result = 1;
    lbs.setAnswer("AWAY2", unknown);
    // A data channel asks for the device: the lookup starts at the Rask server, which says "away" again.
    sp<ZelkDevice> device;
    // 1 means that the GID was known already; the device is handed out and its client count goes
    // up.
    EXPECT_EQ(1, service->connect2(device, "AWAY2", 0, 77));
    EXPECT_EQ(1, device->getClientCount());
    ASSERT_TRUE(listener->waitStatus("AWAY2", STATUS_LBS_FAILED));
    // Two Rask requests: the first lookup and the one begun by connect2. The second LBS request
    // follows from the second "away".
    EXPECT_EQ(2u, rask.requestCount());
    EXPECT_EQ(2u, lbs.requestCount());
    // The second "away" was not reported.
    EXPECT_EQ((std::vector<int>{STATUS_OFFLINE, STATUS_LBS_FAILED}), listener->statuses("AWAY2"));
}

TEST_F(FlowFixture, ConnectForADeviceInTheMiddleOfItsFlowOnlyCounts)
{
    LbsPeer::Answer quiet;
    // With an LBS that does not answer, the device stays in FLOW_LBS for the rest of the test.
    quiet.form = LbsPeer::Silent;
    lbs.setAnswer("MIDDLE", quiet);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("MIDDLE"));
    // Only once the request has arrived is the device surely in the middle of its flow.
    ASSERT_TRUE(waitFor([&] { return lbs.requestCount() == 1; }));
    sp<ZelkDevice> device;
    EXPECT_EQ(1, service->connect2(device, "MIDDLE", 1, 5));
    EXPECT_EQ(1, device->getClientCount());
    // Still the same step: the second caller did not restart the lookup.
    EXPECT_EQ(FLOW_LBS, device->getCurrentFlow());
    // Takes back the count that connect2 added.
    EXPECT_EQ(0, service->disconnecting(device));
    EXPECT_EQ(0, device->getClientCount());
}

TEST_F(FlowFixture, RaskServerNamedByACachedNameIsAskedWithoutResolving)
{
    knownAt("CACHED", "rask.cached.test");
    raskSays("CACHED", 0, 1);
    makeService(); // a fresh service whose resolver we fill before the lookup
    service->setNetworkType(NET_MOBILE, true);
    // The entry is put in on the loop thread and before the start, so it is there when the lookup
    // needs it.
    onLoop([&] { service->getDNSResolver()->add1("rask.cached.test", "127.0.0.1"); });
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("CACHED"));
    ASSERT_TRUE(listener->waitStatus("CACHED", STATUS_ONLINE));
    EXPECT_TRUE(dns.questions().empty());
    // The device keeps the resolved address and not the name the LBS gave.
    EXPECT_STREQ("127.0.0.1", service->findDevice("CACHED")->getRaskSvrInfo()->mTcpAddr);
}

TEST_F(FlowFixture, RaskServerNamedByANameIsResolvedFirst)
{
    knownAt("BYNAME", "rask.byname.test");
    raskSays("BYNAME", 0, 1);
    dns.setAddress("rask.byname.test", "127.0.0.1");
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("BYNAME"));
    ASSERT_TRUE(listener->waitStatus("BYNAME", STATUS_ONLINE));
    // Must hold before the first question is read, as indexing an empty list is undefined.
    ASSERT_FALSE(dns.questions().empty());
    EXPECT_EQ("rask.byname.test", dns.questions()[0]);
}

TEST_F(FlowFixture, RaskServerNameThatDoesNotResolveEndsTheFlow)
{
    knownAt("NONAME", "rask.noname.test");
    // The name server does answer, but without an address, so the flow fails at the resolving
    // step.
    dns.setMode(zelkpeers::DnsPeer::Mode::NoRecords);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("NONAME"));
    ASSERT_TRUE(listener->waitStatus("NONAME", STATUS_DNS_FAILED));
    // Without an address the Rask server is not contacted at all.
    EXPECT_EQ(0u, rask.requestCount());
}

TEST_F(FlowFixture, LookUpStateReportsEveryEndedOrFinishedDeviceAgain)
{
    knownAt("FIN");
    raskSays("FIN", 0, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("FIN"));
    // GONE is not set up at the LBS, so the test has one device that finished and one that ended
    // with an error.
    ASSERT_EQ(0, service->addGID("GONE"));
    ASSERT_TRUE(listener->waitStatus("FIN", STATUS_ONLINE));
    ASSERT_TRUE(listener->waitStatus("GONE", STATUS_LBS_FAILED));
    // Forgets the first reports, so that the lists below hold only those of lookUpState.
    listener->clear();
    EXPECT_EQ(0, service->lookUpState());
    // The loop thread may be delivering events at that moment: it then delivers these too.
    ASSERT_TRUE(listener->waitStatus("FIN", STATUS_ONLINE));
    ASSERT_TRUE(listener->waitStatus("GONE", STATUS_LBS_FAILED));
    // Exactly one entry: lookUpState repeats the known status once and does not report it twice.
    EXPECT_EQ((std::vector<int>{STATUS_ONLINE}), listener->statuses("FIN"));
    EXPECT_EQ((std::vector<int>{STATUS_LBS_FAILED}), listener->statuses("GONE"));
}

TEST_F(FlowFixture, ListenerMayCallBackIntoTheServiceAndEventsKeepTheirOrder)
{
    knownAt("CALLER");
    raskSays("CALLER", 0, 1);
    raskSays("CALLED", 0, 1);
    knownAt("CALLED");
    std::atomic<bool> lockFree{false};
    std::atomic<int> calls{0};
    // The hook runs inside the listener's delivery, so what it calls tests that the service can be
    // entered again from there.
    listener->setHook(
        [&](const Event& e)
        {
            // Acts only on the first status event for CALLER. lookUpState below causes another
            // one, and without the counter the hook would keep triggering itself.
            if (e.what != 1 || e.data != "CALLER" || calls++ > 0)
                return;
            // Another thread can take the service lock while the listener runs.
            auto other =
                std::async(std::launch::async, [&] { return service->findDevice("CALLER") != nullptr; });
            // If the service lock were held during delivery, findDevice would block on the other
            // thread and the wait would run out, leaving lockFree false.
            lockFree = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready && other.get();
            // And the listener itself may use the service.
            service->addGID("CALLED");
            service->lookUpState();
        });
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("CALLER"));
    // CALLED was added only from within the hook, so its status proves that this call took effect.
    ASSERT_TRUE(listener->waitStatus("CALLED", STATUS_ONLINE));
    EXPECT_TRUE(lockFree.load());
    const auto statuses = listener->statuses("CALLER");
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(STATUS_ONLINE, statuses[0]);
    EXPECT_EQ(STATUS_ONLINE, statuses[1]); // the report of lookUpState, after the first
}

TEST_F(FlowFixture, DeviceReachedByAddressIsNeverLookedUp)
{
    ASSERT_EQ(0, service->start());
    // The GID "0" is accepted like others, but it marks a device reached by its address, for which
    // there is nothing to look up.
    ASSERT_EQ(0, service->addGID("0"));
    sp<ZelkDevice> byAddress = service->findDevice("0");
    ASSERT_NE(nullptr, byAddress.get());
    onLoop([] {}); // the queue handler has run
    onLoop([] {});
    // The flow never left its first state, and a pre-connection task for such a device is refused
    // below.
    EXPECT_EQ(FLOW_NEW, byAddress->getCurrentFlow());
    EXPECT_EQ(0u, lbs.requestCount());
    EXPECT_EQ(-1, service->postPreconnectTask(byAddress, 0));
}

class KeepHole : public FlowFixture, public testing::WithParamInterface<bool>
{
};
TEST_P(KeepHole, TheFlagDecidesWhetherTheHoleKeeperStartsAfterAPreConnection)
{
    ASSERT_EQ(0, service->setNeedKeepHole(GetParam()));
    knownAt("KEEPER");
    raskSays("KEEPER", 0, 0, deviceTcp.port());
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("KEEPER"));
    ASSERT_TRUE(listener->waitStatus("KEEPER", STATUS_ONLINE));
    // The hole keeper depends on the pre-connection, so its state is read only after the flow has
    // finished.
    ASSERT_TRUE(advanceUntil([&] { return flowOf("KEEPER") == FLOW_FINISHED; }, 0.1, 50));
    int state = -1;
    // Read on the loop thread. onLoop returns after the function has run, so capturing the local
    // variable by reference is fine.
    onLoop([&] { state = service->getHoleKeeper()->state(); });
    if (GetParam())
        EXPECT_NE(0, state);
    else
        EXPECT_EQ(0, state);
}
INSTANTIATE_TEST_SUITE_P(Flag, KeepHole, testing::Bool());

TEST_F(FlowFixture, RaskServerAddressIsCopiedWithinTheCallersLength)
{
    char text[16];
    // No lookup has run yet, so there is no Rask server address to give.
    EXPECT_EQ(-1, service->getOneOfRask(text, sizeof(text)));
    knownAt("ONE");
    raskSays("ONE", 0, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("ONE"));
    ASSERT_TRUE(listener->waitStatus("ONE", STATUS_ONLINE));
    ASSERT_EQ(0, service->getOneOfRask(text, sizeof(text)));
    EXPECT_STREQ("127.0.0.1", text);
    char small[5];
    // Filling the buffer first shows that the terminator checked below was written by the call and
    // was not there by chance.
    std::memset(small, 'x', sizeof(small));
    ASSERT_EQ(0, service->getOneOfRask(small, sizeof(small)));
    EXPECT_STREQ("127.", small);
}

TEST_F(FlowFixture, LbsHostNameIsResolvedThroughTheNameServer)
{
    ZelkSettings::setLbsHostName("lbs.named.test");
    // With a fallback that leads nowhere, the online status can only come through the resolved
    // name.
    ZelkSettings::setLbsFallbackAddr("127.0.0.9"); // nothing listens there
    dns.setAddress("lbs.named.test", "127.0.0.1");
    // The service from SetUp was built with an address as LBS host, so a new one is made after the
    // settings change; its network type has to be set again.
    makeService();
    service->setNetworkType(NET_MOBILE, true);
    knownAt("NAMED");
    raskSays("NAMED", 0, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("NAMED"));
    ASSERT_TRUE(listener->waitStatus("NAMED", STATUS_ONLINE));
    // The fallback test below ends with the same value, so it shows that the step is over, not
    // which address was used.
    EXPECT_EQ(2, service->getLBSDNSFlow());
    ASSERT_FALSE(dns.questions().empty());
    EXPECT_EQ("lbs.named.test", dns.questions()[0]);
}

TEST_F(FlowFixture, UnresolvedLbsHostNameFallsBackToTheSetAddress)
{
    ZelkSettings::setLbsHostName("lbs.nowhere.test");
    // Here the fallback is the simulated LBS itself, so reaching ONLINE proves that it was used
    // after the name server gave no address.
    ZelkSettings::setLbsFallbackAddr("127.0.0.1");
    dns.setMode(zelkpeers::DnsPeer::Mode::NoRecords);
    makeService();
    service->setNetworkType(NET_MOBILE, true);
    knownAt("FALLBACK");
    raskSays("FALLBACK", 0, 1);
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("FALLBACK"));
    ASSERT_TRUE(listener->waitStatus("FALLBACK", STATUS_ONLINE));
    EXPECT_EQ(2, service->getLBSDNSFlow());
}

class PeriodicUpdate : public FlowFixture, public testing::WithParamInterface<bool>
{
};
TEST_P(PeriodicUpdate, IdleEndedDeviceIsLookedUpAgainOnlyWithAutoUpdate)
{
    ASSERT_EQ(0, service->setStatusAutoUpdate(GetParam(), 60000));
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("IDLE")); // unknown at the LBS: the flow ends
    ASSERT_TRUE(listener->waitStatus("IDLE", STATUS_LBS_FAILED));
    // The starting point for the comparison at the end: one request from addGID.
    ASSERT_EQ(1u, lbs.requestCount());
    // Exactly the update period of 60000 ms set above.
    advanceSeconds(60);
    onLoop([] {});
    onLoop([] {}); // the timer fell due and posted the state update, which has run
    // The update only schedules the lookup, three seconds later, so the clock has to pass that
    // delay as well.
    advanceSeconds(3.1);
    onLoop([] {});
    onLoop([] {});
    // With the update on, the request comes over the network and is waited for. With it off, the
    // onLoop rounds above have already given an unwanted lookup its chance to run.
    if (GetParam())
        EXPECT_TRUE(waitFor([&] { return lbs.requestCount() == 2; }));
    else
        EXPECT_EQ(1u, lbs.requestCount());
}
INSTANTIATE_TEST_SUITE_P(AutoUpdate, PeriodicUpdate, testing::Bool());

namespace
{
// Global, because the debug hook is a plain function and cannot capture anything. The mutex is
// needed since log lines may come from the loop thread.
std::mutex gRestartMutex;
std::vector<std::string> gRestartLog;
// Keeps only the lines that mention a restart and drops the rest of the log.
void captureRestart(const char* line)
{
    if (std::strstr(line, "restart") != nullptr)
    {
        std::lock_guard<std::mutex> guard(gRestartMutex);
        gRestartLog.push_back(line);
    }
}
size_t restarts()
{
    std::lock_guard<std::mutex> guard(gRestartMutex);
    return gRestartLog.size();
}
} // namespace

TEST_F(FlowFixture, LookupStalledForTwentySecondsIsStartedAgain)
{
    LbsPeer::Answer quiet;
    quiet.form = LbsPeer::Silent;
    lbs.setAnswer("STALL", quiet);
    {
        // The log outlives a single test, so leftovers from an earlier run in the same process are
        // removed.
        std::lock_guard<std::mutex> guard(gRestartMutex);
        gRestartLog.clear();
    }
    // Set before the start, so that no line of this service is missed.
    p2pposix::setDebugOutputHook(&captureRestart);
    ASSERT_EQ(0, service->setStatusAutoUpdate(true, 60000));
    ASSERT_EQ(0, service->start());
    ASSERT_EQ(0, service->addGID("STALL"));
    ASSERT_TRUE(waitFor([&] { return lbs.requestCount() >= 1; }));
    onLoop([] {}); // the sender has armed its timer and stamped the request
    // The first tick comes one period after the start and updates; every second after it tests stalls.
    advanceSeconds(60);
    onLoop([] {});
    onLoop([] {});
    // The clock moves one second at a time, since each tick makes one stall test; a jump of 19
    // seconds would not give the timer its 19 ticks.
    for (int second = 1; second <= 19; ++second)
    {
        advanceSeconds(1);
        onLoop([] {});
        onLoop([] {});
    }
    EXPECT_EQ(0u, restarts());
    // The twentieth second after the first tick: none of the 19 before it caused a restart, this
    // one must.
    advanceSeconds(1);
    EXPECT_TRUE(waitFor([] { return restarts() == 1; }));
    // The hook is removed before the log is read, so that nothing is added meanwhile and later
    // tests do not write into it.
    p2pposix::setDebugOutputHook(nullptr);
    std::lock_guard<std::mutex> guard(gRestartMutex);
    ASSERT_EQ(1u, gRestartLog.size());
    EXPECT_NE(std::string::npos, gRestartLog[0].find("id: STALL , restart"));
}

TEST_F(FlowFixture, SearchWithoutASearchSocketIsReportedAsFailed)
{
    // On a mobile network the LAN search never opened its socket.
    ASSERT_EQ(0, service->start());
    // Lets the work posted by start run first, so the missing socket is the result of the network
    // type and not of an unfinished start.
    onLoop([] {});
    EXPECT_EQ(-1, service->searchInLan(nullptr));
    // A search for a given GID fails in the same way as one without.
    EXPECT_EQ(-1, service->searchInLan("SOMEGID"));
}
