// Picture adjustments of PlayApi_SetColor on a packed I420 picture. Each value runs 0..128 with
// 64 neutral: brightness shifts the luma, contrast stretches it around mid-grey, saturation scales
// the chroma and hue turns it (64 steps for half a turn).
#pragma once

#include <cstdint>

namespace playsdk
{

constexpr int kColourNeutral = 64;

bool IsNeutralColour(int brightness, int contrast, int saturation, int hue);
void AdjustColour(uint8_t* i420, int width, int height, int brightness, int contrast, int saturation,
                  int hue);

} // namespace playsdk
