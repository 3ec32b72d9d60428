// The set-up the data-channel suites share: a connection service started for each test with a listener
// that ignores its events, the channel under test, and their orderly stop (the channel first, then the
// service). KwmpChannelFixture adds the simulated KWMP device on 127.0.0.1 and a listener that writes
// every channel call down.
#pragma once

#include "RecordingListener.h"

#include "p2p/service/DataChannel.h"
#include "p2p/service/ZelkService.h"

#include "sim/zelkpeers/KwmpDevice.h"

#include <gtest/gtest.h>

namespace zelktest
{
class QuietListener : public tarvik::NotifyListener
{
public:
    void notify(int, int, int, const uint8_t*) override {}
};

class ServiceChannelFixture : public ::testing::Test
{
protected:
    tarvik::sp<tarvik::ZelkService> service;
    tarvik::sp<tarvik::DataChannel> channel;

    void startService()
    {
        service = tarvik::ZelkService::Create(new QuietListener);
        ASSERT_NE(service, nullptr);
        ASSERT_EQ(service->start(), 0);
    }
    void stopChannelAndService()
    {
        if (channel != nullptr)
            channel->stop();
        channel.clear();
        service->stop();
        service.clear();
    }
};

class KwmpChannelFixture : public ServiceChannelFixture
{
protected:
    zelkpeers::KwmpDevice device;
    RecordingListener events;

    void SetUp() override
    {
        ASSERT_TRUE(device.start());
        startService();
    }
    void TearDown() override
    {
        stopChannelAndService();
        device.stop();
    }
    // A channel on the service, its calls written down in events, that does not reconnect.
    void makeChannel()
    {
        channel = tarvik::DataChannel::Create(service, service->getId());
        ASSERT_EQ(channel->setDataChannelListener(&events), 0);
        channel->setReconnectable(false);
    }
};
} // namespace zelktest
