#include "CPlaneScaler.h"

#include "SimdState.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VISTREL_PLANE_SIMD 1
#endif

namespace
{
constexpr int kOne = CPlaneScaler::kOne;
constexpr int kShift = 6;
static_assert(1 << kShift == kOne);
constexpr int kRowPadding = 32; // a 16-byte load from the last source column stays in the row

// For every target sample: the source sample left of (or on) its centre and the weight of the one
// after it. Centres line up: target sample i covers (i + 0.5) * s / d - 0.5 in the source.
void Positions(int s, int d, std::vector<int>& index, std::vector<uint8_t>& weight)
{
    index.resize(size_t(d));
    weight.resize(size_t(d));
    for (int i = 0; i < d; ++i)
    {
        const int64_t centre = ((2 * int64_t(i) + 1) * s * kOne) / (2 * int64_t(d)) - kOne / 2;
        const int64_t p = std::max<int64_t>(0, centre);
        int left = int(p / kOne);
        int w = int(p % kOne);
        if (left >= s - 1)
        {
            left = s - 1;
            w = 0;
        }
        index[size_t(i)] = left;
        weight[size_t(i)] = uint8_t(w);
    }
}

inline uint8_t Blend(int a, int b, int w)
{
    return uint8_t((a * (kOne - w) + b * w + kOne / 2) >> kShift);
}

void BlendRowsPlain(const uint8_t* a, const uint8_t* b, int w, int n, uint8_t* out)
{
    for (int x = 0; x < n; ++x)
        out[x] = Blend(a[x], b[x], w);
}

#ifdef VISTREL_PLANE_SIMD
__attribute__((target("ssse3"))) void BlendRowsSsse3(const uint8_t* a, const uint8_t* b, int w, int n,
                                                     uint8_t* out)
{
    const __m128i weights = _mm_set1_epi16(int16_t((w << 8) | (kOne - w)));
    const __m128i round = _mm_set1_epi16(kOne / 2);
    int x = 0;
    for (; x + 16 <= n; x += 16)
    {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        __m128i lo = _mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), weights);
        __m128i hi = _mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), weights);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, round), kShift);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, round), kShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    BlendRowsPlain(a + x, b + x, w, n - x, out + x);
}

// Eight target samples per step from two quads (four samples each, one 16-byte load each), from quad
// `q` on; quads that do not fit a load are left to the plain code. Returns the first quad not done.
__attribute__((target("ssse3"))) int BlendColumnsSsse3(const uint8_t* row, int q, int quads, const int* base,
                                                       const uint8_t* simd, const uint8_t* shuffle,
                                                       const uint8_t* weights, uint8_t* out)
{
    const __m128i round = _mm_set1_epi16(kOne / 2);
    for (; q + 2 <= quads && simd[q] && simd[q + 1]; q += 2)
    {
        const __m128i lo =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[q])),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle + 16 * q)));
        const __m128i hi =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[q + 1])),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle + 16 * (q + 1))));
        // Pairs of the first quad in bytes 0-7, of the second in 8-15.
        const __m128i pairs = _mm_unpacklo_epi64(lo, hi);
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * q));
        __m128i sum = _mm_maddubs_epi16(pairs, w);
        sum = _mm_srli_epi16(_mm_add_epi16(sum, round), kShift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * q), _mm_packus_epi16(sum, sum));
    }
    return q;
}

// The same arithmetic 32 bytes at a time where the processor has AVX2 (VEX code, so no wait on the
// upper register halves either).
__attribute__((target("avx2"))) void BlendRowsAvx2(const uint8_t* a, const uint8_t* b, int w, int n,
                                                   uint8_t* out)
{
    const __m256i weights = _mm256_set1_epi16(int16_t((w << 8) | (kOne - w)));
    const __m256i round = _mm256_set1_epi16(kOne / 2);
    int x = 0;
    // Each 128-bit lane interleaves, blends and packs its own 16 bytes, so the bytes keep their order.
    for (; x + 32 <= n; x += 32)
    {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights);
        __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, round), kShift);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, round), kShift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    if (x + 16 <= n)
    {
        const __m128i w128 = _mm256_castsi256_si128(weights);
        const __m128i r128 = _mm256_castsi256_si128(round);
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        __m128i lo = _mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), w128);
        __m128i hi = _mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), w128);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, r128), kShift);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, r128), kShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
        x += 16;
    }
    BlendRowsPlain(a + x, b + x, w, n - x, out + x);
}

inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen target samples per step from four quads: quads q and q + 1 in the low lane, q + 2 and
// q + 3 in the high one. Returns the first quad not done.
__attribute__((target("avx2"))) int BlendColumnsAvx2(const uint8_t* row, int quads, const int* base,
                                                     const uint8_t* simd, const uint8_t* shuffle,
                                                     const uint8_t* weights, uint8_t* out)
{
    const __m256i round = _mm256_set1_epi16(kOne / 2);
    int q = 0;
    for (; q + 4 <= quads && simd[q] && simd[q + 1] && simd[q + 2] && simd[q + 3]; q += 4)
    {
        const __m256i srcA = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(row + base[q])),
                                                     Load16(row + base[q + 2]), 1);
        const __m256i srcB = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(row + base[q + 1])),
                                                     Load16(row + base[q + 3]), 1);
        const __m256i shA = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(shuffle + 16 * q)),
                                                    Load16(shuffle + 16 * (q + 2)), 1);
        const __m256i shB = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(shuffle + 16 * (q + 1))),
                                                    Load16(shuffle + 16 * (q + 3)), 1);
        const __m256i pairs =
            _mm256_unpacklo_epi64(_mm256_shuffle_epi8(srcA, shA), _mm256_shuffle_epi8(srcB, shB));
        // The weights of the four quads lie in that order already.
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * q));
        __m256i sum = _mm256_maddubs_epi16(pairs, w);
        sum = _mm256_srli_epi16(_mm256_add_epi16(sum, round), kShift);
        // Eight samples at the bottom of each lane; the two halves side by side.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * q), _mm256_castsi256_si128(packed));
    }
    return q;
}
#endif
} // namespace

