// SCT across the impaired link between two network namespaces (skipped where it cannot be made): the
// sender's bandwidth estimate, fed by the packet pairs the receiver measures, follows the link.
#include "SctTestSupport.h"

#include "p2p/transport/SCTEngine.h"
#include "sim/impairedlink/ImpairedLink.h"

#include <atomic>
#include <string>
#include <thread>

using impairedlink::ImpairedLink;
using impairedlink::Side;
using namespace scttest;

namespace
{
constexpr uint64_t kRateBits = 16000000;
// A data packet of the default size is 1448 bytes, 1476 with its IP and UDP headers.
constexpr int64_t kLinkPacketsPerS = int64_t(kRateBits / 8 / 1476);

int64_t estimateOf(int id)
{
    sct::Engine& e = sct::engine();
    pthread_mutex_lock(&e.mutex);
    const sct::Socket* s = sct::findSocket(e, id);
    const int64_t v = s ? s->bandwidth : -1;
    pthread_mutex_unlock(&e.mutex);
    return v;
}

int boundIn(const ImpairedLink& link, Side side, std::vector<int>& udps)
{
    const int udp = link.socketIn(side, SOCK_DGRAM);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, ImpairedLink::address(side), &sa.sin_addr);
    sa.sin_port = htons(6100);
    EXPECT_EQ(0, bind(udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    udps.push_back(udp);
    return udp;
}

using SCTImpairedLink = EngineFixture;

TEST_F(SCTImpairedLink, EstimateRisesFromItsStartToTheLinksPacketRate)
{
    impairedlink::LinkConfig config;
    config.oneWayDelayUs = 10000;
    config.rateBitsPerSec = kRateBits;
    config.queuePackets = 1000;
    std::string why;
    auto link = ImpairedLink::create(config, &why);
    if (!link)
        GTEST_SKIP() << "impaired link not available: " << why;

    const int listener = SCTOpen();
    ASSERT_EQ(1, SCTBind(listener, boundIn(*link, Side::B, udps)));
    ASSERT_EQ(1, SCTListen(listener, 4));
    const int client = SCTOpen();
    // A send queue that never runs dry: every sixteenth packet is followed at once by the next, so
    // each pair the receiver measures is two packets back to back through the link's rate limiter.
    ASSERT_EQ(1, SCTSetOption(client, SCT_OPT_SNDBUF, 2000 * 1432));
    ASSERT_EQ(1, SCTBind(client, boundIn(*link, Side::A, udps)));
    ASSERT_EQ(1, SCTConnectTimeOut(client, ImpairedLink::address(Side::B), 6100, 10000));
    int server = 0;
    ASSERT_TRUE(waitFor([&] { return (server = SCTAccept(listener, nullptr, nullptr)) > 0; }));
    EXPECT_EQ(100, estimateOf(client));

    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            std::vector<char> buf(16000);
            while (!stop)
                SCTRecvTimeOut(server, buf.data(), int(buf.size()), 100);
        });
    std::thread writer(
        [&]
        {
            const std::string message(8000, 'p');
            while (!stop)
                SCTSendTimeOut(client, message.data(), int(message.size()), 100);
        });
    const auto within = [&]
    {
        const int64_t e = estimateOf(client);
        return e >= kLinkPacketsPerS * 8 / 10 && e <= kLinkPacketsPerS * 12 / 10;
    };
    const bool reached = waitFor(within, 8000);
    stop = true;
    writer.join();
    reader.join();
    EXPECT_TRUE(reached) << "estimate " << estimateOf(client) << " packets a second, link "
                         << kLinkPacketsPerS;
}
} // namespace
