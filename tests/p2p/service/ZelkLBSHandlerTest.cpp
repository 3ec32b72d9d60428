// The LBS client against the simulated load-balancing server on 127.0.0.1: one request in flight,
// binary and text replies, time-outs and resends, broken frames, the key as a setting.
#include "ServiceTestSupport.h"

#include "p2p/service/ZelkLBSHandler.h"
#include "sim/zelkpeers/LbsPeer.h"

using namespace servicetest;
using zelkpeers::LbsPeer;

namespace
{
// Each test gives the peer its answers by GID, posts tasks and waits for the recorder, which keeps
// results under the task's number. The handler is used from the loop thread through onLoop, and
// the test thread looks at its counters the same way.
struct LbsFixture : ServiceFixture
{
    LbsPeer peer;
    sp<ZelkLBSHandler> lbs;

    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The peer has to run before its port can be put into the settings, and the settings have
        // to be in place before the service is made and the handler started. In another order the
        // handler could go to the default host and port.
        ASSERT_TRUE(peer.start());
        ZelkSettings::setLbsHostName("127.0.0.1");
        ZelkSettings::setLbsPort(peer.port());
        makeService();
        lbs = service->getLBSHandler();
        onLoop([&] { lbs->start(); });
    }
    void TearDown() override
    {
        // The service goes down first, then the fixture lets go of its handler, and the peer stops
        // last, so the client does not see its server vanish while it is still being taken down.
        ServiceFixture::TearDown();
        lbs.clear();
        peer.stop();
    }
    static LbsPeer::Answer known(uint16_t raskPort, const std::string& push = "", uint16_t pushPort = 0)
    {
        LbsPeer::Answer a;
        a.raskAddr = "127.0.0.1";
        a.raskPort = raskPort;
        a.pushAddr = push;
        a.pushPort = pushPort;
        return a;
    }
    // The peer counts the request but sends nothing, which keeps a lookup in flight until the test
    // answers by hand with sendBody.
    static LbsPeer::Answer silent()
    {
        LbsPeer::Answer a;
        a.form = LbsPeer::Silent;
        return a;
    }
    void post(const sp<DeviceTask>& task)
    {
        onLoop([&] { lbs->doTask(task, 0); });
    }
};
} // namespace

TEST_F(LbsFixture, LookupsWaitForTheConnectionAndGoOutOneAtATime)
{
    peer.setAnswer("GIDA", silent());
    peer.setAnswer("GIDB", known(9002));
    peer.setAnswer("GIDC", known(9003));
    sp<ZelkDevice> a = ZelkDevice::Create("GIDA");
    sp<ZelkDevice> b = ZelkDevice::Create("GIDB");
    sp<ZelkDevice> c = ZelkDevice::Create("GIDC");
    // All three tasks are added in one turn of the loop. No connection event can run in between,
    // so the waiting count is exactly 3.
    onLoop(
        [&]
        {
            lbs->doTask(recorder->make(a, 1), 0);
            lbs->doTask(recorder->make(b, 2), 0);
            lbs->doTask(recorder->make(c, 3), 0);
            EXPECT_EQ(3u, lbs->waitingCount());
        });
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }));
    // The first GID has no answer yet, so its request holds the only slot: one sent, two waiting,
    // although the connection is up.
    onLoop(
        [&]
        {
            EXPECT_EQ(1u, lbs->sentCount());
            EXPECT_EQ(2u, lbs->waitingCount());
        });
    EXPECT_EQ(1u, peer.requestCount());
    const auto first = peer.requests()[0];
    EXPECT_EQ(8, first.type);
    EXPECT_EQ(1, first.value);
    EXPECT_EQ("GIDA", first.gid);

    // The late answer to the first lookup lets the others go out, each after the previous answer.
    peer.sendBody(LbsPeer::binaryBody("GIDA", known(9001, "10.1.1.1", 7000)));
    ASSERT_TRUE(recorder->waitDone(3));
    EXPECT_EQ(0, recorder->resultOf(1));
    EXPECT_EQ(0, recorder->resultOf(2));
    EXPECT_EQ(0, recorder->resultOf(3));
    // One request for each lookup: a late answer costs no resend.
    EXPECT_EQ(3u, peer.requestCount());

    ASSERT_TRUE(a->haveRaskSvrInfo());
    EXPECT_TRUE(a->haveLbs());
    sp<RaskSvrInfo> info = a->getRaskSvrInfo();
    EXPECT_STREQ("127.0.0.1", info->mTcpAddr);
    EXPECT_EQ(9001, info->mTcpPort);
    // The answer names only a TCP port. The UDP side reuses the same address with port 28678, the
    // default of raskUdpPort in the settings.
    EXPECT_STREQ("127.0.0.1", info->mUdpAddr);
    EXPECT_EQ(28678, info->mUdpPort);
    tagPushSvrInfo push{};
    a->getPushSvrInfo(push);
    EXPECT_STREQ("10.1.1.1", push.ip);
    EXPECT_EQ(7000, push.port);
    int pushEvents = 0;
    for (const Event& e : listener->events())
        if (e.what == 2)
        {
            ++pushEvents;
            EXPECT_EQ("GIDA:10.1.1.1:7000", e.data);
        }
    // Only the first answer carried a push server. The other two left it empty and must raise no
    // event, so the listener sees one event, not three.
    EXPECT_EQ(1, pushEvents);
    EXPECT_EQ(9003, c->getRaskSvrInfo()->mTcpPort);
}

