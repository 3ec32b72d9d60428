// Cuts whole KWMP packets out of a received byte stream. A zero length field counts as 4 bytes of
// filler; a length that could never fit the buffer makes the parser drop bytes up to the next plausible
// packet head. Subclasses handle each packet in onParse.
#pragma once

#include "kwmp_packet.h"

#include "p2p/foundation/Export.h"
#include "p2p/transport/IParser.h"

#include <cstdint>

namespace tarvik
{
class ZELKIO_EXPORT KWMPParser : public IParser
{
public:
    KWMPParser();
    explicit KWMPParser(uint32_t capacity);
    ~KWMPParser() override;

protected:
    // One whole packet, head included; non-zero keeps it and what follows in the buffer. Does nothing here.
    int onParse(uint8_t* packet, uint32_t size) override;
    int handling(uint32_t* position, uint32_t* length) override;
};
} // namespace tarvik
