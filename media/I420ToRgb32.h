// Colour conversion of an I420 picture to the 32-bit pixels a QImage of Format_RGB32 holds
// (0xffRRGGBB), with the coefficients of ITU-R BT.601 for limited-range video, as libswscale's
// default: Y 16 is black, 235 white, U and V 128 no colour. Each chroma sample colours two by two
// pixels. 32 pixels per SIMD step where the processor has AVX2, 16 where it has SSSE3; the plain code
// gives the same bytes.
#pragma once

#include <cstdint>

// Planes of `width` x `height` (U and V of (width + 1) / 2 x (height + 1) / 2), strides in bytes.
void I420ToRgb32(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                 uint8_t* dst, int dstStride, int width, int height);
// The same without SIMD (for tests).
void I420ToRgb32Plain(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                      uint8_t* dst, int dstStride, int width, int height);
