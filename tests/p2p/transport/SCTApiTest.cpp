/*
 * Tests the SCT socket functions from the caller's side, over real UDP sockets on the loopback
 * address. A socket goes from open through bind to listen or connect and is then used to send,
 * receive and close; the tests check the return values and the status at these stages. Most
 * failures are reported as 0 or -1, and the difference between the two is part of what is tested.
 * Since the engine works in the background, tests poll a status or a message count before they
 * rely on the other side. Tables at the end cover the sequence-number arithmetic and small numeric
 * helpers.
 */
#include "SctTestSupport.h"

#include <string>
#include <vector>

using namespace scttest;

namespace
{
using SCTApi = EngineFixture;

TEST(SCTEngineDown, FunctionsReportTheEngineIsDown)
{
    // Brings the engine down first, so the results do not depend on tests that ran earlier in the
    // same process.
    tarvik::cleanup();
    // Valid ids are positive, so 0 means that no socket was created.
    EXPECT_EQ(0, SCTOpen());
    EXPECT_EQ(-1, SCTBind(5, 0));
    EXPECT_EQ(0, SCTSend(5, "x", 1));
    char buf[4];
    EXPECT_EQ(0, SCTRecv(5, buf, 4));
    int v = 7;
    EXPECT_EQ(0, SCTGetOption(5, SCT_OPT_STATUS, &v));
    EXPECT_EQ(0, SCTRecvMsgByPort(1000, buf, 4, nullptr));
    EXPECT_EQ(0, SCTGlobalOperate(SCT_GLOBAL_QUERY, nullptr));
    EXPECT_EQ(0, SCTGlobalOperate(SCT_GLOBAL_STOP, nullptr));

    void* engine = nullptr;
    EXPECT_EQ(1, SCTGlobalOperate(SCT_GLOBAL_START, nullptr));
    EXPECT_EQ(0, SCTGlobalOperate(SCT_GLOBAL_START, nullptr)); // already running
    EXPECT_EQ(1, SCTGlobalOperate(SCT_GLOBAL_QUERY, &engine));
    EXPECT_NE(nullptr, engine);
    EXPECT_EQ(0, SCTGlobalOperate(99, nullptr));
    EXPECT_EQ(1, tarvik::cleanup());
    EXPECT_EQ(0, SCTOpen());
}

TEST_F(SCTApi, NewSocketsGetDistinctPositiveIdsAndStartOpened)
{
    const int a = SCTOpen(), b = SCTOpen();
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(SCT_OPENED, status(a));
}

TEST_F(SCTApi, BindRefusesWhatIsNotABoundDatagramSocket)
{
    const int id = SCTOpen();
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(-1, SCTBind(id, tcp));
    close(tcp);
    const int unbound = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(-1, SCTBind(id, unbound)); // no local port yet
    close(unbound);
    // The UDP socket is fine here; the unknown id is what makes the call fail.
    EXPECT_EQ(-1, SCTBind(id + 1000, newUdp()));
    const int udp = newUdp();
    EXPECT_EQ(1, SCTBind(id, udp));
    EXPECT_EQ(SCT_BOUND, status(id));
    EXPECT_EQ(portOf(udp), get_socket_port(id));
    EXPECT_EQ(-1, SCTBind(id, udp)); // no longer in status 27
}

TEST_F(SCTApi, PacketSizeOptionSetsTheMssWhileOpenOrBoundOnly)
{
    const int id = SCTOpen();
    EXPECT_EQ(1, SCTSetOption(id, SCT_OPT_PKTSIZE, 1400));
    int v = 0;
    EXPECT_EQ(1, SCTGetOption(id, SCT_OPT_PKTSIZE, &v));
    EXPECT_EQ(1400, v);
    // 21 packets of 1432 bytes become 21 * 1432 / 1342 + 1 packets of 1342 bytes.
    EXPECT_EQ(1, SCTGetOption(id, SCT_OPT_SNDBUF, &v));
    // 21 * 1432 is 30072, and dividing by 1342 gives 22 in whole numbers. One more makes 23
    // packets, or 30866 bytes, so the buffer does not get smaller than it was.
    EXPECT_EQ(1342 * (21 * 1432 / 1342 + 1), v);
    EXPECT_EQ(0, SCTSetOption(id, SCT_OPT_PKTSIZE, 200));
    EXPECT_EQ(0, SCTSetOption(id, SCT_OPT_PKTSIZE, 1448));
    const int udp = newUdp();
    SCTBind(id, udp);
    EXPECT_EQ(1, SCTSetOption(id, SCT_OPT_PKTSIZE, 1400));
    SCTConnectNoBlock(id, "127.0.0.1", 9);
    // The connect call has moved the socket beyond the bound state, and from then on the option is
    // refused.
    EXPECT_EQ(0, SCTSetOption(id, SCT_OPT_PKTSIZE, 1300));
}

// Buffer sizes counted in packets of 1432 bytes, with the result expected from setting the option.
struct SendBufferCase
{
    int packets;
    int accepted;
};

class SCTSendBuffer : public EngineFixture, public testing::WithParamInterface<SendBufferCase>
{
};

TEST_P(SCTSendBuffer, AcceptsOnlySizesAbove30KiBAndBelow7000Packets)
{
    const int id = SCTOpen();
    EXPECT_EQ(GetParam().accepted, SCTSetOption(id, SCT_OPT_SNDBUF, GetParam().packets * 1432));
    int v = 0;
    SCTGetOption(id, SCT_OPT_SNDBUF, &v);
    // A refused size leaves the old value in place, which is 21 packets for a new socket.
    EXPECT_EQ((GetParam().accepted ? GetParam().packets : 21) * 1432, v);
}

// Values on both sides of each limit: 21 packets are 30072 bytes, below the 30720 of 30 KiB, and
// 22 are 31504, above it. At the top 6999 passes and 7000 does not.
INSTANTIATE_TEST_SUITE_P(Sizes, SCTSendBuffer,
                         testing::Values(SendBufferCase{21, 0}, SendBufferCase{22, 1},
                                         SendBufferCase{6999, 1}, SendBufferCase{7000, 0}));

TEST_F(SCTApi, UnknownOptionsAndIdsAreRefused)
{
    const int id = SCTOpen();
    int v = 5;
    EXPECT_EQ(0, SCTGetOption(id, 2, &v));
    // The output is cleared even though the option is unknown, so the 5 stored before does not
    // survive.
    EXPECT_EQ(0, v);
    EXPECT_EQ(0, SCTGetOption(id, SCT_OPT_STATUS, nullptr));
    EXPECT_EQ(0, SCTSetOption(id, SCT_OPT_STATUS, 31));
    EXPECT_EQ(0, SCTGetOption(id + 77, SCT_OPT_STATUS, &v));
}

TEST_F(SCTApi, SendReportsWhyAMessageCannotBeQueued)
{
    const int opened = SCTOpen();
    EXPECT_EQ(-1, SCTSend(opened, "x", 1)); // not connected
    EXPECT_EQ(0, SCTSend(opened + 999, "x", 1));
    Pair p = connectedPair();
    // Null data gives 0, as an unknown id does, while a length of 0 gives -1, as on a socket that
    // is not connected.
    EXPECT_EQ(0, SCTSend(p.client, nullptr, 1));
    EXPECT_EQ(-1, SCTSend(p.client, "x", 0));
    EXPECT_EQ(-1, SCTDiscreteSend(p.client, nullptr, 0));
}

TEST_F(SCTApi, RecvDeliversOneMessageOverSeveralCallsNeverMixingTwo)
{
    Pair p = connectedPair();
    const std::string first(3000, 'a'), second = "second";
    ASSERT_EQ(3000, SCTSend(p.client, first.data(), 3000));
    ASSERT_EQ(6, SCTSend(p.client, second.data(), 6));
    // Both messages must be complete at the server before reading starts, as otherwise a receive
    // could find nothing and return -1.
    ASSERT_TRUE(waitFor(
        [&]
        {
            int n = 0;
            SCTGetOption(p.server, SCT_OPT_MSGCOUNT, &n);
            return n == 2;
        }));
    char buf[1000];
    std::string got;
    for (int i = 0; i < 3; ++i)
    {
        const int n = SCTRecv(p.server, buf, sizeof buf);
        ASSERT_EQ(1000, n);
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(first, got);
    // The buffer could hold 1000 bytes, but the call returns just the 6 of the second message. The
    // first ended exactly with the third read, and nothing was added to it.
    EXPECT_EQ(6, SCTRecv(p.server, buf, sizeof buf));
    EXPECT_EQ(second, std::string(buf, 6));
    EXPECT_EQ(-1, SCTRecv(p.server, buf, sizeof buf)); // connected, nothing waiting
    EXPECT_EQ(-1, SCTRecv(p.server, nullptr, 10));
}

TEST_F(SCTApi, DiscreteSendPacksPiecesIntoOneMessageAndSkipsEmptyOnes)
{
    Pair p = connectedPair();
    const std::string a(1000, 'a'), b(1000, 'b');
    // The second piece has a length but no data and the last has data but no length. Both are
    // skipped, so the sum is 2000.
    const SCTPiece pieces[] = {{a.data(), 1000}, {nullptr, 5}, {b.data(), 1000}, {"x", 0}};
    ASSERT_EQ(2000, SCTDiscreteSend(p.client, pieces, 4));
    char buf[4096];
    int n = 0;
    ASSERT_TRUE(waitFor([&] { return (n = SCTRecv(p.server, buf, sizeof buf)) > 0; }));
    EXPECT_EQ(2000, n); // one whole message: the empty last piece did not take its last-packet bit
    EXPECT_EQ(a + b, std::string(buf, size_t(n)));
}

TEST_F(SCTApi, RecvAfterThePeersShutdownReturnsWhatIsCompleteThenZero)
{
    Pair p = connectedPair();
    ASSERT_EQ(5, SCTSend(p.client, "hello", 5));
    // The message has to arrive in full before the client closes, because the test expects it to
    // be readable afterwards.
    ASSERT_TRUE(waitFor(
        [&]
        {
            int n = 0;
            SCTGetOption(p.server, SCT_OPT_MSGCOUNT, &n);
            return n == 1;
        }));
    int client = p.client;
    ASSERT_EQ(1, SCTClose(&client));
    ASSERT_TRUE(waitFor([&] { return status(p.server) > SCT_CONNECTED; }));
    char buf[16];
    EXPECT_EQ(5, SCTRecv(p.server, buf, sizeof buf));
    // Once the data is used up, 0 marks the end of the connection. On a live connection with
    // nothing waiting the result is -1.
    EXPECT_EQ(0, SCTRecv(p.server, buf, sizeof buf));
}

TEST_F(SCTApi, SeventyConnectionsOverAsManyUdpSocketsAllConnectAndReceive)
{
    constexpr int kClients = 70;
    int listenerUdp = -1;
    const int listener = boundSocket(&listenerUdp);
    ASSERT_EQ(1, SCTListen(listener, kClients));
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i)
    {
        clients.push_back(boundSocket());
        SCTConnectNoBlock(clients.back(), "127.0.0.1", portOf(listenerUdp));
    }
    ASSERT_TRUE(waitFor(
        [&]
        {
            for (int c : clients)
                if (status(c) != SCT_CONNECTED)
                    return false;
            return true;
        },
        10000))
        << "every client socket is read, however many there are";
    std::vector<int> servers;
    sockaddr_in peer{};
    int len = 0;
    ASSERT_TRUE(waitFor(
        [&]
        {
            // Accepts until no connection is ready. The list is kept between polls, so connections
            // that arrive late are added on a later round.
            for (int s; (s = SCTAccept(listener, reinterpret_cast<sockaddr*>(&peer), &len)) > 0;)
                servers.push_back(s);
            return servers.size() == size_t(kClients);
        }));
    // Servers are listed in the order of acceptance, which need not match the clients. All send
    // the same text, so it makes no difference.
    for (int s : servers)
        ASSERT_EQ(4, SCTSend(s, "ping", 4));
    for (int c : clients)
    {
        char buf[8];
        int n = 0;
        ASSERT_TRUE(waitFor([&] { return (n = SCTRecv(c, buf, sizeof buf)) > 0; }));
        EXPECT_EQ("ping", std::string(buf, size_t(n)));
    }
}

TEST_F(SCTApi, CloseZeroesTheCallersIdAndRefusesItTheSecondTime)
{
    int id = SCTOpen();
    EXPECT_EQ(1, SCTClose(&id));
    EXPECT_EQ(0, id);
    // The id is 0 by now, so a repeated close cannot hit another socket.
    EXPECT_EQ(0, SCTClose(&id));
    EXPECT_EQ(0, SCTClose(nullptr));
}

TEST_F(SCTApi, RecvTimeOutSleepsTheTimeOutLessOneStep)
{
    Pair p = connectedPair();
    char buf[4];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, SCTRecvTimeOut(p.server, buf, 4, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
    EXPECT_EQ(-1, SCTRecvTimeOut(p.server, buf, 4, 50));
}

TEST_F(SCTApi, CheckConnectionSeesOnlyConnectedSockets)
{
    Pair p = connectedPair();
    const uint32_t lo = htonl(INADDR_LOOPBACK);
    // The address to ask for is the remote one: the client is connected to the listener's port,
    // and the accepted socket to the client's.
    EXPECT_EQ(1, SCTCheckConnection(lo, portOf(p.listenerUdp)));
    EXPECT_EQ(1, SCTCheckConnection(lo, portOf(p.clientUdp))); // the listener's new socket
    EXPECT_EQ(0, SCTCheckConnection(lo, 9));

    const int connecting = boundSocket();
    SCTConnectNoBlock(connecting, "127.0.0.1", 9);
    // A connect that is still under way does not count as a connection.
    EXPECT_EQ(0, SCTCheckConnection(lo, 9));

    int client = p.client;
    SCTClose(&client);
    // Asked right after the close, when the server's socket still counts as connected although the
    // client's no longer does.
    EXPECT_EQ(1, SCTCheckConnection(lo, portOf(p.clientUdp)));
    EXPECT_EQ(0, SCTCheckConnection(lo, portOf(p.listenerUdp))); // the closing client
}

TEST_F(SCTApi, AcceptReportsNothingReadyAndRefusesNonListeners)
{
    int udp = -1;
    const int l = boundSocket(&udp);
    EXPECT_EQ(0, SCTAccept(l, nullptr, nullptr)); // not listening
    ASSERT_EQ(1, SCTListen(l, 4));
    const int second = boundSocket();
    // On a listener -1 means that no connection is ready, whereas 0 above meant that the socket
    // was not listening.
    EXPECT_EQ(-1, SCTAccept(l, nullptr, nullptr));
    EXPECT_EQ(-1, SCTListen(second + 1000, 4));
    // One listener per UDP socket.
    const int other = SCTOpen();
    // Several SCT sockets may be bound to one UDP socket; the limit applies to listening.
    ASSERT_EQ(1, SCTBind(other, udp));
    EXPECT_EQ(-1, SCTListen(other, 4));
}

TEST_F(SCTApi, ConnectTimeOutToASilentPortEndsClosed)
{
    RawPeer silent;
    const int id = boundSocket();
    EXPECT_EQ(-1, SCTConnectTimeOut(id, "127.0.0.1", silent.port(), 200));
    EXPECT_EQ(SCT_CLOSED, status(id));
}

TEST_F(SCTApi, ConnectTimeOutSucceedsAgainstAListener)
{
    int udp = -1;
    const int l = boundSocket(&udp);
    SCTListen(l, 4);
    const int c = boundSocket();
    EXPECT_EQ(1, SCTConnectTimeOut(c, "127.0.0.1", portOf(udp), 3000));
}

// Two sequence numbers and the expected results: cmp is negative when a comes before b, off is the
// signed distance from a to b, and len counts the numbers from a to b with both ends. For 5 and 9
// these are -4, 4 and 5.
struct SeqCase
{
    uint32_t a, b;
    int cmp, off, len;
};

class SequenceArithmetic : public testing::TestWithParam<SeqCase>
{
};

TEST_P(SequenceArithmetic, WrapsAt31Bits)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.cmp, sequence_cmp(c.a, c.b));
    EXPECT_EQ(c.off, sequence_off(c.a, c.b));
    EXPECT_EQ(c.len, sequence_len(c.a, c.b));
}

