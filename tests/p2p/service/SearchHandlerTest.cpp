// The in-service LAN search against the simulated LAN responder, on 127.0.0.1 with the test-only
// broadcast address 127.255.255.255 and a port of the test's own.
#include "LoopClockSupport.h"

#include "p2p/service/SearchHandler.h"
#include "p2p/service/ZelkSettings.h"
#include "sim/zelkpeers/LanResponder.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace tarvik;
using zelkpeers::LanResponder;

namespace
{
// Runs a SearchHandler on the fixture's loop against a LanResponder that answers over real UDP
// sockets. SetUp points the shared ZelkSettings at the responder, the tests start the search and
// wait until answers show in foundCount or in this listener, and inLan then hands a device its LAN
// record. Socket traffic is awaited with waitFor, while later requests of a run come from
// advancing the fixture's clock. The last two tests need no loop: they check the packet layouts
// and the cap on found devices directly.
struct Recorder : LanSearchListener
{
    std::mutex lock;
    std::vector<std::string> seen;
    void onSearched(const char* gid, const sp<LanDevice>&) override
    {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(std::string("final:") + gid);
    }
    void onSearched2(const char* gid, const sp<LanDevice>& device) override
    {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(std::string(gid) + "@" + device->mAddr + ":" + std::to_string(device->mUdtPort) + "/" +
                       std::to_string(device->mTcpPort));
    }
    void onSearchFinish() override {}
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return seen.size();
    }
};

struct SearchHandlerTest : svctest::LoopClockFixture
{
    LanResponder lan;
    sp<SearchHandler> search;

    void SetUp() override
    {
        LoopClockFixture::SetUp();
        ASSERT_TRUE(lan.start("0.0.0.0", 0));
        ZelkSettings::setLanBroadcastAddr("127.255.255.255");
        ZelkSettings::setLanSearchPort(lan.port());
        lan.addDevice({"GIDLAN01", 5001, 6001});
        search = new SearchHandler(env, nullptr);
    }
    void TearDown() override
    {
        // stop runs on the loop, so it has to come before the base TearDown. The handler is
        // released after that.
        onLoop([&] { search->stop(); });
        LoopClockFixture::TearDown();
        search.clear();
        lan.stop();
        // The settings are static and outlive the fixture; without the reset the next test would
        // inherit this broadcast address and port.
        ZelkSettings::resetToDefaults();
    }
    // Gives 0 for the first start and 1 when the search already runs. The lambda writes to a local
    // by reference, so this relies on onLoop returning after it has run.
    int start()
    {
        int r = 0;
        onLoop([&] { r = search->start(); });
        return r;
    }
    // More than a query: on success the device holds a LAN record afterwards, and for an unknown
    // device a running search sends a request with its GID.
    bool inLan(const sp<ZelkDevice>& device)
    {
        bool r = false;
        onLoop([&] { r = search->inLan(device); });
        return r;
    }
};
} // namespace

TEST_F(SearchHandlerTest, FindsDevicesThatAnswerTheBroadcast)
{
    ASSERT_EQ(0, start());
    ASSERT_TRUE(lan.waitReceived(1));
    ASSERT_TRUE(svctest::waitFor([&] { return search->foundCount() == 1; }));
    // A fresh device object knows nothing of the search, so inLan must succeed before getLanDevice
    // is read.
    sp<ZelkDevice> device = ZelkDevice::Create("GIDLAN01");
    EXPECT_TRUE(inLan(device));
    ASSERT_TRUE(device->haveLanDevice());
    EXPECT_STREQ("127.0.0.1", device->getLanDevice()->mAddr);
    EXPECT_EQ(5001, device->getLanDevice()->mUdtPort);
    EXPECT_EQ(6001, device->getLanDevice()->mTcpPort);
    EXPECT_EQ(1, start()) << "a second start changes nothing";
}

TEST_F(SearchHandlerTest, ARunSendsEightRequestsAQuarterSecondApart)
{
    ASSERT_EQ(0, start());
    ASSERT_TRUE(lan.waitReceived(1));
    // Ten steps of 250 ms. The first request went out at start, so seven steps bring the total to
    // 8, and the remaining three leave room for a ninth to show up.
    advanceInSteps(2500, 250);
    ASSERT_TRUE(lan.waitReceived(8));
    EXPECT_EQ(8, lan.received());
    for (const std::string& gid : lan.searches())
        EXPECT_EQ("", gid) << "a run asks every device";
}

