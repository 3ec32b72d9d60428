// The connectivity self-test through a service against the simulated LBS and Rask servers on
// 127.0.0.1: the answers of each step as the test lookup moves on, failures, stop and bounded texts.
#include "ServiceTestSupport.h"

#include "p2p/service/NetEnvironment.h"
#include "p2p/service/ZelkTest.h"
#include "sim/zelkpeers/LbsPeer.h"
#include "sim/zelkpeers/RaskPeer.h"
#include "sim/zelkpeers/RaskUdpPeer.h"

using namespace servicetest;
using zelkpeers::LbsPeer;
using zelkpeers::RaskPeer;

namespace
{
// Each test drives one ZelkTest over a started service, with both simulated servers listening. A
// test chooses the outcome by the answers it installs in the peers before it calls start().
struct SelfTest : ServiceFixture
{
    LbsPeer lbs;
    RaskPeer rask;
    sp<ZelkTest> test;

    // The servers come up before the service is made, and lbs.port() is read only after
    // lbs.start(). The Rask address is not set here: it reaches the service through the LBS answer
    // that known() installs.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        ASSERT_TRUE(lbs.start());
        ASSERT_TRUE(rask.start());
        ZelkSettings::setLbsHostName("127.0.0.1");
        ZelkSettings::setLbsPort(lbs.port());
        makeService();
        service->setNetworkType(NET_MOBILE, true);
        ASSERT_EQ(0, service->start());
        test = new ZelkTest(service.get());
    }
    // Undoes SetUp in reverse. The test object was built on the raw pointer service.get(), so it
    // is dropped before the base fixture tears down, and the servers stop last.
    void TearDown() override
    {
        test.clear();
        ServiceFixture::TearDown();
        rask.stop();
        lbs.stop();
    }
    void known(const std::string& gid)
    {
        LbsPeer::Answer a;
        a.raskAddr = "127.0.0.1";
        a.raskPort = rask.port();
        lbs.setAnswer(gid, a);
    }
    // Gives the text when arriveAt() returns 0 and "open" for any other result. The size must not
    // exceed 64, because arriveAt() is told it may fill that much of the local buffer.
    std::string poll(int step, int size = 64)
    {
        char text[64] = "untouched";
        const int r = test->arriveAt(step, text, size);
        return r == 0 ? std::string(text) : std::string("open");
    }
    // Reads the step again and again, so it suits only answers that reading does not use up. A
    // failure code is told once and needs a single poll().
    bool waitAnswer(int step, const std::string& expected)
    {
        return waitFor([&] { return poll(step) == expected; });
    }
};
} // namespace

TEST_F(SelfTest, ReachableDeviceAnswersOkForTheNameTheLbsAndTheRaskServer)
{
    known("SELF1");
    RaskPeer::Answer a;
    a.mode = 1;
    rask.setAnswer("SELF1", a);
    ASSERT_EQ(0, test->start("SELF1"));
    // A second start while the test is running is refused with 1 and leaves the first one going.
    EXPECT_EQ(1, test->start("SELF1"));
    EXPECT_TRUE(waitAnswer(ZelkTest::STEP_LBS_NAME, "0:OK"));
    EXPECT_TRUE(waitAnswer(ZelkTest::STEP_RASK, "0:OK"));
    EXPECT_EQ("0:OK", poll(ZelkTest::STEP_LBS));
    EXPECT_EQ("0:", poll(ZelkTest::STEP_EXT_IP)); // no external address asked for
    // Three bytes hold two characters and the ending zero, so "0:OK" comes back as "0:".
    EXPECT_EQ("0:", poll(ZelkTest::STEP_LBS, 3)); // cut to the caller's size
    EXPECT_EQ(0, test->stop());
    EXPECT_EQ("STOP", poll(ZelkTest::STEP_RASK));
}

