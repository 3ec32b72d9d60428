/*
 * Keeps received bytes in one heap buffer and lets a subclass cut them into units. After each
 * accepted count, handling reports what it consumed and the rest moves to the front, so the next
 * read continues a partial unit. Between calls the held and free sizes add up to the buffer size.
 */
#include "IParser.h"

#include "p2p/foundation/Log.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvik
{
IParser::IParser() = default;

IParser::IParser(uint32_t size)
{
    setDataBuffer(size);
}

IParser::~IParser()
{
    std::free(mBuffer);
}

int IParser::setDataBuffer(uint32_t size)
{
    std::free(mBuffer);
    mBuffer = size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
    mDataSize = 0;
    mBufferSize = mBuffer ? size : 0;
    mFreeSize = mBufferSize;
    return size && !mBuffer ? -12 : 0;
}

int IParser::resetDataBuffer()
{
    mDataSize = 0;
    mFreeSize = mBufferSize;
    return int(mBufferSize);
}

int IParser::handleDataBytes(int n)
{
    // A negative count, such as a failed read, drops the held bytes silently; a count above the
    // free size is logged as well.
    if (n < 0 || uint32_t(n) > mFreeSize)
    {
        if (n >= 0)
            __android_log_print(ANDROID_LOG_ERROR, "IParser", "Increase \"handleDataByte\"");
        return resetDataBuffer();
    }
    mFreeSize -= uint32_t(n);
    mDataSize += uint32_t(n);
    uint32_t offset = 0;
    uint32_t remaining = mDataSize;
    const int result = handling(&offset, &remaining);
    if (result != 0)
        return result;
    // A subclass that reports more than it was given would move bytes from beyond the buffer.
    if (offset > mDataSize || remaining > mDataSize - offset)
        return resetDataBuffer();
    // With 100 bytes held in a 256-byte buffer and 60 consumed, the last 40 move to offset 0 and
    // 216 become free. The two ranges can overlap, hence memmove.
    if (offset != 0 && remaining != 0)
        std::memmove(mBuffer, mBuffer + offset, remaining);
    mDataSize = remaining;
    mFreeSize = mBufferSize - remaining;
    return int(mFreeSize);
}


void hexdump(const void* data, int length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The 64-bit offset cannot overflow when length is close to the largest int.
    for (int64_t offset = 0; bytes != nullptr && offset < length; offset += 16)
    {
        std::printf("0x%04x  ", unsigned(offset));
        for (int i = 0; i < 16; ++i)
        {
            if (offset + i < length)
                std::printf("%02x ", bytes[offset + i]);
            else
                std::printf("   ");
            if (i == 7)
                std::printf(" ");
        }
        std::printf(" ");
        for (int i = 0; i < 16 && offset + i < length; ++i)
        {
            const unsigned char c = bytes[offset + i];
            std::putchar(std::isprint(c) ? c : '.');
        }
        std::printf("\n");
    }
}

} // namespace tarvik
