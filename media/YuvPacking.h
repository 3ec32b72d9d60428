// Packing of an I420 frame into the YUV surface formats of the DirectDraw renderer: UYVY, YUY2
// (packed, two pixels in four bytes) and YV12 (planar, V before U). Pure functions.
#pragma once

#include <cstdint>

// (Y, U, V, surface memory, surface pitch in bytes, width, height). The source planes are packed:
// Y rows of `width` bytes, U and V rows of width / 2 bytes.
using ColorConvertFn = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch,
                                int width, int height);

void PackUYVY(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
              int height);
void PackYUY2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
              int height);
void PackYV12(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
              int height);
