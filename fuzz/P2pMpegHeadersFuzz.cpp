// The peer-to-peer library's MPEG audio frame header and MPEG-4 video object layer readers over
// arbitrary bytes.
#include "p2p/foundation/avc_utils.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace tarvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 4 <= size && i < 64; ++i)
    {
        const uint32_t header =
            uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 | data[i + 3];
        size_t frameSize;
        int rate, channels, bitrate, samples;
        if (GetMPEGAudioFrameSize(header, &frameSize, &rate, &channels, &bitrate, &samples) &&
            (frameSize == 0 || rate <= 0 || (channels != 1 && channels != 2)))
            __builtin_trap();
    }
    // Exactly the input on the heap, so that a read beyond it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        copy[i] = data[i];
    int32_t width, height;
    ExtractDimensionsFromVOLHeader(copy.get(), size, &width, &height);
    return 0;
}
