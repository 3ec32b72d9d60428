#include "IParser.h"

#include "p2p/foundation/Log.h"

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
    if (offset != 0 && remaining != 0)
        std::memmove(mBuffer, mBuffer + offset, remaining);
    mDataSize = remaining;
    mFreeSize = mBufferSize - remaining;
    return int(mFreeSize);
}

} // namespace tarvik
