// The data channel against a scripted device on 127.0.0.1, with the real connection service: connecting in
// the modes the device record allows, the login outcomes, the send path, the no-data and early-loss
// codes and reconnection. Channel timers run on the frozen clock, which the tests move.
#include "CapturedLogLines.h"
#include "ChannelEvents.h"
#include "KwmpScriptedDevice.h"
#include "ServiceChannelFixture.h"

#include "p2p/foundation/ALooper.h"
#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"
#include "p2p/transport/Connection1.h"
#include "p2p/transport/SCglobal.h"
#include "platform/p2pposix/P2pPosix.h"
#include "sim/zelkpeers/RaskPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tarvik;
using zelktest::Bytes;
using zelktest::CapturedLogLines;
using zelktest::ChannelEvents;
using zelktest::KwmpScriptedDevice;
using zelktest::NullListener;

namespace
{
constexpr const char* kGid = "ZELKTEST0001";

// Connects to port on 127.0.0.1 until one connect hangs in its handshake (the listen queue is full, so
// hanging is set) or eight have been made; returns the connecting sockets, for the caller to close.
std::vector<int> fillListenQueue(uint16_t port, bool& hanging)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    std::vector<int> fillers;
    hanging = false;
    for (int i = 0; i < 8 && !hanging; ++i)
    {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back(filler);
        ::connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{filler, POLLOUT, 0};
        hanging = ::poll(&p, 1, 300) == 0;
    }
    return fillers;
}

