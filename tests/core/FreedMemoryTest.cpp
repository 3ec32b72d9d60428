// The hand-back of freed memory after streams close: one for the closes that come together, from
// any thread, and one again for a close after it.
#include "core/FreedMemory.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
bool WaitFor(const std::function<bool()>& done, int boundMs = 10000)
{
    const QDeadlineTimer deadline(boundMs);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

class FreedMemoryTest : public ::testing::Test
{
protected:
    // Long enough for every ask of a burst to come before the hand-back, in every build.
    void SetUp() override { FreedMemory::SetSettleMs(300); }
    void TearDown() override { FreedMemory::SetSettleMs(-1); }
};
} // namespace

TEST_F(FreedMemoryTest, ClosesThatComeTogetherAreHandedBackOnce)
{
    const quint64 before = FreedMemory::HandBacks();
    std::vector<std::thread> closers;
    for (int t = 0; t < 4; ++t)
        closers.emplace_back(
            []
            {
                for (int i = 0; i < 8; ++i)
                    FreedMemory::HandBackSoon();
            });
    for (std::thread& t : closers)
        t.join();
    ASSERT_TRUE(WaitFor([&] { return FreedMemory::HandBacks() > before; }));

    // A close after the hand-back is handed back on its own; had each ask of the burst made one,
    // they would all be counted by then.
    FreedMemory::HandBackSoon();
    ASSERT_TRUE(WaitFor([&] { return FreedMemory::HandBacks() >= before + 2; }));
    EXPECT_EQ(FreedMemory::HandBacks(), before + 2);
}
