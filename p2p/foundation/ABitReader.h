// Reads bit fields, most significant bit first, from a byte array; NALBitReader does the same over a
// video NAL unit's payload, skipping emulation-prevention bytes. Reading past the end never touches
// memory outside the data: the missing bits read as zeros.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{

class ZELKIO_EXPORT ABitReader
{
public:
    ABitReader(const uint8_t* data, size_t size);
    virtual ~ABitReader();

    // The next n bits (n at most 32).
    uint32_t getBits(size_t n);
    void skipBits(size_t n);
    // Pushes the low n bits of x back in front of the unread bits.
    void putBits(uint32_t x, size_t n);

    size_t numBitsLeft() const;
    // The byte holding the next unread bit.
    const uint8_t* data() const;

protected:
    // Loads up to 4 bytes; false when nothing is left to load.
    virtual bool fillReservoir();

    const uint8_t* mData;
    size_t mSize;
    uint32_t mReservoir; // left-aligned
    size_t mNumBitsLeft;
    const uint8_t* const mStart; // bits are never given back before it

private:
    ABitReader(const ABitReader&) = delete;
    ABitReader& operator=(const ABitReader&) = delete;
};

class ZELKIO_EXPORT NALBitReader : public ABitReader
{
public:
    NALBitReader(const uint8_t* data, size_t size);

    // Whether at least n payload bits remain, emulation-prevention bytes not counted.
    bool atLeastNumBitsLeft(size_t n) const;

private:
    bool fillReservoir() override;

    int32_t mNumZeros;
};

} // namespace tarvik
