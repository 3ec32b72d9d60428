/*
 * Converts planar YUV pictures to B, G, R, 0xFF bytes row by row, in fixed-point arithmetic with
 * five fraction bits. Both public functions go through Convert and differ only in whether SIMD is
 * allowed. Within a row, control passes from the 32-pixel step to the 16-pixel step to the plain
 * loop, each starting at the pixel where the one before stopped. All three must round identically,
 * or a picture would show a seam where one hands over to the next, so a change to the arithmetic
 * in one belongs in the others too.
 */
#include "I420ToRgb32.h"

#include "SimdState.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Gates the intrinsics and the functions using them. On other processors HasSsse3 returns false
// and RowPlain converts whole rows.
#define VISTREL_RGB_SIMD 1
#endif

namespace
{
// Coefficients in Q15 (halved, and the blue one quartered, so that each fits 16 bits); the products
// keep five bits of fraction. The plain code repeats the SIMD rounding step for step.
constexpr int kVR = 26149; // 1.596027 / 2
constexpr int kUG = 6419;  // 0.391762 / 2
constexpr int kVG = 13320; // 0.812968 / 2
// Half of 2.017232 in Q15 would be 33050, past the signed 16-bit limit of 32767, hence the quarter
// here and the doubling after the multiplication.
constexpr int kUB = 16526; // 2.017232 / 4
// Luma as (Y * 256 * kYHi) >> 16 = Y * 1.164383 * 32, less 16 * 1.164383 * 32 for the black level
// (with the 16 that rounds the final shift by 5 already taken off).
constexpr int kYHi = 9539;
// Y 16 gives 596 before the offset and 16 after it, which shifts down to 0; Y 235 gives 8756 - 580
// = 8176, which shifts down to 255.
constexpr int kYOffset = 596 - 16;

// As _mm_mulhrs_epi16: (a * b + 2^14) >> 15.
inline int MulHrs(int a, int b)
{
    // The right shift rounds towards minus infinity, as the instruction does: 6400 * 26149 gives
    // 5107 and -6400 * 26149 gives -5107.
    return (a * b + (1 << 14)) >> 15;
}

// `v` carries the rounding of its last shift already.
inline uint8_t Clamp8(int v)
{
    // Negative sums stay negative through the shift and clamp to 0, matching the arithmetic shift
    // and unsigned saturating pack of the SIMD rows.
    return uint8_t(std::clamp(v >> 5, 0, 255));
}

// Example: Y 81, U 90, V 240 gives ys 2438 and a red term of 5720, so red is 8158 >> 5 = 254;
// green sums to 0 and blue to -16, which clamps to 0.
inline void Pixel(int y, int u, int v, uint8_t* out)
{
    const int ys = ((y * 256 * kYHi) >> 16) - kYOffset;
    // Six fraction bits here and a halved coefficient leave the product with five, the same scale
    // as ys. The range is -8192 to 8128.
    const int u6 = (u - 128) << 6;
    const int v6 = (v - 128) << 6;
    const int r = int16_t(ys + MulHrs(v6, kVR));
    const int g = int16_t(ys - MulHrs(u6, kUG) - MulHrs(v6, kVG));
    // Blue has the widest range of the three sums, about -8842 to 17119, so 16 bits hold every
    // result and the SIMD additions cannot wrap.
    const int b = int16_t(ys + 2 * MulHrs(u6, kUB));
    out[0] = Clamp8(b);
    out[1] = Clamp8(g);
    out[2] = Clamp8(r);
    out[3] = 0xFF;
}

void RowPlain(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int from, int width)
{
    // `x` counts from the start of the row, not from `from`, so the chroma index x / 2 stays right
    // when this finishes a row that SIMD began.
    for (int x = from; x < width; ++x)
        Pixel(y[x], u[x / 2], v[x / 2], out + 4 * x);
}

#ifdef VISTREL_RGB_SIMD
// 16 pixels per step from pixel `x` (even) on, the chroma terms computed once per chroma sample and
// then doubled out. Returns the first pixel not converted.
__attribute__((target("ssse3"))) int RowSsse3(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                              uint8_t* out, int x, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i kYv = _mm_set1_epi16(kYHi);
    const __m128i offset = _mm_set1_epi16(kYOffset);
    const __m128i kVRv = _mm_set1_epi16(kVR);
    const __m128i kUGv = _mm_set1_epi16(kUG);
    const __m128i kVGv = _mm_set1_epi16(kVG);
    const __m128i kUBv = _mm_set1_epi16(kUB);
    const __m128i alpha = _mm_set1_epi8(char(0xFF));
    // Only whole steps are taken, so the 16 luma and 8 chroma bytes loaded lie within the row; the
    // remainder is left to the caller.
    for (; x + 16 <= width; x += 16)
    {
        __m128i uu = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), zero);
        __m128i vv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), zero);
        uu = _mm_slli_epi16(_mm_sub_epi16(uu, c128), 6);
        vv = _mm_slli_epi16(_mm_sub_epi16(vv, c128), 6);
        const __m128i rv = _mm_mulhrs_epi16(vv, kVRv);
        // Both green terms are rounded separately before they are added, as in Pixel; rounding
        // their sum once could differ by one.
        const __m128i gc = _mm_add_epi16(_mm_mulhrs_epi16(uu, kUGv), _mm_mulhrs_epi16(vv, kVGv));
        __m128i bu = _mm_mulhrs_epi16(uu, kUBv);
        bu = _mm_add_epi16(bu, bu);
        const __m128i yb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        // Each luma byte in the high byte of a 16-bit lane: Y * 256.
        const __m128i ylo = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, yb), kYv), offset);
        const __m128i yhi = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, yb), kYv), offset);
        // Unpacking a chroma term with itself gives each sample to two neighbouring pixels; the
        // pack then saturates to 0-255.
        const __m128i r = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(ylo, _mm_unpacklo_epi16(rv, rv)), 5),
                                           _mm_srai_epi16(_mm_add_epi16(yhi, _mm_unpackhi_epi16(rv, rv)), 5));
        const __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_sub_epi16(ylo, _mm_unpacklo_epi16(gc, gc)), 5),
                                           _mm_srai_epi16(_mm_sub_epi16(yhi, _mm_unpackhi_epi16(gc, gc)), 5));
        const __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(ylo, _mm_unpacklo_epi16(bu, bu)), 5),
                                           _mm_srai_epi16(_mm_add_epi16(yhi, _mm_unpackhi_epi16(bu, bu)), 5));
        // Bytes are paired as B,G and R,0xFF, then the pairs are interleaved as 16-bit units to
        // form whole pixels.
        const __m128i bgLo = _mm_unpacklo_epi8(b, g);
        const __m128i bgHi = _mm_unpackhi_epi8(b, g);
        const __m128i raLo = _mm_unpacklo_epi8(r, alpha);
        const __m128i raHi = _mm_unpackhi_epi8(r, alpha);
        __m128i* o = reinterpret_cast<__m128i*>(out + 4 * x);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLo, raLo));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, raLo));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, raHi));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, raHi));
    }
    return x;
}