void CPlaneScaler::Configure(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    if (srcWidth == m_srcWidth && srcHeight == m_srcHeight && dstWidth == m_dstWidth &&
        dstHeight == m_dstHeight)
        return;
    m_srcWidth = srcWidth;
    m_srcHeight = srcHeight;
    m_dstWidth = dstWidth;
    m_dstHeight = dstHeight;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
    {
        // Nothing to scale: Scale writes nothing.
        m_dstWidth = 0;
        m_dstHeight = 0;
        return;
    }
    Positions(srcWidth, dstWidth, m_xIndex, m_xWeight);
    Positions(srcHeight, dstHeight, m_yIndex, m_yWeight);
    m_row.assign(size_t(srcWidth) + kRowPadding, 0);
#ifdef VISTREL_PLANE_SIMD
    m_ssse3 = __builtin_cpu_supports("ssse3");
    m_avx2 = m_ssse3 && __builtin_cpu_supports("avx2");
#endif
    const int quads = dstWidth / 4;
    m_quadBase.assign(size_t(quads), 0);
    m_quadSimd.assign(size_t(quads), 0);
    m_quadShuffle.assign(size_t(quads) * 16, 0x80);
    m_quadWeights.assign(size_t(quads) * 8, 0);
    for (int q = 0; q < quads; ++q)
    {
        const int base = m_xIndex[size_t(q) * 4];
        const int last = m_xIndex[size_t(q) * 4 + 3] + 1;
        m_quadBase[size_t(q)] = base;
        m_quadSimd[size_t(q)] = last - base < 16;
        for (int k = 0; k < 4; ++k)
        {
            const int x = q * 4 + k;
            const int offset = std::min(m_xIndex[size_t(x)] - base, 14);
            m_quadShuffle[size_t(q) * 16 + 2 * k] = uint8_t(offset);
            m_quadShuffle[size_t(q) * 16 + 2 * k + 1] = uint8_t(offset + 1);
            m_quadWeights[size_t(q) * 8 + 2 * k] = uint8_t(kOne - m_xWeight[size_t(x)]);
            m_quadWeights[size_t(q) * 8 + 2 * k + 1] = m_xWeight[size_t(x)];
        }
    }
}

void CPlaneScaler::Scale(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride)
{
    ScaleRows(src, srcStride, dst, dstStride, m_ssse3);
}

void CPlaneScaler::ScalePlain(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride)
{
    ScaleRows(src, srcStride, dst, dstStride, false);
}

void CPlaneScaler::ScaleRow(const uint8_t* src, int srcStride, int row, uint8_t* out)
{
    if (!src || !out || row < 0 || row >= m_dstHeight || m_dstWidth <= 0)
        return;
    Row(src, srcStride, row, out, m_ssse3);
}

void CPlaneScaler::ScaleRows(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, bool simd)
{
    if (!src || !dst || m_dstWidth <= 0 || m_dstHeight <= 0)
        return;
    for (int y = 0; y < m_dstHeight; ++y)
        Row(src, srcStride, y, dst + size_t(y) * dstStride, simd);
}

void CPlaneScaler::Row(const uint8_t* src, int srcStride, int y, uint8_t* out, bool simd)
{
    uint8_t* row = m_row.data();
    const int top = m_yIndex[size_t(y)];
    const int w = m_yWeight[size_t(y)];
    const uint8_t* a = src + size_t(top) * srcStride;
    // The row below is read only with a weight, so the last row never reaches past the plane.
    const uint8_t* b = w ? a + srcStride : a;
    int x = 0;
#ifdef VISTREL_PLANE_SIMD
    if (simd)
    {
        const int quads = m_dstWidth / 4;
        int q = 0;
        if (m_avx2)
        {
            BlendRowsAvx2(a, b, w, m_srcWidth, row);
            q = BlendColumnsAvx2(row, quads, m_quadBase.data(), m_quadSimd.data(), m_quadShuffle.data(),
                                 m_quadWeights.data(), out);
        }
        else
        {
            simdstate::ClearAvxUpperHalves();
            BlendRowsSsse3(a, b, w, m_srcWidth, row);
        }
        q = BlendColumnsSsse3(row, q, quads, m_quadBase.data(), m_quadSimd.data(), m_quadShuffle.data(),
                              m_quadWeights.data(), out);
        x = 4 * q;
    }
    else
#endif
    {
        (void)simd;
        BlendRowsPlain(a, b, w, m_srcWidth, row);
    }
    for (; x < m_dstWidth; ++x)
    {
        const int left = m_xIndex[size_t(x)];
        out[x] = Blend(row[left], row[left + 1], m_xWeight[size_t(x)]);
    }
}
