// The receive buffer and unit-cutting loop of every stream or datagram parser of libzelkio: the owner
// reads straight into the free end of the buffer and reports the count; the subclass finds the unit
// boundaries (handling) and handles each complete unit (onParse); the unconsumed rest moves to the front.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{
class ZELKIO_EXPORT IParser
{
public:
    IParser();
    explicit IParser(uint32_t size);

    // Frees the old buffer and allocates one of the size; call it while nothing is held. 0, or -12
    // when the memory cannot be had (the parser then has no buffer).
    int setDataBuffer(uint32_t size);

    // Drops everything held; returns the capacity.
    virtual int resetDataBuffer();
    // The owner has just written n bytes at getFreeBuffer(). Returns the free size after the complete
    // units were consumed, the non-zero result of handling when that stopped the walk, or the result of
    // resetDataBuffer when n did not fit.
    virtual int handleDataBytes(int n);
    virtual ~IParser();

    uint8_t* getBuffer() const { return mBuffer; }
    uint8_t* getFreeBuffer() const { return mBuffer ? mBuffer + mDataSize : nullptr; }
    uint32_t getDataSize() const { return mDataSize; }
    uint32_t getFreeSize() const { return mFreeSize; }
    uint32_t getBufferSize() const { return mBufferSize; }

protected:
    // One complete unit; non-zero keeps it (and everything after it) in the buffer.
    virtual int onParse(uint8_t* unit, uint32_t length) = 0;
    // Walks the units from *offset (0 on entry) over *remaining bytes (mDataSize on entry) and writes
    // back the first unconsumed offset and the bytes left; 0, or -1 after resetting the buffer for a
    // unit that could never fit (length not below mBufferSize).
    virtual int handling(uint32_t* offset, uint32_t* remaining) = 0;

    uint32_t mDataSize = 0;
    uint32_t mFreeSize = 0;
    uint32_t mBufferSize = 0;
    uint8_t* mBuffer = nullptr;

private:
    IParser(const IParser&) = delete;
    IParser& operator=(const IParser&) = delete;
};

// For looking at a unit by hand: prints `length` bytes to the standard output in lines of 16, each
// "0x%04x" with the line's offset, the bytes in hex and as text ('.' where not printable).
ZELKIO_EXPORT void hexdump(const void* data, int length);

} // namespace tarvik
