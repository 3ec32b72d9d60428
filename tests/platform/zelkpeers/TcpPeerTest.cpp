// Every TCP peer stops its thread before its own members go, so that a client still sending while a
// test ends its peer cannot reach a half-destroyed peer.
#include "platform/zelkpeers/ForwardRelay.h"
#include "platform/zelkpeers/LbsPeer.h"
#include "platform/zelkpeers/RaskPeer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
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
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const sockaddr_in to = zelkpeers::wire::endpoint("127.0.0.1", peer->port());
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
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
