// The peer-to-peer library's H.264 functions over arbitrary byte streams: unit walking, unit search,
// IDR and reference tests, the sequence parameter set reader and the "avcc" record builder. Nothing
// outside the input may be read.
#include "p2p/foundation/avc_utils.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tarvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sp<ABuffer> input = ABuffer::CreateAsCopy(data, size);
    const uint8_t* cursor = input->data();
    size_t left = input->size();
    const uint8_t* unit;
    size_t unitSize;
    for (int i = 0; i < 1000 && getNextNALUnit(&cursor, &left, &unit, &unitSize, true) == NO_ERROR; ++i)
    {
        if (unit < input->data() || unit + unitSize > input->data() + input->size())
            __builtin_trap();
        if (unitSize > 0 && (unit[0] & 0x1f) == 7)
        {
            int32_t w, h, sw, sh;
            FindAVCDimensions(ABuffer::CreateAsCopy(unit, unitSize), &w, &h, &sw, &sh);
        }
    }
    FindNAL(input->data(), input->size(), 7);
    IsIDR(input);
    IsAVCReferenceFrame(input);
    MakeAVCCodecSpecificData(input);
    // The input as a bare sequence parameter set, too.
    int32_t w, h;
    FindAVCDimensions(input, &w, &h);
    return 0;
}