TEST_F(SelfTest, StepBeyondTheFlowIsOpenUntilTheFlowPassesIt)
{
    known("SELF2");
    RaskPeer::Answer quiet;
    quiet.silent = true;
    rask.setAnswer("SELF2", quiet);
    ASSERT_EQ(0, test->start("SELF2"));
    // Once the silent Rask server has counted the request, the flow is past the LBS step and stays
    // in the Rask step, so both polls below have a fixed answer.
    ASSERT_TRUE(waitFor([&] { return rask.requestCount() == 1; }));
    EXPECT_EQ("0:OK", poll(ZelkTest::STEP_LBS));
    EXPECT_EQ("open", poll(ZelkTest::STEP_RASK));
}

TEST_F(SelfTest, FailureIsReportedOnceAndEveryLaterStepAnswersFailed)
{
    ASSERT_EQ(0, test->start("NOBODY"));
    // The LBS answered (that it does not know the GID); the Rask step fails with the flow's code.
    ASSERT_TRUE(waitFor([&] { return service->findDevice("NOBODY")->getCurrentFlow() == FLOW_END; }));
    // The order of these polls matters: the first to meet the failure gets the code, and the next
    // ones get "Failed", even for the LBS step. The wait above therefore watches the device's flow
    // and does not call poll().
    EXPECT_EQ("-1:-1", poll(ZelkTest::STEP_RASK));
    EXPECT_EQ("Failed", poll(ZelkTest::STEP_LBS));
    EXPECT_EQ("Failed", poll(ZelkTest::STEP_EXT_IP));
    EXPECT_EQ("0:OK", poll(ZelkTest::STEP_LBS_NAME)); // the name step is judged on its own
}

TEST_F(SelfTest, DeviceInTheMiddleOfALookupIsNotTestedAgain)
{
    LbsPeer::Answer quiet;
    quiet.form = LbsPeer::Silent;
    lbs.setAnswer("BUSY", quiet);
    ASSERT_EQ(0, service->addGID("BUSY"));
    // The request has arrived and will get no answer, so the device is held in the middle of its
    // lookup when start() is tried.
    ASSERT_TRUE(waitFor([&] { return lbs.requestCount() == 1; }));
    EXPECT_EQ(2, test->start("BUSY"));
    EXPECT_EQ(0, test->stop());
    // A test that was never started answers "STOP" with result 0, just like one that was stopped.
    // An empty GID is refused with -1.
    sp<ZelkTest> other = new ZelkTest(service.get());
    EXPECT_EQ(-1, other->start(""));
    char text[16] = "x";
    EXPECT_EQ(0, other->arriveAt(ZelkTest::STEP_LBS, text, sizeof(text)));
    EXPECT_STREQ("STOP", text);
}

TEST(SelfTestName, SystemResolutionOfTheLoopbackName)
{
    // Sixteen bytes fit the longest dotted IPv4 address, 15 characters, and its ending zero.
    char address[16];
    ASSERT_EQ(0, ZelkTest::get_host_by_name(address, "127.0.0.1"));
    EXPECT_STREQ("127.0.0.1", address);
    EXPECT_EQ(-1, ZelkTest::get_host_by_name(address, ""));
}

TEST_F(SelfTest, ExternalAddressStepTellsWhatTheRaskUdpServerSaw)
{
    zelkpeers::RaskUdpPeer udp;
    ASSERT_TRUE(udp.start("127.0.0.1", 0));
    ZelkSettings::setRaskUdpPort(udp.port());
    known("SELF8");
    RaskPeer::Answer a;
    a.mode = 1;
    rask.setAnswer("SELF8", a);
    ASSERT_EQ(0, test->start("SELF8"));
    ASSERT_TRUE(waitAnswer(ZelkTest::STEP_RASK, "0:OK"));
    // The application asks for the external address once a Rask server is known.
    onLoop([&] { service->getNetEnvironment()->requestExtIP(); });
    EXPECT_TRUE(waitAnswer(ZelkTest::STEP_EXT_IP, "0:127.0.0.1"));
    EXPECT_EQ(1, udp.extAddrRequests());
    test->stop();
    EXPECT_EQ("STOP", poll(ZelkTest::STEP_EXT_IP));
    // The UDP server is a local object that is gone before TearDown runs, so the service is
    // stopped here, ahead of it.
    service->stop();
    udp.stop();
}