// `result` is the code the peer sends beside the text, `expected` the result the task ends with.
// `port` is looked at only when `expected` is 0.
struct TextCase
{
    const char* text;
    uint16_t result;
    int expected;
    uint16_t port;
};
class LbsTextReply : public LbsFixture, public testing::WithParamInterface<TextCase>
{
};
TEST_P(LbsTextReply, TextReplyNamesTheRaskServerOrFails)
{
    LbsPeer::Answer answer;
    answer.form = LbsPeer::Text;
    answer.text = GetParam().text;
    answer.result = GetParam().result;
    peer.setAnswer("GIDT", answer);
    sp<ZelkDevice> device = ZelkDevice::Create("GIDT");
    post(recorder->make(device, 7));
    ASSERT_TRUE(recorder->waitDone(7));
    EXPECT_EQ(GetParam().expected, recorder->resultOf(7));
    // A reply that brings failure still counts as an answer from the LBS. Only when no server
    // could be reached, as in the refused connection test, does haveLbs stay false.
    EXPECT_TRUE(device->haveLbs());
    if (GetParam().expected == 0)
    {
        sp<RaskSvrInfo> info = device->getRaskSvrInfo();
        ASSERT_NE(nullptr, info.get());
        EXPECT_EQ(GetParam().port, info->mTcpPort);
        EXPECT_EQ(28678, info->mUdpPort);
        EXPECT_STREQ("127.0.0.1", info->mTcpAddr);
    }
    else
        EXPECT_EQ(-1, device->getErrCode());
}
// Only the first row is complete. The others fail for a missing port, a non-zero result beside a
// good address, a port above 65535 and an empty address. Cut to 16 bits, 99999 would turn into the
// plausible port 34463, so the range has to be checked before the value is narrowed.
INSTANTIATE_TEST_SUITE_P(Replies, LbsTextReply,
                         testing::Values(TextCase{"GIDT:127.0.0.1:8000", 0, 0, 8000},
                                         TextCase{"GIDT:127.0.0.1", 0, -1, 0},
                                         TextCase{"GIDT:127.0.0.1:8000", 3, -1, 0},
                                         TextCase{"GIDT:127.0.0.1:99999", 0, -1, 0},
                                         TextCase{"GIDT::8000", 0, -1, 0}));

TEST_F(LbsFixture, UnknownGidFailsWithMinusOne)
{
    sp<ZelkDevice> device = ZelkDevice::Create("NOBODY");
    post(recorder->make(device, 9));
    ASSERT_TRUE(recorder->waitDone(9));
    EXPECT_EQ(-1, recorder->resultOf(9));
    EXPECT_EQ(-1, device->getErrCode());
    EXPECT_FALSE(device->haveRaskSvrInfo());
}

TEST_F(LbsFixture, SilentServerIsAskedAgainOnANewConnectionAfterTenSeconds)
{
    peer.setAnswer("GIDS", silent());
    sp<ZelkDevice> device = ZelkDevice::Create("GIDS");
    post(recorder->make(device, 11));
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }));
    onLoop([] {}); // the sender has armed its timer and stamped the request
    advanceSeconds(5);
    // Not yet: the request waits ten seconds.
    onLoop([&] { EXPECT_EQ(1u, lbs->sentCount()); });
    // 5 and 6 seconds make 11, just past the limit of ten.
    advanceSeconds(6);
    // The second accepted connection shows that the request is not repeated on the old one. The
    // task hears nothing of this and stays open until an answer comes.
    ASSERT_TRUE(waitFor([&] { return peer.acceptedCount() == 2 && peer.requestCount() == 2; }));
    EXPECT_EQ("GIDS", peer.requests()[1].gid);
    EXPECT_FALSE(recorder->completed(11));
    peer.sendBody(LbsPeer::binaryBody("GIDS", known(9100)));
    ASSERT_TRUE(recorder->waitDone(11));
    EXPECT_EQ(0, recorder->resultOf(11));
}

