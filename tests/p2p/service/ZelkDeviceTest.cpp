// Device records, lookup tasks and the small shared helpers of the connection service.
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/DeviceTask.h"
#include "p2p/service/ZelkSettings.h"
#include "p2p/service/futils.h"
#include "p2p/transport/SchedulerThread.h"
#include "tests/p2p/transport/LoopTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace tarvik;

namespace
{
using looptest::waitFor;
} // namespace

// Create answers a null pointer for a missing or empty GID instead of a nameless device, so
// callers must check what they get. A GID that is too long is cut without an error: 40 characters
// go in and the first 32 are kept.
TEST(ZelkDeviceTest, RefusesNullOrEmptyGidAndKeepsAtMost32Characters)
{
    EXPECT_EQ(nullptr, ZelkDevice::Create(nullptr).get());
    EXPECT_EQ(nullptr, ZelkDevice::Create("").get());
    const std::string longGid(40, 'g');
    sp<ZelkDevice> device = ZelkDevice::Create(longGid.c_str());
    ASSERT_NE(nullptr, device.get());
    EXPECT_EQ(std::string(32, 'g'), device->getGid());
    EXPECT_FALSE(device->haveLbs());
    EXPECT_FALSE(device->haveRaskSvrInfo());
    tagPushSvrInfo push{};
    // The struct is filled with 0x5a so that the zeros checked below can only come from
    // getPushSvrInfo. If the call left it alone on a device with no push server, port would read
    // 0x5a5a.
    std::memset(&push, 0x5a, sizeof(push));
    device->getPushSvrInfo(push);
    EXPECT_EQ(0, push.port);
    EXPECT_EQ('\0', push.ip[0]);
}

// Status -2 adds one to the failure count, and reconnLBS reads that count without changing it. For
// counts 1, 2, 3 and 4 it answers no, yes, yes, no, so neither the first failure nor every later
// one leads to a new query.
TEST(ZelkDeviceTest, CountsConsecutiveFailuresAndAsksForANewLbsQuery)
{
    sp<ZelkDevice> device = ZelkDevice::Create("GID1");
    device->setDevState(-2);
    EXPECT_EQ(1, device->getFailureCount());
    EXPECT_FALSE(device->reconnLBS());
    device->setDevState(-2);
    EXPECT_EQ(2, device->getFailureCount());
    EXPECT_TRUE(device->reconnLBS());
    device->setDevState(-2);
    EXPECT_EQ(3, device->getFailureCount());
    EXPECT_TRUE(device->reconnLBS());
    device->setDevState(-2);
    EXPECT_EQ(4, device->getFailureCount());
    EXPECT_FALSE(device->reconnLBS());
    // 0 keeps the count, a positive state resets it.
    device->setDevState(0);
    EXPECT_EQ(4, device->getFailureCount());
    device->setDevState(1);
    EXPECT_EQ(0, device->getFailureCount());
    // A zero count is a multiple of three, but only status -2 asks for the LBS.
    EXPECT_FALSE(device->reconnLBS());
}

// A device shows one pre-connection result at a time. The UDP kind carries a socket beside mode,
// address and port, while the TCP kind has no socket. Storing a TCP result makes both
// haveUDPPreConnectRs and haveUDPConnection answer false until something new is stored.
TEST(ZelkDeviceTest, PreConnectionResultsOfOneKindHideTheOther)
{
    sp<ZelkDevice> device = ZelkDevice::Create("GID1");
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    sp<Connection1> socket = new Connection1(env, 7);
    device->setUDPPreConnectRs(socket, CONN_MODE_PUNCH_1, "10.1.2.3", 5000);
    int mode = 0;
    // Eight bytes hold seven characters and the terminator, one too few for the eight-character
    // address stored above. The getter still answers true and only the last digit is lost, so a
    // caller that needs the whole address must bring a larger buffer, as `full` does below.
    char addr[8];
    uint16_t port = 0;
    EXPECT_FALSE(device->haveTCPPreConnectRs(&mode, addr, sizeof(addr), &port));
    sp<Connection1> got;
    ASSERT_TRUE(device->haveUDPPreConnectRs(got, &mode, addr, sizeof(addr), &port));
    // The caller gets the very socket that was stored, not a new one for the same address.
    EXPECT_EQ(socket.get(), got.get());
    EXPECT_EQ(CONN_MODE_PUNCH_1, mode);
    EXPECT_STREQ("10.1.2.", addr); // bounded by the caller's length, terminated
    EXPECT_EQ(5000, port);

    device->setTCPPreConnectRs(CONN_MODE_RASK_TCP, "10.9.9.9", 8000);
    EXPECT_FALSE(device->haveUDPPreConnectRs(got, &mode, addr, sizeof(addr), &port));
    EXPECT_FALSE(device->haveUDPConnection());
    char full[32];
    ASSERT_TRUE(device->haveTCPPreConnectRs(&mode, full, sizeof(full), &port));
    EXPECT_STREQ("10.9.9.9", full);
    EXPECT_EQ(8000, port);
    device->clearPreConnection();
    EXPECT_FALSE(device->haveTCPPreConnectRs(&mode, full, sizeof(full), &port));
}

