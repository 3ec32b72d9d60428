// The Rask server client against the simulated Rask server on 127.0.0.1: every waiting request at
// once, answers in any order, time-outs, short units, and request types kept apart per device.
#include "ServiceTestSupport.h"

#include "p2p/service/RaskSvrHandler.h"
#include "sim/zelkpeers/RaskPeer.h"

using namespace servicetest;
using zelkpeers::RaskPeer;

namespace
{
// All devices of a test share one handler, made by the first call of device(), and so one
// connection to the peer. Handler calls run on the loop, while the test thread waits on the
// recorder or the peer.
struct RaskFixture : ServiceFixture
{
    RaskPeer peer;
    sp<RaskSvrHandler> rask;

    void SetUp() override
    {
        ServiceFixture::SetUp();
        ASSERT_TRUE(peer.start());
        makeService();
    }
    void TearDown() override
    {
        // The service goes down first, while the handler and the peer still exist; then the
        // handler's reference is dropped, and the peer stops last.
        ServiceFixture::TearDown();
        rask.clear();
        peer.stop();
    }
    sp<ZelkDevice> device(const char* gid, uint16_t port = 0)
    {
        sp<ZelkDevice> d = ZelkDevice::Create(gid);
        sp<RaskSvrInfo> info = new RaskSvrInfo();
        // Port 0 stands for the running peer's port; a test passes another one to reach a port
        // where nobody listens.
        info->setRaskSvrAddr("127.0.0.1", port ? port : peer.port());
        info->setRaskUDPAddr("127.0.0.1", 28678);
        d->setRaskSvrInfo(true, info);
        // The handler is created from the first device only. Later devices with their own server
        // info get the same handler.
        if (rask == nullptr)
        {
            // This has to be EXPECT, since ASSERT returns without a value and can't be used in a
            // function that returns one.
            EXPECT_EQ(0, service->getRaskSvrHandler(rask, d));
        }
        return d;
    }
    static RaskPeer::Answer answer(int32_t status, int32_t mode, const std::string& addr = "127.0.0.1",
                                   uint16_t port = 8000)
    {
        RaskPeer::Answer a;
        a.status = status;
        a.mode = mode;
        a.addr = addr;
        a.port = port;
        return a;
    }
};
} // namespace

TEST_F(RaskFixture, WaitingRequestsGoOutTogetherAndAnswersMayComeInAnyOrder)
{
    peer.setAnswer("DEV1", answer(0, 0, "127.0.0.1", 8001));
    peer.setAnswer("DEV2", answer(0, 2, "127.0.0.1", 8002));
    // The peer turns the order of the two answers round, so a client that matched answers to
    // requests by position would give each device the other's data.
    peer.setReverseBatch(2);
    sp<ZelkDevice> d1 = device("DEV1");
    sp<ZelkDevice> d2 = device("DEV2");
    onLoop(
        [&]
        {
            // -2 means the request was taken but has to wait, here because there is no connection
            // yet.
            EXPECT_EQ(-2, rask->doTask(recorder->make(d1, 1), 0));
            EXPECT_EQ(-2, rask->doTask(recorder->make(d2, 2), 0));
        });
    ASSERT_TRUE(recorder->waitDone(1));
    ASSERT_TRUE(recorder->waitDone(2));
    EXPECT_EQ(0, recorder->resultOf(1));
    EXPECT_EQ(0, recorder->resultOf(2));
    // Task 2 completes before task 1, the reverse of the order in which they were handed over.
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), recorder->order());
    ASSERT_TRUE(d1->haveDevConnInfo());
    EXPECT_EQ(0, d1->getDevConnInfo()->mMode);
    EXPECT_EQ(8001, d1->getDevConnInfo()->mPort);
    EXPECT_STREQ("127.0.0.1", d1->getDevConnInfo()->mAddr);
    EXPECT_EQ(2, d2->getDevConnInfo()->mMode);
    // Both requests went over a single connection.
    EXPECT_EQ(1, peer.acceptedCount());
    // A plain query is 36 bytes with length field 32.
    for (const auto& r : peer.requests())
    {
        EXPECT_EQ(0xA020, r.type);
        EXPECT_EQ(32, r.length);
        EXPECT_EQ(36u, r.size);
    }
}

