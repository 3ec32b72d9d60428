// The data channel in network namespaces, over links that lose packets, with the real connection
// service in the client's namespace and the simulated servers and devices where a deployment has them.
#include "ChannelEvents.h"
#include "KwmpScriptedDevice.h"

#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/ZelkSettings.h"
#include "p2p/transport/SCglobal.h"
#include "sim/impairedlink/NetLab.h"
#include "sim/zelkpeers/KwmpDevice.h"
#include "sim/zelkpeers/LanResponder.h"
#include "sim/zelkpeers/LbsPeer.h"
#include "sim/zelkpeers/RaskPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tarvik;
using zelktest::Bytes;
using zelktest::ChannelEvents;
using zelktest::KwmpScriptedDevice;
using zelktest::NullListener;

namespace
{
// ---- in network namespaces, over links that lose packets -------------------------------------------

// The service and its channels live in the client's namespace; the LBS, the Rask server and a device
// reached over TCP sit on the public side behind the router; a device on the client's LAN answers the
// search broadcast and speaks SCT. Every link loses 5 % of its packets. Skipped, with the reason, where
// namespaces or TUN devices cannot be made.
class DataChannelNetLab : public ::testing::Test
{
protected:
    static constexpr const char* kServers = "10.78.2.2";

    void SetUp() override
    {
        impairedlink::LinkConfig config;
        config.oneWayDelayUs = 2000;
        config.lossRate = 0.05;
        config.seed = 7;
        std::string why;
        lab = impairedlink::NetLab::create(config, &why);
        if (!lab)
            GTEST_SKIP() << "network namespaces not available: " << why;
        startup();
        bool up = false;
        lab->runIn(
            impairedlink::NetLab::Servers,
            [&] { up = lbs.start(kServers, 48500) && rask.start(kServers, 0) && device.start(kServers, 0); });
        ASSERT_TRUE(up);
        ZelkSettings::setLbsHostName(kServers);
        lab->runIn(impairedlink::NetLab::Client,
                   [&]
                   {
                       service = ZelkService::Create(new NullListener);
                       ASSERT_NE(service, nullptr);
                       ASSERT_EQ(service->setNetworkType(1, true), 0);
                       ASSERT_EQ(service->start(), 0);
                   });
    }
    void TearDown() override
    {
        if (!lab)
            return;
        if (channel != nullptr)
            channel->stop();
        channel.clear();
        if (service != nullptr)
            service->stop();
        service.clear();
        lan.stop();
        device.stop();
        rask.stop();
        lbs.stop();
        cleanup();
        ZelkSettings::resetToDefaults();
        lab.reset();
    }
    void known(const std::string& gid, int32_t mode, const char* address, uint16_t port)
    {
        zelkpeers::LbsPeer::Answer a;
        a.raskAddr = kServers;
        a.raskPort = rask.port();
        lbs.setAnswer(gid, a);
        zelkpeers::RaskPeer::Answer r;
        r.status = 0;
        r.mode = mode;
        r.addr = address;
        r.port = port;
        rask.setAnswer(gid, r);
    }
    void open(const char* gid)
    {
        lab->runIn(impairedlink::NetLab::Client,
                   [&]
                   {
                       channel = DataChannel::Create(service, service->getId());
                       ASSERT_EQ(channel->setDataChannelListener(&events), 0);
                       ASSERT_EQ(channel->setMetaData(gid, int(strlen(gid)), "admin", 5, "12345", 5, 0, 0, 0),
                                 0);
                       ASSERT_EQ(channel->start(), 0);
                   });
    }

    std::unique_ptr<impairedlink::NetLab> lab;
    zelkpeers::LbsPeer lbs;
    zelkpeers::RaskPeer rask;
    zelkpeers::KwmpDevice device;
    zelkpeers::LanResponder lan;
    sp<ZelkService> service;
    sp<DataChannel> channel;
    ChannelEvents events;
};

TEST_F(DataChannelNetLab, ThroughTheRouterOverTcpTheDevicesFramesArriveWhole)
{
    known("NSTCPDEV", 0, kServers, device.port()); // the service pre-connects over TCP
    open("NSTCPDEV");
    ASSERT_TRUE(events.waitFor("authorized(1,0)", 1, 30000)) << ::testing::PrintToString(events.calls());
    ASSERT_TRUE(events.waitForFrames(50, 30000));
    const auto sent = device.videoSent();
    const auto got = events.frames();
    ASSERT_GE(sent.size(), 50u);
    EXPECT_EQ(std::vector<Bytes>(got.begin(), got.begin() + 50),
              std::vector<Bytes>(sent.begin(), sent.begin() + 50));
    EXPECT_EQ(channel->getConnectMode(), 16);
}

TEST_F(DataChannelNetLab, OnTheLanOverSctTheFramesArriveWholeDespiteLoss)
{
    std::unique_ptr<KwmpScriptedDevice> sct;
    bool up = false;
    lab->runIn(impairedlink::NetLab::LanDevice,
               [&]
               {
                   sct =
                       std::make_unique<KwmpScriptedDevice>(KwmpScriptedDevice::Kind::SctDevice, 4, false, "0.0.0.0");
                   up = lan.start("0.0.0.0", 1500);
               });
    ASSERT_TRUE(up);
    lan.addDevice({"NSLANDEV", sct->port(), 1});
    known("NSLANDEV", 1, kServers, 1);
    open("NSLANDEV");
    ASSERT_TRUE(events.waitFor("authorized(1,7)", 1, 30000)) << ::testing::PrintToString(events.calls());
    EXPECT_EQ(channel->getConnectMode(), 2);
    std::vector<Bytes> sent;
    for (int i = 0; i < 20; ++i)
    {
        Bytes frame(size_t(15000 + 777 * i));
        for (size_t j = 0; j < frame.size(); ++j)
            frame[j] = uint8_t(i * 13 + j * 3);
        sent.push_back(frame);
        sct->send(zelktest::videoPacket(frame, true));
    }
    ASSERT_TRUE(events.waitForFrames(sent.size(), 30000));
    EXPECT_EQ(events.frames(), sent);
    channel->stop();
    sct.reset();
}
} // namespace