// Both LAN modes share one address, and the mode only picks the port. setParams takes the port for
// CONN_MODE_LAN_UDT first (6000) and the one for CONN_MODE_LAN_TCP second (7000). Until
// setLanDevice has been called the answer is -1.
TEST(ZelkDeviceTest, LanAddressGivesTheReliableUdpPortForMode2AndTcpOtherwise)
{
    sp<ZelkDevice> device = ZelkDevice::Create("GID1");
    char addr[32];
    uint16_t port = 0;
    EXPECT_EQ(-1, device->getLanDeviceAddr(CONN_MODE_LAN_UDT, addr, sizeof(addr), &port));
    sp<LanDevice> lan = new LanDevice();
    lan->setParams("192.168.1.20", 6000, 7000);
    device->setLanDevice(true, lan);
    EXPECT_EQ(0, device->getLanDeviceAddr(CONN_MODE_LAN_UDT, addr, sizeof(addr), &port));
    EXPECT_STREQ("192.168.1.20", addr);
    EXPECT_EQ(6000, port);
    EXPECT_EQ(0, device->getLanDeviceAddr(CONN_MODE_LAN_TCP, addr, sizeof(addr), &port));
    EXPECT_EQ(7000, port);
}

TEST(ZelkDeviceTest, FlowsAndModes)
{
    sp<ZelkDevice> device = ZelkDevice::Create("GID1");
    device->setNextFlow(FLOW_LBS);
    device->setNextFlow(FLOW_RASK);
    // Each setNextFlow moves the current flow into the previous slot, so after LBS and then RASK
    // the previous one is LBS. FLOW_END never counts as a different flow, although it differs from
    // the RASK before it.
    EXPECT_EQ(FLOW_LBS, device->getPrevFlow());
    EXPECT_TRUE(device->diffFlow());
    device->setNextFlow(FLOW_END);
    EXPECT_FALSE(device->diffFlow());
    sp<ZelkDevice> byAddress = ZelkDevice::Create("0");
    EXPECT_TRUE(byAddress->isIPMode());
    EXPECT_FALSE(byAddress->diffFlow());

    // Modes are barred one by one. Allowing CONN_MODE_RASK_TCP again leaves CONN_MODE_PUNCH_1
    // barred, and clearConnmode lifts what is left.
    device->setUnableConnMode(CONN_MODE_RASK_TCP);
    device->setUnableConnMode(CONN_MODE_PUNCH_1);
    EXPECT_FALSE(device->enableConnMode(CONN_MODE_RASK_TCP));
    device->setEnableConnMode(CONN_MODE_RASK_TCP);
    EXPECT_TRUE(device->enableConnMode(CONN_MODE_RASK_TCP));
    EXPECT_FALSE(device->enableConnMode(CONN_MODE_PUNCH_1));
    device->clearConnmode();
    EXPECT_TRUE(device->enableConnMode(CONN_MODE_PUNCH_1));

    // The limit is 20 pauses: 19 are not enough, the next one asks for a restart, and
    // setPauseTimesNone starts the count again.
    for (int i = 0; i < 19; ++i)
        device->incPauseTimes();
    EXPECT_FALSE(device->needRestart());
    device->incPauseTimes();
    EXPECT_TRUE(device->needRestart());
    device->setPauseTimesNone();
    EXPECT_FALSE(device->needRestart());
}

