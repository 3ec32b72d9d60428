// The SCT engine's estimators and limits, driven through its internal procedures with the engine lock
// held, where the wire cannot set the state up quickly.
#include "SctTestSupport.h"

#include "p2p/transport/SCTEngine.h"
#include "platform/p2pposix/P2pPosix.h"

#include <algorithm>
#include <vector>

using namespace scttest;

namespace
{
struct EngineLocked
{
    sct::Engine& e = sct::engine();
    EngineLocked() { pthread_mutex_lock(&e.mutex); }
    ~EngineLocked() { pthread_mutex_unlock(&e.mutex); }
};

TEST(SCTEstimators, EqualPairIntervalsGiveTheMatchingBandwidth)
{
    sct::Socket s;
    for (int& us : s.rcvWindow.pairUs)
        us = 1000;
    EXPECT_EQ(1000, sct::bandwidthEstimate(&s));
    s.rcvWindow.pairUs[3] = 1000000; // an outlier is clamped to eight times the median
    EXPECT_EQ(stdint_ceil(1000000.0f / float((15 * 1000 + 8000) / 16)), sct::bandwidthEstimate(&s));
    for (int& us : s.rcvWindow.pairUs)
        us = 0; // pairs within one microsecond on a local link
    EXPECT_EQ(1000000, sct::bandwidthEstimate(&s));
}

struct PairCase
{
    const char* what;
    std::vector<int> pairsUs; // the last value fills the rest of the 16
    int bandwidth;
};

TEST(SCTEstimators, BandwidthStaysWithinItsBoundsForAnyPairIntervals)
{
    const int kMax = INT32_MAX;
    const PairCase cases[] = {
        {"pairs 300 s apart", {300000000}, 1},
        {"pairs as far apart as a sample can be", {kMax}, 1},
        {"half the pairs at the longest", {1, 1, 1, 1, 1, 1, 1, 1, kMax}, 1},
        {"one short pair among long ones", {1, 300000000}, 1},
        {"one long pair among 1 us ones", {kMax, 1}, 1000000},
        {"pairs within one microsecond", {0}, 1000000},
    };
    for (const PairCase& c : cases)
    {
        sct::Socket s;
        for (size_t i = 0; i < 16; ++i)
            s.rcvWindow.pairUs[i] = c.pairsUs[std::min(i, c.pairsUs.size() - 1)];
        const int estimate = sct::bandwidthEstimate(&s);
        EXPECT_EQ(c.bandwidth, estimate) << c.what;
        EXPECT_GE(estimate, 1) << c.what;
        EXPECT_LE(estimate, 1000000) << c.what;
    }
}

TEST(SCTEstimators, ReceiveSpeedNeedsTwoSlotsOfTheWindow)
{
    sct::Socket s;
    const int64_t t0 = 5000000000LL;
    sct::onPacketArrival(&s, t0);
    EXPECT_EQ(1, sct::receiveSpeed(&s, t0 + 100000000));
    s.rcvWindow.slot = 1;
    s.rcvWindow.slotStartNs[1] = t0 + 100000000;
    for (int i = 0; i < 99; ++i)
        sct::onPacketArrival(&s, t0 + 100000000);
    EXPECT_EQ(100 * 1000000000LL / 500000000, sct::receiveSpeed(&s, t0 + 500000000)); // 100 packets in 0.5 s
}

struct SCTEngineInternals : EngineFixture
{
    void TearDown() override
    {
        EngineFixture::TearDown();
        p2pposix::ClockControl::release(); // also when a test stopped with the clock frozen
    }
};

TEST_F(SCTEngineInternals, SenderMovesItsEstimateAnEighthTowardEachReport)
{
    uint32_t isn = 0;
    RawPeer peer;
    const int id = boundSocket();
    SCTConnectNoBlock(id, "127.0.0.1", peer.port());
    Datagram req;
    ASSERT_TRUE(peer.receive(req, [](const Datagram& d) { return d.control() && d.type() == 0; }));
    isn = req.word(6);
    peer.sendTo(ntohs(req.from.sin_port), words({0x80000000u, 0, 0, uint32_t(id), 4, 1, isn, 1476, 1000,
                                                 0xffffffffu, 9, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(waitFor([&] { return status(id) == SCT_CONNECTED; }));

    EngineLocked locked;
    sct::Socket* s = sct::findSocket(locked.e, id);
    ASSERT_NE(nullptr, s);
    s->lastSeqSent = isn; // one packet out, so that an ACK of isn + 1 is news
    auto ack = [&](uint32_t bandwidth)
    {
        const uint32_t words[10] = {0x80020000u, 1, 0, uint32_t(id), isn + 1, 0, 0, 100, 10, bandwidth};
        s->lastDataAck = isn; // every report is news
        sct::processCtrl(locked.e, s, words, 40, s->peerAddr, sct::nowNs());
    };
    ack(1000);
    EXPECT_EQ((7 * 100 + 1000 + 7) / 8, s->bandwidth);
    s->bandwidth = 1000;
    ack(1000);
    EXPECT_EQ(1000, s->bandwidth);
    EXPECT_EQ(1000000, s->intervalNs); // 1 ms
    s->bandwidth = 5000;
    ack(5000);
    EXPECT_EQ(250000, s->intervalNs);
    s->bandwidth = 20;
    ack(20);
    EXPECT_EQ(37037037, s->intervalNs);
}

TEST_F(SCTEngineInternals, OnlyNewPacketsMeasureTheLink)
{
    EngineLocked locked;
    sct::Socket s;
    s.status = SCT_CONNECTED;
    s.rcvLastContig = 15;
    auto arrive = [&](uint32_t seq, int64_t atUs)
    {
        auto* p = new sct::Packet;
        p->seq = seq;
        p->msgNo = seq;
        p->first = p->last = true;
        p->len = sct::kHeaderBytes + 1;
        bool kept = false;
        sct::processData(locked.e, &s, p, atUs * 1000, kept);
        if (!kept)
            delete p;
    };
    const int64_t t0 = 10000000; // microseconds
    arrive(16, t0);
    arrive(17, t0 + 2000); // the pair: 2 ms apart
    ASSERT_EQ(1, s.rcvWindow.pairIndex);
    ASSERT_EQ(2000, s.rcvWindow.pairUs[0]);
    const int measured = sct::bandwidthEstimate(&s);
    // A peer that sends the pair again, however late, tells nothing about the link.
    for (int i = 1; i <= 16; ++i)
    {
        arrive(16, t0 + i * 300000000LL);
        arrive(17, t0 + i * 300000000LL + 100000000LL);
    }
    EXPECT_EQ(1, s.rcvWindow.pairIndex);
    EXPECT_EQ(measured, sct::bandwidthEstimate(&s));
    EXPECT_EQ(stdint_ceil(1000000.0f / float((15 * 1000 + 2000) / 16)), measured);
    for (sct::Packet* p : s.rcvQueue)
        delete p;
    s.rcvQueue.clear();
}

TEST_F(SCTEngineInternals, ConnectionEndsBeforeItsSequenceNumbersWrapToZero)
{
    Pair p = connectedPair();
    {
        EngineLocked locked;
        sct::Socket* s = sct::findSocket(locked.e, p.client);
        ASSERT_NE(nullptr, s);
        ASSERT_TRUE(s->sndQueue.empty());
        s->lastSeqSent = sct::kMaxSeq - 1; // room for one more packet
    }
    const std::string twoPackets(2000, 'w');
    EXPECT_EQ(0, SCTSend(p.client, twoPackets.data(), int(twoPackets.size())));
    EXPECT_GT(status(p.client), SCT_CONNECTED);
    int fill = -1;
    SCTGetOption(p.client, SCT_OPT_SNDFILL, &fill);
    EXPECT_EQ(0, fill); // nothing of the message was queued
}

TEST_F(SCTEngineInternals, LostPacketIsResentBeforeNewData)
{
    RawPeer peer;
    const int id = boundSocket();
    SCTConnectNoBlock(id, "127.0.0.1", peer.port());
    Datagram req;
    ASSERT_TRUE(peer.receive(req, [](const Datagram& d) { return d.control() && d.type() == 0; }));
    const uint32_t isn = req.word(6);
    const uint16_t clientPort = ntohs(req.from.sin_port);
    peer.sendTo(clientPort, words({0x80000000u, 0, 0, uint32_t(id), 4, 1, isn, 1476, 1000, 0xffffffffu, 9, 0,
                                   0, 0, 0, 0}));
    ASSERT_TRUE(waitFor([&] { return status(id) == SCT_CONNECTED; }));
    // With the clock standing still only the first packet is due; the others wait their interval.
    p2pposix::ClockControl::freeze();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, SCTSend(id, "m", 1));
    Datagram d;
    ASSERT_TRUE(peer.receive(d, [](const Datagram& x) { return !x.control(); }));
    EXPECT_EQ(isn, d.word(0));
    // The loss report is handled with the engine held: what the sender had sent by then is known
    // exactly, and the resend, which may go out at once, cannot empty the loss list before it is
    // seen. What was already sent may still be on its way; the rule is about what is sent from then on.
    uint32_t sentBefore = isn;
    {
        EngineLocked locked;
        sct::Socket* s = sct::findSocket(locked.e, id);
        ASSERT_NE(nullptr, s);
        sentBefore = s->lastSeqSent;
        const uint32_t nak[5] = {0x80030000u, 0, 0, uint32_t(id), isn}; // reported lost
        sct::processCtrl(locked.e, s, nak, int(sizeof nak), s->peerAddr, sct::nowNs());
        ASSERT_EQ(1u, s->lossSet.count(isn));
    }
    std::vector<uint32_t> seen;
    for (int step = 0; step < 3; ++step)
    {
        p2pposix::ClockControl::advance(10000000); // one interval
        if (peer.receive(
                d, [](const Datagram& x) { return !x.control(); }, 1000) &&
            (d.word(0) == isn || d.word(0) > sentBefore))
            seen.push_back(d.word(0));
    }
    std::vector<uint32_t> expected{isn};
    for (uint32_t seq = sentBefore + 1; seq <= isn + 2; ++seq)
        expected.push_back(seq);
    EXPECT_EQ(expected, seen); // the lost one before new data
}
} // namespace
