// The peer-to-peer library's MPEG-4 ES descriptor parser over arbitrary bytes: the decoder-specific
// information it reports must lie within the descriptor.
#include "p2p/foundation/ESDS.h"

#include <cstddef>
#include <cstdint>

using namespace tarvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ESDS esds(data, size);
    const void* csd;
    size_t csdSize;
    if (esds.getCodecSpecificInfo(&csd, &csdSize) == NO_ERROR)
    {
        uint8_t oti;
        if (esds.getObjectTypeIndication(&oti) != NO_ERROR || csdSize > size)
            __builtin_trap();
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < csdSize; ++i)
            sum = sum + static_cast<const uint8_t*>(csd)[i];
    }
    return 0;
}
