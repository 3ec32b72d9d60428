// The hand-back of freed memory after streams close: one for the closes that come together, from
// any thread, and one again for a close after it; and threads that come and go sharing a few arenas.
#include "core/FreedMemory.h"
#include "core/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
class FreedMemoryTest : public ::testing::Test
{
protected:
    // No hand-back comes by the clock while a test runs: each one waits for SettleNow, however long
    // the asks of a burst take on a busy machine.
    void SetUp() override { FreedMemory::SetSettleMs(std::numeric_limits<int>::max()); }
    void TearDown() override
    {
        FreedMemory::SettleNow();
        FreedMemory::SetSettleMs(-1);
    }

    static constexpr int kBoundMs = 10000;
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
    EXPECT_TRUE(FreedMemory::HandBackDue());
    EXPECT_EQ(FreedMemory::HandBacks(), before);

    FreedMemory::SettleNow();
    ASSERT_TRUE(FreedMemory::WaitForHandBacks(before + 1, kBoundMs));
    EXPECT_FALSE(FreedMemory::HandBackDue());
    EXPECT_EQ(FreedMemory::HandBacks(), before + 1);

    // A close after the hand-back is handed back on its own.
    FreedMemory::HandBackSoon();
    EXPECT_TRUE(FreedMemory::HandBackDue());
    FreedMemory::SettleNow();
    ASSERT_TRUE(FreedMemory::WaitForHandBacks(before + 2, kBoundMs));
    EXPECT_FALSE(FreedMemory::HandBackDue());
    EXPECT_EQ(FreedMemory::HandBacks(), before + 2);
}

#if defined(__GLIBC__) && !defined(VISTREL_ASAN_BUILD) && !defined(VISTREL_TSAN_BUILD)
namespace
{
// The arenas the allocator holds, as it describes itself.
int Arenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int arenas = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++arenas;
    std::free(text);
    return arenas;
}
} // namespace

// Sixteen threads at once, each allocating: in a fresh process (the test's own threads have made
// arenas of their own), they share the few arenas, where the allocator would make one each.
TEST(FreedMemoryArenas, ThreadsThatComeTogetherShareAFewArenas)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FreedMemory::KeepArenasFew();
            std::latch allocated(16);
            std::vector<std::thread> threads;
            for (int t = 0; t < 16; ++t)
                threads.emplace_back(
                    [&allocated]
                    {
                        void* block = std::malloc(4096);
                        allocated.arrive_and_wait();
                        std::free(block);
                    });
            for (std::thread& t : threads)
                t.join();
            const int arenas = Arenas();
            std::fprintf(stderr, "arenas %d\n", arenas);
            std::exit(arenas >= 1 && arenas <= FreedMemory::kArenas ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "arenas");
}
#endif