// A task's result says only that an answer arrived. The server's verdict is kept in mStatus, here
// 2, so a caller must look at both.
TEST_F(RaskFixture, StatusOtherThanZeroStillCompletesWithZero)
{
    peer.setAnswer("DEV3", answer(2, 0));
    sp<ZelkDevice> d = device("DEV3");
    onLoop([&] { rask->doTask(recorder->make(d, 3), 0); });
    ASSERT_TRUE(recorder->waitDone(3));
    EXPECT_EQ(0, recorder->resultOf(3));
    EXPECT_EQ(2, d->getDevConnInfo()->mStatus);
}

TEST_F(RaskFixture, SameDeviceTwiceWhileDisconnectedKeepsOneWaitingRequest)
{
    peer.setAnswer("DEV4", answer(0, 1));
    sp<ZelkDevice> d = device("DEV4");
    // Both calls sit in one piece of loop work, so the connection can't come up between them and
    // the first request is still waiting when the second arrives.
    onLoop(
        [&]
        {
            rask->doTask(recorder->make(d, 4), 0);
            rask->doTask(recorder->make(d, 5), 0);
            EXPECT_EQ(1u, rask->waitingCount());
        });
    ASSERT_TRUE(recorder->waitDone(5));
    EXPECT_EQ(0, recorder->resultOf(5));
    ASSERT_TRUE(recorder->waitDone(4));
    EXPECT_EQ(-1, recorder->resultOf(4)); // told, not dropped
    // The newer task took the older one's place, and only one request reached the server.
    EXPECT_EQ(1u, peer.requestCount());
}

// Waiting requests are kept apart by type as well as by device, so the second one here does not
// displace the first as it would with two lookups.
TEST_F(RaskFixture, ForwardQueryBehindALookupOfTheSameDeviceIsAnsweredToo)
{
    peer.setAnswer("DEV5", answer(0, 1, "127.0.0.1", 9999));
    sp<ZelkDevice> d = device("DEV5");
    onLoop(
        [&]
        {
            rask->doTask(recorder->make(d, 6), 0);
            rask->doTask(recorder->make(d, 7, rask::kReqForward), 0);
            EXPECT_EQ(2u, rask->waitingCount());
        });
    ASSERT_TRUE(recorder->waitDone(6));
    ASSERT_TRUE(recorder->waitDone(7));
    EXPECT_EQ(0, recorder->resultOf(6));
    EXPECT_EQ(0, recorder->resultOf(7));
    EXPECT_TRUE(d->haveDevConnInfo());
    ASSERT_TRUE(d->haveFwdSvrInfo());
    // The forward answer fills its own record on the device, apart from the connection info that
    // the lookup fills.
    EXPECT_EQ(9999, d->getFwdSvrInfo()->mPort);
    ASSERT_EQ(2u, peer.requestCount());
    // A forward query is 40 bytes with length field 36.
    bool sawForward = false;
    for (const auto& r : peer.requests())
        if (r.type == 0xA013)
        {
            sawForward = true;
            EXPECT_EQ(36, r.length);
            EXPECT_EQ(40u, r.size);
        }
    EXPECT_TRUE(sawForward);
}

TEST_F(RaskFixture, UdpQueryTakesTheServersUdpAddress)
{
    RaskPeer::Answer a = answer(0, 2);
    a.udpAddr = "127.0.0.9";
    a.udpPort = 30000;
    peer.setAnswer("DEV6", a);
    sp<ZelkDevice> d = device("DEV6");
    onLoop([&] { rask->doTask(recorder->make(d, 8, rask::kReqConnInfoUdp), 0); });
    ASSERT_TRUE(recorder->waitDone(8));
    // device() had set UDP port 28678, so this address and port 30000 can only come from the
    // answer.
    EXPECT_STREQ("127.0.0.9", d->getRaskSvrInfo()->mUdpAddr);
    EXPECT_EQ(30000, d->getRaskSvrInfo()->mUdpPort);
}

