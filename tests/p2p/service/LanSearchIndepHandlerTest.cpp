// The stand-alone LAN search against a responder on 127.0.0.1 (the search is pointed there in place of
// the broadcast address), with the clocks frozen so that its timings are stepped, not waited for.
#include "p2p/service/LanSearchIndepHandler.h"
#include "p2p/service/SearchHandler.h"
#include "p2p/service/ZelkSettings.h"

#include "platform/p2pposix/P2pPosix.h"

#include "LoopbackLanResponder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace tarvik;
using namespace zelktest;

namespace
{
// Runs a LAN search on a frozen clock against a scripted UDP responder and checks what it sends
// and reports. A request goes to the Responder, the script's datagrams come back, and the devices
// found reach Listener, which keeps them as text under a mutex for the test thread. Time is moved
// by hand: wait until the request was answered, let the search finish its steps, then advance the
// clock. Advancing sooner could move time past answers still under way. A search of 500 ms
// resending every 250 ms makes 500/250 + 1 = 3 requests and finishes one second after the last.
class Listener : public LanSearchListener
{
public:
    void onSearched(const char* gid, const sp<LanDevice>& device) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        found.push_back(std::string(gid) + "@" + device->mAddr + ":" + std::to_string(device->mUdtPort) +
                        "/" + std::to_string(device->mTcpPort));
    }
    void onSearchFinish() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++finished;
        mChanged.notify_all();
    }
    // Waits up to five seconds of real time, since the frozen clock does not drive this wait. The
    // count runs over the listener's whole life, so a test's second search is awaited with 2. A
    // finish that came before the call is seen at once through the predicate.
    bool waitFinished(int n)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return finished >= n; });
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return found;
    }

    std::vector<std::string> found;
    int finished = 0;

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
};

class LanSearchIndep : public ::testing::Test
{
protected:
    Responder responder;
    sp<Listener> listener = new Listener;
    sp<LanSearchIndepHandler> search;

    void SetUp() override
    {
        ZelkSettings::setLanBroadcastAddr("127.0.0.1");
        ZelkSettings::setLanSearchPort(responder.port());
        // The clock stops before the search exists, so no time passes for it except what a test
        // advances.
        p2pposix::ClockControl::freeze();
        search = LanSearchIndepHandler::Create(listener);
    }
    void TearDown() override
    {
        // The search ends while the clock is still frozen and the responder still open. The
        // settings are static and would otherwise carry this responder's port into later tests.
        search->requestExit();
        search = nullptr;
        p2pposix::ClockControl::release();
        ZelkSettings::resetToDefaults();
    }
    // The clock takes nanoseconds. The cast comes before the multiplication because 5000 ms is
    // 5,000,000,000 ns, too much for a 32-bit int.
    static void advanceMs(int ms) { p2pposix::ClockControl::advance(int64_t(ms) * 1000000); }

    // Steps the clock by `stepMs` until `requests` requests were answered; false when one never came.
    bool stepRequests(int requests, int stepMs)
    {
        for (int n = 1; n <= requests; ++n)
        {
            // The responder counts requests from its construction, so waiting for 1, 2, ... fits
            // just the first search of a test. Later searches wait for a count relative to
            // requests().
            if (!responder.waitRequests(n) || search->waitForSteps(5000000) != 0)
                return false;
            // No step follows the last request, so the clock is left at (requests - 1) * stepMs:
            // 13 requests at 250 ms leave it at 3000 ms.
            if (n < requests)
                advanceMs(stepMs);
        }
        return true;
    }
};
} // namespace

TEST_F(LanSearchIndep, DefaultSearchRunsThreeSecondsResendingEveryQuarterSecond)
{
    // The single entry repeats, so the device answers all 13 requests and must still be reported
    // once.
    responder.script({{answer("ZK0000000001", 1001, 2001)}});
    ASSERT_EQ(search->start(0, 0, nullptr), 0);
    // Requests at 0, 250, ... 3000 ms: the one at 3000 ms ends the search.
    ASSERT_TRUE(stepRequests(13, 250));
    advanceMs(999);
    ASSERT_EQ(search->waitForSteps(5000000), 0);
    EXPECT_EQ(listener->finished, 0) << "the end comes one second after the last request";
    advanceMs(1);
    ASSERT_TRUE(listener->waitFinished(1));
    EXPECT_EQ(responder.requests(), 13);
    EXPECT_EQ(listener->snapshot(), std::vector<std::string>{"ZK0000000001@127.0.0.1:1001/2001"});
}

