// Test streams made with libavcodec's encoders: a moving pattern encoded as H.264 or H.265 and
// wrapped in the plugins' block format, as a device plugin would hand it to the play library.
#pragma once

#include "Kavo.h"

#include <cstdint>
#include <vector>

struct TestBlock
{
    int32_t dataType = 0;
    std::vector<uint8_t> bytes; // header + payload
    bool keyFrame = false;
    int64_t wallClockMs = 0;
};

struct TestStreamSpec
{
    int codec = KAVO_CODEC_H264;
    int width = 176;
    int height = 144;
    int frames = 10;
    int gop = 5;
    int fps = 25;
    int64_t startMs = 1704443415000; // a fixed wall-clock time
    bool audio = false;              // one G.711 A-law block after every picture
};

// The stream header block, then one block per encoded picture (and audio block). Empty when the
// encoder is missing.
std::vector<TestBlock> MakeTestStream(const TestStreamSpec& spec);
// Luma value of the pattern at (x, y) of picture n.
uint8_t PatternLuma(int n, int x, int y);
bool EncoderAvailable(int codec);