// From 0x7fffffff to 1 the path is 0x7fffffff, 0, 1, hence an offset of 2 and a length of 3. The
// plain difference would be positive, but cmp turns its sign because the gap is so large. For 9
// and 5 the length goes forward all the way round, not back by 4.
INSTANTIATE_TEST_SUITE_P(Table, SequenceArithmetic,
                         testing::Values(SeqCase{5, 9, -4, 4, 5},
                                         SeqCase{9, 5, 4, -4, int(5u - 9u + 0x80000001u)},
                                         SeqCase{0x7fffffff, 1, -0x7ffffffe, 2, 3},
                                         SeqCase{1, 0x7fffffff, 0x7ffffffe, -2, 0x7fffffff},
                                         SeqCase{7, 7, 0, 0, 1}));

TEST(SequenceArithmetic, IncrementAndDecrementWrapBetweenTheEnds)
{
    EXPECT_EQ(0u, sequence_inc(0x7fffffff));
    EXPECT_EQ(0x7fffffffu, sequence_dec(0));
    // Six steps from 0x7ffffffe: one to 0x7fffffff, one more to 0 and four up to 4.
    EXPECT_EQ(4u, sequence_incN(0x7ffffffe, 6));
}

TEST(SctHelpers, SquareRootSelectionAndCeiling)
{
    EXPECT_EQ(1, intsqrt(3));
    EXPECT_EQ(10, intsqrt(100));
    // The root is rounded down: 31 * 31 is 961 and 32 * 32 is already 1024.
    EXPECT_EQ(31, intsqrt(1000));
    EXPECT_EQ(200 / 10 - 6, speedadjust(90));
    int v[] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    // The index counts from 0 in sorted order, so index 4 of the numbers 1 to 9 is the median, 5.
    EXPECT_EQ(5, stdint_nth_element(v, 9, 4));
    EXPECT_EQ(3, stdint_ceil(2.1f));
    EXPECT_EQ(2, stdint_ceil(2.0f));
    // The last argument limits the comparison: the first two characters agree, and the third
    // differs.
    EXPECT_EQ(1, isthesame("abc", "abd", 2));
    EXPECT_EQ(0, isthesame("abc", "abd", 3));
}
} // namespace
