// An MPEG-4 ES descriptor: parsed once from a private copy of its bytes; every field is checked
// against the bytes there are.
#pragma once

#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{

class ZELKIO_EXPORT ESDS
{
public:
    ESDS(const void* data, size_t size);
    ~ESDS();

    // 0 when parsed, -19 before, -1007 for malformed data.
    status_t InitCheck() const;
    status_t getObjectTypeIndication(uint8_t* objectTypeIndication) const;
    // Points into the private copy.
    status_t getCodecSpecificInfo(const void** data, size_t* size) const;

private:
    enum
    {
        kTag_ESDescriptor = 0x03,
        kTag_DecoderConfigDescriptor = 0x04,
        kTag_DecoderSpecificInfo = 0x05
    };

    uint8_t* mData;
    size_t mSize;
    status_t mInitCheck;
    size_t mDecoderSpecificOffset;
    size_t mDecoderSpecificLength;
    uint8_t mObjectTypeIndication;

    status_t skipDescriptorHeader(size_t offset, size_t size, uint8_t* tag, size_t* data_offset,
                                  size_t* data_size) const;
    status_t parse();
    status_t parseESDescriptor(size_t offset, size_t size);
    status_t parseDecoderConfigDescriptor(size_t offset, size_t size);

    ESDS(const ESDS&) = delete;
    ESDS& operator=(const ESDS&) = delete;
};

} // namespace tarvik
