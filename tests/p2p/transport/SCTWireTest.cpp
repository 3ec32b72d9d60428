// SCT on the wire, with a raw UDP socket as the peer.
#include "SctTestSupport.h"

#include <string>
#include <sys/ioctl.h>

using namespace scttest;

namespace
{
// Checks the engine's datagrams word by word and its reactions to handmade ones. A packet starts
// with four 32-bit words; a set top bit in word 0 marks a control packet with its type in the next
// 15 bits, otherwise word 0 is the sequence number, and word 3 names the destination socket. In
// SCTWire the engine is the client and the raw peer answers it; SCTListenerWire swaps the roles. A
// full handshake is a request of type 1, a reply with a cookie, a request of type kMinus1 carrying
// that cookie, and the final response.
constexpr uint32_t kMinus1 = 0xffffffffu;

bool isHandshake(const Datagram& d)
{
    return d.control() && d.type() == 0;
}

struct SCTWire : EngineFixture
{
    RawPeer peer;
    static constexpr int32_t kRawId = 4242;

    // A client SCT socket connected to the raw peer, which plays the listener by hand; the raw side
    // declares kRawId as its socket id. Returns the client's id and its initial sequence number.
    int connectClientToRaw(uint32_t& isn, uint32_t rawMss = 1476)
    {
        const int id = boundSocket();
        SCTConnectNoBlock(id, "127.0.0.1", peer.port());
        Datagram req;
        EXPECT_TRUE(peer.receive(req, isHandshake));
        // The handshake fields follow the four header words, so 4 + 2 is the third field, the
        // initial sequence number.
        isn = req.word(4 + 2);
        const uint32_t cookie = 0x1234abcd;
        // The cookie reply keeps request type 1 and echoes the client's own fields, its socket id
        // included; only the destination in word 3 and the cookie in word 11 are new.
        peer.sendTo(req.from.sin_port ? ntohs(req.from.sin_port) : 0,
                    words({0x80000000u, 0, 0, uint32_t(id), 4, 1, isn, req.word(7), req.word(8), 1,
                           uint32_t(id), cookie, req.word(12), 0, 0, 0}));
        Datagram fin;
        // Filtering on the request type skips repeats of the first request that may still be
        // waiting in the socket.
        EXPECT_TRUE(
            peer.receive(fin, [](const Datagram& d) { return isHandshake(d) && d.word(4 + 5) == kMinus1; }));
        EXPECT_EQ(cookie, fin.word(4 + 7));
        // The final response differs from the cookie reply in word 9, now kMinus1, and in word 10,
        // which carries the raw side's id instead of the client's. Tests pass rawMss to vary the
        // packet size on offer.
        peer.sendTo(ntohs(req.from.sin_port),
                    words({0x80000000u, 0, 0, uint32_t(id), 4, 1, isn, rawMss, 1000, kMinus1,
                           uint32_t(kRawId), cookie, htonl(INADDR_LOOPBACK), 0, 0, 0}));
        EXPECT_TRUE(waitFor([&] { return status(id) == SCT_CONNECTED; }));
        return id;
    }
};

TEST_F(SCTWire, ClientHandshakeRequestHasTheBindingLayout)
{
    int udp = -1;
    const int id = boundSocket(&udp);
    SCTConnectNoBlock(id, "127.0.0.1", peer.port());
    EXPECT_EQ(SCT_CONNECTING, status(id));
    Datagram d;
    ASSERT_TRUE(peer.receive(d, isHandshake));
    // Four header words and twelve handshake words, 16 * 4 = 64 bytes.
    ASSERT_EQ(64u, d.bytes.size());
    EXPECT_EQ(0x80000000u, d.word(0)); // control, type 0
    EXPECT_EQ(0u, d.word(1));
    EXPECT_EQ(0u, d.word(2));
    EXPECT_EQ(0u, d.word(3)); // destination 0
    EXPECT_EQ(4u, d.word(4)); // version
    EXPECT_EQ(1u, d.word(5)); // socket type
    EXPECT_GE(d.word(6), 1u); // initial sequence number
    EXPECT_LE(d.word(6), 0x7fffffffu);
    EXPECT_EQ(1476u, d.word(7));
    EXPECT_EQ(1000u, d.word(8));
    EXPECT_EQ(1u, d.word(9)); // request type 1
    EXPECT_EQ(uint32_t(id), d.word(10));
    EXPECT_EQ(0u, d.word(11)); // no cookie yet
    EXPECT_EQ(htonl(INADDR_LOOPBACK),
              d.word(12)); // the listener's address as it stands in the socket address
    for (int w = 13; w < 16; ++w)
        EXPECT_EQ(0u, d.word(w));
    EXPECT_EQ(portOf(udp), ntohs(d.from.sin_port));

    // Without an answer the request is repeated.
    Datagram again;
    ASSERT_TRUE(peer.receive(again, isHandshake, 2000));
    EXPECT_EQ(d.bytes, again.bytes);
}

TEST_F(SCTWire, ClientCompletesTheCookieExchangeAndSendsDataWithItsInitialNumber)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    ASSERT_EQ(SCT_CONNECTED, status(id));
    ASSERT_EQ(5, SCTSend(id, "hello", 5));
    Datagram d;
    ASSERT_TRUE(peer.receive(d, [](const Datagram& x) { return !x.control(); }));
    // 16 header bytes and the 5 bytes of "hello".
    ASSERT_EQ(21u, d.bytes.size());
    EXPECT_EQ(isn, d.word(0));
    EXPECT_EQ(0xC0000000u | 1u, d.word(1)); // first and last packet, message 1
    EXPECT_EQ(uint32_t(kRawId), d.word(3));
    EXPECT_EQ("hello", std::string(d.bytes.begin() + 16, d.bytes.end()));
}

