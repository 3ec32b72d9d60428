// Reading the stream blocks that the device plugins hand to the play library (Kavo.h framing):
// stream headers, video access units and audio frames, each with its wall-clock time.
#pragma once

#include "Kavo.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace playsdk
{

enum class BlockKind
{
    Invalid,
    StreamHeader,
    Video,
    Audio
};

struct StreamBlock
{
    BlockKind kind = BlockKind::Invalid;
    int codec = KAVO_CODEC_NONE;
    bool keyFrame = false;
    int64_t wallClockMs = 0;
    int width = 0;  // video pixels; audio channels
    int height = 0; // video pixels; audio bits per sample
    int rate = 0;   // video frames per second; audio samples per second
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    Kavo_Stream_Header header{}; // for StreamHeader blocks
};

// Parses one block as PlayApi_InputData received it. A video block without a frame header is taken
// as a bare Annex B access unit (time and key flag then come from the caller and the NAL units).
StreamBlock ParseBlock(int32_t dataType, const uint8_t* data, uint32_t length);

// Whether an Annex B access unit holds an IDR/IRAP picture or parameter sets.
bool HasKeyNal(int codec, const uint8_t* data, uint32_t length);
// Guesses H.264 or H.265 from the first NAL unit of an Annex B access unit (KAVO_CODEC_NONE: unknown).
int GuessCodec(const uint8_t* data, uint32_t length);

// Builds a video or audio block (frame header + payload) as a plugin would send it. Inline, so that
// the tests and benchmarks that feed the library build their streams with it too.
inline std::vector<uint8_t> MakeFrameBlock(bool video, int codec, bool keyFrame, int64_t wallClockMs,
                                           int width, int height, int rate, uint32_t frameNumber,
                                           const uint8_t* payload, uint32_t length)
{
    Kavo_Frame_Header h{};
    h.magic = KAVO_FRAME_HEADER_MAGIC;
    h.headerSize = sizeof h;
    h.codec = uint8_t(codec);
    h.flags = keyFrame ? KAVO_FRAME_FLAG_KEY : 0;
    h.payloadLength = length;
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.rate = uint32_t(rate);
    h.frameNumber = frameNumber;
    h.wallClockMs = wallClockMs;
    std::vector<uint8_t> out(sizeof h + length);
    std::memcpy(out.data(), &h, sizeof h);
    if (length)
        std::memcpy(out.data() + sizeof h, payload, length);
    (void)video;
    return out;
}

// G.711 decoding to signed 16-bit PCM.
int16_t DecodeALaw(uint8_t code);
int16_t DecodeMuLaw(uint8_t code);

} // namespace playsdk