// The same arithmetic 32 pixels per step where the processor has AVX2. Every unpack and pack works
// within a 128-bit lane: the low lane holds pixels 0-7 and 8-15 of the step, the high one 16-31, each
// with its own chroma samples, and only the four stores put the lanes' pixels in order.
__attribute__((target("avx2"))) int RowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                            uint8_t* out, int width)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i kYv = _mm256_set1_epi16(kYHi);
    const __m256i offset = _mm256_set1_epi16(kYOffset);
    const __m256i kVRv = _mm256_set1_epi16(kVR);
    const __m256i kUGv = _mm256_set1_epi16(kUG);
    const __m256i kVGv = _mm256_set1_epi16(kVG);
    const __m256i kUBv = _mm256_set1_epi16(kUB);
    const __m256i alpha = _mm256_set1_epi8(char(0xFF));
    int x = 0;
    for (; x + 32 <= width; x += 32)
    {
        // Chroma samples 0-7 in the low lane, 8-15 in the high one.
        __m256i uu = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2)));
        __m256i vv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2)));
        uu = _mm256_slli_epi16(_mm256_sub_epi16(uu, c128), 6);
        vv = _mm256_slli_epi16(_mm256_sub_epi16(vv, c128), 6);
        const __m256i rv = _mm256_mulhrs_epi16(vv, kVRv);
        const __m256i gc = _mm256_add_epi16(_mm256_mulhrs_epi16(uu, kUGv), _mm256_mulhrs_epi16(vv, kVGv));
        __m256i bu = _mm256_mulhrs_epi16(uu, kUBv);
        bu = _mm256_add_epi16(bu, bu);
        const __m256i yb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
        // In pixel order, ylo holds 0-7 and 16-23, yhi 8-15 and 24-31. The in-lane chroma unpacks
        // below split the same way, so luma and chroma line up without a permute.
        const __m256i ylo = _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, yb), kYv), offset);
        const __m256i yhi = _mm256_sub_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, yb), kYv), offset);
        const __m256i r =
            _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(ylo, _mm256_unpacklo_epi16(rv, rv)), 5),
                                _mm256_srai_epi16(_mm256_add_epi16(yhi, _mm256_unpackhi_epi16(rv, rv)), 5));
        const __m256i g =
            _mm256_packus_epi16(_mm256_srai_epi16(_mm256_sub_epi16(ylo, _mm256_unpacklo_epi16(gc, gc)), 5),
                                _mm256_srai_epi16(_mm256_sub_epi16(yhi, _mm256_unpackhi_epi16(gc, gc)), 5));
        const __m256i b =
            _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(ylo, _mm256_unpacklo_epi16(bu, bu)), 5),
                                _mm256_srai_epi16(_mm256_add_epi16(yhi, _mm256_unpackhi_epi16(bu, bu)), 5));
        const __m256i bgLo = _mm256_unpacklo_epi8(b, g);
        const __m256i bgHi = _mm256_unpackhi_epi8(b, g);
        const __m256i raLo = _mm256_unpacklo_epi8(r, alpha);
        const __m256i raHi = _mm256_unpackhi_epi8(r, alpha);
        // Pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27 and 12-15 | 28-31.
        const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo);
        const __m256i p1 = _mm256_unpackhi_epi16(bgLo, raLo);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi);
        const __m256i p3 = _mm256_unpackhi_epi16(bgHi, raHi);
        __m256i* o = reinterpret_cast<__m256i*>(out + 4 * x);
        // 0x20 joins the low lanes of two registers and 0x31 the high ones, so the stores write
        // pixels 0-7, 8-15, 16-23 and 24-31.
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    return x;
}
#endif