TEST_F(LanSearchIndep, SearchTimeAboveTheLimitAndNegativeResendFallBackToTheDefaults)
{
    // One millisecond more than an hour, and a negative resend time: the run must match start(0,
    // 0), with 13 requests.
    ASSERT_EQ(search->start(3600001, -1, nullptr), 0);
    ASSERT_TRUE(stepRequests(13, 250));
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    EXPECT_EQ(responder.requests(), 13);
}

TEST_F(LanSearchIndep, OwnTimesAreKept)
{
    // 1000/100 + 1 = 11 requests, the last at 1000 ms.
    ASSERT_EQ(search->start(1000, 100, nullptr), 0);
    ASSERT_TRUE(stepRequests(11, 100));
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    EXPECT_EQ(responder.requests(), 11);
}

TEST_F(LanSearchIndep, DevicesAreReportedOnceInGidOrderWithTheirLastPorts)
{
    // ZKB answers first with ports 1/2 and again with 5/6. The later ports win, and ZKA comes
    // before it in the report although it arrived second.
    responder.script({{answer("ZKB", 1, 2), answer("ZKA", 3, 4)},
                      {answer("ZKB", 5, 6), answer("ZKC", 7, 8, 64) /* wrong length: ignored */,
                       answer("ZKD", 9, 9, 68, 40) /* cut short: ignored */},
                      {}});
    ASSERT_EQ(search->start(500, 250, "ZK-FILTER"), 0);
    ASSERT_TRUE(stepRequests(3, 250));
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    EXPECT_EQ(listener->snapshot(), (std::vector<std::string>{"ZKA@127.0.0.1:3/4", "ZKB@127.0.0.1:5/6"}));
    const Bytes request = responder.lastRequest();
    // An assertion that ends the test, because the lines below index into the request. The 36
    // bytes are a 4-byte header and a 32-byte filter field, and byte 2 holds the 32.
    ASSERT_EQ(request.size(), 36u);
    EXPECT_EQ(request[0], 0x07);
    EXPECT_EQ(request[1], 0xa0);
    EXPECT_EQ(request[2], 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&request[4])), "ZK-FILTER");
}

TEST_F(LanSearchIndep, SecondStartWhileSearchingChangesNothing)
{
    ASSERT_EQ(search->start(500, 250, nullptr), 0);
    // 1 means a search is already running, as against 0 for started and -1 after requestExit. Had
    // the new times been taken, 100/10 + 1 = 11 requests would follow instead of 3.
    EXPECT_EQ(search->start(100, 10, "OTHER"), 1);
    ASSERT_TRUE(stepRequests(3, 250));
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    EXPECT_EQ(responder.requests(), 3);
    EXPECT_EQ(responder.lastRequest()[4], 0) << "the filter of the refused start was not taken";
}

TEST_F(LanSearchIndep, StopBeforeTheSearchTimeReportsNothing)
{
    responder.script({{answer("ZK1", 1, 2)}});
    ASSERT_EQ(search->start(1000, 250, nullptr), 0);
    ASSERT_TRUE(stepRequests(2, 250));
    EXPECT_EQ(search->stop(), 0);
    ASSERT_EQ(search->waitForSteps(5000000), 0);
    // Goes well past the stopped search's 1000 ms and its closing second, so a timer that survived
    // the stop would show up as a finish.
    advanceMs(5000);
    // A new search after the stop starts (the first is over) and is the only one that reports.
    responder.script({{}});
    const int before = responder.requests();
    ASSERT_EQ(search->start(250, 250, nullptr), 0);
    // Stepped by hand because stepRequests counts from 1 and would be satisfied by the stopped
    // search's requests.
    ASSERT_TRUE(responder.waitRequests(before + 1));
    ASSERT_EQ(search->waitForSteps(5000000), 0);
    advanceMs(250);
    ASSERT_TRUE(responder.waitRequests(before + 2));
    ASSERT_EQ(search->waitForSteps(5000000), 0);
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    // waitFinished(1) also accepts more than one finish, so the exact count is checked here.
    EXPECT_EQ(listener->finished, 1);
    EXPECT_TRUE(listener->snapshot().empty()) << "answers of the stopped search are not reported";
}

