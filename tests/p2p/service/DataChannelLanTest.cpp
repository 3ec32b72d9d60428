// The data channel with the service's LAN search on 127.0.0.1: a device found on the LAN is reached
// over SCT, and a lost connection waits for the search to find the device again.
#include "ChannelEvents.h"
#include "KwmpScriptedDevice.h"

#include "p2p/service/DataChannel.h"
#include "p2p/service/SearchHandler.h"
#include "p2p/service/ZelkDevice.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/ZelkSettings.h"
#include "p2p/transport/SCglobal.h"
#include "sim/zelkpeers/LanResponder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace tarvik;
using zelktest::ChannelEvents;
using zelktest::KwmpScriptedDevice;
using zelktest::NullListener;

namespace
{
constexpr const char* kGid = "ZELKLAN00001";

// ---- reconnection on the LAN ---------------------------------------------------------------------

// A device found by the service's LAN search is reached over SCT in mode 2. When the connection is lost
// the channel takes the device off the LAN list and waits (up to 10 s) for the search to find it again,
// then connects in mode 2 once more.
TEST(DataChannelLan, ALostLanConnectionWaitsForTheSearchToFindTheDeviceAgain)
{
    startup();
    {
        zelkpeers::LanResponder lan;
        ASSERT_TRUE(lan.start("0.0.0.0", 0));
        KwmpScriptedDevice device(KwmpScriptedDevice::Kind::SctDevice);
        lan.addDevice({kGid, device.port(), 1});
        ZelkSettings::setLanBroadcastAddr("127.255.255.255");
        ZelkSettings::setLanSearchPort(lan.port());
        sp<ZelkService> service = ZelkService::Create(new NullListener);
        ASSERT_NE(service, nullptr);
        ASSERT_EQ(service->setNetworkType(1, true), 0);
        ASSERT_EQ(service->start(), 0);
        sp<ZelkDevice> probe = ZelkDevice::Create(kGid);
        ASSERT_TRUE(device.waitFor([&] { return service->getSearchHandler()->inLan(probe); }));

        ChannelEvents events;
        sp<DataChannel> channel = DataChannel::Create(service, service->getId());
        ASSERT_EQ(channel->setDataChannelListener(&events), 0);
        ASSERT_EQ(channel->setMetaData(kGid, int(strlen(kGid)), "admin", 5, "secret", 6, 0, 0, 0), 0);
        ASSERT_EQ(channel->start(), 0);
        ASSERT_TRUE(events.waitFor("authorized(1,7)"));
        EXPECT_EQ(channel->getConnectMode(), 2);

        std::this_thread::sleep_for(std::chrono::milliseconds(2100)); // past the early-loss window
        device.dropConnection();
        ASSERT_TRUE(events.waitFor("reconnecting"));
        EXPECT_FALSE(service->getSearchHandler()->inLan(probe));
        service->searchInLan(nullptr);
        ASSERT_TRUE(events.waitFor("authorized(1,7)", 2, 9000));
        EXPECT_EQ(channel->getConnectMode(), 2);
        EXPECT_EQ(device.connections(), 2);
        EXPECT_EQ(events.countPrefix("disconnected"), 0);
        channel->stop();
        channel.clear();
        service->stop();
        lan.stop();
    }
    cleanup();
    ZelkSettings::resetToDefaults();
}
} // namespace
