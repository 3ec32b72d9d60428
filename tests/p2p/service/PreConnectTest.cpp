// Pre-connection and hole punching against the simulated Rask UDP server and the device side of
// punching (an SCT listener of this process), on 127.0.0.1 with the device on 127.0.0.2; and the hole
// keeper of a service. Time is the frozen clock; the SCT handshakes run in real time.
#include "LoopClockSupport.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/service/DeviceTask.h"
#include "p2p/service/PreConnectHelper.h"
#include "p2p/service/PreConnectHoleKeeper.h"
#include "p2p/service/PunchHelper.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/ZelkSettings.h"
#include "p2p/transport/SCglobal.h"
#include "sim/zelkpeers/RaskUdpPeer.h"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tarvik;
using svctest::Outcome;
using zelkpeers::PunchDevice;
using zelkpeers::RaskUdpPeer;

namespace
{
const char* const kGid = "GIDPUNCH01";
const char* const kDeviceIp = "127.0.0.2";

std::mutex g_lock;
std::map<DeviceTask*, Outcome*> g_outcomes;

void taskDone(int result, const sp<DeviceTask>& task)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const auto it = g_outcomes.find(task.get());
    if (it != g_outcomes.end())
        it->second->set(result);
}

int udpSocketOn(const char* address, uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t portOf(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

struct PreConnectTest : svctest::LoopClockFixture
{
    RaskUdpPeer server;
    PunchDevice device;
    sp<PreConnectHelper> helper;
    sp<ZelkDevice> record;
    sp<DeviceTask> task;
    Outcome outcome;
    int spoof = -1;

    void SetUp() override
    {
        LoopClockFixture::SetUp();
        startup();
        ASSERT_TRUE(server.start("127.0.0.1", 0));
        ASSERT_TRUE(device.open(kDeviceIp, 0));
        ASSERT_TRUE(device.listenSct());
        RaskUdpPeer::DeviceInfo info;
        info.device = &device;
        info.lanIp = kDeviceIp;
        info.lanPort = device.port();
        server.setDevice(kGid, info);
        helper = new PreConnectHelper(env, nullptr);
        record = makeRecord(2, "", 0);
    }
    void TearDown() override
    {
        onLoop([&] { helper->stopTasks(); });
        LoopClockFixture::TearDown();
        helper.clear();
        task.clear();
        record.clear();
        cleanup();
        server.stop(); // its thread punches through the device's socket
        device.close();
        if (spoof >= 0)
            close(spoof);
        std::lock_guard<std::mutex> lock(g_lock);
        g_outcomes.clear();
    }

    sp<ZelkDevice> makeRecord(int mode, const char* address, uint16_t port)
    {
        sp<ZelkDevice> d = ZelkDevice::Create(kGid);
        sp<RaskSvrInfo> rask = new RaskSvrInfo;
        rask->setRaskSvrAddr("127.0.0.1", 1);
        rask->setRaskUDPAddr("127.0.0.1", server.port());
        d->setRaskSvrInfo(true, rask);
        sp<DevConnInfo> conn = new DevConnInfo;
        conn->setParams(0, mode, address, port);
        d->setDevConnInfo(true, conn);
        return d;
    }

    // Starts the pre-connection of the record.
    void preconnect(const sp<ZelkDevice>& d, Outcome& out, uint32_t id = 7)
    {
        sp<DeviceTask> t = new DeviceTask(TASK_TYPE_LOOKUP, d, id);
        t->setCallback(&taskDone, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_outcomes[t.get()] = &out;
        }
        if (d == record)
            task = t;
        onLoop([&] { helper->doTask(t); });
    }
    // Steps the clock by 100 ms until the outcome is there (or the bound is reached). The SCT handshake
    // runs in real time: each step first gives the device up to 20 ms to take a connection, so that a
    // slow machine does not spend the connection budget before the handshake could finish.
    bool stepUntilDone(Outcome& out, int64_t maxMs)
    {
        for (int64_t t = 0; t <= maxMs; t += 100)
        {
            if (out.isDone())
                return true;
            if (accepted < 0)
                accepted = device.acceptSct(20);
            advanceMs(100);
        }
        return out.wait(1000);
    }
    // The device's listener completes a handshake by itself, so the client may be connected between
    // two steps and the steps end before they took the connection: it waits in the listener's backlog.
    int acceptedConnection()
    {
        if (accepted < 0)
            accepted = device.acceptSct(2000);
        return accepted;
    }
    int accepted = -1;
};
} // namespace

TEST_F(PreConnectTest, PunchesAndConnectsOverReliableUdp)
{
    preconnect(record, outcome);
    ASSERT_TRUE(stepUntilDone(outcome, 12000));
    EXPECT_EQ(0, outcome.result);
    sp<Connection1> socket;
    int mode = 0;
    char address[128] = {};
    uint16_t port = 0;
    ASSERT_TRUE(record->haveUDPPreConnectRs(socket, &mode, address, sizeof address, &port));
    EXPECT_EQ(CONN_MODE_PUNCH_1, mode);
    EXPECT_STREQ(kDeviceIp, address);
    EXPECT_EQ(device.port(), port);
    EXPECT_GE(acceptedConnection(), 1);
    EXPECT_GE(server.queries(), 1);
    EXPECT_GE(device.punchesSent(), 1);
    EXPECT_NE(0, record->getLastConnectedTime());
}

TEST_F(PreConnectTest, WithoutTheDevicesPunchTheServersAnswerNamesThePeer)
{
    device.setPunches(false);
    preconnect(record, outcome);
    ASSERT_TRUE(stepUntilDone(outcome, 25000));
    EXPECT_EQ(0, outcome.result);
    sp<Connection1> socket;
    int mode = 0;
    char address[128] = {};
    uint16_t port = 0;
    ASSERT_TRUE(record->haveUDPPreConnectRs(socket, &mode, address, sizeof address, &port));
    EXPECT_STREQ(kDeviceIp, address);
    EXPECT_EQ(device.port(), port);
}

TEST_F(PreConnectTest, ClientAndDeviceBehindOneAddressConnectOverTheLan)
{
    RaskUdpPeer::DeviceInfo info;
    info.device = &device;
    info.lanIp = kDeviceIp;
    info.lanPort = device.port();
    info.clientIpOverride = kDeviceIp; // the server sees both behind one address
    server.setDevice(kGid, info);
    preconnect(record, outcome);
    ASSERT_TRUE(stepUntilDone(outcome, 8000));
    EXPECT_EQ(0, outcome.result);
    EXPECT_EQ(CONN_MODE_SAME_NAT, record->getPreConnectMode());
    EXPECT_EQ(0, server.punchRequests());
}

TEST_F(PreConnectTest, TcpToTheRaskAddressWhenTheModeSaysSo)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    ASSERT_EQ(0, listen(listener, 4));
    const uint16_t listening = portOf(listener);
    sp<ZelkDevice> tcp = makeRecord(0, "127.0.0.1", listening);
    record = tcp;
    preconnect(tcp, outcome);
    ASSERT_TRUE(stepUntilDone(outcome, 11000));
    close(listener);
    EXPECT_EQ(0, outcome.result);
    int mode = 0;
    char address[128] = {};
    uint16_t port = 0;
    ASSERT_TRUE(tcp->haveTCPPreConnectRs(&mode, address, sizeof address, &port));
    EXPECT_EQ(CONN_MODE_RASK_TCP, mode);
    EXPECT_EQ(listening, port);
}