// setRaskSvrAddr looks at the text to choose the field: a dotted IPv4 address goes to mTcpAddr,
// anything else to mDomain, and mAddrKind tells readers which of them to use. A name of 100
// characters is cut to 63. The UDP address has its own setter.
TEST(ZelkDeviceTest, RaskServerAddressByTextOrName)
{
    sp<RaskSvrInfo> info = new RaskSvrInfo();
    info->setRaskSvrAddr("10.0.0.5", 9000);
    EXPECT_EQ(RaskSvrInfo::ADDR_IPV4, info->mAddrKind);
    EXPECT_STREQ("10.0.0.5", info->mTcpAddr);
    EXPECT_EQ(9000, info->mTcpPort);
    info->setRaskSvrAddr("rask.example.test", 9001);
    EXPECT_EQ(RaskSvrInfo::ADDR_DOMAIN, info->mAddrKind);
    EXPECT_STREQ("rask.example.test", info->mDomain);
    const std::string longName(100, 'n');
    info->setRaskSvrAddr(longName.c_str(), 1);
    EXPECT_EQ(63u, std::strlen(info->mDomain));
    info->setRaskUDPAddr("10.0.0.6", 28678);
    EXPECT_STREQ("10.0.0.6", info->mUdpAddr);
    EXPECT_EQ(28678, info->mUdpPort);
}

struct ErrCase
{
    int socketError;
    int code;
};
class ErrCodeTest : public testing::TestWithParam<ErrCase>
{
};
TEST_P(ErrCodeTest, MapsSocketErrorsToConnectionCodes)
{
    EXPECT_EQ(GetParam().code, zelk_get_errcode(GetParam().socketError));
}
// The first four rows have codes of their own. Every other row falls back to -4000, even socket
// error 0, so the result cannot be used to tell that there was no error.
INSTANTIATE_TEST_SUITE_P(All, ErrCodeTest,
                         testing::Values(ErrCase{10051, -4101}, ErrCase{10060, -4110}, ErrCase{10061, -4111},
                                         ErrCase{10065, -4113}, ErrCase{10050, -4000}, ErrCase{0, -4000}));

TEST(FutilsTest, SplitsWithEmptyPiecesButNoTrailingOne)
{
    Vector<AString> pieces;
    splitString("a,,b,", ',', pieces);
    ASSERT_EQ(3u, pieces.size());
    EXPECT_STREQ("a", pieces[0].c_str());
    EXPECT_STREQ("", pieces[1].c_str());
    EXPECT_STREQ("b", pieces[2].c_str());
    // The vector still holds three pieces from the call above. An empty text must leave it empty,
    // which shows that splitString replaces the contents and does not append.
    splitString("", ',', pieces);
    EXPECT_EQ(0u, pieces.size());
    splitString("GID:1.2.3.4:8000", ':', pieces);
    ASSERT_EQ(3u, pieces.size());
    EXPECT_STREQ("8000", pieces[2].c_str());
}