TEST_F(RaskFixture, UnknownRequestTypeIsToldAtOnce)
{
    sp<ZelkDevice> d = device("DEV7");
    // The refusal is reported twice: doTask returns -1, and the task itself completes with -1, so
    // its owner is not left waiting.
    onLoop([&] { EXPECT_EQ(-1, rask->doTask(recorder->make(d, 9, 0x1234), 0)); });
    ASSERT_TRUE(recorder->waitDone(9));
    EXPECT_EQ(-1, recorder->resultOf(9));
}

TEST_F(RaskFixture, NoAnswerWithinTenSecondsAsksEveryUnansweredDeviceAgainOnANewConnection)
{
    RaskPeer::Answer quiet;
    quiet.silent = true;
    peer.setAnswer("DEV8", quiet);
    peer.setAnswer("DEV9", quiet);
    sp<ZelkDevice> d8 = device("DEV8");
    sp<ZelkDevice> d9 = device("DEV9");
    onLoop(
        [&]
        {
            rask->doTask(recorder->make(d8, 10), 0);
            rask->doTask(recorder->make(d9, 11), 0);
        });
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 2; }));
    onLoop([] {}); // the sender has armed its timer and stamped the request
    advanceSeconds(11);
    // Four requests are two devices times two rounds, and the second accepted connection shows
    // that the old one was not used again.
    ASSERT_TRUE(waitFor([&] { return peer.acceptedCount() == 2 && peer.requestCount() == 4; }));
    onLoop([] {}); // the sender has armed its timer and stamped the request
    // The answers are changed only after the silent second round has come in, so it takes a
    // further time-out and a third round to complete the tasks.
    peer.setAnswer("DEV8", answer(0, 1));
    peer.setAnswer("DEV9", answer(0, 1));
    advanceSeconds(11);
    ASSERT_TRUE(recorder->waitDone(10));
    ASSERT_TRUE(recorder->waitDone(11));
    EXPECT_EQ(0, recorder->resultOf(10));
}

// A unit that ends too early neither completes nor fails the task. The request stays among the
// sent ones and the device gets no connection info.
TEST_F(RaskFixture, ShortUnitIsNoAnswer)
{
    RaskPeer::Answer cut = answer(0, 1);
    cut.cutTo = 60; // ends inside the address field
    peer.setAnswer("DEVS", cut);
    sp<ZelkDevice> d = device("DEVS");
    onLoop([&] { rask->doTask(recorder->make(d, 12), 0); });
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }));
    onLoop([&] { EXPECT_EQ(1u, rask->sentCount()); });
    EXPECT_FALSE(recorder->completed(12));
    EXPECT_FALSE(d->haveDevConnInfo());
}

TEST_F(RaskFixture, AnswerNamingAnotherDeviceIsDropped)
{
    RaskPeer::Answer wrong = answer(0, 1);
    // The peer replies under a GID nobody asked for. The client must not give this answer to the
    // request that happens to be outstanding.
    wrong.replyGid = "SOMEONE";
    peer.setAnswer("DEVW", wrong);
    sp<ZelkDevice> d = device("DEVW");
    onLoop([&] { rask->doTask(recorder->make(d, 13), 0); });
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }));
    onLoop([&] { EXPECT_EQ(1u, rask->sentCount()); });
    EXPECT_FALSE(recorder->completed(13));
}