// Moves the frozen clock in steps of 20 ms, giving the channel's thread a moment after each, until the
// condition holds (at most about 10 s of real time).
bool stepClockUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (condition())
            return true;
        p2pposix::ClockControl::advance(20000000LL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

class DataChannelFixture : public zelktest::ServiceChannelFixture
{
protected:
    void SetUp() override
    {
        CapturedLogLines::start(); // to show what the channel writes down
        startService();
    }
    void TearDown() override
    {
        stopChannelAndService();
        p2pposix::ClockControl::release();
        CapturedLogLines::stop();
    }

    // A device record whose lookup has finished with a TCP pre-connection result to the scripted device.
    sp<ZelkDevice> finishedDevice(uint16_t port, const char* gid = kGid)
    {
        sp<ZelkDevice> device;
        EXPECT_GE(service->createDevice(device, gid), 0);
        device->setTCPPreConnectRs(CONN_MODE_RASK_TCP, "127.0.0.1", port);
        device->setNextFlow(FLOW_FINISHED);
        return device;
    }
    sp<DataChannel> makeChannel(bool reconnectable = false, int streamType = 0)
    {
        channel = DataChannel::Create(service, service->getId());
        EXPECT_EQ(channel->setDataChannelListener(&events), 0);
        EXPECT_EQ(channel->setMetaData(kGid, int(strlen(kGid)), "admin", 5, "secret", 6, 1, streamType, 0),
                  0);
        channel->setReconnectable(reconnectable);
        return channel;
    }
    bool logged(const std::string& part) { return CapturedLogLines::contains(part); }
    std::string allLines()
    {
        std::string all;
        for (const auto& l : CapturedLogLines::lines())
            all += l;
        return all;
    }

    ChannelEvents events;
};

// ---- configuration -----------------------------------------------------------------------------------

TEST_F(DataChannelFixture, MetaDataChecksTheGidAndIsSetOncePerRun)
{
    channel = DataChannel::Create(service, service->getId());
    ASSERT_EQ(channel->setDataChannelListener(&events), 0);
    EXPECT_EQ(channel->setMetaData("ABCDE", 5, "u", 1, "p", 1, 0, 0, 0), -1);
    EXPECT_EQ(channel->setMetaData(nullptr, 8, "u", 1, "p", 1, 0, 0, 0), -1);
    const std::string gid32(32, 'G');
    EXPECT_EQ(channel->setMetaData(gid32.c_str(), 32, "u", 1, "p", 1, 0, 0, 0), 0);
    EXPECT_EQ(channel->setMetaData(kGid, 12, "u", 1, "p", 1, 0, 0, 0), 1);
}

TEST_F(DataChannelFixture, AGidGivenWithItsLengthAloneIsNotReadBeyondIt)
{
    channel = DataChannel::Create(service, service->getId());
    ASSERT_EQ(channel->setDataChannelListener(&events), 0);
    // The GID's bytes in memory of their own, without a terminating zero.
    std::unique_ptr<char[]> gid(new char[12]);
    std::memcpy(gid.get(), kGid, 12);
    EXPECT_EQ(channel->setMetaData(gid.get(), 12, "u", 1, "p", 1, 0, 0, 0), 0);
    const char shortened[12] = {'Z', 'E', 'L', 'K', 'T', 'E', 'S', 'T', 0, '0', '0', '1'};
    sp<DataChannel> other = DataChannel::Create(service, service->getId());
    EXPECT_EQ(other->setMetaData(shortened, 12, "u", 1, "p", 1, 0, 0, 0), -1);
}

TEST_F(DataChannelFixture, StartWantsMetaDataAndAStartedService)
{
    channel = DataChannel::Create(service, service->getId());
    ASSERT_EQ(channel->setDataChannelListener(&events), 0);
    EXPECT_EQ(channel->start(), -1);
    sp<ZelkService> idle = ZelkService::Create(new NullListener);
    sp<DataChannel> other = DataChannel::Create(idle, idle->getId());
    other->setDataChannelListener(&events);
    ASSERT_EQ(other->setMetaData(kGid, 12, "u", 1, "p", 1, 0, 0, 0), 0);
    EXPECT_EQ(other->start(), -2);
    other.clear();
    idle->stop();
}

// The looper parses into the dispatcher and calls the listener while the channel runs: swapping them
// then would free what the looper uses, so the call is refused like every other setting.
TEST_F(DataChannelFixture, SettingsAndTheListenerAreRefusedWhileStarted)
{
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ChannelEvents other;
    EXPECT_EQ(channel->setDataChannelListener(&other), -1);
    EXPECT_EQ(channel->setSpecifiedMode(16), -1);
    EXPECT_EQ(channel->setReconnectable(true), -1);
    EXPECT_EQ(channel->setModeChangeable(true), -1);
    EXPECT_EQ(channel->setAuthMode(0), -1);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    EXPECT_TRUE(other.calls().empty());
}

// The password field of the login is 16 bytes: a longer one is cut, and the log says so without it.
TEST_F(DataChannelFixture, ALongPasswordIsCutWithAWarningThatDoesNotShowIt)
{
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    channel = DataChannel::Create(service, service->getId());
    ASSERT_EQ(channel->setDataChannelListener(&events), 0);
    const std::string password = "0123456789abcdefSECRETTAIL";
    ASSERT_EQ(channel->setMetaData(kGid, 12, "admin", 5, password.c_str(), int(password.size()), 2, 0, 0), 0);
    channel->setReconnectable(false);
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    ASSERT_EQ(device.logins().size(), 1u);
    const Bytes login = device.logins()[0];
    EXPECT_EQ(std::string(login.begin() + 53, login.begin() + 69), "0123456789abcdef");
    EXPECT_TRUE(logged("password"));
    EXPECT_EQ(allLines().find("SECRETTAIL"), std::string::npos);
    EXPECT_EQ(allLines().find("0123456789abcdef"), std::string::npos);
}

// ---- connecting and receiving ------------------------------------------------------------------------

TEST_F(DataChannelFixture, ConnectsThroughTheTcpResultLogsInAndDeliversFramesByteForByte)
{
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    EXPECT_TRUE(events.waitFor("format(40)"));
    Bytes info(72);
    ASSERT_EQ(channel->getDeviceInfo(info.data()), 0);
    EXPECT_EQ(info, KwmpScriptedDevice::deviceInfo());
    std::vector<Bytes> sent;
    for (int i = 0; i < 20; ++i)
    {
        Bytes frame(size_t(1000 + i * 997));
        for (size_t j = 0; j < frame.size(); ++j)
            frame[j] = uint8_t(i * 31 + j);
        sent.push_back(frame);
        device.send(zelktest::videoPacket(frame, i % 5 == 0));
    }
    ASSERT_TRUE(events.waitForFrames(sent.size()));
    EXPECT_EQ(events.frames(), sent);
    const auto calls = events.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "connecting");
    EXPECT_EQ(calls[1], "connected(1)");
    EXPECT_EQ(channel->getConnectMode(), 16);
    ASSERT_EQ(device.logins().size(), 1u);
    EXPECT_EQ(device.logins()[0][80], 0x02); // channel 1: bit 1 of the mask
}

