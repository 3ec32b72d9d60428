#include "KWMPParser.h"

#include "p2p/foundation/Utils.h"

namespace tarvik
{
KWMPParser::KWMPParser() = default;

KWMPParser::KWMPParser(uint32_t capacity) : IParser(capacity)
{
}

KWMPParser::~KWMPParser() = default;

int KWMPParser::onParse(uint8_t*, uint32_t)
{
    return 0;
}

int KWMPParser::handling(uint32_t* position, uint32_t* length)
{
    uint32_t start = *position;
    uint32_t left = *length;
    while (left > kKwmpHeadSize)
    {
        uint8_t* p = mBuffer + start;
        const uint32_t packetLength = U32_AT(p);
        if (packetLength == 0)
        {
            start += 4;
            left -= 4;
            continue;
        }
        if (packetLength >= mBufferSize)
        {
            unsigned int skip = 0;
            findKWMPHead(&skip, mBufferSize, p, left);
            // A length equal to the capacity followed by a zero word looks plausible to the search but
            // can never fit: always move on, or the walk would stand still for ever.
            if (skip == 0)
                skip = 1;
            if (skip > left)
                skip = left;
            start += skip;
            left -= skip;
            continue;
        }
        const uint32_t packetSize = packetLength + 4;
        if (left < packetSize)
            break;
        if (onParse(p, packetSize) != 0)
            break;
        start += packetSize;
        left -= packetSize;
    }
    *position = start;
    *length = left;
    return 0;
}
} // namespace tarvik
