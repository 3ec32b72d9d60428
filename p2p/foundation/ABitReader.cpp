// Serves bit fields from a left-aligned 32-bit reservoir that getBits refills through the virtual
// fillReservoir, so one reading loop handles both plain data and NAL payloads. mData and mSize
// describe the bytes not yet loaded, while mNumBitsLeft counts the unread bits in the reservoir.
// putBits works backwards, returning loaded bytes to make room.
#define LOG_TAG "ABitReader"

#include "ABitReader.h"

#include "ADebug.h"

namespace tarvik
{

ABitReader::ABitReader(const uint8_t* data, size_t size)
    : mData(data), mSize(size), mReservoir(0), mNumBitsLeft(0), mStart(data)
{
}

ABitReader::~ABitReader() = default;

bool ABitReader::fillReservoir()
{
    CHECK_GT(mSize, 0u);
    if (mSize == 0)
        return false;
    mReservoir = 0;
    size_t i;
    for (i = 0; mSize > 0 && i < 4; ++i)
    {
        mReservoir = (mReservoir << 8) | *mData;
        ++mData;
        --mSize;
    }
    mNumBitsLeft = 8 * i;
    // With only the bytes AB CD left, 0x0000ABCD moves up 16 bits to 0xABCD0000.
    mReservoir <<= 32 - mNumBitsLeft;
    return true;
}

uint32_t ABitReader::getBits(size_t n)
{
    CHECK_LE(n, 32u);
    if (n > 32)
        n = 32;
    uint64_t result = 0;
    while (n > 0)
    {
        if (mNumBitsLeft == 0 && !fillReservoir())
        {
            // Past the end: the missing bits read as zeros.
            result <<= n;
            break;
        }
        // A field may span refills: 12 bits with 4 left take 4, refill, then take 8. The shifts
        // are done in 64 bits because m can be 32.
        const size_t m = n < mNumBitsLeft ? n : mNumBitsLeft;
        result = (result << m) | (uint64_t(mReservoir) >> (32 - m));
        mReservoir = uint32_t(uint64_t(mReservoir) << m);
        mNumBitsLeft -= m;
        n -= m;
    }
    return uint32_t(result);
}

void ABitReader::skipBits(size_t n)
{
    while (n > 32)
    {
        getBits(32);
        n -= 32;
    }
    if (n > 0)
        getBits(n);
}

void ABitReader::putBits(uint32_t x, size_t n)
{
    CHECK_LE(n, 32u);
    if (n == 0 || n > 32)
        return;
    while (mNumBitsLeft + n > 32)
    {
        // Only whole bytes that were loaded from the data can be given back.
        CHECK_GE(mNumBitsLeft, 8u);
        CHECK(mData > mStart);
        if (mNumBitsLeft < 8 || mData <= mStart)
            return;
        // With 28 bits unread and n = 8, one byte goes back, leaving 20, and the push makes 28.
        mNumBitsLeft -= 8;
        --mData;
        ++mSize;
    }
    mReservoir = uint32_t((uint64_t(mReservoir) >> n) | (uint64_t(x) << (32 - n)));
    mNumBitsLeft += n;
}

size_t ABitReader::numBitsLeft() const
{
    return mSize * 8 + mNumBitsLeft;
}

const uint8_t* ABitReader::data() const
{
    // Rounds up so that a partly read byte counts: 12 unread bits step back 2 bytes.
    return mData - (mNumBitsLeft + 7) / 8;
}

NALBitReader::NALBitReader(const uint8_t* data, size_t size) : ABitReader(data, size), mNumZeros(0)
{
}

bool NALBitReader::atLeastNumBitsLeft(size_t n) const
{
    if (n > numBitsLeft())
        return false;
    if (n <= mNumBitsLeft)
        return true;
    // Scans on copies, so nothing is consumed. From an empty reservoir and a zero count of 0, the
    // bytes 00 00 03 01 satisfy n = 24 but not 25.
    ssize_t numBitsRemaining = ssize_t(n - mNumBitsLeft);
    size_t size = mSize;
    const uint8_t* data = mData;
    int32_t numZeros = mNumZeros;
    while (size > 0 && numBitsRemaining > 0)
    {
        const bool isEmulationPreventionByte = (numZeros >= 2 && *data == 3);
        if (*data == 0)
            ++numZeros;
        else
            numZeros = 0;
        if (!isEmulationPreventionByte)
            numBitsRemaining -= 8;
        ++data;
        --size;
    }
    return numBitsRemaining <= 0;
}

bool NALBitReader::fillReservoir()
{
    CHECK_GT(mSize, 0u);
    if (mSize == 0)
        return false;
    mReservoir = 0;
    size_t i = 0;
    while (mSize > 0 && i < 4)
    {
        // The zero count outlives a refill, so a 03 is recognised even when its two zeros were
        // loaded earlier.
        const bool isEmulationPreventionByte = (mNumZeros >= 2 && *mData == 3);
        if (*mData == 0)
            ++mNumZeros;
        else
            mNumZeros = 0;
        // An emulation-prevention byte is consumed without entering the reservoir.
        if (!isEmulationPreventionByte)
        {
            mReservoir = (mReservoir << 8) | *mData;
            ++i;
        }
        ++mData;
        --mSize;
    }
    mNumBitsLeft = 8 * i;
    // Returning here also avoids a shift by 32 below, which is undefined for a 32-bit value.
    if (i == 0)
        return false; // only emulation-prevention bytes were left
    mReservoir <<= 32 - mNumBitsLeft;
    return true;
}

} // namespace tarvik