TEST_F(DataChannelFixture, DeviceInformationIsRefusedBeforeTheLogin)
{
    makeChannel();
    Bytes info(72, 0xAA);
    EXPECT_EQ(channel->getDeviceInfo(info.data()), -1);
    EXPECT_EQ(info, Bytes(72, 0xAA));
}

TEST_F(DataChannelFixture, ARefusedLoginIsReportedWithTheDevicesCodeThenMinusTwenty)
{
    KwmpScriptedDevice device;
    device.loginResult = 3;
    device.loginReason = 9;
    finishedDevice(device.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("disconnected(-20)"));
    EXPECT_EQ(events.count("authorized(3,9)"), 1);
}

// A punched-UDP result: the channel speaks SCT over the pre-connection's own UDP socket.
TEST_F(DataChannelFixture, APunchedUdpResultIsUsedOverItsOwnSocket)
{
    startup();
    {
        KwmpScriptedDevice device(KwmpScriptedDevice::Kind::SctDevice);
        sp<ZelkDevice> record;
        ASSERT_GE(service->createDevice(record, kGid), 0);
        sp<Connection1> carrier = new Connection1(service->envir(), service->getId());
        ASSERT_GE(carrier->openConnection(0), 0);
        record->setUDPPreConnectRs(carrier, CONN_MODE_PUNCH_1, "127.0.0.1", device.port());
        record->setNextFlow(FLOW_FINISHED);
        makeChannel();
        channel->setModeChangeable(false);
        ASSERT_EQ(channel->start(), 0);
        ASSERT_TRUE(events.waitFor("authorized(1,7)"));
        EXPECT_EQ(channel->getConnectMode(), 64);
        device.send(zelktest::videoPacket(Bytes(30000, 5), true));
        EXPECT_TRUE(events.waitForFrames(1));
        EXPECT_EQ(events.frames()[0], Bytes(30000, 5));
        channel->stop();
    }
    cleanup();
}

// ---- specified modes -----------------------------------------------------------------------------

struct ImpossibleMode
{
    int mode;
    const char* name;
};

class SpecifiedModeImpossible : public DataChannelFixture,
                                public ::testing::WithParamInterface<ImpossibleMode>
{
};