TEST_F(PreConnectTest, AFailedTcpConnectGoesOnToPunching)
{
    const int closed = udpSocketOn("127.0.0.1", 0); // a TCP port with nobody on it (same number)
    sp<ZelkDevice> tcp = makeRecord(0, "127.0.0.1", portOf(closed));
    record = tcp;
    preconnect(tcp, outcome);
    ASSERT_TRUE(stepUntilDone(outcome, 22000));
    close(closed);
    EXPECT_EQ(0, outcome.result);
    EXPECT_EQ(CONN_MODE_PUNCH_1, tcp->getPreConnectMode());
    EXPECT_FALSE(tcp->enableConnMode(CONN_MODE_RASK_TCP));
}

struct Refusal
{
    const char* name;
    int mode;
    int status;
    int expected;
};
struct PreConnectRefusal : PreConnectTest, testing::WithParamInterface<Refusal>
{
};

TEST_P(PreConnectRefusal, CompletesAtOnce)
{
    sp<ZelkDevice> d = makeRecord(GetParam().mode, "127.0.0.1", 1);
    d->getDevConnInfo()->mStatus = GetParam().status;
    preconnect(d, outcome);
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(GetParam().expected, outcome.result);
    EXPECT_EQ(0, server.queries());
}

INSTANTIATE_TEST_SUITE_P(Cases, PreConnectRefusal,
                         testing::Values(Refusal{"ModeOne", 1, 0, -2}, Refusal{"ModeThree", 3, 0, -2},
                                         Refusal{"StatusNotZero", 2, 2, -1}),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(PreConnectTest, ASecondRequestWhileOneRunsCompletesWithMinusThree)
{
    server.setScript({false}); // the first one waits for the server
    preconnect(record, outcome);
    Outcome second;
    preconnect(record, second, 8);
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(-3, second.result);
    EXPECT_FALSE(outcome.isDone());
    size_t tasks = 0;
    onLoop([&] { tasks = helper->taskCount(); });
    EXPECT_EQ(1u, tasks);
}

// Everything the server or the device must not be able to do from elsewhere, and short datagrams:
// the pre-connection then fails at 10.5 s like one that got no answer.
struct Untrusted
{
    const char* name;
    RaskUdpPeer::Script script;
    bool devicePunches;
};
struct UntrustedPunchPeer : PreConnectTest, testing::WithParamInterface<Untrusted>
{
};

TEST_P(UntrustedPunchPeer, IsIgnoredAndThePreConnectionFails)
{
    server.setScript(GetParam().script);
    device.setPunches(GetParam().devicePunches);
    preconnect(record, outcome);
    ASSERT_TRUE(stepUntilDone(outcome, 12000));
    EXPECT_EQ(-5, outcome.result);
    EXPECT_EQ(0, record->getPreConnectMode());
}

RaskUdpPeer::Script script(bool queryWrong, bool punchWrong, bool shortAnswers)
{
    RaskUdpPeer::Script s;
    s.queryFromWrongSource = queryWrong;
    s.punchFromWrongSource = punchWrong;
    s.shortAnswers = shortAnswers;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntrustedPunchPeer,
    testing::Values(Untrusted{"AddressAnswerFromAnotherPort", script(true, false, false), true},
                    Untrusted{"PunchAnswerFromAnotherPort", script(false, true, false), false},
                    Untrusted{"ShortAnswers", script(false, false, true), true},
                    Untrusted{"SilentServer", RaskUdpPeer::Script{false}, true}),
    [](const testing::TestParamInfo<Untrusted>& info) { return info.param.name; });

TEST_F(PreConnectTest, APunchPacketFromAStrangerDoesNotBecomeThePeer)
{
    spoof = udpSocketOn("127.0.0.3", 0);
    ASSERT_GE(spoof, 0);
    device.setSpoofSocket(spoof); // the device's punches now come from 127.0.0.3
    preconnect(record, outcome);
    ASSERT_TRUE(stepUntilDone(outcome, 25000));
    // The server's answer still names the device: the pre-connection reaches it, not the stranger.
    EXPECT_EQ(0, outcome.result);
    char address[128] = {};
    sp<Connection1> socket;
    int mode = 0;
    uint16_t port = 0;
    ASSERT_TRUE(record->haveUDPPreConnectRs(socket, &mode, address, sizeof address, &port));
    EXPECT_STREQ(kDeviceIp, address);
}

TEST(PunchWire, RequestLayoutAndServerAnswer)
{
    uint8_t packet[76];
    PunchHelper::buildPunch(packet, 0x3001, "GID", "1.2.3.4", 0x1234, "5.6.7.8", 0x5678);
    EXPECT_EQ(0x01, packet[0]);
    EXPECT_EQ(0x30, packet[1]);
    EXPECT_EQ(72, packet[2]);
    EXPECT_STREQ("GID", reinterpret_cast<char*>(packet + 4));
    EXPECT_STREQ("1.2.3.4", reinterpret_cast<char*>(packet + 40));
    EXPECT_STREQ("5.6.7.8", reinterpret_cast<char*>(packet + 56));
    EXPECT_EQ(0x34, packet[72]);
    EXPECT_EQ(0x56, packet[75]);

    RaskUdpPeer::DeviceInfo info;
    info.externalIp = "9.9.9.9";
    info.externalPort = 4000;
    info.lanIp = "10.1.1.1";
    info.lanPort = 5000;
    auto answer = RaskUdpPeer::buildQueryAnswer("GID", "8.8.8.8", 3000, info);
    PunchInfo taken{};
    ASSERT_TRUE(PunchHelper::takeQueryAnswer(answer.data(), int(answer.size()), &taken));
    EXPECT_STREQ("8.8.8.8", taken.clientExtIp);
    EXPECT_STREQ("9.9.9.9", taken.deviceExtIp);
    EXPECT_STREQ("10.1.1.1", taken.deviceLanIp);
    EXPECT_EQ(3000, taken.clientExtPort);
    EXPECT_EQ(4000, taken.deviceExtPort);
    EXPECT_EQ(5000, taken.deviceLanPort);
    EXPECT_FALSE(PunchHelper::takeQueryAnswer(answer.data(), 91, &taken));
    // Address texts that fill their field, or are not addresses, are not taken as they stand.
    std::memset(&answer[36], '7', 16);
    std::memcpy(&answer[52], "not-an-address", 15);
    ASSERT_TRUE(PunchHelper::takeQueryAnswer(answer.data(), int(answer.size()), &taken));
    EXPECT_STREQ("", taken.clientExtIp);
    EXPECT_STREQ("", taken.deviceExtIp);
}

// ---- with a service: the local address of the same-network punch request and the hole keeper ------------

namespace
{
struct NoListener : NotifyListener
{
    void notify(int, int, int, const uint8_t*) override {}
};

struct Owner : PunchOwner
{
    Outcome server;
    void onUdpSvrResponse(const char*, int result) override { server.set(result); }
    void onPunchResponse(const char*, int, const sp<Connection1>&, const char*, uint16_t) override {}
};

struct ServiceFixture : testing::Test
{
    sp<ZelkService> service;
    void SetUp() override
    {
        p2pposix::ClockControl::freeze();
        startup();
        service = ZelkService::Create(new NoListener);
        ASSERT_NE(nullptr, service.get());
    }
    void TearDown() override
    {
        service->stop();
        service.clear();
        cleanup();
        p2pposix::ClockControl::release();
    }
    void onLoop(const std::function<void()>& fn)
    {
        struct Call
        {
            const std::function<void()>* fn;
            std::atomic<bool> done{false};
        } call{&fn};
        service->envir()->triggerTask_l(
            [](void* d)
            {
                auto* c = static_cast<Call*>(d);
                (*c->fn)();
                c->done = true;
            },
            &call);
        ASSERT_TRUE(svctest::waitFor([&] { return call.done.load(); }));
    }
    void advanceMs(int64_t ms)
    {
        p2pposix::ClockControl::advance(ms * 1000000);
        onLoop([] {});
        onLoop([] {});
    }
};
} // namespace

TEST_F(ServiceFixture, TheSameNetworkPunchRequestCarriesTheLocalPortInHostOrder)
{
    RaskUdpPeer server;
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    RaskUdpPeer::DeviceInfo info;
    info.externalIp = "127.0.0.2";
    info.externalPort = 9;
    info.lanIp = "127.0.0.2";
    info.lanPort = 9;
    info.clientIpOverride = "127.0.0.2";
    server.setDevice(kGid, info);
    service->setLocalIP("127.0.0.1");
    sp<ZelkDevice> d = ZelkDevice::Create(kGid);
    sp<RaskSvrInfo> rask = new RaskSvrInfo;
    rask->setRaskUDPAddr("127.0.0.1", server.port());
    d->setRaskSvrInfo(true, rask);
    Owner owner;
    sp<PunchHelper> punch = new PunchHelper(service.get(), &owner, 3);
    onLoop([&] { ASSERT_EQ(0, punch->start(d)); });
    ASSERT_TRUE(owner.server.wait());
    onLoop([&] { punch->punch(1); });
    ASSERT_TRUE(svctest::waitFor([&] { return server.punchRequests() >= 2; }));
    uint16_t localPort = 0;
    onLoop([&] { localPort = ntohs(uint16_t(punch->socket()->getLocalPort())); });
    const auto targets = server.punchTargets();
    EXPECT_EQ("127.0.0.1:" + std::to_string(localPort), targets.at(0));
    onLoop([&] { punch->stop(); });
    server.stop();
}

namespace
{
struct HoleKeeperTest : ServiceFixture
{
    sp<ZelkDevice> device;
    sp<Connection1> socket;
    int peer = -1;

    void SetUp() override
    {
        ServiceFixture::SetUp();
        peer = udpSocketOn("127.0.0.1", 0);
        ASSERT_GE(peer, 0);
        ASSERT_EQ(0, service->createDevice(device, "GIDHOLE001"));
    }
    void TearDown() override
    {
        onLoop(
            [&]
            {
                if (socket != nullptr)
                    socket->disconnect();
            });
        socket.clear();
        device.clear();
        if (peer >= 0)
            close(peer);
        ServiceFixture::TearDown();
    }
    // A punched pre-connection over a socket on localPort (0 any), silent for silentUs; the socket is
    // made by `make` (a plain one when empty) on the loop thread.
    bool punched(uint16_t localPort, int64_t silentUs, const std::function<sp<Connection1>()>& make = {})
    {
        bool ok = false;
        onLoop(
            [&]
            {
                socket = make ? make() : sp<Connection1>(new Connection1(service->envir(), 5));
                ok = socket->openConnection(localPort) == 0;
            });
        if (!ok)
            return false;
        device->setUDPPreConnectRs(socket, CONN_MODE_PUNCH_1, "127.0.0.1", portOf(peer));
        device->setLastConnectedTime(ALooper::GetNowUs() - silentUs);
        onLoop([&] { service->getHoleKeeper()->start(); });
        return true;
    }
    // Waits for the keep-alive and answers it, after `emptyFirst` empty datagrams from another host.
    bool probed(int ms = 2000, int emptyFirst = 0)
    {
        pollfd p{peer, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return false;
        uint8_t buf[128];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(peer, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (emptyFirst > 0)
        {
            const int stranger = udpSocketOn(kDeviceIp, 0);
            for (int i = 0; i < emptyFirst; ++i)
                sendto(stranger, "", 0, 0, reinterpret_cast<sockaddr*>(&from), len);
            close(stranger);
        }
        // The device answers the keep-alive.
        sendto(peer, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), len);
        return n == 76 && buf[0] == 0x08 && buf[1] == 0x10;
    }
};
} // namespace

TEST_F(HoleKeeperTest, AnIdleHoleIsProbedAndTheAnswerKeepsIt)
{
    ASSERT_TRUE(punched(0, 0));
    advanceMs(12000); // first run: 12 s silent
    ASSERT_TRUE(probed());
    // Wait until the answer waits on the socket, then let the collecting run read it.
    ASSERT_TRUE(svctest::waitFor(
        [&]
        {
            pollfd p{socket->fInputSocketNum(), POLLIN, 0};
            return poll(&p, 1, 0) == 1;
        }));
    advanceMs(2000);
    EXPECT_EQ(ALooper::GetNowUs(), device->getLastConnectedTime());
    EXPECT_EQ(CONN_MODE_PUNCH_1, device->getPreConnectMode());
}

TEST_F(HoleKeeperTest, EmptyDatagramsAheadOfTheAnswerDoNotHideIt)
{
    ASSERT_TRUE(punched(0, 0));
    advanceMs(12000);
    // The socket is read past the empty datagrams to the device's answer behind them.
    ASSERT_TRUE(probed(2000, 20));
    advanceMs(2000);
    EXPECT_EQ(ALooper::GetNowUs(), device->getLastConnectedTime());
}

namespace
{
// The device's side floods the hole: before every read of the keeper it sends one more datagram, so
// the socket never runs dry however fast the keeper reads, until floodReads reads have been made.
// That end stands for a sender that stops at last; a keeper that reads until the socket is empty
// would otherwise never end its run.
class FloodedSocket : public Connection1
{
public:
    FloodedSocket(const sp<MyUsageEnvironment>& env, int sender, int floodReads)
        : Connection1(env, 5), mSender(sender), mFloodReads(floodReads)
    {
    }
    int readData(uint8_t* buffer, int size, sockaddr_in& from, int timeoutMs) override
    {
        if (reads.load() < mFloodReads)
            sendToSelf();
        ++reads;
        return Connection1::readData(buffer, size, from, timeoutMs);
    }
    void sendToSelf()
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = uint16_t(getLocalPort()); // kept in network order
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sendto(mSender, "pong", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    std::atomic<int> reads{0};

private:
    int mSender;
    int mFloodReads;
};
} // namespace

TEST_F(HoleKeeperTest, AFloodingDeviceDoesNotKeepTheServiceLock)
{
    const int floodReads = 8 * kMaxDatagramsPerWakeUp;
    sp<FloodedSocket> flooded;
    ASSERT_TRUE(punched(0, 0,
                        [&]
                        {
                            flooded = new FloodedSocket(service->envir(), peer, floodReads);
                            return sp<Connection1>(flooded.get());
                        }));
    advanceMs(12000);
    ASSERT_TRUE(probed());
    // A backlog ahead of the flood, so that no read finds the socket empty while it lasts.
    for (int i = 0; i < 32; ++i)
        flooded->sendToSelf();

    // Another user of the service takes its lock as soon as the keeper has begun reading; the count of
    // reads by then tells how long the keeper held it.
    std::atomic<int> readsWhenLocked{-1};
    std::thread other(
        [&]
        {
            if (!svctest::waitFor([&] { return flooded->reads.load() > 0; }))
                return;
            AutoMutex lock(service->getLock());
            readsWhenLocked = flooded->reads.load();
        });
    advanceMs(2000);
    other.join();

    ASSERT_GT(readsWhenLocked.load(), 0);
    EXPECT_LE(readsWhenLocked.load(), kMaxDatagramsPerWakeUp);
    EXPECT_EQ(ALooper::GetNowUs(), device->getLastConnectedTime());
}

TEST_F(HoleKeeperTest, AHoleSilentFor31SecondsIsDroppedAndLookedUpAgain)
{
    ASSERT_TRUE(punched(0, 19000000));
    advanceMs(12000);
    EXPECT_EQ(0, device->getPreConnectMode());
    EXPECT_FALSE(device->haveUDPConnection());
}

TEST_F(HoleKeeperTest, SilenceLongerThanTheLow32BitsOfTheClockStillCounts)
{
    // More than 2^32 microseconds (71.6 minutes) of silence; on the low 32 bits it would look like 5 s.
    const int64_t silentUs = (int64_t(1) << 32) + 5000000;
    if (ALooper::GetNowUs() < silentUs + 1000000)
        p2pposix::ClockControl::advance((silentUs + 1000000) * 1000);
    ASSERT_TRUE(punched(0, silentUs - 12000000));
    advanceMs(12000);
    EXPECT_EQ(0, device->getPreConnectMode());
}

TEST_F(HoleKeeperTest, ThePortIsAskedOfTheEngineInHostOrder)
{
    // The device's socket on port 0x3A98; an SCT listener on the byte-swapped port 0x983A. Read in
    // network order, the keeper would take the device's port for one the engine uses and skip it.
    const uint16_t port = 0x3A98;
    const int swapped = udpSocketOn("127.0.0.1", 0x983A);
    if (swapped < 0)
        GTEST_SKIP() << "port 0x983A is taken here";
    const int sct = SCTOpen();
    ASSERT_EQ(1, SCTBind(sct, swapped));
    ASSERT_EQ(1, SCTListen(sct, 1));
    if (!punched(port, 0))
    {
        int id = sct;
        SCTClose(&id);
        close(swapped);
        GTEST_SKIP() << "port 0x3A98 is taken here";
    }
    advanceMs(12000);
    EXPECT_TRUE(probed());
    int id = sct;
    SCTClose(&id);
    close(swapped);
}