TEST_F(SearchHandlerTest, AnUnknownDeviceIsAskedForDirectly)
{
    ASSERT_EQ(0, start());
    ASSERT_TRUE(svctest::waitFor([&] { return search->foundCount() == 1; }));
    sp<ZelkDevice> other = ZelkDevice::Create("GIDELSE9");
    EXPECT_FALSE(inLan(other));
    ASSERT_TRUE(svctest::waitFor(
        [&]
        {
            const auto s = lan.searches();
            // The run's own requests carry an empty GID, so the last entry tells the direct
            // request apart. The empty check comes first because back() needs an element.
            return !s.empty() && s.back() == "GIDELSE9";
        }));
}

TEST_F(SearchHandlerTest, NothingIsOnTheLanBeforeStartAndNothingIsSent)
{
    sp<ZelkDevice> device = ZelkDevice::Create("GIDLAN01");
    EXPECT_FALSE(inLan(device));
    // -2 means the search has not been started, as distinct from -1 for a request that could not
    // be sent.
    EXPECT_EQ(-2, search->doSearch("GIDLAN01"));
    EXPECT_EQ(0, lan.received());
}

TEST_F(SearchHandlerTest, ARequestThatCannotBeSentIsReportedAsAFailure)
{
    ASSERT_EQ(0, start());
    EXPECT_EQ(0, search->doSearch("GIDLAN01"));
    // The same call has just returned 0, so the bad address alone causes the failure. It also
    // shows that the address is read anew for each request.
    ZelkSettings::setLanBroadcastAddr("no-address");
    EXPECT_EQ(-1, search->doSearch("GIDLAN01"));
}

TEST_F(SearchHandlerTest, ANewRunForgetsTheDevicesFoundBefore)
{
    ASSERT_EQ(0, start());
    ASSERT_TRUE(svctest::waitFor([&] { return search->foundCount() == 1; }));
    // Silenced before the new run; otherwise a quick answer could refill the list before it is
    // seen to be empty.
    lan.setMode(LanResponder::Mode::Silent);
    onLoop([&] { EXPECT_EQ(0, search->searchInLan(0)); });
    EXPECT_EQ(0u, search->foundCount());
    EXPECT_FALSE(inLan(ZelkDevice::Create("GIDLAN01")));
}

TEST_F(SearchHandlerTest, TheListenerHearsEveryAnswer)
{
    sp<Recorder> recorder = new Recorder;
    // Set before start, so that the answer to the very first request is heard.
    search->setListener(recorder.get());
    ASSERT_EQ(0, start());
    ASSERT_TRUE(svctest::waitFor([&] { return recorder->count() >= 1; }));
    advanceMs(250);
    ASSERT_TRUE(svctest::waitFor([&] { return recorder->count() >= 2; }));
    EXPECT_EQ("GIDLAN01@127.0.0.1:5001/6001", recorder->seen[0]);
    // A device that is already known is reported again with each answer, not just when it is first
    // found.
    EXPECT_EQ(recorder->seen[0], recorder->seen[1]);
    // popDevices reports the found devices through onSearched, which the recorder marks with
    // "final:".
    search->popDevices(recorder.get());
    EXPECT_EQ("final:GIDLAN01", recorder->seen.back());
    search->setListener(nullptr);
}

TEST_F(SearchHandlerTest, ALaterAnswerLeavesTheRecordADeviceHoldsUnchanged)
{
    // A data channel reads the device's LAN record on its own looper: a later answer must give a new
    // record, never rewrite the one already handed out.
    ASSERT_EQ(0, start());
    ASSERT_TRUE(svctest::waitFor([&] { return search->foundCount() == 1; }));
    sp<ZelkDevice> device = ZelkDevice::Create("GIDLAN01");
    ASSERT_TRUE(inLan(device));
    // Holding this reference keeps the old record alive, so its address cannot be reused and the
    // later pointer comparison proves there are two records.
    const sp<LanDevice> held = device->getLanDevice();
    ASSERT_NE(nullptr, held.get());

    sp<Recorder> recorder = new Recorder;
    search->setListener(recorder.get());
    // Taken before the new request, so the wait below can end only on an answer that arrives after
    // this point.
    const size_t before = recorder->count();
    lan.clearDevices();
    lan.addDevice({"GIDLAN01", 5002, 6002});
    EXPECT_EQ(0, search->doSearch(nullptr));
    ASSERT_TRUE(svctest::waitFor([&] { return recorder->count() > before; }));
    search->setListener(nullptr);

    EXPECT_EQ(5001, held->mUdtPort);
    EXPECT_EQ(6001, held->mTcpPort);
    ASSERT_TRUE(inLan(device));
    EXPECT_NE(held.get(), device->getLanDevice().get());
    EXPECT_EQ(5002, device->getLanDevice()->mUdtPort);
    EXPECT_EQ(6002, device->getLanDevice()->mTcpPort);
}