void Convert(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, uint8_t* dst,
             int dstStride, int width, int height, bool simd)
{
    // A missing plane or an empty size leaves the destination untouched.
    if (!y || !u || !v || !dst || width <= 0 || height <= 0)
        return;
#ifdef VISTREL_RGB_SIMD
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (simd && !avx2)
        simdstate::ClearAvxUpperHalves();
#endif
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* yr = y + size_t(row) * yStride;
        // Rows 0 and 1 read chroma row 0, rows 2 and 3 row 1; with an odd height the last luma row
        // has a chroma row to itself.
        const uint8_t* ur = u + size_t(row / 2) * uvStride;
        const uint8_t* vr = v + size_t(row / 2) * uvStride;
        uint8_t* out = dst + size_t(row) * dstStride;
        int x = 0;
#ifdef VISTREL_RGB_SIMD
        if (simd)
            x = RowSsse3(yr, ur, vr, out, avx2 ? RowAvx2(yr, ur, vr, out, width) : 0, width);
#else
        (void)simd;
#endif
        RowPlain(yr, ur, vr, out, x, width);
    }
}

bool HasSsse3()
{
#ifdef VISTREL_RGB_SIMD
    // The processor is asked once, on the first call, and the answer is kept for later pictures.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}
} // namespace

void I420ToRgb32(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                 uint8_t* dst, int dstStride, int width, int height)
{
    Convert(y, yStride, u, v, uvStride, dst, dstStride, width, height, HasSsse3());
}

void I420ToRgb32Plain(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                      uint8_t* dst, int dstStride, int width, int height)
{
    Convert(y, yStride, u, v, uvStride, dst, dstStride, width, height, false);
}
