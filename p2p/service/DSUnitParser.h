// Cuts the byte stream of a DS server into its units: an 8-byte head (u16 type, u16 length L,
// u32 payload length P, little-endian) and the payload; a unit occupies L + 4 bytes. The payload is a
// piece of the device's own stream, handed on to onDSPayload unchanged.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/transport/IParser.h"

#include <cstdint>

namespace tarvik
{
class ZELKIO_EXPORT DSUnitParser : public IParser
{
public:
    static constexpr uint32_t kBufferBytes = 64 * 1024;
    static constexpr uint32_t kHeadBytes = 8;
    static constexpr uint32_t kTypeOffset = 0;
    static constexpr uint32_t kLengthOffset = 2;
    static constexpr uint32_t kPayloadLengthOffset = 4;

    DSUnitParser();
    ~DSUnitParser() override;

    // Where the owner reads the next bytes to; the buffer is emptied first when it is full or its
    // free count is out of range.
    uint8_t* getReadBuffer();

    // Units dropped because their payload length did not fit inside the unit (for diagnostics).
    uint32_t droppedUnits() const { return mDroppedUnits; }

protected:
    // The payload of one unit; the pointer is valid during the call only.
    virtual void onDSPayload(const uint8_t* payload, uint32_t length) = 0;

    int onParse(uint8_t* unit, uint32_t length) override;
    int handling(uint32_t* offset, uint32_t* remaining) override;

private:
    uint32_t mDroppedUnits = 0;
};
} // namespace tarvik