TEST_F(SearchHandlerTest, AnswersWithAnotherLengthFieldAreIgnored)
{
    lan.setMode(LanResponder::Mode::WrongLength);
    ASSERT_EQ(0, start());
    ASSERT_TRUE(svctest::waitFor([&] { return lan.sent() >= 1; }));
    // sent() says the answer has left the responder, not that the loop has read it. Two empty
    // round trips give the loop turns to handle it; checking at once could pass too early.
    onLoop([] {});
    onLoop([] {});
    EXPECT_EQ(0u, search->foundCount());
}

TEST_F(SearchHandlerTest, AnEmptyDatagramLeavesTheSearchRunning)
{
    // A read of 0 bytes means end of stream on TCP, but on UDP it is a valid empty datagram, so
    // the handler must not close its socket on it.
    lan.setMode(LanResponder::Mode::EmptyFirst);
    ASSERT_EQ(0, start());
    ASSERT_TRUE(svctest::waitFor([&] { return search->foundCount() == 1; }))
        << "the answer behind the empty datagram is read";
    int again = -1;
    onLoop([&] { again = search->searchInLan(0); });
    EXPECT_EQ(0, again) << "the search socket is still open";
    EXPECT_EQ(1, start()) << "and the search still started";
}

TEST_F(SearchHandlerTest, AGidFillingItsWholeFieldIsTakenAtMost32Characters)
{
    lan.setMode(LanResponder::Mode::Unterminated);
    ASSERT_EQ(0, start());
    ASSERT_TRUE(svctest::waitFor([&] { return search->foundCount() == 1; }));
    // The responder fills all 32 bytes of the field with no terminator, so the parser has to stop
    // at the field's end.
    EXPECT_TRUE(inLan(ZelkDevice::Create(std::string(32, 'Z').c_str())));
}

TEST(SearchWire, RequestAndAnswerLayouts)
{
    uint8_t request[36] = {};
    // A request takes 36 bytes, a 4-byte header and a 32-byte GID field, so a buffer of 35 is
    // refused.
    EXPECT_EQ(-1, SearchHandler::packetp(request, 35, "X"));
    ASSERT_EQ(36, SearchHandler::packetp(request, sizeof request, "GID1"));
    EXPECT_EQ(0x07, request[0]);
    EXPECT_EQ(0xA0, request[1]);
    EXPECT_EQ(32, request[2]);
    EXPECT_EQ(0, std::memcmp(request + 4, "GID1\0", 5));

    // The two bytes of each port differ, so a wrong byte order would show: 0x1234 would come back
    // as 0x3412.
    LanResponder::Device device{"GID1", 0x1234, 0x5678};
    auto answer = LanResponder::buildAnswer(device);
    // 32 characters and the terminator.
    char gid[33];
    uint16_t udt = 0, tcp = 0;
    ASSERT_TRUE(SearchHandler::parseAnswer(answer.data(), int(answer.size()), gid, &udt, &tcp));
    EXPECT_STREQ("GID1", gid);
    EXPECT_EQ(0x1234, udt);
    EXPECT_EQ(0x5678, tcp);
    // A datagram that ends before the ports, or before the rest of the answer, is not read.
    for (int cut : {4, 36, 40, 71})
        EXPECT_FALSE(SearchHandler::parseAnswer(answer.data(), cut, gid, &udt, &tcp)) << cut;
    auto empty = answer;
    // An answer of full length but with no GID is refused, as it names no device.
    std::memset(&empty[4], 0, 32);
    EXPECT_FALSE(SearchHandler::parseAnswer(empty.data(), int(empty.size()), gid, &udt, &tcp));
}

TEST(SearchFoundList, KeepsAtMostTheCapAndStillUpdatesKnownDevices)
{
    KeyedVector<String8, sp<LanDevice>> found;
    // Both ports get the same number, which marks the call a record came from: 1 for the fill, 2
    // for the dropped device, 3 for the update.
    auto device = [](uint16_t port)
    {
        sp<LanDevice> d = new LanDevice;
        d->setParams("10.0.0.1", port, port);
        return d;
    };
    // Fills the list exactly to the cap with GID0, GID1 and so on; GID7 below must be among them.
    for (size_t i = 0; i < SearchHandler::kMaxFoundDevices; ++i)
        ASSERT_TRUE(SearchHandler::keepFound(found, String8(("GID" + std::to_string(i)).c_str()), device(1)));
    // A new device past the cap is dropped; one already found takes its new answer.
    EXPECT_FALSE(SearchHandler::keepFound(found, String8("GIDNEW"), device(2)));
    EXPECT_TRUE(SearchHandler::keepFound(found, String8("GID7"), device(3)));
    EXPECT_EQ(found.size(), SearchHandler::kMaxFoundDevices);
    EXPECT_LT(found.indexOfKey(String8("GIDNEW")), 0);
    EXPECT_EQ(found.valueFor(String8("GID7"))->mUdtPort, 3);
}