TEST_F(SCTWire, ClientIgnoresAFinalResponseWithALargerMss)
{
    const int id = boundSocket();
    SCTConnectNoBlock(id, "127.0.0.1", peer.port());
    Datagram req;
    ASSERT_TRUE(peer.receive(req, isHandshake));
    // The client offered 1476, and a listener may only lower that. The response is otherwise of
    // the form that completes a handshake, so the 1500 is what gets it ignored.
    peer.sendTo(ntohs(req.from.sin_port), words({0x80000000u, 0, 0, uint32_t(id), 4, 1, req.word(6), 1500,
                                                 1000, kMinus1, 99, 0, 0, 0, 0, 0}));
    // Ignoring a packet leaves nothing to wait for, so the test allows a fixed time and then
    // checks that the status has not moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(SCT_CONNECTING, status(id));
}

// Plays a client by hand against the engine's listener. The id and initial number stay the same
// over both requests, as the listener has to recognise the client in the second. It only refers to
// the raw peer, which must outlive it.
struct RawClient
{
    RawPeer& raw;
    uint16_t listenerPort;
    uint32_t id;
    uint32_t isn;

    // Builds either request: type 1 with cookie 0 to ask for a cookie, then kMinus1 with the
    // cookie received. The destination word is 0, as a client does not know a socket id at the
    // other end yet.
    std::vector<uint8_t> request(uint32_t reqType, uint32_t cookie, uint32_t mss = 1476,
                                 uint32_t flow = 1000) const
    {
        return words({0x80000000u, 0, 0, 0, 4, 1, isn, mss, flow, reqType, id, cookie, htonl(INADDR_LOOPBACK),
                      0, 0, 0});
    }
    // False means that no handshake packet came within ms, which is how the tests below recognise
    // a refusal. True says only that one came; its contents are for the caller to check.
    bool exchange(const std::vector<uint8_t>& req, Datagram& reply, int ms = 1500) const
    {
        raw.sendTo(listenerPort, req);
        return raw.receive(reply, isHandshake, ms);
    }
};

