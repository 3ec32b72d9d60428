// End to end on 127.0.0.1: the C client (CClientEndToEnd.c, zelk_cclient.h alone) finds simulated devices
// by GID through the simulated LBS and Rask servers and reaches them over each way a data channel has:
// TCP after the service's pre-connection, the simulated forward relay named by the Rask server, the
// simulated DS server, and SCT to a device the LAN search found. Each channel logs in and receives the
// device's frames in order and byte for byte; over the TCP way it also sends commands whose effects the
// device records and reconnects after the device drops it. A stand-alone LAN search reports the LAN device.
#include "CClientEndToEnd.h"

#include "p2p/service/ZelkSettings.h"
#include "p2p/transport/SCglobal.h"
#include "sim/impairedlink/NetLab.h"
#include "sim/zelkpeers/ForwardRelay.h"
#include "sim/zelkpeers/KwmpDevice.h"
#include "sim/zelkpeers/LanResponder.h"
#include "sim/zelkpeers/LbsPeer.h"
#include "sim/zelkpeers/RaskPeer.h"
#include "tests/p2p/service/KwmpScriptedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tarvik::ZelkSettings;
using zelkpeers::KwmpDevice;
using zelkpeers::LbsPeer;
using zelkpeers::RaskPeer;
using zelktest::Bytes;
using zelktest::KwmpScriptedDevice;

namespace
{
class CClientEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tarvik::startup(); // the simulated SCT device's own engine
        ASSERT_TRUE(lbs.start());
        ASSERT_TRUE(rask.start());
        ASSERT_TRUE(device.start());
        ASSERT_TRUE(lan.start("0.0.0.0", 0));
        ZelkSettings::setLbsHostName("127.0.0.1");
        ZelkSettings::setLbsPort(lbs.port());
        ZelkSettings::setLanBroadcastAddr("127.255.255.255");
        ZelkSettings::setLanSearchPort(lan.port());
        ASSERT_EQ(e2e_client(&client), 0);
    }
    void TearDown() override
    {
        for (zelk_channel* channel : channels)
        {
            zelk_cclient_zelkchannel_stop(channel);
            zelk_cclient_zelkchannel_release(channel);
        }
        if (client != nullptr)
            zelk_cclient_release(client);
        lan.stop();
        device.stop();
        rask.stop();
        lbs.stop();
        tarvik::cleanup();
        ZelkSettings::resetToDefaults();
    }
    // The LBS names the Rask server; the Rask server answers both its queries with this record.
    void known(const std::string& gid, int32_t mode, uint16_t port)
    {
        LbsPeer::Answer a;
        a.raskAddr = "127.0.0.1";
        a.raskPort = rask.port();
        lbs.setAnswer(gid, a);
        RaskPeer::Answer r;
        r.status = 0;
        r.mode = mode;
        r.addr = "127.0.0.1";
        r.port = port;
        rask.setAnswer(gid, r);
    }
    E2EChannel* open(const char* gid)
    {
        records.push_back(std::make_unique<E2EChannel>());
        zelk_channel* channel = nullptr;
        EXPECT_EQ(e2e_open(client, gid, records.back().get(), &channel), 0);
        channels.push_back(channel);
        return records.back().get();
    }
    static std::vector<unsigned long long> hashes(const std::vector<Bytes>& frames, size_t count)
    {
        std::vector<unsigned long long> out;
        for (size_t i = 0; i < count && i < frames.size(); ++i)
            out.push_back(e2e_hash(frames[i].data(), unsigned(frames[i].size())));
        return out;
    }
    static std::vector<unsigned long long> received(E2EChannel* r, int count)
    {
        pthread_mutex_lock(&r->lock);
        std::vector<unsigned long long> out(r->frameHash, r->frameHash + std::min(count, r->frames));
        pthread_mutex_unlock(&r->lock);
        return out;
    }

    LbsPeer lbs;
    RaskPeer rask;
    KwmpDevice device;
    zelkpeers::LanResponder lan;
    zelk_cclient* client = nullptr;
    std::vector<zelk_channel*> channels;
    std::vector<std::unique_ptr<E2EChannel>> records;
};

