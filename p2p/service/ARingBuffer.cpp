/*
 * Passes bytes from a writer to a reader through a fixed store. Put and get take the same lock,
 * move as much as fits or is held, and return that count instead of waiting for more. Until init
 * succeeds the capacity is 0 and both return 0.
 */
#include "ARingBuffer.h"

#include <algorithm>
#include <cstring>

namespace tarvik
{
int ARingBuffer::init(unsigned int capacityBytes)
{
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
    if (capacityBytes == 0 || (capacityBytes & (capacityBytes - 1)) != 0)
        return -1;
    Mutex::Autolock lock(mLock);
    mStorage.assign(capacityBytes, 0);
    mCapacity = capacityBytes;
    mWriteCount = 0;
    mReadCount = 0;
    return 0;
}

unsigned int ARingBuffer::put(const signed char* data, unsigned int length)
{
    Mutex::Autolock lock(mLock);
    if (mCapacity == 0 || data == nullptr)
        return 0;
    // The unsigned difference stays right when the write count has wrapped: 5 - 0xFFFFFFFB is 10.
    const uint32_t count = std::min<uint32_t>(length, mCapacity - (mWriteCount - mReadCount));
    const uint32_t position = mWriteCount & (mCapacity - 1);
    // The copy is split at the end of the storage: with capacity 8, position 6 and 5 bytes, 2 go
    // to the end and 3 to the start.
    const uint32_t first = std::min(count, mCapacity - position);
    std::memcpy(mStorage.data() + position, data, first);
    std::memcpy(mStorage.data(), data + first, count - first);
    mWriteCount += count;
    return count;
}

unsigned int ARingBuffer::get(signed char* out, unsigned int length)
{
    Mutex::Autolock lock(mLock);
    if (mCapacity == 0 || out == nullptr)
        return 0;
    const uint32_t count = std::min<uint32_t>(length, mWriteCount - mReadCount);
    const uint32_t position = mReadCount & (mCapacity - 1);
    // The same split as in put, so bytes come out in the order they were stored.
    const uint32_t first = std::min(count, mCapacity - position);
    std::memcpy(out, mStorage.data() + position, first);
    std::memcpy(out + first, mStorage.data(), count - first);
    mReadCount += count;
    return count;
}

int ARingBuffer::moveReadPosition(unsigned int n)
{
    Mutex::Autolock lock(mLock);
    // Skipping past the written bytes would make the fill wrap to a huge count, and the next get would
    // copy from beyond the storage.
    mReadCount += std::min<uint32_t>(n, mWriteCount - mReadCount);
    return 0;
}

unsigned int ARingBuffer::size()
{
    Mutex::Autolock lock(mLock);
    return mWriteCount - mReadCount;
}

unsigned int ARingBuffer::capacity()
{
    Mutex::Autolock lock(mLock);
    return mCapacity;
}
} // namespace tarvik