TEST(FutilsTest, SmallHelpers)
{
    char buf[32];
    const uint8_t raw[4] = {192, 168, 0, 7};
    uint32_t address;
    // The bytes are copied in memory order, so the first byte in memory is the first number of the
    // text on hosts of either byte order.
    std::memcpy(&address, raw, 4);
    intToInetAddress(buf, sizeof(buf), address);
    EXPECT_STREQ("192.168.0.7", buf);

    // The buffers differ in one byte, the NAL header behind the H.264 start code. Its low five
    // bits give the type: 0x65 is type 5, an IDR slice, and 0x41 is type 1. The same IDR bytes
    // with a length of 7 are refused.
    const uint8_t idr[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    const uint8_t pframe[] = {0, 0, 0, 1, 0x41, 1, 2, 3};
    EXPECT_TRUE(isIframe(idr, sizeof(idr)));
    EXPECT_FALSE(isIframe(pframe, sizeof(pframe)));
    EXPECT_FALSE(isIframe(idr, 7));

    getGMTDate(buf, sizeof(buf), 0);
    EXPECT_STREQ("Thu, 01 Jan 1970 00:00:00 GMT", buf);

    EXPECT_TRUE(isDottedIPv4("127.0.0.1"));
    EXPECT_FALSE(isDottedIPv4("127.0.0"));
    EXPECT_FALSE(isDottedIPv4("256.1.1.1"));
    EXPECT_FALSE(isDottedIPv4("host.name"));
    EXPECT_FALSE(isDottedIPv4(nullptr));
}

TEST(DeviceTaskTest, CompletesOnTheEventLoopAfterThePosterReturned)
{
    sp<MyUsageEnvironment> env = MyUsageEnvironment::Create();
    sp<SchedulerThread> loop = new SchedulerThread(env);
    env->start();
    ASSERT_TRUE(loop->start());

    // The callback below captures nothing, so it can reach these variables only because they are
    // static.
    static std::atomic<int> seenResult{0};
    static std::atomic<bool> onLoopThread{false};
    static std::thread::id posterThread;
    posterThread = std::this_thread::get_id();
    // A static keeps its value when the test is repeated in one process, and an old -7 would end
    // the wait at once.
    seenResult = 0;
    sp<DeviceTask> task = new DeviceTask(TASK_TYPE_LOOKUP, ZelkDevice::Create("GID1"), 3);
    task->setCallback(
        [](int result, const sp<DeviceTask>&)
        {
            // This flag is stored before the result. The test waits for the result, so once it
            // sees -7 the flag is already valid.
            onLoopThread = std::this_thread::get_id() != posterThread;
            seenResult = result;
        },
        nullptr, nullptr);
    task->postTaskDone(env, -7);
    EXPECT_TRUE(waitFor([] { return seenResult.load() == -7; }));
    EXPECT_TRUE(onLoopThread.load());
    EXPECT_EQ(3u, task->Id());
    // Completion leaves the state alone, so getState does not tell whether a task is done.
    EXPECT_EQ(TASK_STATE_CREATED, task->getState());

    // A task of type 0 calls nothing.
    seenResult = 0;
    sp<DeviceTask> none = new DeviceTask(TASK_TYPE_NONE, nullptr, 4);
    none->setCallback([](int result, const sp<DeviceTask>&) { seenResult = result; }, nullptr, nullptr);
    none->postTaskDone(env, -9);
    // The same task is completed a second time, and its callback runs again with the new result.
    task->postTaskDone(env, -8);
    EXPECT_TRUE(waitFor([] { return seenResult.load() == -8; }));

    loop->stop(true);
    env->stop();
}

TEST(ZelkSettingsTest, DefaultsPointAtThisHostAndOverridesGoBack)
{
    // The settings are static and shared by all tests in the process, so an earlier test may have
    // left its overrides here.
    ZelkSettings::resetToDefaults();
    EXPECT_STREQ("localhost", ZelkSettings::lbsHostName().string());
    EXPECT_STREQ("localhost", ZelkSettings::lbsSecondHostName().string());
    EXPECT_STREQ("127.0.0.1", ZelkSettings::lbsFallbackAddr().string());
    EXPECT_STREQ("127.0.0.1", ZelkSettings::cloudSvrAddr().string());
    EXPECT_STREQ("127.0.0.1", ZelkSettings::defaultNameserver().string());
    // LbsFrameTest deciphers with the same literal, so a new default key has to be entered there
    // as well.
    EXPECT_STREQ("qorvesk-5d3b9e71c08a4f", ZelkSettings::lbsKey().string());
    EXPECT_EQ(48500, ZelkSettings::lbsPort());
    EXPECT_EQ(28678, ZelkSettings::raskUdpPort());
    EXPECT_EQ(28640, ZelkSettings::cloudPort());
    EXPECT_EQ(53, ZelkSettings::dnsPort());
    EXPECT_EQ(1500, ZelkSettings::lanSearchPort());
    EXPECT_STREQ("255.255.255.255", ZelkSettings::lanBroadcastAddr().string());
    ZelkSettings::setLbsPort(1234);
    ZelkSettings::setLbsKey("another-key");
    ZelkSettings::resetToDefaults();
    EXPECT_EQ(48500, ZelkSettings::lbsPort());
    EXPECT_STREQ("qorvesk-5d3b9e71c08a4f", ZelkSettings::lbsKey().string());
}