TEST_F(CClientEndToEnd, TcpPreConnectionCommandsAndReconnection)
{
    known("E2ETCP01", 0, device.port()); // mode 0: the service pre-connects over TCP
    E2EChannel* r = open("E2ETCP01");
    ASSERT_TRUE(e2e_wait(r, E2E_AUTHORIZED, 1, 20000));
    EXPECT_EQ(r->lastMode, 1);
    ASSERT_TRUE(e2e_wait(r, E2E_FRAMES, 40, 20000));
    ASSERT_TRUE(e2e_wait(r, E2E_AUDIO, 10, 20000));
    // Frames and audio complete, in order and byte for byte.
    EXPECT_EQ(received(r, 40), hashes(device.videoSent(), 40));
    pthread_mutex_lock(&r->lock);
    const std::vector<unsigned long long> audio(r->audioHash, r->audioHash + 10);
    pthread_mutex_unlock(&r->lock);
    EXPECT_EQ(audio, hashes(device.audioSent(), 10));

    ASSERT_EQ(e2e_commands(channels.back()), 0);
    EXPECT_TRUE(device.waitCommand(51));
    EXPECT_TRUE(device.waitCommand(331));
    EXPECT_TRUE(device.waitCommand(98));
    EXPECT_TRUE(device.waitCommand(333));
    EXPECT_TRUE(device.waitCommand(336));
    EXPECT_TRUE(device.waitCommand(338));
    EXPECT_TRUE(e2e_wait(r, E2E_TALK, 1, 10000));
    EXPECT_TRUE(e2e_wait(r, E2E_SEARCH_ITEMS, 2, 10000));
    EXPECT_TRUE(e2e_wait(r, E2E_FILE_RESP, 1, 10000));
    EXPECT_TRUE(e2e_wait(r, E2E_DOWNLOAD_EOF, 1, 10000));
    EXPECT_EQ(r->downloadBytes, (long long)KwmpDevice::fileContent("rec-0.h264").size());

    // The device goes away: the channel reconnects and logs in again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200)); // past the early-loss window
    device.dropConnections();
    ASSERT_TRUE(e2e_wait(r, E2E_RECONNECTING, 1, 10000));
    ASSERT_TRUE(e2e_wait(r, E2E_AUTHORIZED, 2, 20000));
    const int before = e2e_count(r, E2E_FRAMES);
    EXPECT_TRUE(e2e_wait(r, E2E_FRAMES, before + 10, 10000));
    EXPECT_EQ(e2e_count(r, E2E_DISCONNECTED), 0);
}

TEST_F(CClientEndToEnd, ForwardRelayNamedByTheRaskServer)
{
    zelkpeers::ForwardRelay relay; // passes the device's KWMP both ways unchanged
    relay.setDevice("127.0.0.1", device.port());
    ASSERT_TRUE(relay.start());
    known("E2EFWD01", 1, relay.port()); // mode 1: no pre-connection; the relay query gets the same record
    E2EChannel* r = open("E2EFWD01");
    ASSERT_TRUE(e2e_wait(r, E2E_AUTHORIZED, 1, 30000));
    EXPECT_EQ(r->lastMode, 2);
    ASSERT_TRUE(e2e_wait(r, E2E_FRAMES, 25, 20000));
    EXPECT_EQ(received(r, 25), hashes(device.videoSent(), 25));
    EXPECT_EQ(zelk_cclient_zelkchannel_sendPTZCmd(channels.back(), 8, 3), 0);
    EXPECT_TRUE(device.waitCommand(51));
    zelk_cclient_zelkchannel_stop(channels.back());
    relay.stop();
}

// The DS server logs in to the device itself and wraps its stream in DS units, key frames cut into
// fragments: the channel assembles every frame whole; a PTZ command travels wrapped to the device.
TEST_F(CClientEndToEnd, DsServer)
{
    zelkpeers::DsServer ds;
    ds.setDevice("127.0.0.1", device.port());
    ASSERT_TRUE(ds.start());
    known("E2EDS001", 3, ds.port()); // mode 3: the device is reached through this DS server
    E2EChannel* r = open("E2EDS001");
    ASSERT_TRUE(e2e_wait(r, E2E_AUTHORIZED, 1, 30000));
    EXPECT_EQ(r->lastMode, 3);
    ASSERT_TRUE(e2e_wait(r, E2E_FRAMES, 25, 20000));
    EXPECT_EQ(received(r, 25), hashes(device.videoSent(), 25));
    EXPECT_EQ(ds.gids(), std::vector<std::string>{"E2EDS001"});
    EXPECT_EQ(zelk_cclient_zelkchannel_sendPTZCmd(channels.back(), 8, 3), 0);
    EXPECT_TRUE(device.waitCommand(51));
    zelk_cclient_zelkchannel_stop(channels.back());
    ds.stop();
}

TEST_F(CClientEndToEnd, SctToADeviceOnTheLanAndAStandAloneSearchFindsIt)
{
    KwmpScriptedDevice sct(KwmpScriptedDevice::Kind::SctDevice);
    lan.addDevice({"E2ELAN01", sct.port(), 1});
    known("E2ELAN01", 1, 1);
    E2EChannel* r = open("E2ELAN01");
    ASSERT_TRUE(e2e_wait(r, E2E_AUTHORIZED, 1, 30000));
    EXPECT_EQ(r->lastMode, 1);
    std::vector<Bytes> sent;
    for (int i = 0; i < 10; ++i)
    {
        Bytes frame(size_t(20000 + 999 * i), uint8_t(3 * i));
        sent.push_back(frame);
        sct.send(zelktest::videoPacket(frame, true));
    }
    ASSERT_TRUE(e2e_wait(r, E2E_FRAMES, 10, 10000));
    EXPECT_EQ(received(r, 10), hashes(sent, 10));
    zelk_cclient_zelkchannel_stop(channels.back());
    EXPECT_EQ(e2e_lan_search_finds("E2ELAN01", 1000), 1);
}