// Adds a listening engine socket to the raw peer. The backlog of 2 is part of the tests: the one
// about a full backlog relies on the third client being one too many.
struct SCTListenerWire : SCTWire
{
    int listener = 0;
    int listenerUdp = -1;
    void SetUp() override
    {
        SCTWire::SetUp();
        listener = boundSocket(&listenerUdp);
        ASSERT_EQ(1, SCTListen(listener, 2));
    }
    RawClient client(uint32_t id, uint32_t isn) { return RawClient{peer, portOf(listenerUdp), id, isn}; }
};

TEST_F(SCTListenerWire, AnswersACookieRequestWithTheSameCookieForTheSameAddress)
{
    RawClient c = client(77, 1000);
    Datagram first, second;
    ASSERT_TRUE(c.exchange(c.request(1, 0), first));
    ASSERT_EQ(64u, first.bytes.size());
    EXPECT_EQ(77u, first.word(3)); // destination: the client's id
    EXPECT_EQ(1u, first.word(9));
    const uint32_t cookie = first.word(11);
    // The request is repeated unchanged from the same address, so a different cookie would mean
    // that the listener draws a new one each time, and a client holding the earlier one would
    // fail.
    ASSERT_TRUE(c.exchange(c.request(1, 0), second));
    EXPECT_EQ(cookie, second.word(11));
    // Everything else is the request echoed.
    EXPECT_EQ(1000u, first.word(6));
    EXPECT_EQ(77u, first.word(10));
}

TEST_F(SCTListenerWire, CompletesTheHandshakeWithTheSmallerMssAndTheClientsSeenAddress)
{
    RawClient c = client(78, 555);
    Datagram cookieReply, fin;
    ASSERT_TRUE(c.exchange(c.request(1, 0, 1300), cookieReply));
    // The client's 1300 is below the listener's 1476, so 1300 must come back. The flow window is
    // not negotiated this way.
    ASSERT_TRUE(c.exchange(c.request(kMinus1, cookieReply.word(11), 1300), fin));
    EXPECT_EQ(78u, fin.word(3));
    EXPECT_EQ(kMinus1, fin.word(9));
    EXPECT_EQ(1300u, fin.word(7)); // negotiated: the smaller
    EXPECT_EQ(1000u, fin.word(8)); // the listener's flow window
    EXPECT_EQ(htonl(INADDR_LOOPBACK), fin.word(12));
    // Word 10 names the socket made for this client, and SCTAccept must hand out the same id.
    const int newId = int(fin.word(10));
    EXPECT_GT(newId, 0);
    sockaddr_in from{};
    int len = 0;
    EXPECT_EQ(newId, SCTAccept(listener, reinterpret_cast<sockaddr*>(&from), &len));
    EXPECT_EQ(16, len);
    EXPECT_EQ(htons(peer.port()), from.sin_port);
    EXPECT_EQ(SCT_CONNECTED, status(newId));
    int pkt = 0;
    SCTGetOption(newId, SCT_OPT_PKTSIZE, &pkt);
    // The packet size reported is the negotiated 1300 plus 14.
    EXPECT_EQ(1314, pkt);

    // A repeated final request is answered again and changes nothing.
    Datagram again;
    ASSERT_TRUE(c.exchange(c.request(kMinus1, cookieReply.word(11), 1300), again));
    // Equal bytes include word 10, so the repeat was answered for the same socket and did not
    // create a second one.
    EXPECT_EQ(fin.bytes, again.bytes);

    // Data from the client reaches the new socket; the first packet carries the initial number.
    auto data = words({555, 0xC0000001u, 0, uint32_t(newId)});
    data.insert(data.end(), {'o', 'k'});
    // The accepted socket shares the listener's UDP port; the id in word 3 leads the packet to it.
    peer.sendTo(portOf(listenerUdp), data);
    char buf[8];
    int n = 0;
    ASSERT_TRUE(waitFor([&] { return (n = SCTRecv(newId, buf, sizeof buf)) > 0; }));
    EXPECT_EQ("ok", std::string(buf, size_t(n)));
}

// One request with a single field out of range. The fields after the name are the initial number,
// MSS, flow window and socket id, in the order the rows below list them.
struct RefusedCase
{
    const char* name;
    uint32_t isn, mss, flow, id;
};

