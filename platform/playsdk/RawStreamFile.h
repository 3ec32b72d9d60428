// The layout of a local ".h264" recording: an Annex B elementary stream that any H.264 (or H.265)
// player reads whole. What our own player needs beside the pictures (the stream header, each
// frame's header with its time and key flag, the audio frames) travels in SEI NAL units of the
// "user data unregistered" kind under our own UUID, which other decoders pass over; each video
// frame's SEI is followed by the frame's access unit exactly as the device sent it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace playsdk::rawfile
{
// One of our SEI NAL units, 4-byte start code included, carrying dataType and bytes. hevc chooses
// the H.265 prefix-SEI form.
std::vector<uint8_t> MakeSei(bool hevc, int32_t dataType, const uint8_t* data, uint32_t length);

// Whether a file beginning with these bytes is in this layout.
bool StartsWithSei(const uint8_t* file, size_t length);

struct SeiUnit
{
    size_t start = 0; // first byte of the unit's start code
    size_t end = 0;   // just past the unit
    int32_t dataType = 0;
    std::vector<uint8_t> data;
};

// Every SEI unit of ours in a file, in order. The bytes between one unit's end and the next unit's
// start are the access unit of a video unit.
std::vector<SeiUnit> FindSeiUnits(const uint8_t* file, size_t length);
} // namespace playsdk::rawfile
