// The cloud server client against the simulated cloud and name servers on 127.0.0.1: tokens, their
// age, the answers in any order, the error codes, time-outs and what stop does to waiting requests.
#include "LoopClockSupport.h"

#include "p2p/service/DNSResolver.h"
#include "p2p/service/NetEnvironment.h"
#include "p2p/service/ZelkCloudSvrHandler.h"
#include "p2p/service/ZelkSettings.h"
#include "sim/zelkpeers/CloudPeer.h"
#include "sim/zelkpeers/DnsPeer.h"

#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvik;
using zelkpeers::CloudPeer;
using zelkpeers::DnsPeer;

namespace
{
// One posted request and the result its callback records. The callback reaches it through a raw
// pointer in g_pending, so it has to stay alive until its outcome is set.
struct Pending
{
    sp<AliCloudTask> task;
    svctest::Outcome outcome;
};

std::mutex g_lock;
// The completion callback captures nothing, so it finds the Pending of its task here, by the
// task's address. Every access holds g_lock, since tasks may complete on another thread than the
// test's.
std::map<AliCloudTask*, Pending*> g_pending;

struct CloudClientTest : svctest::LoopClockFixture
{
    CloudPeer cloud;
    DnsPeer names;
    sp<DNSResolver> resolver;
    sp<ZelkCloudSvrHandler> client;

    // The peers start first because they listen on port 0, where the system picks a free port.
    // Only then can port() be written to the settings that the resolver and the client work from.
    void SetUp() override
    {
        LoopClockFixture::SetUp();
        ASSERT_TRUE(cloud.start("127.0.0.1", 0));
        ASSERT_TRUE(names.start("127.0.0.1", 0));
        names.setAddress("bucket.cloud.test", "127.0.0.21");
        ZelkSettings::setDnsPort(names.port());
        NetEnvironment::setNameserver("127.0.0.1");
        ZelkSettings::setCloudSvrAddr("127.0.0.1");
        ZelkSettings::setCloudPort(cloud.port());
        resolver = new DNSResolver(env, nullptr, 2);
        client = new ZelkCloudSvrHandler(env, resolver, 4);
        client->start();
    }
    // The client and the resolver are stopped on the loop thread, so this has to come before the
    // base fixture's TearDown. The client goes first because it was built on the resolver. The
    // simulated servers outlast both.
    void TearDown() override
    {
        onLoop(
            [&]
            {
                client->stop();
                resolver->stop();
            });
        LoopClockFixture::TearDown();
        client.clear();
        resolver.clear();
        cloud.stop();
        names.stop();
        ZelkSettings::resetToDefaults();
        // The entries point at Pending objects local to the test body, which has returned by now.
        std::lock_guard<std::mutex> lock(g_lock);
        g_pending.clear();
    }

    void post(Pending& p, const char* gid)
    {
        p.task = new AliCloudTask("comid-1", gid);
        {
            // The entry must exist before postTask, as the callback may run before postTask
            // returns and dereferences what it finds. The lock is released first, so that a
            // callback run inside postTask could still take it.
            std::lock_guard<std::mutex> lock(g_lock);
            g_pending[p.task.get()] = &p;
        }
        p.task->setCallback(
            [](int result, sp<AliCloudTask>& task)
            {
                std::lock_guard<std::mutex> lock(g_lock);
                g_pending[task.get()]->outcome.set(result);
            },
            nullptr, nullptr);
        ASSERT_EQ(0, client->postTask(p.task));
    }
    // Reads the state on the loop thread, where the client also runs its stop.
    bool connected()
    {
        bool c = false;
        onLoop([&] { c = client->connected(); });
        return c;
    }
};
} // namespace