class SCTRefusedCookieRequest : public SCTListenerWire, public testing::WithParamInterface<RefusedCase>
{
};

TEST_P(SCTRefusedCookieRequest, IsNeverAnswered)
{
    const auto& c = GetParam();
    RawClient rc = client(c.id, c.isn);
    Datagram reply;
    // The 300 ms without a reply are the whole check, so each case takes that long.
    EXPECT_FALSE(rc.exchange(rc.request(1, 0, c.mss, c.flow), reply, 300)) << c.name;
}

// Values that pass are 9, 1476, 1000 and 5. Each row replaces just one of them, so a reply points
// to the check that failed.
INSTANTIATE_TEST_SUITE_P(Checks, SCTRefusedCookieRequest,
                         testing::Values(RefusedCase{"initial number 0", 0, 1476, 1000, 5},
                                         RefusedCase{"MSS 100", 9, 100, 1000, 5},
                                         RefusedCase{"flow window 10", 9, 1476, 10, 5},
                                         RefusedCase{"socket id 0", 9, 1476, 1000, 0}));

TEST_F(SCTListenerWire, IgnoresAFinalRequestWithAWrongCookieAndAFullBacklog)
{
    RawClient c = client(90, 1234);
    Datagram cookieReply, reply;
    ASSERT_TRUE(c.exchange(c.request(1, 0), cookieReply));
    // Flipping the lowest bit gives a cookie that is certain to differ from the one issued.
    EXPECT_FALSE(c.exchange(c.request(kMinus1, cookieReply.word(11) ^ 1), reply, 300));
    EXPECT_EQ(-1, SCTAccept(listener, nullptr, nullptr));

    // A cookie request alone already takes a place in the backlog. Client 90 holds the first
    // despite its wrong cookie, 91 gets the second, and 92 goes unanswered.
    RawClient second = client(91, 1), third = client(92, 1);
    ASSERT_TRUE(second.exchange(second.request(1, 0), reply));
    EXPECT_FALSE(third.exchange(third.request(1, 0), reply, 300)); // backlog of 2 is full
}

TEST_F(SCTListenerWire, DropsMalformedDatagramsAndHoldsThoseNamingNoSocket)
{
    RawClient c = client(80, 700);
    Datagram cookieReply, fin;
    ASSERT_TRUE(c.exchange(c.request(1, 0), cookieReply));
    ASSERT_TRUE(c.exchange(c.request(kMinus1, cookieReply.word(11)), fin));
    const uint32_t id = fin.word(10);
    const uint16_t port = portOf(listenerUdp);
    // Adds one byte of data, making 16 + 1 = 17 bytes, the length expected from the held datagram
    // below.
    auto payload = [](std::vector<uint8_t> v)
    {
        v.push_back('z');
        return v;
    };
    // 700 is the next number this connection expects, so without the fault in the message number
    // this would be delivered and counted.
    peer.sendTo(port, payload(words({700, 0xC0000000u, 0, id}))); // message number 0
    peer.sendTo(port, payload(words({0, 0xC0000001u, 0, id})));   // sequence number 0
    peer.sendTo(port, payload(words({700, 0xC0000001u, 0, 0})));  // destination 0
    peer.sendTo(port, words({0x800B0000u, 0, 0, id, 0}));         // control type 11
    peer.sendTo(port, payload(words(
                          {700, 0xC0000001u, 0, 0x7ffffff0u}))); // names no socket (ids are drawn below 2^30)
    // The datagrams arrive in order: once the last one is held, the others have been handled.
    char buf[64];
    sockaddr_in from{};
    int held = -1;
    ASSERT_TRUE(waitFor(
        [&]
        {
            held = SCTRecvMsgByPort(port, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from));
            // -1 means that the port is known but holds nothing yet, so polling goes on. A port
            // without a socket gives 0, as the last line of the test shows.
            return held != -1;
        }));
    EXPECT_EQ(17, held);
    int n = 0;
    SCTGetOption(int(id), SCT_OPT_MSGCOUNT, &n);
    // None of the faulty packets became a message, and the connection survived them.
    EXPECT_EQ(0, n);
    EXPECT_EQ(SCT_CONNECTED, status(int(id)));
    EXPECT_EQ(htons(peer.port()), from.sin_port);
    EXPECT_EQ(-1, SCTRecvMsgByPort(port, buf, sizeof buf, nullptr)); // only that one was held
    EXPECT_EQ(0, SCTRecvMsgByPort(uint16_t(port + 1), buf, sizeof buf, nullptr));
}