// One pattern of zero-length datagrams around the device's answer. A read of such a datagram
// returns 0 bytes, which must not be taken for an empty socket.
struct EmptyDatagramCase
{
    const char* name;
    std::vector<std::vector<Bytes>> script; // per request, the last entry repeating
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes.
void PrintTo(const EmptyDatagramCase& c, std::ostream* os)
{
    *os << c.name;
}

class LanSearchIndepEmpty : public LanSearchIndep, public ::testing::WithParamInterface<EmptyDatagramCase>
{
};

TEST_P(LanSearchIndepEmpty, EmptyDatagramsDoNotHideTheDeviceFromTheFirstSearch)
{
    responder.script(GetParam().script);
    ASSERT_EQ(search->start(500, 250, nullptr), 0);
    ASSERT_TRUE(stepRequests(3, 250));
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    // In SteadyTrickle the device answers just the first request, so no later answer can make up
    // for one missed there.
    EXPECT_EQ(listener->snapshot(), std::vector<std::string>{"ZKE@127.0.0.1:1/2"});
}

// The datagram with the given numbers of empty datagrams before and after it.
std::vector<Bytes> amidEmpties(size_t before, const Bytes& datagram, size_t after)
{
    // Builds the list in order: for (25, d, 25) it holds 25 empty entries, then 26 with the
    // datagram, and resize adds empty ones up to 51. The responder sends an empty entry as a
    // zero-length datagram.
    std::vector<Bytes> d(before);
    d.push_back(datagram);
    d.resize(before + 1 + after);
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, LanSearchIndepEmpty,
    ::testing::Values(EmptyDatagramCase{"TwentyBeforeEachAnswer", {amidEmpties(20, answer("ZKE", 1, 2), 0)}},
                      // 200 a second: 50 to a quarter-second step, with the device answering once among them.
                      EmptyDatagramCase{"SteadyTrickle",
                                        {amidEmpties(25, answer("ZKE", 1, 2), 25), std::vector<Bytes>(50)}}),
    [](const ::testing::TestParamInfo<EmptyDatagramCase>& info) { return std::string(info.param.name); });

TEST_F(LanSearchIndep, AnEmptyDatagramAheadOfALateAnswerDoesNotCarryItIntoTheNextSearch)
{
    ASSERT_EQ(search->start(250, 250, nullptr), 0);
    ASSERT_TRUE(stepRequests(2, 250));
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    // An answer that comes after the search, behind an empty datagram, is not the next search's.
    responder.sendToSearcher({Bytes{}, answer("ZKLATE", 1, 2)});
    const int before = responder.requests();
    ASSERT_EQ(search->start(250, 250, nullptr), 0);
    ASSERT_TRUE(responder.waitRequests(before + 1));
    ASSERT_EQ(search->waitForSteps(5000000), 0);
    advanceMs(250);
    ASSERT_TRUE(responder.waitRequests(before + 2));
    ASSERT_EQ(search->waitForSteps(5000000), 0);
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(2));
    // No script is set in this test, so ZKLATE is the one device that could appear here. Clearing
    // old datagrams must go on past the empty one to reach it.
    EXPECT_TRUE(listener->snapshot().empty());
}

TEST_F(LanSearchIndep, EndedSearchRefusesToStart)
{
    // TearDown calls requestExit again, so a second call has to be harmless.
    EXPECT_EQ(search->requestExit(), 0);
    EXPECT_EQ(search->start(0, 0, nullptr), -1);
    EXPECT_EQ(search->stop(), -1);
}

TEST_F(LanSearchIndep, FloodOfMadeUpDevicesKeepsTheCapAndCountsTheRest)
{
    // Every request is answered by 100 devices never seen before: 5,000 in all, more than a search keeps.
    constexpr int kRequests = 50;
    constexpr int kPerRequest = 100;
    std::vector<std::vector<Bytes>> script;
    for (int r = 0; r < kRequests; ++r)
    {
        std::vector<Bytes> answers;
        for (int i = 0; i < kPerRequest; ++i)
            answers.push_back(answer("ZKF" + std::to_string(r * kPerRequest + i), 1, 2));
        script.push_back(std::move(answers));
    }
    // The request at 12,500 ms, the 51st, gets no answer. Without this entry the last hundred
    // devices would be sent again and could disturb the count of dropped ones.
    script.push_back({});
    responder.script(script);
    ASSERT_EQ(search->start(kRequests * 250, 250, nullptr), 0);
    ASSERT_TRUE(stepRequests(kRequests + 1, 250));
    advanceMs(1000);
    ASSERT_TRUE(listener->waitFinished(1));
    EXPECT_EQ(listener->snapshot().size(), SearchHandler::kMaxFoundDevices);
    // The rest is counted (the system may have dropped a few more datagrams on its own).
    EXPECT_GT(search->droppedCount(), 0u);
    // With the full 5,000 answers received, the count can reach 5,000 less the cap. Datagrams lost
    // by the system lower it, hence a range and not an exact number.
    EXPECT_LE(search->droppedCount(), size_t(kRequests * kPerRequest) - SearchHandler::kMaxFoundDevices);
    // A new search starts counting from nothing.
    ASSERT_EQ(search->start(250, 250, nullptr), 0);
    EXPECT_EQ(search->droppedCount(), 0u);
}