// The same C client in network namespaces at 5 % loss: the client's service behind the router, the LBS,
// the Rask server and a device on the public side, an SCT device on the client's LAN. Skipped, with the
// reason, where namespaces or TUN devices cannot be made.
TEST(CClientNetLab, OverLossyLinksTheClientReachesTheDeviceOverTcpAndOnTheLanOverSct)
{
    impairedlink::LinkConfig config;
    config.oneWayDelayUs = 2000;
    config.lossRate = 0.05;
    config.seed = 11;
    std::string why;
    std::unique_ptr<impairedlink::NetLab> lab = impairedlink::NetLab::create(config, &why);
    if (!lab)
        GTEST_SKIP() << "network namespaces not available: " << why;
    const char* servers = "10.78.2.2";
    tarvik::startup();
    {
        LbsPeer lbs;
        RaskPeer rask;
        KwmpDevice device;
        zelkpeers::LanResponder lan;
        std::unique_ptr<KwmpScriptedDevice> sct;
        bool up = false;
        lab->runIn(impairedlink::NetLab::Servers, [&]
                   { up = lbs.start(servers, 48500) && rask.start(servers, 0) && device.start(servers, 0); });
        ASSERT_TRUE(up);
        lab->runIn(impairedlink::NetLab::LanDevice,
                   [&]
                   {
                       sct = std::make_unique<KwmpScriptedDevice>(KwmpScriptedDevice::Kind::SctDevice, 4, false,
                                                              "0.0.0.0");
                       up = lan.start("0.0.0.0", 1500);
                   });
        ASSERT_TRUE(up);
        ZelkSettings::setLbsHostName(servers);
        for (const char* gid : {"NSCCTCP1", "NSCCLAN1"})
        {
            LbsPeer::Answer a;
            a.raskAddr = servers;
            a.raskPort = rask.port();
            lbs.setAnswer(gid, a);
        }
        RaskPeer::Answer tcp;
        tcp.status = 0;
        tcp.mode = 0;
        tcp.addr = servers;
        tcp.port = device.port();
        rask.setAnswer("NSCCTCP1", tcp);
        RaskPeer::Answer onLan = tcp;
        onLan.mode = 1;
        rask.setAnswer("NSCCLAN1", onLan);
        lan.addDevice({"NSCCLAN1", sct->port(), 1});

        zelk_cclient* client = nullptr;
        E2EChannel tcpRecord, lanRecord;
        zelk_channel* tcpChannel = nullptr;
        zelk_channel* lanChannel = nullptr;
        lab->runIn(impairedlink::NetLab::Client,
                   [&]
                   {
                       ASSERT_EQ(e2e_client(&client), 0);
                       ASSERT_EQ(e2e_open(client, "NSCCTCP1", &tcpRecord, &tcpChannel), 0);
                       ASSERT_EQ(e2e_open(client, "NSCCLAN1", &lanRecord, &lanChannel), 0);
                   });
        ASSERT_NE(lanChannel, nullptr);
        EXPECT_TRUE(e2e_wait(&tcpRecord, E2E_AUTHORIZED, 1, 30000));
        EXPECT_TRUE(e2e_wait(&lanRecord, E2E_AUTHORIZED, 1, 30000));
        std::vector<Bytes> sent;
        for (int i = 0; i < 10; ++i)
        {
            Bytes frame(size_t(12000 + 500 * i), uint8_t(7 * i));
            sent.push_back(frame);
            sct->send(zelktest::videoPacket(frame, true));
        }
        EXPECT_TRUE(e2e_wait(&lanRecord, E2E_FRAMES, 10, 30000));
        std::vector<unsigned long long> want;
        for (const Bytes& f : sent)
            want.push_back(e2e_hash(f.data(), unsigned(f.size())));
        pthread_mutex_lock(&lanRecord.lock);
        std::vector<unsigned long long> got(lanRecord.frameHash, lanRecord.frameHash + lanRecord.frames);
        pthread_mutex_unlock(&lanRecord.lock);
        EXPECT_EQ(got, want);
        EXPECT_TRUE(e2e_wait(&tcpRecord, E2E_FRAMES, 25, 30000));
        const std::vector<Bytes> video = device.videoSent();
        pthread_mutex_lock(&tcpRecord.lock);
        std::vector<unsigned long long> tcpGot(tcpRecord.frameHash, tcpRecord.frameHash + 25);
        pthread_mutex_unlock(&tcpRecord.lock);
        std::vector<unsigned long long> tcpWant;
        for (size_t i = 0; i < 25 && i < video.size(); ++i)
            tcpWant.push_back(e2e_hash(video[i].data(), unsigned(video[i].size())));
        EXPECT_EQ(tcpGot, tcpWant);
        for (zelk_channel* channel : {tcpChannel, lanChannel})
        {
            zelk_cclient_zelkchannel_stop(channel);
            zelk_cclient_zelkchannel_release(channel);
        }
        zelk_cclient_release(client);
        lan.stop();
        device.stop();
        rask.stop();
        lbs.stop();
    }
    tarvik::cleanup();
    ZelkSettings::resetToDefaults();
}
} // namespace
