// Scales one 8-bit picture plane (a Y, U or V plane of an I420 frame) to another size with two-tap
// bilinear filtering in both directions, sample centres aligned. The pane renderer scales the frame
// row by row with it, converting each row's colours while the row is in the cache: per target row
// one vertical blend of two source rows, then the horizontal blend, both in 32-byte SIMD steps where
// the processor has AVX2, 16-byte ones where it has SSSE3 (plain code otherwise, same results).
// Tables are built once per size pair, so a steady stream allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

class CPlaneScaler
{
public:
    // Builds the tables for one source and target size; nothing happens when they are those of the
    // last call. A size of 0 or less leaves nothing to scale (Scale then writes nothing).
    void Configure(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    // Source rows of `srcStride` bytes, target rows of `dstStride` bytes, sizes as configured.
    void Scale(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride);
    // The same without SIMD (for tests: both must give the same bytes).
    void ScalePlain(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride);
    // One target row (0 <= row < the target height) into `out` (the target width in bytes), so that
    // a caller can use each row while it is in the cache.
    void ScaleRow(const uint8_t* src, int srcStride, int row, uint8_t* out);

    // Weights are in 64ths.
    static constexpr int kOne = 64;

private:
    void ScaleRows(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, bool simd);
    void Row(const uint8_t* src, int srcStride, int row, uint8_t* out, bool simd);

    int m_srcWidth = 0;
    int m_srcHeight = 0;
    int m_dstWidth = 0;
    int m_dstHeight = 0;
    bool m_ssse3 = false;
    bool m_avx2 = false;
    // Per output column: left source column and weight of the one right of it; the same per row.
    std::vector<int> m_xIndex;
    std::vector<uint8_t> m_xWeight;
    std::vector<int> m_yIndex;
    std::vector<uint8_t> m_yWeight;
    // Per four output columns: the first source column read, whether the four fit one 16-byte
    // load, their byte shuffle (8 bytes, the other 8 zero) and weight pairs.
    std::vector<int> m_quadBase;
    std::vector<uint8_t> m_quadSimd;
    std::vector<uint8_t> m_quadShuffle; // 16 per quad
    std::vector<uint8_t> m_quadWeights; // 8 per quad
    std::vector<uint8_t> m_row;         // the vertical blend of one output row, padded for loads
};
