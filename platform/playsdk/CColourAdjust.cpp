/*
 * Adjusts a planar picture in place. Brightness and contrast act on the luma through a lookup
 * table, while saturation and hue scale and rotate each chroma pair around 128. Each half runs
 * only when one of its two settings is off neutral.
 */
#include "CColourAdjust.h"

#include <algorithm>
#include <cmath>

namespace playsdk
{
namespace
{
constexpr int kColourMax = 128;

// Clamping comes before the cast, because a value such as 260 would otherwise wrap to 4.
uint8_t Clamp(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}
} // namespace

bool IsNeutralColour(int brightness, int contrast, int saturation, int hue)
{
    return brightness == kColourNeutral && contrast == kColourNeutral && saturation == kColourNeutral &&
           hue == kColourNeutral;
}

void AdjustColour(uint8_t* const planes[3], const int strides[3], int width, int height, int brightness,
                  int contrast, int saturation, int hue)
{
    if (!planes[0] || !planes[1] || !planes[2] || width <= 0 || height <= 0)
        return;
    brightness = std::clamp(brightness, 0, kColourMax);
    contrast = std::clamp(contrast, 0, kColourMax);
    saturation = std::clamp(saturation, 0, kColourMax);
    hue = std::clamp(hue, 0, kColourMax);
    if (brightness != kColourNeutral || contrast != kColourNeutral)
    {
        uint8_t table[256];
        // Contrast 96 and brightness 74 give a gain of 1.5 and a shift of 20, so luma 100 becomes
        // -28 * 1.5 + 128 + 20 = 106.
        const double gain = double(contrast) / kColourNeutral;
        const double shift = double(brightness - kColourNeutral) * 2.0;
        for (int y = 0; y < 256; ++y)
            table[y] = Clamp((y - 128) * gain + 128 + shift);
        for (int row = 0; row < height; ++row)
        {
            uint8_t* luma = planes[0] + size_t(row) * strides[0];
            for (int i = 0; i < width; ++i)
                luma[i] = table[luma[i]];
        }
    }
    if (saturation != kColourNeutral || hue != kColourNeutral)
    {
        const double gain = double(saturation) / kColourNeutral;
        // Hue 96 is a quarter turn: at neutral saturation the pair U 138, V 128 becomes U 128, V
        // 138.
        const double angle = double(hue - kColourNeutral) / kColourNeutral * M_PI;
        const double c = std::cos(angle) * gain;
        const double s = std::sin(angle) * gain;
        for (int row = 0; row < height / 2; ++row)
        {
            uint8_t* u = planes[1] + size_t(row) * strides[1];
            uint8_t* v = planes[2] + size_t(row) * strides[2];
            for (int i = 0; i < width / 2; ++i)
            {
                // Both old values are taken before either is overwritten, since each result
                // depends on both.
                const double cu = u[i] - 128.0;
                const double cv = v[i] - 128.0;
                u[i] = Clamp(cu * c - cv * s + 128);
                v[i] = Clamp(cu * s + cv * c + 128);
            }
        }
    }
}

} // namespace playsdk