class LbsBadFrame : public LbsFixture, public testing::WithParamInterface<uint32_t>
{
};
TEST_P(LbsBadFrame, FrameThatCannotBeOneClosesTheConnectionAndTheLookupIsAskedAgain)
{
    peer.setAnswer("GIDF", silent());
    sp<ZelkDevice> device = ZelkDevice::Create("GIDF");
    post(recorder->make(device, 13));
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }));
    onLoop([] {}); // the sender has armed its timer and stamped the request
    zelkpeers::Bytes bad(12, 0);
    // Only the length at the front varies, the rest is zero. The value must be checked as unsigned
    // or at both ends: 0xFFFFFFFF read as a signed number is -1 and would pass a test for the
    // upper limit alone.
    zelkpeers::putLe32(bad, 0, GetParam());
    peer.sendToAll(bad);
    // The bad frame costs the connection but not the lookup. The task is neither failed nor
    // dropped, and its request goes out again once the clock has passed the ten seconds.
    ASSERT_TRUE(waitFor([&] { return peer.openCount() == 0; }));
    advanceSeconds(11);
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 2; }));
    peer.sendBody(LbsPeer::binaryBody("GIDF", known(9200)));
    ASSERT_TRUE(recorder->waitDone(13));
    EXPECT_EQ(0, recorder->resultOf(13));
}
// Shorter than a reply header, or longer than the client's buffer.
INSTANTIATE_TEST_SUITE_P(Lengths, LbsBadFrame, testing::Values(0u, 3u, 4u, 8u, 11u, 2048u, 0xFFFFFFFFu));

TEST_F(LbsFixture, ShortBinaryReplyIsNoAnswer)
{
    peer.setAnswer("GIDR", silent());
    sp<ZelkDevice> device = ZelkDevice::Create("GIDR");
    post(recorder->make(device, 15));
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }));
    // A type-9 body that ends before the GID (offset 116), then the full answer.
    zelkpeers::Bytes body = LbsPeer::binaryBody("GIDR", known(9300));
    body.resize(100);
    peer.sendBody(body);
    // A reply too short to name its GID cannot be matched to a lookup, so the request stays in
    // flight and the full body that follows can still answer it.
    onLoop([&] { EXPECT_EQ(1u, lbs->sentCount()); });
    EXPECT_FALSE(recorder->completed(15));
    peer.sendBody(LbsPeer::binaryBody("GIDR", known(9300)));
    ASSERT_TRUE(recorder->waitDone(15));
    EXPECT_EQ(0, recorder->resultOf(15));
    EXPECT_EQ(9300, device->getRaskSvrInfo()->mTcpPort);
}

// A bad push address does not spoil the lookup. The task ends with 0, and only the event of kind
// 2, which would carry the address to the listener, is left out.
TEST_F(LbsFixture, PushServerThatIsNoAddressIsNotPassedOn)
{
    peer.setAnswer("GIDP", known(9400, "not an address", 7000));
    sp<ZelkDevice> device = ZelkDevice::Create("GIDP");
    post(recorder->make(device, 17));
    ASSERT_TRUE(recorder->waitDone(17));
    EXPECT_EQ(0, recorder->resultOf(17));
    for (const Event& e : listener->events())
        EXPECT_NE(2, e.what);
}

namespace
{
// The hook takes a plain function, so the captured lines live at namespace scope. The mutex is
// needed because the loop thread logs while the test thread clears and reads the list.
std::mutex gLogMutex;
std::vector<std::string> gLog;
void captureLog(const char* line)
{
    std::lock_guard<std::mutex> guard(gLogMutex);
    gLog.push_back(line);
}
} // namespace

TEST_F(LbsFixture, KeyComesFromTheSettingsAndIsNeverLogged)
{
    const std::string key = "zubrovk-0123456789abcd";
    // SetUp has already made and started the handler, so this works only if the key is read when a
    // request is built. The peer needs the same key to decipher it.
    ZelkSettings::setLbsKey(key.c_str());
    peer.setKey(key);
    peer.setAnswer("GIDK", known(9500));
    {
        std::lock_guard<std::mutex> guard(gLogMutex);
        gLog.clear();
    }
    p2pposix::setDebugOutputHook(&captureLog);
    sp<ZelkDevice> device = ZelkDevice::Create("GIDK");
    post(recorder->make(device, 19));
    ASSERT_TRUE(recorder->waitDone(19));
    p2pposix::setDebugOutputHook(nullptr);
    EXPECT_EQ(0, recorder->resultOf(19));
    EXPECT_EQ("GIDK", peer.requests()[0].gid);
    std::lock_guard<std::mutex> guard(gLogMutex);
    // An empty log would let the loop below pass without checking anything.
    EXPECT_FALSE(gLog.empty());
    for (const std::string& line : gLog)
        EXPECT_EQ(std::string::npos, line.find(key)) << line;
}

