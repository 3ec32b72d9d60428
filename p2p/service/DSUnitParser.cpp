#include "DSUnitParser.h"

#include "p2p/foundation/Log.h"

namespace tarvik
{
namespace
{
uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
} // namespace

DSUnitParser::DSUnitParser() : IParser(kBufferBytes)
{
}

DSUnitParser::~DSUnitParser() = default;

uint8_t* DSUnitParser::getReadBuffer()
{
    if (mFreeSize == 0 || mFreeSize > kBufferBytes)
        resetDataBuffer();
    return getFreeBuffer();
}

int DSUnitParser::handling(uint32_t* offset, uint32_t* remaining)
{
    while (*remaining > kHeadBytes)
    {
        const uint8_t* unit = mBuffer + *offset;
        const uint32_t unitBytes = uint32_t(le16(unit + kLengthOffset)) + 4;
        if (unitBytes >= mBufferSize)
        {
            resetDataBuffer();
            *offset = 0;
            *remaining = 0;
            return -1;
        }
        if (unitBytes > *remaining)
            break;
        if (onParse(mBuffer + *offset, unitBytes) != 0)
            break;
        *offset += unitBytes;
        *remaining -= unitBytes;
    }
    return 0;
}

int DSUnitParser::onParse(uint8_t* unit, uint32_t length)
{
    // The payload must lie inside its unit: a unit shorter than its head, or a payload length beyond
    // the unit, would hand on bytes of the next units or of stale buffer contents.
    // The payload length is read only from a unit that holds its whole head.
    if (length < kHeadBytes)
    {
        ++mDroppedUnits;
        __android_log_print(ANDROID_LOG_ERROR, "ConnChannelDS",
                            "unit of %u bytes, shorter than its head, dropped", length);
        return 0;
    }
    const uint32_t payloadBytes = le32(unit + kPayloadLengthOffset);
    if (payloadBytes > length - kHeadBytes)
    {
        ++mDroppedUnits;
        __android_log_print(ANDROID_LOG_ERROR, "ConnChannelDS", "unit of %u bytes with payload %u dropped",
                            length, payloadBytes);
        return 0;
    }
    if (payloadBytes > 0)
        onDSPayload(unit + kHeadBytes, payloadBytes);
    return 0;
}
} // namespace tarvik
