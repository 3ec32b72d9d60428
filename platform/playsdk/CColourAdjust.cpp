#include "CColourAdjust.h"

#include <algorithm>
#include <cmath>

namespace playsdk
{
namespace
{
constexpr int kColourMax = 128;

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

void AdjustColour(uint8_t* i420, int width, int height, int brightness, int contrast, int saturation, int hue)
{
    if (!i420 || width <= 0 || height <= 0)
        return;
    brightness = std::clamp(brightness, 0, kColourMax);
    contrast = std::clamp(contrast, 0, kColourMax);
    saturation = std::clamp(saturation, 0, kColourMax);
    hue = std::clamp(hue, 0, kColourMax);
    if (brightness != kColourNeutral || contrast != kColourNeutral)
    {
        uint8_t table[256];
        const double gain = double(contrast) / kColourNeutral;
        const double shift = double(brightness - kColourNeutral) * 2.0;
        for (int y = 0; y < 256; ++y)
            table[y] = Clamp((y - 128) * gain + 128 + shift);
        uint8_t* luma = i420;
        const size_t n = size_t(width) * height;
        for (size_t i = 0; i < n; ++i)
            luma[i] = table[luma[i]];
    }
    if (saturation != kColourNeutral || hue != kColourNeutral)
    {
        const double gain = double(saturation) / kColourNeutral;
        const double angle = double(hue - kColourNeutral) / kColourNeutral * M_PI;
        const double c = std::cos(angle) * gain;
        const double s = std::sin(angle) * gain;
        uint8_t* u = i420 + size_t(width) * height;
        uint8_t* v = u + size_t(width / 2) * (height / 2);
        const size_t n = size_t(width / 2) * (height / 2);
        for (size_t i = 0; i < n; ++i)
        {
            const double cu = u[i] - 128.0;
            const double cv = v[i] - 128.0;
            u[i] = Clamp(cu * c - cv * s + 128);
            v[i] = Clamp(cu * s + cv * c + 128);
        }
    }
}

} // namespace playsdk
