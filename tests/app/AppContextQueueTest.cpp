// The context's stores: message queue, saved requests, alarm details and the alarm-notice pool.
#include "app/CAppContext.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
class AppContextQueueTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    CAppContext m_ctx{m_dir.path() + QStringLiteral("/bin")};
};

AppMessage Message(int code, int param = 0)
{
    AppMessage msg;
    msg.nCode = code;
    msg.nParam1 = param;
    return msg;
}
} // namespace

TEST_F(AppContextQueueTest, MessagesComeOutInPostingOrderAndEmptyTakeLeavesOutput)
{
    for (int code : {11, 22, 33})
    {
        m_ctx.PostMessage(Message(code));
    }
    AppMessage out;
    for (int code : {11, 22, 33})
    {
        ASSERT_EQ(m_ctx.TakeFirstMessage(out), 0);
        EXPECT_EQ(out.nCode, code);
    }
    out.nCode = 4242;
    EXPECT_EQ(m_ctx.TakeFirstMessage(out), -1);
    EXPECT_EQ(out.nCode, 4242);
}

// The message thread waits for the queue instead of sleeping through a post: a record posted
// while it waits ends the wait. The bound is far beyond any run, so a post that did not wake the
// waiter would leave the test hanging until the test's own time limit.
TEST_F(AppContextQueueTest, APostEndsAWaitForTheQueue)
{
    EXPECT_FALSE(m_ctx.WaitForMessage(0));
    std::atomic<bool> waiting{false};
    bool woken = false;
    std::thread waiter(
        [&]
        {
            waiting = true;
            woken = m_ctx.WaitForMessage(24UL * 3600 * 1000);
        });
    while (!waiting)
    {
        std::this_thread::yield();
    }
    m_ctx.PostMessage(Message(7));
    waiter.join();
    EXPECT_TRUE(woken);
    // A queued record is seen without waiting.
    EXPECT_TRUE(m_ctx.WaitForMessage(24UL * 3600 * 1000));
    AppMessage out;
    ASSERT_EQ(m_ctx.TakeFirstMessage(out), 0);
    EXPECT_EQ(out.nCode, 7);
}

TEST_F(AppContextQueueTest, TakeMessageById)
{
    m_ctx.PostMessage(Message(1));
    const int id = m_ctx.PostMessage(Message(2));
    AppMessage out;
    ASSERT_EQ(m_ctx.TakeMessage(id, out), 0);
    EXPECT_EQ(out.nCode, 2);
    EXPECT_EQ(m_ctx.TakeMessage(id, out), -1);
    ASSERT_EQ(m_ctx.TakeFirstMessage(out), 0);
    EXPECT_EQ(out.nCode, 1);
}

TEST_F(AppContextQueueTest, SavedRequestCarriesItsIdAndIsTakenOnce)
{
    AppMessage request = Message(161);
    m_ctx.PostRequest(request);
    EXPECT_EQ(request.nSeq, 1);

    // Ids of saved requests and of other users of the counter never collide.
    const int other = m_ctx.NextRequestId();
    AppMessage second = Message(202);
    m_ctx.PostRequest(second);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(second.nSeq, 3);

    AppMessage out;
    ASSERT_EQ(m_ctx.TakeRequest(request.nSeq, out), 0);
    EXPECT_EQ(out.nCode, 161);
    EXPECT_EQ(out.nSeq, 1);
    EXPECT_EQ(m_ctx.TakeRequest(request.nSeq, out), -1);
    EXPECT_EQ(m_ctx.TakeRequest(other, out), -1);
}

TEST_F(AppContextQueueTest, AlarmDetailOwnershipPassesToTakerOrIsDroppedByClear)
{
    int deleted = 0;
    int dummy = 0;
    const auto linkRecord = [&]
    {
        return std::shared_ptr<CAlarmLinkRecord>(reinterpret_cast<CAlarmLinkRecord*>(&dummy),
                                                 [&](CAlarmLinkRecord*) { ++deleted; });
    };

    AlarmDetail first;
    first.nDevId = 7;
    first.pLinkRecord = linkRecord();
    const int firstId = m_ctx.PostAlarmDetail(first);
    EXPECT_EQ(firstId, 1);
    EXPECT_EQ(first.nId, 1);
    first = AlarmDetail(); // the poster's copy goes; the context keeps the record

    AlarmDetail second;
    second.pLinkRecord = linkRecord();
    m_ctx.PostAlarmDetail(second);
    second = AlarmDetail();
    EXPECT_EQ(deleted, 0);

    AlarmDetail taken;
    ASSERT_EQ(m_ctx.TakeAlarmDetail(firstId, taken), 0);
    EXPECT_EQ(taken.nDevId, 7);
    EXPECT_EQ(m_ctx.TakeAlarmDetail(firstId, taken), -1);
    EXPECT_EQ(deleted, 0);
    taken = AlarmDetail(); // the taker drops it
    EXPECT_EQ(deleted, 1);

    m_ctx.ClearAlarmDetails();
    EXPECT_EQ(deleted, 2);
}

TEST_F(AppContextQueueTest, IdSpacesAreIndependent)
{
    AlarmDetail detail;
    EXPECT_EQ(m_ctx.PostMessage(Message(1)), 1);
    EXPECT_EQ(m_ctx.PostAlarmDetail(detail), 1);
    EXPECT_EQ(m_ctx.AcquireAlarmNotice(AlarmNoticeEntry()), 1);
    EXPECT_EQ(m_ctx.NextRequestId(), 1);
}

