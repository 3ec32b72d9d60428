// A byte ring buffer shared between a writer and a reader thread. The counts run free and wrap at 2^32;
// their difference is the fill, and the capacity is a power of two so that a count masked by
// capacity - 1 is a position.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"
#include "p2p/foundation/Threads.h"

#include <cstdint>
#include <vector>

namespace tarvik
{
class ZELKIO_EXPORT ARingBuffer : public RefBase
{
public:
    ARingBuffer() = default;

    // -1 unless capacityBytes is a power of two above 0; else replaces the storage, empties it, 0.
    int init(unsigned int capacityBytes);
    // Stores what fits of data; returns the count stored.
    unsigned int put(const signed char* data, unsigned int length);
    // Takes at most length bytes; returns the count taken.
    unsigned int get(signed char* out, unsigned int length);
    // Skips n bytes of what is held, at most all of it; 0.
    int moveReadPosition(unsigned int n);
    unsigned int size();
    unsigned int capacity();

private:
    Mutex mLock; // guards every field below
    std::vector<signed char> mStorage;
    uint32_t mCapacity = 0;
    uint32_t mWriteCount = 0;
    uint32_t mReadCount = 0;
};
} // namespace tarvik
