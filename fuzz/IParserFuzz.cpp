// IParser's unit cutting, with a parser whose units carry a 16-bit length (header included) and that
// refuses some units: the input is cut into reads of sizes taken from the input itself.
#include "p2p/transport/IParser.h"

#include <algorithm>
#include <cstring>

namespace
{
class FuzzParser : public tarvik::IParser
{
public:
    explicit FuzzParser(uint32_t size) : IParser(size) {}
    bool refuse = false;

protected:
    int onParse(uint8_t* unit, uint32_t length) override
    {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i)
            sum = uint8_t(sum + unit[i]); // every byte of the unit must be readable
        return refuse && (unit[length - 1] & 1) ? 1 : 0;
    }
    int handling(uint32_t* offset, uint32_t* remaining) override
    {
        while (*remaining >= 2)
        {
            const uint32_t length = uint32_t(mBuffer[*offset]) | uint32_t(mBuffer[*offset + 1]) << 8;
            if (length >= mBufferSize)
            {
                resetDataBuffer();
                return -1;
            }
            if (length < 2 || *remaining < length)
                break;
            if (onParse(mBuffer + *offset, length) != 0)
                break;
            *offset += length;
            *remaining -= length;
        }
        return 0;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    FuzzParser parser(64 + data[0]);
    parser.refuse = data[1] & 1;
    size_t pos = 2;
    while (pos < size)
    {
        const size_t chunk = std::min<size_t>(1 + data[pos] % 40, size - pos);
        ++pos;
        const size_t take = std::min(chunk, size - pos);
        const uint32_t room = parser.getFreeSize();
        if (room == 0)
            parser.resetDataBuffer();
        const size_t copy = std::min<size_t>(take, parser.getFreeSize());
        std::memcpy(parser.getFreeBuffer(), data + pos, copy);
        // Sometimes report more than was free, as a faulty owner would.
        const int reported = (data[pos - 1] & 0x80) ? int(copy) + 1 : int(copy);
        parser.handleDataBytes(reported);
        pos += take;
    }
    return 0;
}
