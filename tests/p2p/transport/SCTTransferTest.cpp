// Messages between two SCT sockets of this process: intact and in order, also through a relay that
// drops chosen packets.
#include "SctTestSupport.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

using namespace scttest;

namespace
{
std::string messageFor(int i, size_t size)
{
    std::string m(size, char('a' + i % 26));
    std::memcpy(m.data(), &i, std::min(sizeof i, size));
    return m;
}

// Sends count messages of the given sizes from one socket and reads them at the other, checking
// each; false at the first mismatch or when the transfer stalls.
bool transfer(int from, int to, int count, size_t size)
{
    std::atomic<bool> ok{true};
    std::thread reader(
        [&]
        {
            std::vector<char> buf(size + 16);
            for (int i = 0; i < count && ok; ++i)
            {
                const int n = SCTRecvTimeOut(to, buf.data(), int(buf.size()), 10000);
                if (n != int(size) || std::string(buf.data(), size_t(n)) != messageFor(i, size))
                    ok = false;
            }
        });
    for (int i = 0; i < count && ok; ++i)
    {
        const std::string m = messageFor(i, size);
        if (SCTSendTimeOut(from, m.data(), int(m.size()), 10000) != int(m.size()))
            ok = false;
    }
    reader.join();
    return ok;
}

using SCTTransfer = EngineFixture;

TEST_F(SCTTransfer, CarriesMegabytesIntactAndInOrderBothWays)
{
    Pair p = connectedPair(400 * 1432);
    EXPECT_TRUE(transfer(p.client, p.server, 300, 10000)); // 3 MB
    EXPECT_TRUE(transfer(p.server, p.client, 200, 777));
}

// Forwards datagrams between a client and a listener, dropping the first sending of chosen data
// packets (counted from the client's first data packet).
struct DroppingRelay
{
    int fd = udpSocket();
    uint16_t target;
    std::set<int> dropIndexes;
    std::atomic<bool> stop{false};
    std::atomic<int> dropped{0};
    std::atomic<int> naks{0};
    std::thread thread;
    sockaddr_in client{};

    DroppingRelay(uint16_t listenerPort, std::set<int> drops)
        : target(listenerPort), dropIndexes(std::move(drops))
    {
        thread = std::thread([this] { run(); });
    }
    ~DroppingRelay()
    {
        stop = true;
        thread.join();
        close(fd);
    }
    uint16_t port() const { return portOf(fd); }

    void run()
    {
        int dataIndex = 0;
        std::set<uint32_t> droppedSeqs;
        uint8_t buf[2048];
        while (!stop)
        {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 16)
                continue;
            uint32_t w0;
            std::memcpy(&w0, buf, 4);
            w0 = ntohl(w0);
            const bool fromListener = ntohs(from.sin_port) == target;
            if (!fromListener)
                client = from;
            if (!fromListener && !(w0 & 0x80000000u))
            {
                const uint32_t seq = w0 & 0x7fffffffu;
                if (!droppedSeqs.count(seq) && dropIndexes.count(dataIndex++))
                {
                    droppedSeqs.insert(seq);
                    ++dropped;
                    continue;
                }
            }
            if (fromListener && (w0 & 0x80000000u) && ((w0 >> 16) & 0x7fff) == 3)
                ++naks;
            const sockaddr_in to = fromListener ? client : loopbackAddr(target);
            sendto(fd, buf, size_t(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
};

TEST_F(SCTTransfer, LostPacketsAreReportedAndResent)
{
    int listenerUdp = -1, clientUdp = -1;
    const int listener = boundSocket(&listenerUdp);
    ASSERT_EQ(1, SCTListen(listener, 4));
    DroppingRelay relay(portOf(listenerUdp), {0, 5, 6, 7, 40, 41, 100, 150});
    const int client = boundSocket(&clientUdp);
    SCTSetOption(client, SCT_OPT_SNDBUF, 200 * 1432);
    SCTConnectNoBlock(client, "127.0.0.1", relay.port());
    ASSERT_TRUE(waitFor([&] { return status(client) == SCT_CONNECTED; }));
    int server = -1;
    ASSERT_TRUE(waitFor([&] { return (server = SCTAccept(listener, nullptr, nullptr)) > 0; }));

    EXPECT_TRUE(transfer(client, server, 60, 4000));
    EXPECT_EQ(8, relay.dropped.load());
    EXPECT_GT(relay.naks.load(), 0);
}

TEST_F(SCTTransfer, ClosingOneSideEndsTheOther)
{
    Pair p = connectedPair();
    int server = p.server;
    ASSERT_EQ(1, SCTClose(&server));
    EXPECT_TRUE(waitFor([&] { return status(p.client) == SCT_CLOSED; }));
    // The closed socket is freed about two seconds after it was closed.
    EXPECT_TRUE(waitFor([&] { return status(p.server) == 0; }, 5000));
}
} // namespace
