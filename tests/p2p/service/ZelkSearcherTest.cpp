// The LAN search bound to a running service: it lends its listener to the service's own LAN search,
// reports what that search holds and the end; refused without a started service or on a mobile network;
// a searcher stopped during its wait takes its listener back from the service's search.
#include "p2p/service/ZelkSearcher.h"
#include "p2p/service/LanSearchListener.h"
#include "p2p/service/SearchHandler.h"
#include "p2p/service/ZelkService.h"
#include "p2p/service/ZelkSettings.h"

#include "platform/p2pposix/P2pPosix.h"
#include "sim/zelkpeers/LanResponder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvik;
using zelkpeers::LanResponder;

namespace
{
// Runs ZelkSearcher on a real ZelkService whose LAN search is pointed at a simulated responder on
// loopback. The fixture starts the responder with two devices, puts its address and port into the
// settings, and only then creates the service, with a listener that ignores its events. Found is
// the listener handed to the searcher: it stores results and the end under a lock and wakes the
// waiting test. A search needs a started service first and the searcher second; the tests compare
// return codes, the found list and the number of direct reports.
class QuietListener : public NotifyListener
{
public:
    void notify(int, int, int, const uint8_t*) override {}
};

class Found : public LanSearchListener
{
public:
    void onSearched(const char* gid, const sp<LanDevice>& device) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        found.push_back(std::string(gid) + "@" + device->mAddr);
        mChanged.notify_all();
    }
    // Only counted, in an atomic, so that a test can watch it in a loop without the lock.
    void onSearched2(const char*, const sp<LanDevice>&) override { ++seen; }
    void onSearchFinish() override
    {
        std::lock_guard<std::mutex> lock(mLock);
        ++finished;
        mChanged.notify_all();
    }
    bool waitFinished(int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The predicate makes an end that came before this call count as well, and a spurious
        // wake-up not count. False means that the time ran out.
        return mChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return finished > 0; });
    }
    // Returns a copy made under the lock, so the caller can compare it while further results may
    // still come in.
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return found;
    }

    std::vector<std::string> found;
    int finished = 0;
    std::atomic<int> seen{0};

private:
    std::mutex mLock;
    std::condition_variable mChanged;
};

class ZelkSearcherFixture : public ::testing::Test
{
protected:
    LanResponder lan;
    sp<ZelkService> service;

    void SetUp() override
    {
        ASSERT_TRUE(lan.start("127.0.0.1", 0));
        // 0002 is added before 0001, while the test of the results expects 0001 first: the
        // reported order is not the order of adding.
        lan.addDevice({"ZKSEARCH0002", 5002, 6002});
        lan.addDevice({"ZKSEARCH0001", 5001, 6001});
        ZelkSettings::setLanBroadcastAddr("127.0.0.1");
        // The responder was started on port 0, so its real port is known only after the start
        // above.
        ZelkSettings::setLanSearchPort(lan.port());
        service = ZelkService::Create(new QuietListener);
        ASSERT_NE(service, nullptr);
    }
    void TearDown() override
    {
        service->stop();
        service.clear();
        lan.stop();
        // Done here and not in the test, so that the clock is released even when a failed ASSERT
        // leaves the test early.
        p2pposix::ClockControl::release();
        ZelkSettings::resetToDefaults();
    }
};
} // namespace

TEST_F(ZelkSearcherFixture, RefusedWithoutAStartedServiceOrOnAMobileNetwork)
{
    sp<Found> listener = new Found;
    sp<ZelkSearcher> searcher = ZelkSearcher::Create(service.get(), listener);
    // -2: the service has not been started yet.
    EXPECT_EQ(searcher->start(), -2);
    ASSERT_EQ(service->start(), 0);
    service->setNetworkType(0, false);
    // -3: the service runs, but the network type does not allow a LAN search.
    EXPECT_EQ(searcher->start(), -3);
    // With the network type allowed again, the -1 below can only come from requestExit.
    service->setNetworkType(1, false);
    searcher->requestExit();
    EXPECT_EQ(searcher->start(), -1) << "an ended searcher refuses";
    EXPECT_EQ(searcher->stop(), -1);
}

TEST_F(ZelkSearcherFixture, ReportsWhatTheServicesSearchFoundThenTheEnd)
{
    ASSERT_EQ(service->start(), 0);
    sp<Found> listener = new Found;
    sp<ZelkSearcher> searcher = ZelkSearcher::Create(service.get(), listener);
    ASSERT_EQ(searcher->start(), 0);
    // A second start while the first still holds gives 1 and is no error.
    EXPECT_EQ(searcher->start(), 1);
    ASSERT_TRUE(listener->waitFinished());
    EXPECT_EQ(listener->snapshot(),
              (std::vector<std::string>{"ZKSEARCH0001@127.0.0.1", "ZKSEARCH0002@127.0.0.1"}));
    searcher->requestExit();
}

TEST_F(ZelkSearcherFixture, StoppedDuringItsWaitItTakesItsListenerBack)
{
    ASSERT_EQ(service->start(), 0);
    // The run that the service began by itself must have sent its request before the clock is
    // moved, or there would be no run to age.
    ASSERT_TRUE(lan.waitReceived(1));
    // Make the service's own run look old, so that the searcher lends its listener and starts a run.
    p2pposix::ClockControl::freeze();
    p2pposix::ClockControl::advance(3000000000LL);
    sp<Found> listener = new Found;
    sp<ZelkSearcher> searcher = ZelkSearcher::Create(service.get(), listener);
    // Counted before the start, so that the wait below is satisfied only by a new request.
    const int before = lan.received();
    ASSERT_EQ(searcher->start(), 0);
    ASSERT_TRUE(lan.waitReceived(before + 1)) << "the searcher started a run of the service's search";
    const auto lent = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The bound is taken from std::chrono::steady_clock, as the library's own clock is frozen at
    // this point.
    while (listener->seen.load() == 0 && std::chrono::steady_clock::now() < lent)
        std::this_thread::yield();
    // This proves that the listener really was lent; otherwise an unchanged count at the end would
    // say nothing.
    ASSERT_GT(listener->seen.load(), 0) << "the service's search reported to the lent listener";
    ASSERT_EQ(searcher->stop(), 0);
    searcher->requestExit();
    searcher.clear();
    // A later run of the service's search must not reach the listener any more.
    const int seen = listener->seen.load();
    const int sent = lan.received();
    const sp<SearchHandler> search = service->getSearchHandler();
    search->searchInLan(1);
    ASSERT_TRUE(lan.waitReceived(sent + 1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A count of two means that both answers were handled. Comparing the listener's count earlier
    // could pass before an unwanted report had a chance to arrive.
    while (search->foundCount() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(search->foundCount(), 2u) << "the run's answers were taken in";
    EXPECT_EQ(listener->seen.load(), seen);
    // A searcher stopped during its wait does not report an end either.
    EXPECT_EQ(listener->finished, 0);
}
