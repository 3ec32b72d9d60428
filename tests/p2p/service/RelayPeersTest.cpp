// A data channel through the simulated forward relay and DS server to the simulated KWMP device on
// 127.0.0.1: the live stream arrives byte for byte, the DS server's fragmented key frames are
// assembled, commands reach the device (wrapped for the DS server), and the DS server's refusal is
// reported with its code.
#include "ServiceChannelFixture.h"

#include "p2p/service/DataChannel.h"
#include "p2p/service/DataChannelIOCtrl.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"

#include "sim/zelkpeers/ForwardRelay.h"
#include "sim/zelkpeers/KwmpDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarvik;
using zelkpeers::DsServer;
using zelkpeers::ForwardRelay;
using zelkpeers::KwmpDevice;
using zelktest::RecordingListener;
using Bytes = std::vector<uint8_t>;

namespace
{
constexpr const char* kGid = "ZKRELAY00001";

class RelayPeers : public zelktest::KwmpChannelFixture
{
protected:
    // The device's lookup has finished and names a DS server.
    void dsRecord(uint16_t port)
    {
        sp<ZelkDevice> record;
        ASSERT_GE(service->createDevice(record, kGid), 0);
        sp<DevConnInfo> info = new DevConnInfo;
        info->setParams(0, 3, "127.0.0.1", port);
        record->setDevConnInfo(true, info);
        record->setNextFlow(FLOW_FINISHED);
    }
    // The DS server relays to the device, the device record names it, and a channel by GID has started.
    void startThroughDsServer(DsServer& server)
    {
        server.setDevice("127.0.0.1", device.port());
        ASSERT_TRUE(server.start());
        dsRecord(server.port());
        makeChannel();
        ASSERT_EQ(channel->setMetaData(kGid, int(strlen(kGid)), "admin", 5, "12345", 5, 0, 0, 0), 0);
        ASSERT_EQ(channel->start(), 0);
    }
    void expectFramesByteForByte(size_t frames)
    {
        ASSERT_TRUE(events.waitCount("video(", frames)) << ::testing::PrintToString(events.callsCopy());
        const auto got = events.payloadsOf("video");
        const auto sent = device.videoSent();
        const size_t n = std::min(got.size(), sent.size());
        ASSERT_GE(n, frames) << got.size() << " received, " << sent.size() << " sent";
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i], sent[i]) << "frame " << i;
    }
};
} // namespace

TEST_F(RelayPeers, ThroughTheForwardRelayTheStreamArrivesByteForByte)
{
    ForwardRelay relay;
    relay.setDevice("127.0.0.1", device.port());
    ASSERT_TRUE(relay.start());
    makeChannel();
    ASSERT_EQ(channel->setMetaData2("127.0.0.1", relay.port(), "admin", 5, "12345", 5, 1, 0, 0), 0);
    ASSERT_EQ(channel->start(), 0);
    ASSERT_TRUE(events.waitCall("authorized(1,"));
    expectFramesByteForByte(20);
    EXPECT_EQ(DataChannelIOCtrl::sendPTZCmd(channel, 2, 7), 0);
    ASSERT_TRUE(device.waitCommand(51));
    EXPECT_EQ(relay.bridged(), 1);
    relay.stop();
}

TEST_F(RelayPeers, ThroughTheDsServerFragmentedKeyFramesAreAssembled)
{
    DsServer server;
    ASSERT_NO_FATAL_FAILURE(startThroughDsServer(server));
    ASSERT_TRUE(events.waitCall("authorized(1,")) << ::testing::PrintToString(events.callsCopy());
    EXPECT_EQ(channel->getConnectMode(), 1024);
    expectFramesByteForByte(10);
    EXPECT_EQ(server.gids(), std::vector<std::string>{kGid});
    // PTZ goes wrapped in TLV 263 and reaches the device; the other commands refuse a DS server.
    EXPECT_EQ(DataChannelIOCtrl::sendPTZCmd(channel, 3, 1), 0);
    ASSERT_TRUE(device.waitCommand(51));
    EXPECT_EQ(server.unwrapped().size(), 1u);
    EXPECT_EQ(DataChannelIOCtrl::sendTalkCmd(channel, 1), -1);
    server.stop();
}

TEST_F(RelayPeers, ThroughTheDsServerEveryFrameMayComeInFragments)
{
    DsServer server;
    DsServer::Script script;
    script.fragmentAll = true;
    script.fragmentSize = 97;
    script.unitSize = 1500;
    server.setScript(script);
    ASSERT_NO_FATAL_FAILURE(startThroughDsServer(server));
    ASSERT_TRUE(events.waitCall("authorized(1,"));
    expectFramesByteForByte(10);
    server.stop();
}

TEST_F(RelayPeers, TheDsServersRefusalIsReportedWithItsCode)
{
    DsServer server;
    DsServer::Script script;
    script.refuseCode = 5;
    server.setScript(script);
    ASSERT_NO_FATAL_FAILURE(startThroughDsServer(server));
    EXPECT_TRUE(events.waitCall("authorized(305,")) << ::testing::PrintToString(events.callsCopy());
    server.stop();
}