TEST_F(LbsFixture, ServerWithAnotherKeyCannotReadTheRequest)
{
    peer.setKey("another-0123456789abcd");
    sp<ZelkDevice> device = ZelkDevice::Create("GIDK");
    post(recorder->make(device, 21));
    // RC4 has no check of its own, so a wrong key yields garbage and no error. The peer may reject
    // that as a bad frame or take it for a request with a garbled GID, and the wait accepts
    // either.
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() + size_t(peer.badFrames()) >= 1; }));
    for (const auto& request : peer.requests())
        EXPECT_NE("GIDK", request.gid);
}

TEST_F(LbsFixture, SecondLookupOfAWaitingDeviceTakesItsPlaceAndTheFirstIsTold)
{
    peer.setAnswer("GIDD", known(9600));
    sp<ZelkDevice> device = ZelkDevice::Create("GIDD");
    // Both tasks are added in one loop turn, so the first is still waiting when the second
    // arrives. It is replaced and told -1, and the device costs the server a single request.
    onLoop(
        [&]
        {
            lbs->doTask(recorder->make(device, 23), 0);
            lbs->doTask(recorder->make(device, 24), 0);
            EXPECT_EQ(1u, lbs->waitingCount());
        });
    ASSERT_TRUE(recorder->waitDone(23));
    EXPECT_EQ(-1, recorder->resultOf(23));
    ASSERT_TRUE(recorder->waitDone(24));
    EXPECT_EQ(0, recorder->resultOf(24));
    EXPECT_EQ(1u, peer.requestCount());
}

TEST_F(LbsFixture, RefusedConnectionFailsEveryTaskWithTheMappedCode)
{
    peer.stop(); // nothing listens on the port any more
    sp<ZelkDevice> a = ZelkDevice::Create("GIDX");
    sp<ZelkDevice> b = ZelkDevice::Create("GIDY");
    onLoop(
        [&]
        {
            lbs->doTask(recorder->make(a, 25), 0);
            lbs->doTask(recorder->make(b, 26), 0);
        });
    ASSERT_TRUE(recorder->waitDone(25));
    ASSERT_TRUE(recorder->waitDone(26));
    // The task result is a plain -1, and the cause is kept in the device: -4111, the code
    // ErrCodeTest expects for socket error 10061. The second task fails with the first instead of
    // trying the connection again.
    EXPECT_EQ(-1, recorder->resultOf(25));
    EXPECT_EQ(-4111, a->getErrCode());
    EXPECT_EQ(-4111, b->getErrCode());
    EXPECT_FALSE(a->haveLbs());
}

TEST_F(LbsFixture, TaskBeforeStartIsToldAtOnce)
{
    // SetUp has started the handler, so it is stopped here first. A task given to a stopped
    // handler is not queued for a later start but ends with -1.
    onLoop([&] { lbs->stop(); });
    sp<ZelkDevice> device = ZelkDevice::Create("GIDZ");
    post(recorder->make(device, 27));
    ASSERT_TRUE(recorder->waitDone(27));
    EXPECT_EQ(-1, recorder->resultOf(27));
}

TEST(LbsFrameTest, RequestFrameIsEnciphered)
{
    sp<ABuffer> frame;
    ASSERT_EQ(0, ZelkLBSHandler::packet2(frame, "ABC", 1));
    // 4 bytes of length, 8 of header and 3 of GID make 15. The length counts itself and stays in
    // clear; only the bytes from offset 4 on are enciphered. RC4 is symmetric, so the same call
    // deciphers them.
    ASSERT_EQ(15u, frame->size());
    EXPECT_EQ(15, frame->data()[0]);
    zelkpeers::Bytes body(frame->data() + 4, frame->data() + 15);
    zelkpeers::rc4("qorvesk-5d3b9e71c08a4f", body.data(), body.size());
    // The 5 matches the bytes behind it: two for the value 1 and three for the GID.
    const zelkpeers::Bytes expected = {8, 0, 0, 0, 5, 0, 1, 0, 'A', 'B', 'C'};
    EXPECT_EQ(expected, body);
    // packet differs from packet2 in the first body byte, 3 instead of 8. The second frame also
    // deciphers from the start of the key stream, so the cipher state is not carried from one
    // frame to the next.
    ASSERT_EQ(0, ZelkLBSHandler::packet(frame, "ABC", 1));
    body.assign(frame->data() + 4, frame->data() + 15);
    zelkpeers::rc4("qorvesk-5d3b9e71c08a4f", body.data(), body.size());
    EXPECT_EQ(3, body[0]);
    EXPECT_EQ(-1, ZelkLBSHandler::packet2(frame, "", 1));
}