// A released notice is gone for good: its id is never handed out again, so a late reader (the
// notice bar, a click on an old row) cannot find another notice under it.
TEST_F(AppContextQueueTest, ReleasedNoticeIdIsNeverFoundAgain)
{
    AlarmNoticeEntry filled;
    filled.nDevId = 5;
    filled.nAlarmType = 3;
    filled.nTime = 0x1'0000'0001LL; // past 2038
    const int a = m_ctx.AcquireAlarmNotice(filled);
    const int b = m_ctx.AcquireAlarmNotice(AlarmNoticeEntry());
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    AlarmNoticeEntry out;
    ASSERT_TRUE(m_ctx.FindAlarmNotice(a, out));
    EXPECT_EQ(out.nId, a);
    EXPECT_EQ(out.nDevId, 5);
    EXPECT_EQ(out.nTime, 0x1'0000'0001LL);
    EXPECT_EQ(out.nRead, 0);
    EXPECT_TRUE(m_ctx.MarkAlarmNoticeRead(a));
    ASSERT_TRUE(m_ctx.FindAlarmNotice(a, out));
    EXPECT_EQ(out.nRead, 1);

    EXPECT_TRUE(m_ctx.ReleaseAlarmNotice(a));
    EXPECT_FALSE(m_ctx.FindAlarmNotice(a, out));
    EXPECT_FALSE(m_ctx.ReleaseAlarmNotice(a)); // a second release changes nothing
    EXPECT_FALSE(m_ctx.ReleaseAlarmNotice(99));
    EXPECT_FALSE(m_ctx.MarkAlarmNoticeRead(a));

    EXPECT_EQ(m_ctx.AcquireAlarmNotice(filled), 3);
    EXPECT_FALSE(m_ctx.FindAlarmNotice(a, out));
    EXPECT_EQ(m_ctx.AlarmNoticeCount(), 2);
}

// Several threads post while the message thread takes: every record comes out exactly once, each
// poster's records in its own order, and the ids a taker sees only ever grow, so a record posted
// after another never overtakes it.
TEST_F(AppContextQueueTest, ConcurrentPostersKeepOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
    {
        posters.emplace_back(
            [&, t]
            {
                while (!go.load())
                {
                    std::this_thread::yield();
                }
                for (int i = 0; i < kPerThread; ++i)
                {
                    m_ctx.PostMessage(Message(t, i));
                }
            });
    }

    std::vector<int> nextOf(kThreads, 0);
    int taken = 0;
    go = true;
    AppMessage out;
    while (taken < kThreads * kPerThread)
    {
        if (m_ctx.TakeFirstMessage(out) != 0)
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GE(out.nCode, 0);
        ASSERT_LT(out.nCode, kThreads);
        ASSERT_EQ(out.nParam1, nextOf[out.nCode]) << "poster " << out.nCode << " out of order";
        ++nextOf[out.nCode];
        ++taken;
    }
    for (auto& p : posters)
    {
        p.join();
    }
    EXPECT_EQ(m_ctx.TakeFirstMessage(out), -1);
}

// Records posted by threads that take turns come out in the order of the turns.
TEST_F(AppContextQueueTest, PostsHandedOverBetweenThreadsKeepTheirOrder)
{
    constexpr int kThreads = 3;
    constexpr int kTurns = 300;
    std::atomic<int> turn{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
    {
        posters.emplace_back(
            [&, t]
            {
                for (int n = t; n < kTurns; n += kThreads)
                {
                    while (turn.load(std::memory_order_acquire) != n)
                    {
                        std::this_thread::yield();
                    }
                    m_ctx.PostMessage(Message(t, n));
                    turn.store(n + 1, std::memory_order_release);
                }
            });
    }
    for (auto& p : posters)
    {
        p.join();
    }
    AppMessage out;
    for (int n = 0; n < kTurns; ++n)
    {
        ASSERT_EQ(m_ctx.TakeFirstMessage(out), 0);
        ASSERT_EQ(out.nParam1, n);
        ASSERT_EQ(out.nCode, n % kThreads);
    }
    EXPECT_EQ(m_ctx.TakeFirstMessage(out), -1);
}

// Acquirers, readers and releasers on several threads (the message thread, the user interface,
// the trim worker) each see whole entries, and every acquire gets an id of its own.
TEST_F(AppContextQueueTest, NoticeRegistrySurvivesConcurrentAcquireFindAndRelease)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> workers;
    std::atomic<bool> torn{false};
    std::vector<std::vector<int>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    AlarmNoticeEntry filled;
                    filled.nDevId = t;
                    filled.nTime = t;
                    const int id = m_ctx.AcquireAlarmNotice(filled);
                    ids[t].push_back(id);
                    AlarmNoticeEntry out;
                    if (!m_ctx.FindAlarmNotice(id, out) || out.nDevId != t || out.nTime != t)
                    {
                        torn = true;
                    }
                    m_ctx.MarkAlarmNoticeRead(id);
                    if (i % 2 == 0)
                    {
                        m_ctx.ReleaseAlarmNotice(id);
                    }
                }
            });
    }
    for (auto& w : workers)
    {
        w.join();
    }
    EXPECT_FALSE(torn.load());
    std::set<int> distinct;
    for (const auto& list : ids)
    {
        distinct.insert(list.begin(), list.end());
    }
    EXPECT_EQ(distinct.size(), size_t(kThreads * kRounds));
    EXPECT_EQ(m_ctx.AlarmNoticeCount(), kThreads * kRounds / 2);
}
