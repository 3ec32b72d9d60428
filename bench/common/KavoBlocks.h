// Video frame blocks (frame header + payload) as a device plugin hands them to the client, for the
// streams the benchmarks feed.
#pragma once

#include <Kavo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace KavoBlocks
{
inline std::vector<uint8_t> VideoFrame(int codec, bool key, int width, int height, int rate,
                                       uint32_t frameNumber, int64_t wallClockMs, const uint8_t* payload,
                                       size_t length)
{
    Kavo_Frame_Header f{};
    f.magic = KAVO_FRAME_HEADER_MAGIC;
    f.headerSize = sizeof f;
    f.codec = uint8_t(codec);
    f.flags = key ? KAVO_FRAME_FLAG_KEY : 0;
    f.payloadLength = uint32_t(length);
    f.width = uint16_t(width);
    f.height = uint16_t(height);
    f.rate = uint32_t(rate);
    f.frameNumber = frameNumber;
    f.wallClockMs = wallClockMs;
    std::vector<uint8_t> block(sizeof f + length);
    std::memcpy(block.data(), &f, sizeof f);
    if (length)
        std::memcpy(block.data() + sizeof f, payload, length);
    return block;
}
} // namespace KavoBlocks
