// Parsers of H.264 byte streams and parameter sets, MPEG audio frame headers and MPEG-4 video object
// layer headers, and builders of codec configuration records. Whatever the input, nothing outside the
// given data is read; malformed input gives the failure result.
#pragma once

#include "p2p/foundation/ABitReader.h"
#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/MetaData.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{

// Exp-Golomb codes.
ZELKIO_EXPORT unsigned parseUE(ABitReader* br);
ZELKIO_EXPORT signed parseSE(ABitReader* br);
ZELKIO_EXPORT void skipScalingList(ABitReader* br, size_t sizeOfScalingList);

// The next unit of an Annex B byte stream: 0 with the unit, -11 when no complete unit is there yet,
// -1007 when the data does not begin with a start code.
ZELKIO_EXPORT status_t getNextNALUnit(const uint8_t** _data, size_t* _size, const uint8_t** nalStart,
                                      size_t* nalSize, bool startCodeFollows = false);

// A copy of the first unit of the type, or null.
ZELKIO_EXPORT sp<ABuffer> FindNAL(const uint8_t* data, size_t size, unsigned nalType);
ZELKIO_EXPORT bool IsIDR(const sp<ABuffer>& accessUnit);
ZELKIO_EXPORT bool IsAVCReferenceFrame(const sp<ABuffer>& accessUnit);
ZELKIO_EXPORT const char* AVCProfileToString(uint8_t profile);

// Width and height (and the sample aspect ratio, 0 : 0 when not stated) of a sequence parameter set.
ZELKIO_EXPORT void FindAVCDimensions(const sp<ABuffer>& seqParamSet, int32_t* width, int32_t* height,
                                     int32_t* sarWidth = nullptr, int32_t* sarHeight = nullptr);
// The "avcc" metadata of an access unit, or null without sequence and picture parameter sets.
ZELKIO_EXPORT sp<MetaData> MakeAVCCodecSpecificData(const sp<ABuffer>& accessUnit);

// Null for a sampling frequency index above 11.
ZELKIO_EXPORT sp<MetaData> MakeAACCodecSpecificData(unsigned profile, unsigned sampling_freq_index,
                                                    unsigned channel_configuration);

ZELKIO_EXPORT bool GetMPEGAudioFrameSize(uint32_t header, size_t* frame_size,
                                         int* out_sampling_rate = nullptr, int* out_channels = nullptr,
                                         int* out_bitrate = nullptr, int* out_num_samples = nullptr);

ZELKIO_EXPORT bool ExtractDimensionsFromVOLHeader(const uint8_t* data, size_t size, int32_t* width,
                                                  int32_t* height);

} // namespace tarvik
