// Writes one packed I420 picture as a JPEG or BMP file (snapshots of PlayApi_CatchPic).
#pragma once

#include <cstdint>
#include <string>

namespace playsdk
{

bool WriteJpeg(const std::string& path, const uint8_t* i420, int width, int height);
bool WriteBmp(const std::string& path, const uint8_t* i420, int width, int height);

} // namespace playsdk