TEST_F(CloudClientTest, FetchesResolvesAndCachesAToken)
{
    Pending p;
    post(p, "GID0001");
    ASSERT_TRUE(p.outcome.wait());
    EXPECT_EQ(0, p.outcome.result);
    ASSERT_NE(nullptr, p.task->getAliToken().get());
    EXPECT_STREQ("bucket", p.task->getAliToken()->mName1);
    EXPECT_STREQ("security-token", p.task->getAliToken()->mText3);
    EXPECT_STREQ("127.0.0.21", p.task->getAliToken()->mAddress);
    const auto requests = cloud.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("comid-1", requests[0].comid);
    EXPECT_EQ("GID0001", requests[0].gid);
    sp<AliToken> token;
    // The token is now held under its GID, so it is handed out without another request, while a
    // GID that was never asked for gives -1.
    EXPECT_EQ(0, client->haveAliToken(token, "GID0001"));
    EXPECT_EQ(-1, client->haveAliToken(token, "GID0002"));
}

TEST_F(CloudClientTest, ATokenIsHandedOutFor3300SecondsThenDropped)
{
    Pending p;
    post(p, "GID0001");
    ASSERT_TRUE(p.outcome.wait());
    sp<AliToken> token;
    // At an age of exactly 3300 s the token is still valid; one second more, at 3301 s, it is
    // refused. The LL suffix makes the product 64-bit, as 3300 times 1000000000 does not fit in 32
    // bits.
    p2pposix::ClockControl::advance(3300LL * 1000000000);
    EXPECT_EQ(0, client->haveAliToken(token, "GID0001"));
    p2pposix::ClockControl::advance(1000000000);
    EXPECT_EQ(-1, client->haveAliToken(token, "GID0001"));
    EXPECT_EQ(-1, client->haveAliToken(token, "GID0001"));
}

TEST_F(CloudClientTest, TwoEarlyRequestsGoOutWithFreshIdsAndTakeAnswersInEitherOrder)
{
    // Both requests are outstanding before either answer comes, so each answer has to be matched
    // to its task by id, not by arrival order.
    cloud.setHoldUntil(2); // answers come newest first
    Pending a, b;
    post(a, "GID-A");
    post(b, "GID-B");
    ASSERT_TRUE(a.outcome.wait());
    ASSERT_TRUE(b.outcome.wait());
    EXPECT_EQ(0, a.outcome.result);
    EXPECT_EQ(0, b.outcome.result);
    const auto requests = cloud.requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_NE(requests[0].id, requests[1].id);
    EXPECT_NE(0u, requests[0].id);
}

// A status the cloud server answers with, and the error code the failed task must then carry.
struct StatusCase
{
    uint32_t status;
    int errCode;
};
struct CloudStatus : CloudClientTest, testing::WithParamInterface<StatusCase>
{
};

TEST_P(CloudStatus, AServerRefusalFailsWithItsCode)
{
    CloudPeer::Token token;
    token.status = GetParam().status;
    cloud.setToken("GID0001", token);
    Pending p;
    post(p, "GID0001");
    ASSERT_TRUE(p.outcome.wait());
    EXPECT_EQ(-1, p.outcome.result);
    EXPECT_EQ(GetParam().errCode, p.task->getErrCode());
}

INSTANTIATE_TEST_SUITE_P(Statuses, CloudStatus, testing::Values(StatusCase{2, -5100}, StatusCase{1, -5101}));

TEST_F(CloudClientTest, AnUnresolvableHostFailsWith5300)
{
    // The cloud server still answers here; what fails is the lookup of the host. The task fails as
    // a whole and no token is kept for the GID.
    names.setMode(DnsPeer::Mode::NoRecords);
    Pending p;
    post(p, "GID0001");
    ASSERT_TRUE(p.outcome.wait());
    EXPECT_EQ(-1, p.outcome.result);
    EXPECT_EQ(-5300, p.task->getErrCode());
    sp<AliToken> token;
    EXPECT_EQ(-1, client->haveAliToken(token, "GID0001"));
}

struct SilentCloud : CloudClientTest, testing::WithParamInterface<CloudPeer::Mode>
{
};