TEST_F(SCTListenerWire, AClosingListenerTakesNoNewClients)
{
    int l = listener;
    ASSERT_EQ(1, SCTClose(&l));
    RawClient c = client(95, 1);
    Datagram reply;
    EXPECT_FALSE(c.exchange(c.request(1, 0), reply, 300));
}

TEST_F(SCTListenerWire, HoldsAtMostOneHundredUnclaimedDatagrams)
{
    const uint16_t port = portOf(listenerUdp);
    // One datagram more than the limit. Three bytes are too few for a packet header, so they can
    // only be held as unclaimed, and the first byte numbers them.
    for (int i = 0; i < 101; ++i)
        peer.sendTo(port, {uint8_t(i), 1, 2});
    // Once the UDP socket holds nothing, the engine has read every datagram (it reads under its lock).
    ASSERT_TRUE(waitFor(
        [&]
        {
            // FIONREAD gives the size of the next waiting datagram; since these are 3 bytes long,
            // 0 can only mean that none is left.
            int pending = -1;
            ioctl(listenerUdp, FIONREAD, &pending);
            return pending == 0;
        }));
    char buf[8];
    // A buffer of one byte returns 1 and still uses up the whole datagram: the loop below finds 99
    // more, not 100.
    ASSERT_EQ(1, SCTRecvMsgByPort(port, buf, 1, nullptr));
    EXPECT_EQ(0, buf[0]); // the oldest first
    int held = 1;
    while (SCTRecvMsgByPort(port, buf, sizeof buf, nullptr) > 0)
        ++held;
    EXPECT_EQ(100, held);
}

TEST_F(SCTWire, IgnoresConnectionPacketsFromAnyoneButThePeer)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    // Another UDP socket and so another source port, which is all that sets it apart from the
    // peer.
    RawPeer stranger;
    const uint16_t clientPort = get_socket_port(id);
    auto data = words({1, 0xC0000001u, 0, uint32_t(id)});
    data.push_back('s');
    stranger.sendTo(clientPort, data);                                        // data
    stranger.sendTo(clientPort, words({0x80050000u, 0, 0, uint32_t(id), 0})); // shutdown
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(SCT_CONNECTED, status(id));
    int n = 0;
    SCTGetOption(id, SCT_OPT_MSGCOUNT, &n);
    EXPECT_EQ(0, n);

    // The same packet that the stranger sent now works, so it was the sender and not the contents
    // that made the engine ignore it.
    peer.sendTo(clientPort, words({0x80050000u, 0, 0, uint32_t(id), 0})); // the peer's shutdown
    EXPECT_TRUE(waitFor([&] { return status(id) > SCT_CONNECTED; }));
}

