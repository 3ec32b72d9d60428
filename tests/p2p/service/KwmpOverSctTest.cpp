// KWMP over SCT on 127.0.0.1: the simulated device's SCT side takes the login and streams live H.264
// and audio, which the receive side of a data channel cuts and dispatches byte for byte.
#include "RecordingListener.h"

#include "p2p/service/DataChannelIOCtrl.h"
#include "p2p/service/ZelkLoginHelper.h"
#include "p2p/transport/SCglobal.h"
#include "p2p/transport/UdtConnection.h"
#include "tests/p2p/transport/LoopTestSupport.h"

#include "sim/zelkpeers/KwmpDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace tarvik;
using zelkpeers::KwmpDevice;
using zelktest::RecordingListener;

namespace
{
// Each test gets its own loop, SCT engine and device; the test itself creates the client.
struct KwmpOverSct : looptest::LoopFixture
{
    KwmpDevice device;
    sp<UdtConnection> client;

    void SetUp() override
    {
        LoopFixture::SetUp();
        // The SCT engine must be running before the device opens its SCT side.
        startup();
        ASSERT_TRUE(device.start());
        ASSERT_TRUE(device.startSct());
    }
    void TearDown() override
    {
        device.stop();
        // The engine lets go of every UDP socket before the carriers close.
        cleanup();
        // Drops the fixture's reference while the loop environment the client was built with still
        // stands.
        client.clear();
        LoopFixture::TearDown();
    }
};
} // namespace

TEST_F(KwmpOverSct, LoginAndLiveStreamArriveByteForByte)
{
    client = new UdtConnection(env, "127.0.0.1", device.sctPort(), 3);
    // A failed ASSERT leaves only the lambda, so the wait below is asserted as well.
    onLoop([&] { ASSERT_EQ(0, client->openConnection(0)); });
    ASSERT_EQ(0, client->waitConnected(5000));

    sp<ZelkLoginHelper> helper = new ZelkLoginHelper(3);
    char user[32] = "admin";
    char password[16] = "12345";
    ASSERT_TRUE(helper->requestLogin(client, user, password, 0, 0, 0));
    int result = 0;
    // 0 means no answer yet; any other result ends the polling, and only 1 passes.
    for (int i = 0; i < 100 && result == 0; ++i)
        result = helper->haveResponse();
    ASSERT_EQ(result, 1);
    ASSERT_EQ(device.logins().size(), 1u);

    RecordingListener events;
    sp<DataChannelIOCtrl> ioctrl = new DataChannelIOCtrl(&events, 3, nullptr);
    ASSERT_EQ(ioctrl->setDataBuffer(1024 * 1024), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends at 15 frames or after 20 seconds, so a stalled stream fails the count below instead of
    // hanging.
    while (events.count("video(") < 15 && std::chrono::steady_clock::now() < until)
    {
        if (ioctrl->getFreeSize() == 0)
            ioctrl->resetDataBuffer();
        const int n = client->readData(ioctrl->getFreeBuffer(), int(ioctrl->getFreeSize()), 100);
        // Reading 0 bytes is no end: the loop goes round and looks at the deadline again.
        ASSERT_GE(n, 0) << "the connection ended";
        if (n > 0)
            ioctrl->handleDataBytes(n);
    }
    const auto got = events.payloadsOf("video");
    const auto sent = device.videoSent();
    ASSERT_GE(got.size(), 15u);
    // Compares by position from the first frame, so a lost or repeated frame fails too. at()
    // throws if more frames arrived than the device lists.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], sent.at(i)) << "frame " << i;
    EXPECT_GT(events.count("audio("), 0u);
}