TEST_P(SilentCloud, UnansweredRequestsTimeOutAfter20SecondsAndTheConnectionCloses)
{
    cloud.setMode(GetParam());
    Pending p;
    post(p, "GID0001");
    // The clock may move only once the request has reached the server, so that the time-out counts
    // from a request really sent.
    ASSERT_TRUE(cloud.waitRequests(1));
    ASSERT_TRUE(connected());
    // At 20 s the request is still pending, by 24 s it has failed with -5110, and by 28 s the idle
    // connection is closed.
    advanceInSteps(20000, 2000);
    EXPECT_FALSE(p.outcome.isDone());
    advanceInSteps(4000, 2000);
    ASSERT_TRUE(p.outcome.wait());
    EXPECT_EQ(-1, p.outcome.result);
    EXPECT_EQ(-5110, p.task->getErrCode());
    advanceInSteps(4000, 2000);
    EXPECT_FALSE(connected());

    // The next request opens a new connection.
    cloud.setMode(CloudPeer::Mode::Answer);
    Pending next;
    post(next, "GID0001");
    ASSERT_TRUE(next.outcome.wait());
    EXPECT_EQ(0, next.outcome.result);
    // One connection is the one that timed out, the other was opened for the second request.
    EXPECT_EQ(2, cloud.connections());
}

// An answer with a wrong id, garbage or a short packet must count as no answer at all, so these
// modes end in the same time-out as silence.
INSTANTIATE_TEST_SUITE_P(Modes, SilentCloud,
                         testing::Values(CloudPeer::Mode::Silent, CloudPeer::Mode::WrongId,
                                         CloudPeer::Mode::Garbage, CloudPeer::Mode::Short));

TEST_F(CloudClientTest, StopCompletesEveryHeldRequest)
{
    cloud.setMode(CloudPeer::Mode::Silent);
    Pending sent, waiting;
    post(sent, "GID-A");
    ASSERT_TRUE(cloud.waitRequests(1));
    cloud.dropConnections();
    // The dropped connection is noticed; the next request waits for a new one that is not answered.
    ASSERT_TRUE(svctest::waitFor([&] { return !connected(); }));
    // One request has been sent and one is posted while no connection is up; stop has to complete
    // both with -5110.
    post(waiting, "GID-B");
    onLoop([&] { client->stop(); });
    ASSERT_TRUE(sent.outcome.wait());
    ASSERT_TRUE(waiting.outcome.wait());
    EXPECT_EQ(-1, sent.outcome.result);
    EXPECT_EQ(-1, waiting.outcome.result);
    EXPECT_EQ(-5110, sent.task->getErrCode());
    EXPECT_EQ(-5110, waiting.task->getErrCode());
    // After stop the client takes no more tasks.
    EXPECT_EQ(-1, client->postTask(new AliCloudTask("c", "g")));
}

TEST_F(CloudClientTest, ARefusedConnectionFailsWithTheConnectionCode)
{
    // A port nobody listens on.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname reads it back. The socket
    // never listens, so connecting to it is refused, and keeping it open until the outcome is in
    // stops anyone else from taking the port.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // The client was already started in SetUp, so this works only because the port is read when a
    // connection is opened.
    ZelkSettings::setCloudPort(ntohs(sa.sin_port));
    Pending p;
    post(p, "GID0001");
    ASSERT_TRUE(p.outcome.wait());
    close(fd);
    EXPECT_EQ(-1, p.outcome.result);
    EXPECT_EQ(-4111, p.task->getErrCode());
}

TEST(CloudWire, RequestLayout)
{
    uint8_t packet[72];
    ZelkCloudSvrHandler::buildRequest(packet, 0x01020304, "comid", std::string(40, 'G').c_str());
    // 781 is 0x030d, stored low byte first as 0d 03. The 68 is the 72-byte packet less its first
    // four bytes, and the id 0x01020304 follows from byte 4 as 04 03 02 01.
    EXPECT_EQ(0x0d, packet[0]); // 781
    EXPECT_EQ(0x03, packet[1]);
    EXPECT_EQ(68, packet[2]);
    EXPECT_EQ(0x04, packet[4]);
    EXPECT_EQ(0x01, packet[7]);
    EXPECT_EQ(0, std::memcmp(packet + 8, "comid\0", 6));
    EXPECT_EQ('G', packet[71]); // a GID filling its field is cut, not spilled
}
