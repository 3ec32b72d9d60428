/*
 * Checks a byte ring buffer: which capacities it accepts, how it cuts short writes and reads that
 * do not fit, and how skipping and a new init change what it holds. The inputs come from one
 * helper that makes a counting byte pattern, so a lost, repeated or misplaced byte shows up as a
 * wrong value. The last test shares one ring between a writing and a reading thread without any
 * lock of its own.
 */
#include "p2p/service/ARingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

using namespace tarvik;

namespace
{
// The mask keeps values within 0 to 127, so the pattern repeats after 128 bytes. That is twice the
// 64-byte ring used below, so a byte left over from the previous lap differs from the one
// expected.
std::vector<signed char> bytes(int count, int first = 0)
{
    std::vector<signed char> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[size_t(i)] = static_cast<signed char>((first + i) & 0x7F);
    return v;
}

TEST(ARingBuffer, CapacityMustBeAPowerOfTwo)
{
    sp<ARingBuffer> ring = new ARingBuffer;
    EXPECT_EQ(ring->init(0), -1);
    EXPECT_EQ(ring->init(12), -1);
    EXPECT_EQ(ring->init(16), 0);
    EXPECT_EQ(ring->capacity(), 16u);
    EXPECT_EQ(ring->size(), 0u);
}

TEST(ARingBuffer, StoresOnlyWhatFitsAndGivesItBackInOrderAcrossTheWrap)
{
    sp<ARingBuffer> ring = new ARingBuffer;
    ASSERT_EQ(ring->init(8), 0);
    const auto in = bytes(20);
    EXPECT_EQ(ring->put(in.data(), 6), 6u);
    std::vector<signed char> out(8);
    EXPECT_EQ(ring->get(out.data(), 4), 4u);
    EXPECT_EQ(std::vector<signed char>(out.begin(), out.begin() + 4), bytes(4));
    // 2 held, 6 free: the write wraps past the end of the storage.
    EXPECT_EQ(ring->put(in.data() + 6, 10), 6u);
    EXPECT_EQ(ring->size(), 8u);
    EXPECT_EQ(ring->put(in.data(), 1), 0u);
    // Asks for 100 bytes although out has room for 8, so the call must write no more than is held.
    // These are 4 and 5 from the first write and 6 to 11 from the second.
    EXPECT_EQ(ring->get(out.data(), 100), 8u);
    EXPECT_EQ(out, bytes(8, 4));
    EXPECT_EQ(ring->get(out.data(), 1), 0u);
}

TEST(ARingBuffer, MovingTheReadPositionSkipsBytes)
{
    sp<ARingBuffer> ring = new ARingBuffer;
    ASSERT_EQ(ring->init(16), 0);
    const auto in = bytes(10);
    ring->put(in.data(), 10);
    // Skips 0, 1 and 2 of the ten bytes, so 7 remain and the next one read is 3.
    EXPECT_EQ(ring->moveReadPosition(3), 0);
    EXPECT_EQ(ring->size(), 7u);
    signed char first = 0;
    ring->get(&first, 1);
    EXPECT_EQ(first, 3);
}

TEST(ARingBuffer, SkippingMoreThanIsHeldEmptiesItAndReadsNothing)
{
    sp<ARingBuffer> ring = new ARingBuffer;
    ASSERT_EQ(ring->init(16), 0);
    const auto in = bytes(4);
    ring->put(in.data(), 4);
    // Asks to skip 10 with only 4 held. The skip must stop at the write position; otherwise the
    // held size would go below zero and the next read would deliver stale bytes.
    EXPECT_EQ(ring->moveReadPosition(10), 0);
    EXPECT_EQ(ring->size(), 0u);
    std::vector<signed char> out(100);
    EXPECT_EQ(ring->get(out.data(), unsigned(out.size())), 0u);
    // The buffer still works after the skip.
    EXPECT_EQ(ring->put(in.data(), 4), 4u);
    EXPECT_EQ(ring->get(out.data(), 4), 4u);
    EXPECT_EQ(out[0], in[0]);
}

TEST(ARingBuffer, InitEmptiesWhatWasHeld)
{
    sp<ARingBuffer> ring = new ARingBuffer;
    ASSERT_EQ(ring->init(16), 0);
    const auto in = bytes(10);
    ring->put(in.data(), 10);
    ASSERT_EQ(ring->init(32), 0);
    EXPECT_EQ(ring->size(), 0u);
    EXPECT_EQ(ring->capacity(), 32u);
}

TEST(ARingBuffer, AWriterAndAReaderThreadPassEveryByteOnceInOrder)
{
    sp<ARingBuffer> ring = new ARingBuffer;
    ASSERT_EQ(ring->init(64), 0);
    constexpr int kTotal = 200000;
    const auto in = bytes(kTotal);
    std::thread writer(
        [&]
        {
            int sent = 0;
            while (sent < kTotal)
            {
                // put may take fewer bytes than offered when the ring is nearly full, so the
                // position advances by what it accepted. The minimum keeps the last piece within
                // the input.
                sent += int(ring->put(in.data() + sent, unsigned(std::min(37, kTotal - sent))));
                std::this_thread::yield();
            }
        });
    std::vector<signed char> out;
    out.reserve(kTotal);
    // Reads of up to 29 against writes of up to 37 keep the two sides out of step, so transfers
    // meet the end of the 64-byte storage at changing offsets.
    signed char chunk[29];
    while (out.size() < size_t(kTotal))
    {
        const unsigned n = ring->get(chunk, sizeof chunk);
        out.insert(out.end(), chunk, chunk + n);
        if (n == 0)
            std::this_thread::yield();
    }
    // The writer uses locals by reference and has to finish before they go out of scope.
    writer.join();
    EXPECT_EQ(out, in);
}
} // namespace