// Without the result the mode needs, the channel reports 5555 instead of waiting until it is stopped.
TEST_P(SpecifiedModeImpossible, Reports5555)
{
    sp<ZelkDevice> device;
    ASSERT_GE(service->createDevice(device, kGid), 0);
    device->setNextFlow(FLOW_FINISHED);
    makeChannel();
    ASSERT_EQ(channel->setSpecifiedMode(GetParam().mode), 0);
    ASSERT_EQ(channel->start(), 0);
    EXPECT_TRUE(events.waitFor("disconnected(5555)"));
    EXPECT_EQ(events.countPrefix("disconnected"), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpecifiedModeImpossible,
                         ::testing::Values(ImpossibleMode{16, "TcpWithoutResult"},
                                           ImpossibleMode{64, "Punched"},
                                           ImpossibleMode{1024, "DsWithoutServer"},
                                           ImpossibleMode{4, "LanNotInList"}, ImpossibleMode{3, "Invalid"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataChannelFixture, AFixedAddressChannelConnectsInModeSixteen)
{
    KwmpScriptedDevice device;
    channel = DataChannel::Create(service, service->getId());
    ASSERT_EQ(channel->setDataChannelListener(&events), 0);
    EXPECT_EQ(channel->setMetaData2("127.0", device.port(), "u", 1, "p", 1, 0, 0, 0), -1);
    EXPECT_EQ(channel->setMetaData2("127.0.0.1", 0, "u", 1, "p", 1, 0, 0, 0), -1);
    ASSERT_EQ(channel->setMetaData2("127.0.0.1", device.port(), "u", 1, "p", 1, 0, 0, 0), 0);
    channel->setReconnectable(false);
    ASSERT_EQ(channel->start(), 0);
    EXPECT_TRUE(events.waitFor("authorized(1,7)"));
    EXPECT_EQ(channel->getConnectMode(), 16);
}

// A TCP handshake that never completes (the device's listen queue is full): the attempt polls every
// 80 ms of the library's clock and gives up when its 20 s budget is spent; in a specified mode that
// is reported as 5556.
TEST_F(DataChannelFixture, ADirectConnectThatNeverCompletesGivesUpWhenItsBudgetIsSpent)
{
    KwmpScriptedDevice device(KwmpScriptedDevice::Kind::Device, 0, true);
    bool hanging = false;
    const std::vector<int> fillers = fillListenQueue(device.port(), hanging);
    ASSERT_TRUE(hanging);
    p2pposix::ClockControl::freeze();
    finishedDevice(device.port());
    makeChannel();
    ASSERT_EQ(channel->setSpecifiedMode(16), 0);
    const int64_t startUs = ALooper::GetNowUs();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(stepClockUntil([&] { return events.countPrefix("disconnected") > 0; }));
    EXPECT_EQ(events.count("disconnected(5556)"), 1);
    EXPECT_GE(ALooper::GetNowUs() - startUs, 20000000);
    EXPECT_EQ(events.count("connected(1)"), 0);
    for (int filler : fillers)
        ::close(filler);
}

// ---- DS server -----------------------------------------------------------------------------------

sp<ZelkDevice> dsDevice(const sp<ZelkService>& service, uint16_t port)
{
    sp<ZelkDevice> device;
    service->createDevice(device, kGid);
    sp<DevConnInfo> info = new DevConnInfo;
    info->setParams(0, 3, "127.0.0.1", port);
    device->setDevConnInfo(true, info);
    device->setNextFlow(FLOW_FINISHED);
    return device;
}

TEST_F(DataChannelFixture, ThroughADsServerTheUnitsAreCutAndTheFramesArrive)
{
    KwmpScriptedDevice server(KwmpScriptedDevice::Kind::DSServer);
    dsDevice(service, server.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    EXPECT_EQ(events.count("connected(3)"), 1);
    EXPECT_EQ(channel->getConnectMode(), 1024);
    ASSERT_EQ(server.logins().size(), 1u);
    EXPECT_EQ(server.logins()[0][0], 259 & 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(server.logins()[0].data()) + 4), kGid);
    std::vector<Bytes> sent;
    for (int i = 0; i < 5; ++i)
    {
        Bytes frame(size_t(3000 + i), uint8_t(i));
        sent.push_back(frame);
        server.send(zelktest::videoPacket(frame, true));
    }
    ASSERT_TRUE(events.waitForFrames(sent.size()));
    EXPECT_EQ(events.frames(), sent);
    // Commands over a DS server travel wrapped in TLV 263.
    ASSERT_EQ(channel->sendAliveReq(), 0);
    ASSERT_TRUE(server.waitFor([&] { return server.received().size() >= 16; }));
    const Bytes got = server.received();
    EXPECT_EQ(got[0] | got[1] << 8, 263);
    EXPECT_EQ(got[2] | got[3] << 8, 16);
}

// A DS server that cannot be reached is the end of that way: reported with 7110, not waited on.
TEST_F(DataChannelFixture, AnUnreachableDsServerInAutomaticModeReports7110)
{
    uint16_t closedPort;
    {
        KwmpScriptedDevice gone;
        closedPort = gone.port();
    }
    dsDevice(service, closedPort);
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    EXPECT_TRUE(events.waitFor("disconnected(7110)"));
}

// ---- sending -------------------------------------------------------------------------------------

// The device stops reading until the socket backs up: the channel keeps the unwritten tail of a packet
// and sends it later, refusing new packets meanwhile; every byte of the accepted packets arrives once,
// in order.
TEST_F(DataChannelFixture, PartialWritesSendEveryByteOnce)
{
    KwmpScriptedDevice device;
    device.receiveBufferBytes = 65536;
    finishedDevice(device.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    device.reading = false;
    Bytes expected;
    int refused = 0;
    for (int i = 0; i < 400 && refused < 20; ++i)
    {
        Bytes packet(size_t(20000 + i));
        for (size_t j = 0; j < packet.size(); ++j)
            packet[j] = uint8_t(i + j * 7);
        if (channel->sendData(packet.data(), unsigned(packet.size())) == 0)
            expected.insert(expected.end(), packet.begin(), packet.end());
        else
            ++refused;
    }
    ASSERT_GT(refused, 0) << "the socket never backed up";
    device.reading = true;
    ASSERT_TRUE(device.waitFor([&] { return device.received().size() >= expected.size(); }, 20000))
        << device.received().size() << " of " << expected.size();
    // A remainder still pending shows up as a refusal at first, then the packet goes.
    Bytes last(100, 0x5A);
    ASSERT_TRUE(device.waitFor([&] { return channel->sendData(last.data(), 100) == 0; }));
    expected.insert(expected.end(), last.begin(), last.end());
    ASSERT_TRUE(device.waitFor([&] { return device.received().size() >= expected.size(); }));
    EXPECT_EQ(device.received(), expected);
}

// ---- losses, time-outs and reconnection -----------------------------------------------------------

TEST_F(DataChannelFixture, NoDataForThirtyTwoSecondsOnALiveStreamReports5540)
{
    p2pposix::ClockControl::freeze();
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    // The first connect waits 200 ms for a new record; known records go at once.
    ASSERT_TRUE(stepClockUntil([&] { return events.count("authorized(1,7)") == 1; }));
    p2pposix::ClockControl::advance(31 * 1000000000LL);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(events.countPrefix("disconnected"), 0);
    p2pposix::ClockControl::advance(1500000000LL);
    EXPECT_TRUE(events.waitFor("disconnected(5540)"));
}

// About once a second of the library's clock the listener hears the bytes of that second, also 0.
TEST_F(DataChannelFixture, TheDataRateIsReportedEverySecondAlsoWithoutData)
{
    p2pposix::ClockControl::freeze();
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(stepClockUntil([&] { return events.count("authorized(1,7)") == 1; }));
    const Bytes frame(5000, 1);
    const Bytes packet = zelktest::videoPacket(frame, true);
    device.send(packet);
    ASSERT_TRUE(events.waitForFrames(1));
    p2pposix::ClockControl::advance(1000000000LL);
    ASSERT_TRUE(device.waitFor([&] { return events.rates().size() >= 1; }));
    p2pposix::ClockControl::advance(1000000000LL);
    ASSERT_TRUE(device.waitFor([&] { return events.rates().size() >= 2; }));
    const std::vector<unsigned int> rates = events.rates();
    EXPECT_EQ(rates[0], packet.size());
    EXPECT_EQ(rates[1], 0u);
}

TEST_F(DataChannelFixture, APlaybackStreamIsNotTimedOut)
{
    p2pposix::ClockControl::freeze();
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel(false, 2);
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(stepClockUntil([&] { return events.count("authorized(1,7)") == 1; }));
    p2pposix::ClockControl::advance(60 * 1000000000LL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(events.countPrefix("disconnected"), 0);
    device.send(zelktest::videoPacket(Bytes(10, 1), true));
    EXPECT_TRUE(events.waitForFrames(1));
}

TEST_F(DataChannelFixture, ALossSoonAfterTheStartReports5530)
{
    p2pposix::ClockControl::freeze();
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel(true);
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(stepClockUntil([&] { return events.count("authorized(1,7)") == 1; }));
    p2pposix::ClockControl::advance(1500000000LL);
    device.dropConnection();
    // Reconnectable: the first final disconnection restarts through a new lookup, silently.
    EXPECT_TRUE(device.waitFor([&] { return logged("reconnLBS --- kWhatDisconnected(5530)"); }));
    EXPECT_EQ(events.countPrefix("disconnected"), 0);
}

TEST_F(DataChannelFixture, ALaterLossReconnectsAndLogsInAgain)
{
    p2pposix::ClockControl::freeze();
    KwmpScriptedDevice device;
    channel = DataChannel::Create(service, service->getId());
    ASSERT_EQ(channel->setDataChannelListener(&events), 0);
    ASSERT_EQ(channel->setMetaData2("127.0.0.1", device.port(), "u", 1, "p", 1, 0, 0, 0), 0);
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(stepClockUntil([&] { return events.count("authorized(1,7)") == 1; }));
    p2pposix::ClockControl::advance(3 * 1000000000LL);
    device.dropConnection();
    ASSERT_TRUE(events.waitFor("reconnecting"));
    ASSERT_TRUE(stepClockUntil([&] { return events.count("authorized(1,7)") == 2; }));
    EXPECT_EQ(device.connections(), 2);
    EXPECT_EQ(events.countPrefix("disconnected"), 0);
    device.send(zelktest::videoPacket(Bytes(64, 3), true));
    EXPECT_TRUE(events.waitForFrames(1));
}

TEST_F(DataChannelFixture, TheDeviceDroppingTheChannelIsReportedOnceEvenWhenReconnectable)
{
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel(true);
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    device.send(zelkpeers::kwmp::packet({zelkpeers::kwmp::tlv(1228, zelkpeers::kwmp::le32(4321))}));
    EXPECT_TRUE(events.waitFor("disconnected(4321)"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(events.countPrefix("disconnected"), 1);
    EXPECT_EQ(events.count("reconnecting"), 0);
}

TEST_F(DataChannelFixture, StopFromTheListenerOnItsOwnThreadDoesNotWait)
{
    KwmpScriptedDevice device;
    finishedDevice(device.port());
    makeChannel();
    sp<DataChannel> self = channel;
    std::atomic<int> stopResult{1};
    events.onCall = [&](const std::string& call)
    {
        if (call == "authorized(1,7)")
            stopResult = self->stop();
    };
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    EXPECT_TRUE(device.waitFor([&] { return !channel->isStarted(); }, 1000));
    EXPECT_EQ(stopResult.load(), 0);
    events.onCall = nullptr;
}

// ---- the forward relay ---------------------------------------------------------------------------

class RelayFixture : public DataChannelFixture
{
protected:
    void SetUp() override
    {
        DataChannelFixture::SetUp();
        ASSERT_TRUE(rask.start());
        zelkpeers::RaskPeer::Answer answer;
        answer.status = 0;
        answer.mode = 1;
        answer.addr = "127.0.0.1";
        answer.port = relay.port();
        rask.setAnswer(kGid, answer);
    }
    // A finished record that names the Rask server; with a TCP result when a port is given.
    sp<ZelkDevice> relayDevice(uint16_t tcpPort)
    {
        sp<ZelkDevice> device;
        EXPECT_GE(service->createDevice(device, kGid), 0);
        sp<RaskSvrInfo> info = new RaskSvrInfo;
        info->setRaskSvrAddr("127.0.0.1", rask.port());
        device->setRaskSvrInfo(true, info);
        if (tcpPort != 0)
            device->setTCPPreConnectRs(CONN_MODE_RASK_TCP, "127.0.0.1", tcpPort);
        device->setNextFlow(FLOW_FINISHED);
        return device;
    }

    void TearDown() override
    {
        DataChannelFixture::TearDown();
        rask.stop(); // its thread uses the answers and requests of the derived class
    }

    zelkpeers::RaskPeer rask;
    KwmpScriptedDevice relay;
};

TEST_F(RelayFixture, WithoutADirectWayTheRelayNamedByTheRaskServerCarriesTheStream)
{
    relayDevice(0);
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitFor("authorized(1,7)"));
    EXPECT_EQ(events.count("connected(2)"), 1);
    EXPECT_EQ(channel->getConnectMode(), 256);
    ASSERT_EQ(rask.requestCount(), 1u);
    EXPECT_EQ(rask.requests()[0].type, 0xA013);
    relay.send(zelktest::videoPacket(Bytes(500, 9), true));
    EXPECT_TRUE(events.waitForFrames(1));
}

// A Rask server that knows no relay for the device: the relay flow gives up with the record's code.
TEST_F(RelayFixture, ARelayRecordWithAFailureStatusIsReported)
{
    zelkpeers::RaskPeer::Answer away;
    away.status = -1;
    rask.setAnswer(kGid, away);
    relayDevice(0);
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    EXPECT_TRUE(events.waitFor("disconnected(-5000)"));
    EXPECT_EQ(relay.connections(), 0);
}

// The direct attempt hangs in its TCP handshake (the device's listen queue is full): after 4 s a relay
// starts beside it and logs in first. Once the device accepts, the direct login succeeds too: the
// channel moves to it, reports the mode change and the login again, and drops the relay.
TEST_F(RelayFixture, ARelayRunsBesideASlowDirectAttemptAndTheStreamMovesToTheDirectWay)
{
    KwmpScriptedDevice direct(KwmpScriptedDevice::Kind::Device, 0, true);
    // Fill the listen queue: connects go on until one hangs in its handshake.
    bool hanging = false;
    const std::vector<int> fillers = fillListenQueue(direct.port(), hanging);
    ASSERT_TRUE(hanging);

    p2pposix::ClockControl::freeze();
    relayDevice(direct.port());
    makeChannel();
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(stepClockUntil([&] { return events.count("authorized(1,7)") == 1; }));
    EXPECT_EQ(events.count("connected(2)"), 1);
    EXPECT_EQ(channel->getConnectMode(), 256);
    EXPECT_EQ(events.count("connected(1)"), 0);

    for (int filler : fillers)
        ::close(filler);
    direct.holdAccepts = false;
    // The handshake completes at the client's next SYN (about 1 s or 3 s later): the clock moves with
    // real time now, so that the direct attempt's budget lasts that long.
    bool moved = false;
    for (int i = 0; i < 1000 && !moved; ++i)
    {
        p2pposix::ClockControl::advance(20000000LL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        moved = events.count("authorized(1,7)") == 2;
    }
    ASSERT_TRUE(moved);
    EXPECT_TRUE(events.waitFor("modeChanged(1)"));
    EXPECT_EQ(channel->getConnectMode(), 16);
    EXPECT_TRUE(relay.waitFor([&] { return relay.closedConnections() == 1; }));
    direct.send(zelktest::videoPacket(Bytes(700, 4), true));
    EXPECT_TRUE(events.waitForFrames(1));
    channel->stop();
    EXPECT_EQ(events.countPrefix("disconnected"), 0);
}
} // namespace
