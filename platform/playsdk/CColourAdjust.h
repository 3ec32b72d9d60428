// Picture adjustments of PlayApi_SetColor on a planar 4:2:0 picture. Each value runs 0..128 with
// 64 neutral: brightness shifts the luma, contrast stretches it around mid-grey, saturation scales
// the chroma and hue turns it (64 steps for half a turn).
#pragma once

#include <cstdint>

namespace playsdk
{

constexpr int kColourNeutral = 64;

bool IsNeutralColour(int brightness, int contrast, int saturation, int hue);
// Planes of width x height (Y) and width / 2 x height / 2 (U, V), rows `strides` bytes apart.
void AdjustColour(uint8_t* const planes[3], const int strides[3], int width, int height, int brightness,
                  int contrast, int saturation, int hue);

} // namespace playsdk