TEST_F(SCTWire, ShutdownFromThePeerEndsAConnectingSocketAtOnce)
{
    const int id = boundSocket();
    SCTConnectNoBlock(id, "127.0.0.1", peer.port());
    Datagram req;
    ASSERT_TRUE(peer.receive(req, isHandshake));
    const uint16_t clientPort = ntohs(req.from.sin_port);
    RawPeer stranger;
    stranger.sendTo(clientPort, words({0x80050000u, 0, 0, uint32_t(id), 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Reads the status after a fixed pause, because an ignored shutdown gives no sign to wait for.
    EXPECT_EQ(SCT_CONNECTING, status(id)) << "only the address connected to may end the attempt";

    peer.sendTo(clientPort, words({0x80050000u, 0, 0, uint32_t(id), 0}));
    EXPECT_TRUE(waitFor([&] { return status(id) > SCT_CONNECTED; }, 3000))
        << "the attempt ends well before its 30 s limit";
}

TEST_F(SCTWire, FullSendQueueRefusesUntilOnePacketIsFree)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn); // the raw peer never acknowledges
    const std::string packet(1432, 'p');
    // The queue's limit is 21 packets here, and 1432 bytes fill one packet, so 20 sends leave room
    // for exactly one.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(1432, SCTSend(id, packet.data(), 1432));
    const std::string big(1432 * 5, 'b');
    // Room for a single packet is enough to accept a message whole. Its 5 packets take the queue
    // to 25, past the limit, and after that even one byte is refused.
    EXPECT_EQ(int(big.size()), SCTSend(id, big.data(), int(big.size()))) << "one packet fewer: any length";
    EXPECT_EQ(-1, SCTSend(id, "x", 1));
    int fill = 0;
    SCTGetOption(id, SCT_OPT_SNDFILL, &fill);
    // The fill level is a percentage and may exceed 100: 25 * 100 / 21 gives 119 in whole numbers.
    EXPECT_EQ(25 * 100 / 21, fill);
}

TEST_F(SCTWire, AckBeyondWhatWasSentClosesTheConnection)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    ASSERT_EQ(1, SCTSend(id, "x", 1));
    Datagram d;
    ASSERT_TRUE(peer.receive(d, [](const Datagram& x) { return !x.control(); }));
    // Only the packet isn has been sent, so isn + 1 is the highest ACK possible. One of isn + 5
    // confirms packets that never existed, and the connection ends instead of the ACK being
    // dropped.
    peer.sendTo(get_socket_port(id), words({0x80020000u, 1, 0, uint32_t(id), isn + 5, 0, 0, 100, 10, 10}));
    EXPECT_TRUE(waitFor([&] { return status(id) > SCT_CONNECTED; }));
}

TEST_F(SCTWire, NakOfANeverQueuedPacketClosesTheConnection)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    // Nothing has been queued on this connection, so no packet isn + 50 exists that could be
    // resent.
    peer.sendTo(get_socket_port(id), words({0x80030000u, 0, 0, uint32_t(id), isn + 50}));
    EXPECT_TRUE(waitFor([&] { return status(id) > SCT_CONNECTED; }));
}

TEST_F(SCTWire, ReceiverNaksAGapAtOnceAndAcknowledgesContiguousData)
{
    uint32_t isn = 0;
    const int id = connectClientToRaw(isn);
    const uint16_t port = get_socket_port(id);
    auto packet = [&](uint32_t seq)
    {
        // Each packet is a whole message, numbered from 1 in step with the sequence: isn + 2
        // carries message 3.
        auto v = words({seq, 0xC0000000u | (seq - isn + 1), 0, uint32_t(id)});
        v.push_back('d');
        return v;
    };
    peer.sendTo(port, packet(isn));
    peer.sendTo(port, packet(isn + 2)); // isn + 1 lost
    Datagram nak;
    ASSERT_TRUE(peer.receive(nak, [](const Datagram& x) { return x.control() && x.type() == 3; }));
    ASSERT_EQ(20u, nak.bytes.size());
    // The report is one header and one word, naming just the missing number.
    EXPECT_EQ(isn + 1, nak.word(4));
    peer.sendTo(port, packet(isn + 3)); // follows its predecessor: no new NAK for it
    peer.sendTo(port, packet(isn + 1));
    Datagram ack;
    // isn + 4 is the next number expected once isn to isn + 3 are in. The filter passes over
    // earlier ACKs, such as one of isn + 1 sent while the gap was open.
    ASSERT_TRUE(peer.receive(ack, [&](const Datagram& x)
                             { return x.control() && x.type() == 2 && x.word(4) == isn + 4; }));
    EXPECT_EQ(40u, ack.bytes.size());
    EXPECT_GE(ack.word(1), 1u); // ACK sequence number
    int n = 0;
    SCTGetOption(id, SCT_OPT_MSGCOUNT, &n);
    // The packets that came after the gap were kept, so filling it makes all four messages
    // available without sending them again.
    EXPECT_EQ(4, n);
}
} // namespace
