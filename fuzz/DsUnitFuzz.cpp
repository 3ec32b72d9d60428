// The DS server's unit framing as the data channel reads it: the input is cut into reads of sizes taken
// from the input itself. Every payload handed on must lie inside the bytes received.
#include "p2p/service/DSUnitParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
class FuzzDS : public tarvik::DSUnitParser
{
protected:
    void onDSPayload(const uint8_t* payload, uint32_t length) override
    {
        const uint8_t* end = getBuffer() + getDataSize();
        if (payload < getBuffer() || payload + length > end)
            std::abort();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i)
            sum = uint8_t(sum + payload[i]);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDS parser;
    size_t pos = 0;
    while (pos < size)
    {
        const size_t chunk = 1 + size_t(data[pos]) * 7 % 300;
        ++pos;
        const size_t take = std::min(chunk, size - pos);
        uint8_t* to = parser.getReadBuffer();
        const size_t copy = std::min<size_t>(take, parser.getFreeSize());
        std::memcpy(to, data + pos, copy);
        parser.handleDataBytes(int(copy));
        pos += take;
    }
    return 0;
}
