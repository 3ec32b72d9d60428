// Every TCP peer stops its thread before its own members go, so that a client still sending while a
// test ends its peer cannot reach a half-destroyed peer; and what a peer still owed a client that went
// never reaches the next client, which may get the same socket number.
#include "PeerClient.h"
#include "sim/zelkpeers/ForwardRelay.h"
#include "sim/zelkpeers/LbsPeer.h"
#include "sim/zelkpeers/RaskPeer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

template <typename Peer> class TcpPeerTest : public ::testing::Test
{
};

using Peers =
    ::testing::Types<zelkpeers::LbsPeer, zelkpeers::RaskPeer, zelkpeers::ForwardRelay, zelkpeers::DsServer>;
TYPED_TEST_SUITE(TcpPeerTest, Peers);

TYPED_TEST(TcpPeerTest, GoesAwayWhileAClientKeepsSending)
{
    for (int round = 0; round < 20; ++round)
    {
        auto peer = std::make_unique<TypeParam>();
        ASSERT_TRUE(peer->start());
        const int fd = peerclient::connectTo(peer->port());
        ASSERT_GE(fd, 0);
        // Twelve bytes that each peer takes as whole messages (for the LBS peer, one frame of 12 bytes).
        const uint8_t message[12] = {12};
        std::atomic<int> sent{0};
        std::atomic<bool> sending{true};
        std::thread client(
            [&]
            {
                uint8_t answers[4096];
                while (sending && send(fd, message, sizeof message, MSG_NOSIGNAL) > 0)
                {
                    ++sent;
                    // Answers are taken as they come, so that the peer never waits to send them.
                    while (recv(fd, answers, sizeof answers, MSG_DONTWAIT) > 0)
                    {
                    }
                }
            });
        ASSERT_TRUE(zelkpeers::waitUntil([&] { return sent > 100; }));
        peer.reset();
        sending = false;
        shutdown(fd, SHUT_RDWR);
        client.join();
        close(fd);
    }
}

namespace
{
const std::string kKey = "peer-test-key";

bool sendLookup(int fd, const std::string& gid)
{
    const peerclient::Bytes request = zelkpeers::LbsPeer::frame(kKey, zelkpeers::LbsPeer::textBody(gid, 0));
    return send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
}
} // namespace

TEST(TcpPeerAnswers, OwedToAClientThatWentNeverReachTheNextOne)
{
    zelkpeers::LbsPeer lbs;
    lbs.setKey(kKey);
    // The first client's answer falls due after it went and before the second client's answer.
    zelkpeers::LbsPeer::Answer late;
    late.delayMs = 500;
    lbs.setAnswer("ZKGONE", late);
    zelkpeers::LbsPeer::Answer later;
    later.delayMs = 1000;
    later.raskPort = 4242;
    lbs.setAnswer("ZKNEXT", later);
    ASSERT_TRUE(lbs.start());

    const int gone = peerclient::connectTo(lbs.port());
    ASSERT_GE(gone, 0);
    ASSERT_TRUE(sendLookup(gone, "ZKGONE"));
    ASSERT_TRUE(zelkpeers::waitUntil([&] { return lbs.requestCount() == 1; }));
    close(gone);
    ASSERT_TRUE(zelkpeers::waitUntil([&] { return lbs.openCount() == 0; }));

    const int next = peerclient::connectTo(lbs.port());
    ASSERT_GE(next, 0);
    ASSERT_TRUE(sendLookup(next, "ZKNEXT"));
    const peerclient::Bytes expected =
        zelkpeers::LbsPeer::frame(kKey, zelkpeers::LbsPeer::binaryBody("ZKNEXT", later));
    EXPECT_EQ(peerclient::receive(next, expected.size()), expected);
    close(next);
}
