// The SCT timers, with the library's clock frozen and moved by the test: keep-alives after 3 s of
// silence, the 30 s limit, the resend after 1 s without acknowledgements, and ACKs only for news.
#include "SctTestSupport.h"

#include "p2p/transport/SCTEngine.h"
#include "platform/p2pposix/P2pPosix.h"

#include <string>

using namespace scttest;
using p2pposix::ClockControl;

namespace
{
// Each test sets up its sockets in real time, freezes the library's clock and then moves it with
// advance(). That call also sleeps in real time, because the engine's own threads need a moment to
// see the new time and act. Where the other side has to stay silent or withhold ACKs, a raw UDP
// socket takes its place. Results are read from the datagrams that reach it and from the socket's
// status.
constexpr int64_t kSecond = 1000000000LL;
constexpr uint32_t kMinus1 = 0xffffffffu;

bool isType(const Datagram& d, int type)
{
    return d.control() && d.type() == type;
}

struct SCTTiming : EngineFixture
{
    RawPeer peer;
    static constexpr int32_t kRawId = 777;

    void TearDown() override
    {
        EngineFixture::TearDown();
        // Released here and not in the tests: a failed ASSERT leaves a test early, and a clock
        // left frozen would stall the next one.
        ClockControl::release();
    }

    // A client connected to the raw peer, which plays the listener by hand.
    int connectClientToRaw(uint32_t& isn)
    {
        const int id = boundSocket();
        // The call must not block, since this same thread has to answer the request.
        SCTConnectNoBlock(id, "127.0.0.1", peer.port());
        Datagram req;
        EXPECT_TRUE(peer.receive(req, [](const Datagram& d) { return isType(d, 0); }));
        isn = req.word(6);
        const uint16_t back = ntohs(req.from.sin_port);
        // Goes straight to the final response (request type kMinus1) without a cookie round. It
        // repeats the client's initial number and names kRawId as the socket id that the client
        // must address from now on.
        peer.sendTo(back, words({0x80000000u, 0, 0, uint32_t(id), 4, 1, isn, 1476, 1000, kMinus1,
                                 uint32_t(kRawId), 0, 0, 0, 0, 0}));
        EXPECT_TRUE(waitFor([&] { return status(id) == SCT_CONNECTED; }));
        return id;
    }

    // Moves the clock on and gives the patrol (every 100 ms) a round or two to notice.
    void advance(int64_t ns)
    {
        ClockControl::advance(ns);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
};

TEST_F(SCTTiming, SilentConnectionSendsKeepAlivesThenEndsAfter30Seconds)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    ClockControl::freeze();
    advance(3 * kSecond + kSecond / 10);
    Datagram keepAlive;
    ASSERT_TRUE(peer.receive(
        keepAlive, [](const Datagram& d) { return isType(d, 1); }, 2000));
    // Four header words and one more word, 5 * 4 = 20 bytes.
    EXPECT_EQ(20u, keepAlive.bytes.size());
    EXPECT_EQ(uint32_t(kRawId), keepAlive.word(3));
    EXPECT_EQ(SCT_CONNECTED, status(id));

    advance(27 * kSecond); // 30.1 s without a packet from the peer
    ASSERT_TRUE(waitFor([&] { return status(id) == SCT_CLOSED; }));
    int shutdowns = 0;
    Datagram d;
    // Collects shutdown packets until none has come for 300 ms, so a fourth one would be counted
    // too.
    while (peer.receive(
        d, [](const Datagram& x) { return isType(x, 5); }, 300))
        ++shutdowns;
    EXPECT_EQ(3, shutdowns);
}

TEST_F(SCTTiming, ConnectionsThatSendNothingKeepEachOtherAlive)
{
    Pair p = connectedPair();
    ClockControl::freeze();
    for (int i = 0; i < 11; ++i) // 34 s in steps of 3.1 s: keep-alives both ways
        advance(3 * kSecond + kSecond / 10);
    // The steps add up to 34.1 s, beyond the 30 s limit, so the connection can only have lasted
    // because packets kept arriving.
    EXPECT_EQ(SCT_CONNECTED, status(p.client));
    EXPECT_EQ(SCT_CONNECTED, status(p.server));
}

TEST_F(SCTTiming, ConnectingToASilentPortEndsAfter30Seconds)
{
    const int id = boundSocket();
    SCTConnectNoBlock(id, "127.0.0.1", peer.port());
    Datagram req;
    ASSERT_TRUE(peer.receive(req, [](const Datagram& d) { return isType(d, 0); }));
    ClockControl::freeze();
    // The two steps stand at 29 s and 31 s, one on each side of the limit. The real time spent
    // before the freeze is added to the first, so it has to stay below a second.
    advance(29 * kSecond);
    EXPECT_EQ(SCT_CONNECTING, status(id));
    advance(2 * kSecond);
    EXPECT_TRUE(waitFor([&] { return status(id) > SCT_CONNECTED; }));
}

TEST_F(SCTTiming, UnacknowledgedDataIsResentUnchangedAfterOneSecond)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    ClockControl::freeze();
    ASSERT_EQ(4, SCTSend(id, "data", 4));
    Datagram first;
    ASSERT_TRUE(peer.receive(first, [](const Datagram& d) { return !d.control(); }));
    EXPECT_EQ(isn, first.word(0));
    // Half a second brings no resend; the next 0.6 s make 1.1 s, just past the limit.
    advance(kSecond / 2);
    Datagram none;
    EXPECT_FALSE(peer.receive(
        none, [](const Datagram& d) { return !d.control(); }, 100));
    advance(kSecond / 2 + kSecond / 10);
    Datagram again;
    ASSERT_TRUE(peer.receive(
        again, [](const Datagram& d) { return !d.control(); }, 2000));
    EXPECT_EQ(first.bytes, again.bytes); // the same bytes, timestamp included
}

TEST_F(SCTTiming, AcknowledgesOnlyWhatIsNew)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    const uint16_t port = get_socket_port(id);
    // A one-byte message: the two top bits of the second word mark the first and last packet, the
    // low bits give message number 1.
    auto packet = words({isn, 0xC0000001u, 0, uint32_t(id)});
    packet.push_back('x');
    peer.sendTo(port, packet);
    Datagram ack;
    // An ACK names the next number expected, so isn + 1 confirms the packet isn.
    ASSERT_TRUE(peer.receive(ack, [&](const Datagram& d) { return isType(d, 2) && d.word(4) == isn + 1; }));
    // Returns the ACK's own number from word 1, which tells the engine which ACK got through.
    peer.sendTo(port, words({0x80060000u, ack.word(1), 0, uint32_t(id), 0})); // ACK-of-ACK: confirmed
    ASSERT_TRUE(waitFor(
        [&]
        {
            // The silence tested below holds only once the confirmation has been handled, so the
            // test waits for it before freezing the clock. The field belongs to the engine and is
            // read under its mutex.
            sct::Engine& e = sct::engine();
            pthread_mutex_lock(&e.mutex);
            sct::Socket* s = sct::findSocket(e, id);
            const bool confirmed = s && s->largestAckConfirmed == isn + 1;
            pthread_mutex_unlock(&e.mutex);
            return confirmed;
        }));
    ClockControl::freeze();
    for (int i = 0; i < 4; ++i)
        advance(kSecond / 5);
    Datagram more;
    EXPECT_FALSE(peer.receive(
        more, [](const Datagram& d) { return isType(d, 2); }, 200));
}
} // namespace
