// libzelkio's debugging exports, called through the shared library as an outside caller would.
#include "p2p/transport/SCTDebug.h"
#include "p2p/transport/IParser.h"
#include "p2p/transport/SCglobal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace
{

// Calls the debug hooks and tarvik::hexdump directly and judges them by their return values and by
// captured output. The first four tests start no engine; the fixture behind the last two starts it
// and opens one socket. There id stands for a known socket and id + 1 for an unknown one, so both
// answers of a hook show up in one test. Capturing has to begin before the calls and be fetched
// before the checks.
TEST(SCTDebugTest, HexdumpPrintsOffsetHexAndTextLinesToStandardOutput)
{
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = uint8_t('A' + i);
    // Overwrites the 'D', so the hex column must show 01 while the text column falls back to a
    // dot.
    bytes[3] = 0x01;
    ::testing::internal::CaptureStdout();
    tarvik::hexdump(bytes, int(sizeof bytes));
    // A length of zero prints nothing: the expected text holds just the two rows of the call
    // before, 16 bytes and then the remaining 4.
    tarvik::hexdump(bytes, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "0x0000  41 42 43 01 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  ABC.EFGHIJKLMNOP\n"
              "0x0010  51 52 53 54                                       QRST\n");
}

TEST(SCTDebugTest, DebugAllocatorGivesAndTakesBackBlocks)
{
    void* block = sctmemerydebug(SCT_DEBUG_ALLOC, nullptr, 64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64); // the whole block is ours (the address sanitizer would object)
    EXPECT_EQ(sctmemerydebug(SCT_DEBUG_FREE, block, 0), nullptr);
    EXPECT_EQ(sctmemerydebug(SCT_DEBUG_ALLOC, nullptr, 0), nullptr);
    EXPECT_EQ(sctmemerydebug(SCT_DEBUG_ALLOC, nullptr, -8), nullptr);
}

TEST(SCTDebugTest, MutexHookLocksAndUnlocks)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    ASSERT_EQ(sctmutexdebug(SCT_DEBUG_LOCK, &mutex), 0);
    // A default mutex already held gives EBUSY even to the thread that holds it, so this proves
    // that the hook took the lock; the trylock after the unlock proves the release.
    EXPECT_EQ(pthread_mutex_trylock(&mutex), EBUSY);
    ASSERT_EQ(sctmutexdebug(SCT_DEBUG_UNLOCK, &mutex), 0);
    ASSERT_EQ(pthread_mutex_trylock(&mutex), 0);
    pthread_mutex_unlock(&mutex);
    // An operation that belongs to the allocator hook is refused here with -1, as is a null mutex.
    EXPECT_EQ(sctmutexdebug(SCT_DEBUG_ALLOC, &mutex), -1);
    EXPECT_EQ(sctmutexdebug(SCT_DEBUG_LOCK, nullptr), -1);
}

TEST(SCTDebugTest, ThreadStartFlagIsSetOnceAndTheOtherHooksLeaveNoTrace)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    debugthreadinit();
    pthreadname("worker");
    debugtimer();
    const char packet[4] = {1, 2, 3, 4};
    showpacket(packet, int(sizeof packet));
    pthreadnameandtime("worker");
    threadend();
    EXPECT_EQ(threadstart(), 1);
    EXPECT_EQ(threadstart(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class SCTDebugEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SCTGlobalOperate(SCT_GLOBAL_START, nullptr), 1);
        id = SCTOpen();
        ASSERT_NE(id, 0);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp failed, so id may still be 0 here.
        if (id != 0)
            SCTClose(&id);
        SCTGlobalOperate(SCT_GLOBAL_STOP, nullptr);
    }
    int id = 0;
};

TEST_F(SCTDebugEngineTest, TraceLinesNameTheSocketAndItsStatus)
{
    ::testing::internal::CaptureStdout();
    sctdebugunited("united");
    sctdebugpsock(id, "open");
    sctdebugpsock(id + 1, "nobody");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SCTDebug] united\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[SCTDebug] socket " + std::to_string(id) + " status " + std::to_string(SCT_OPENED) +
                       ": open\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[SCTDebug] socket " + std::to_string(id + 1) + " status -1: nobody\n"),
              std::string::npos)
        << out;
}

TEST_F(SCTDebugEngineTest, SendSideWindowKeepsTheShortestGapAndTheFirstOfPairTime)
{
    EXPECT_EQ(PKTHistroty_onPktSent(id), INT_MAX); // one send: no gap yet
    // The second send yields the first real gap. The third call may return a smaller value but no
    // larger one, because the shortest gap is kept.
    const int gap = PKTHistroty_onPktSent(id);
    EXPECT_GE(gap, 0);
    EXPECT_LT(gap, INT_MAX);
    EXPECT_LE(PKTHistroty_onPktSent(id), gap); // never grows

    const int64_t first = PKTHistroty_probe1Arrival(id);
    EXPECT_GT(first, 0);
    EXPECT_GE(PKTHistroty_probe1Arrival(id), first);

    EXPECT_EQ(PKTHistroty_onPktSent(id + 1), -1);
    EXPECT_EQ(PKTHistroty_probe1Arrival(id + 1), -1);
}

} // namespace