TEST_F(RaskFixture, RefusedConnectionFailsEveryTaskWithTheMappedCode)
{
    // The port is read while the peer still runs. Once it has stopped, nothing listens there and
    // the connection is refused.
    const uint16_t closedPort = peer.port();
    peer.stop();
    sp<ZelkDevice> d = device("DEVR", closedPort);
    onLoop([&] { rask->doTask(recorder->make(d, 14), 0); });
    ASSERT_TRUE(recorder->waitDone(14));
    EXPECT_EQ(-1, recorder->resultOf(14));
    // The task gets the plain -1; the reason for the failure is left on the device as its error
    // code.
    EXPECT_EQ(-4111, d->getErrCode());
}

TEST_F(RaskFixture, StoppingTellsForwardQueriesButNotLookups)
{
    RaskPeer::Answer quiet;
    quiet.silent = true;
    peer.setAnswer("DEVQ", quiet);
    sp<ZelkDevice> d = device("DEVQ");
    onLoop(
        [&]
        {
            rask->doTask(recorder->make(d, 15), 0);
            rask->doTask(recorder->make(d, 16, rask::kReqForward), 0);
        });
    // Both requests must have reached the peer before stopping, so that the test covers sent
    // requests and not waiting ones.
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 2; }));
    onLoop([&] { rask->stopTasks(); });
    ASSERT_TRUE(recorder->waitDone(16));
    EXPECT_EQ(-1, recorder->resultOf(16));
    // The lookup gets no completion at all, so code that waits for one after stopTasks would wait
    // in vain.
    EXPECT_FALSE(recorder->completed(15));
}

TEST(RaskPacketTest, RequestLayouts)
{
    sp<ABuffer> out;
    // The GID has 26 letters and 6 digits, exactly the 32 bytes of its field; with the 4-byte
    // header that makes 36. The type is written low byte first, 0x20 and then 0xA0.
    ASSERT_EQ(0, RaskSvrHandler::packet(out, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0xA020));
    ASSERT_EQ(36u, out->size());
    EXPECT_EQ(0x20, out->data()[0]);
    EXPECT_EQ(0xA0, out->data()[1]);
    EXPECT_EQ(32, out->data()[2]);
    // Offset 35 is the last byte of the field, 4 + 31, so a reader must limit the GID to 32 bytes
    // instead of looking for a terminator.
    EXPECT_EQ('5', out->data()[35]); // a 32-character GID fills the field, unterminated
    // This type has 4 bytes more, so size and length field both grow by 4, to 40 and 36.
    ASSERT_EQ(0, RaskSvrHandler::packet(out, "AB", 0xA024));
    ASSERT_EQ(40u, out->size());
    EXPECT_EQ(36, out->data()[2]);
    // "AB" takes offsets 4 and 5; the field behind it must be zero and hold nothing of the longer
    // GID packed into the same out before.
    EXPECT_EQ(0, out->data()[6]);
    EXPECT_EQ(-1, RaskSvrHandler::packet(out, "AB", 0x1234));
}

TEST_F(RaskFixture, LostConnectionIsOpenedAgainForTheNextRequest)
{
    peer.setAnswer("DEVL1", answer(0, 1));
    peer.setAnswer("DEVL2", answer(0, 1));
    sp<ZelkDevice> d1 = device("DEVL1");
    sp<ZelkDevice> d2 = device("DEVL2");
    onLoop([&] { rask->doTask(recorder->make(d1, 20), 0); });
    ASSERT_TRUE(recorder->waitDone(20));
    peer.dropConnections();
    // The client notices that the server has gone; the next request waits for a new connection.
    ASSERT_TRUE(waitFor(
        [&]
        {
            bool open = true;
            // The state is read on the loop, and waitFor repeats this until the loss has been
            // noticed. A request made earlier could still find the old connection marked as open.
            onLoop([&] { open = rask->connected(); });
            return !open;
        }));
    // -2 again: with the connection gone the request waits, and it is this request that leads to
    // the second accepted connection.
    onLoop([&] { EXPECT_EQ(-2, rask->doTask(recorder->make(d2, 21), 0)); });
    ASSERT_TRUE(recorder->waitDone(21));
    EXPECT_EQ(0, recorder->resultOf(21));
    EXPECT_EQ(2, peer.acceptedCount());
}
