// Picks apart H.264, AAC, MPEG audio and MPEG-4 visual headers, and packs codec configuration into
// MetaData. H.264 byte streams go through getNextNALUnit, which moves a cursor from unit to unit;
// FindNAL, IsIDR and IsAVCReferenceFrame are loops around it. MakeAVCCodecSpecificData joins the
// pieces: it finds the two parameter sets, has FindAVCDimensions decode the first, and copies both
// into one configuration record. Header fields are read strictly in stream order, so a read whose
// result is dropped still positions the next one. Nothing is kept between calls; the static data
// are constant tables.
#define LOG_TAG "avc_utils"

#include "avc_utils.h"

#include "ADebug.h"

#include <cstring>

namespace tarvik
{

namespace
{
// Bits read only while the data lasts: a parser over malformed input sees zeros and a failure flag
// instead of reading past the end.
struct BoundedBits
{
    explicit BoundedBits(ABitReader* reader) : br(reader) {}
    // A request is met whole or not at all: with 5 bits left, get(8) drops those five, sets the
    // flag and returns 0. Callers can therefore read a run of fields and test the flag once at the
    // end.
    uint32_t get(size_t n)
    {
        if (n > br->numBitsLeft())
        {
            failed = true;
            // Draining the reader makes later non-empty reads fail too, instead of resuming in the
            // middle of a field.
            br->skipBits(br->numBitsLeft());
            return 0;
        }
        return br->getBits(n);
    }
    // Works through get(), so running out of data sets the flag here as well. Long skips are cut
    // into pieces of at most 32 bits, the width of get()'s result.
    void skip(size_t n)
    {
        while (n > 32)
        {
            get(32);
            n -= 32;
        }
        get(n);
    }
    // Unsigned Exp-Golomb: n zero bits, a one, then n more bits, giving suffix + 2^n - 1. For
    // 00101, n is 2 and the suffix is 1, so the result is 1 + 4 - 1 = 4. A failure also returns 0,
    // which only the flag tells apart from a coded 0.
    unsigned ue()
    {
        unsigned zeros = 0;
        for (;;)
        {
            // Stops at 32 zeros, since 1u << 32 would be undefined; 31 zeros still give a value
            // that fits 32 bits.
            if (br->numBitsLeft() == 0 || zeros > 31)
            {
                failed = true;
                return 0;
            }
            if (br->getBits(1))
                break;
            ++zeros;
        }
        if (zeros > br->numBitsLeft())
        {
            failed = true;
            br->skipBits(br->numBitsLeft());
            return 0;
        }
        return (zeros ? br->getBits(zeros) : 0) + (1u << zeros) - 1;
    }
    // Maps the codes 1, 2, 3, 4 to 1, -1, 2, -2: odd codes are positive, even ones zero or
    // negative.
    int se()
    {
        const unsigned k = ue();
        return (k & 1) ? int((k + 1) / 2) : -int(k / 2);
    }

    // Borrowed, not owned. FindAVCDimensions also hands the same reader to skipScalingList, so
    // both see one position.
    ABitReader* br;
    // Never cleared once set, so a single test covers all the reads before it.
    bool failed = false;
};

// Returns the address of the 01 byte, not of the zeros before it; getNextNALUnit subtracts 2 to
// get back to the first zero. Starting at index 2 keeps the look-back inside the data, and fewer
// than three bytes give null.
const uint8_t* findStartCode(const uint8_t* data, size_t size)
{
    for (size_t i = 2; i < size; ++i)
        if (data[i] == 0x01 && data[i - 1] == 0x00 && data[i - 2] == 0x00)
            return data + i;
    return nullptr;
}
} // namespace

// The same code as BoundedBits::ue, but with no failure flag: when data runs out, the missing
// suffix counts as zero. For example, 001 at the very end yields (1 << 2) - 1 = 3 and leaves the
// reader empty.
unsigned parseUE(ABitReader* br)
{
    unsigned numZeroes = 0;
    while (br->numBitsLeft() > 0 && br->getBits(1) == 0)
        ++numZeroes;
    if (numZeroes > 31)
        numZeroes = 31; // beyond 32 bits the value is not meaningful
    if (numZeroes > br->numBitsLeft())
    {
        br->skipBits(br->numBitsLeft());
        return (1u << numZeroes) - 1;
    }
    const unsigned x = numZeroes ? br->getBits(numZeroes) : 0;
    return x + (1u << numZeroes) - 1;
}

signed parseSE(ABitReader* br)
{
    const unsigned codeNum = parseUE(br);
    return (codeNum & 1) ? signed((codeNum + 1) / 2) : -signed(codeNum / 2);
}

// Reads the list only to move past it. Each delta is added to the previous scale modulo 256. Once
// the result is 0, the remaining entries take no bits: a first delta of -8 gives (8 - 8 + 256) %
// 256 = 0, and the list ends after that one code. Data that ends inside the list raises no flag
// here, but the caller's next BoundedBits read finds no bits and fails.
void skipScalingList(ABitReader* br, size_t sizeOfScalingList)
{
    size_t lastScale = 8;
    size_t nextScale = 8;
    for (size_t j = 0; j < sizeOfScalingList; ++j)
    {
        if (nextScale != 0)
        {
            const signed delta_scale = parseSE(br);
            // Wide arithmetic: a malformed delta may be far outside -128..127.
            const int64_t sum = (int64_t(lastScale) + delta_scale + 256) % 256;
            // The remainder takes the sign of the sum in C++, so a large negative delta needs 256
            // added to land in 0..255.
            nextScale = size_t(sum < 0 ? sum + 256 : sum);
        }
        lastScale = (nextScale == 0) ? lastScale : nextScale;
    }
}

// Hands out the next unit without its start code and moves the caller's cursor to the following
// start code. The unit points into the caller's bytes and lives only as long as they do. On an
// error the cursor stays where it was and the unit is null with size 0. For 00 00 01 67 42 00 00
// 01 68 CE the unit is 67 42 and the cursor is left on the last five bytes.
status_t getNextNALUnit(const uint8_t** _data, size_t* _size, const uint8_t** nalStart, size_t* nalSize,
                        bool startCodeFollows)
{
    const uint8_t* data = *_data;
    size_t size = *_size;
    *nalStart = nullptr;
    *nalSize = 0;
    // An exhausted cursor is null with size 0, so this test must come before any byte is read; it
    // is also what ends the callers' loops.
    if (size == 0)
        return ERROR_NEED_MORE_DATA;

    // The start code: at least two zero bytes, then a one byte.
    size_t offset = 0;
    // Accepts any number of zeros from two up, which covers both the three-byte and the four-byte
    // start code.
    while (offset < size && data[offset] == 0x00)
        ++offset;
    if (offset == size)
        return ERROR_NEED_MORE_DATA;
    if (data[offset] != 0x01 || offset < 2)
        return ERROR_MALFORMED;
    ++offset;
    const size_t startOffset = offset;

    const uint8_t* next = findStartCode(data + startOffset, size - startOffset);
    size_t endOffset;
    if (next == nullptr)
    {
        // Without a following start code the unit may be incomplete. A caller with the whole
        // buffer passes true for startCodeFollows and has the end of the data taken as the end of
        // the unit.
        if (!startCodeFollows)
            return ERROR_NEED_MORE_DATA;
        endOffset = size;
        offset = size;
    }
    else
    {
        offset = size_t(next - data); // the one byte of the next start code
        endOffset = offset - 2;
    }
    // Trailing zero bytes belong to the next start code (a unit keeps at least one byte).
    while (endOffset > startOffset + 1 && data[endOffset - 1] == 0x00)
        --endOffset;

    *nalStart = &data[startOffset];
    *nalSize = endOffset - startOffset;
    // The cursor goes on only if at least two bytes follow the next start code's 01 byte;
    // otherwise it becomes null and the next call reports ERROR_NEED_MORE_DATA. Backing up by 2
    // puts it on the zeros, because each call expects a full start code.
    if (offset + 2 < size)
    {
        *_data = &data[offset - 2];
        *_size = size - offset + 2;
    }
    else
    {
        *_data = nullptr;
        *_size = 0;
    }
    return NO_ERROR;
}

// Returns a copy of the first unit of this type, header byte included, or null if there is none.
// The cursor is the function's own pair of parameters, so the caller's pointer does not move.
sp<ABuffer> FindNAL(const uint8_t* data, size_t size, unsigned nalType)
{
    const uint8_t* nalStart;
    size_t nalSize;
    // Two start codes in a row yield a unit of size 0, whose first byte already belongs to the
    // next start code; hence the size test before nalStart[0] is read. The low five bits of that
    // byte are the unit type.
    while (getNextNALUnit(&data, &size, &nalStart, &nalSize, true) == NO_ERROR)
        if (nalSize > 0 && (nalStart[0] & 0x1f) == nalType)
            return ABuffer::CreateAsCopy(nalStart, nalSize);
    return nullptr;
}

bool IsIDR(const sp<ABuffer>& buffer)
{
    const uint8_t* data = buffer->data();
    size_t size = buffer->size();
    const uint8_t* nalStart;
    size_t nalSize;
    while (getNextNALUnit(&data, &size, &nalStart, &nalSize, true) == NO_ERROR)
    {
        CHECK_GT(nalSize, 0u);
        // Keeps nalStart[0] from being read for an empty unit even where the check above lets
        // execution go on.
        if (nalSize == 0)
            return false;
        if ((nalStart[0] & 0x1f) == 5)
            return true;
    }
    return false;
}

// The first slice unit decides: type 5 (IDR) is a reference, and type 1 is one when its two
// nal_ref_idc bits are not zero. A first byte of 0x41 gives 2 and true, 0x01 gives 0 and false.
// Units of other types are passed over, and with no slice of type 1 or 5 the answer is true.
bool IsAVCReferenceFrame(const sp<ABuffer>& accessUnit)
{
    const uint8_t* data = accessUnit->data();
    size_t size = accessUnit->size();
    const uint8_t* nalStart;
    size_t nalSize;
    while (getNextNALUnit(&data, &size, &nalStart, &nalSize, true) == NO_ERROR)
    {
        CHECK_GT(nalSize, 0u);
        if (nalSize == 0)
            return false;
        const unsigned nalType = nalStart[0] & 0x1f;
        if (nalType == 5)
            return true;
        if (nalType == 1)
            return ((nalStart[0] >> 5) & 3) != 0;
    }
    return true;
}

const char* AVCProfileToString(uint8_t profile)
{
    switch (profile)
    {
    case 44:
        return "CAVLC 444 Intra";
    case 66:
        return "Baseline";
    case 77:
        return "Main";
    case 88:
        return "Extended";
    case 100:
        return "High";
    case 110:
        return "High 10";
    case 122:
        return "High 422";
    case 244:
        return "High 444";
    default:
        return "Unknown";
    }
}

// Expects the unit with its header byte and without a start code. Failure shows only as width and
// height of 0; the two aspect ratio pointers may be null.
void FindAVCDimensions(const sp<ABuffer>& seqParamSet, int32_t* width, int32_t* height, int32_t* sarWidth,
                       int32_t* sarHeight)
{
    *width = 0;
    *height = 0;
    if (sarWidth)
        *sarWidth = 0;
    if (sarHeight)
        *sarHeight = 0;
    if (seqParamSet->size() < 1)
        return;
    ABitReader reader(seqParamSet->data() + 1, seqParamSet->size() - 1);
    BoundedBits br(&reader);

    const unsigned profile_idc = br.get(8);
    br.skip(16);
    br.ue(); // seq_parameter_set_id
    unsigned chroma_format_idc = 1;
    // Only these profiles carry the chroma and scaling fields. For the others chroma_format_idc
    // keeps its default of 1 (4:2:0), which the cropping units below depend on.
    if (profile_idc == 100 || profile_idc == 110 || profile_idc == 122 || profile_idc == 244 ||
        profile_idc == 44 || profile_idc == 83 || profile_idc == 86)
    {
        chroma_format_idc = br.ue();
        if (chroma_format_idc == 3)
            br.skip(1); // separate_colour_plane_flag
        br.ue();        // bit_depth_luma_minus8
        br.ue();        // bit_depth_chroma_minus8
        br.skip(1);     // qpprime_y_zero_transform_bypass_flag
        if (br.get(1))  // seq_scaling_matrix_present_flag
        {
            for (size_t i = 0; i < 8 && !br.failed; ++i)
                if (br.get(1))
                    skipScalingList(&reader, i < 6 ? 16 : 64);
        }
    }
    br.ue(); // log2_max_frame_num_minus4
    const unsigned pic_order_cnt_type = br.ue();
    if (pic_order_cnt_type == 0)
    {
        br.ue();
    }
    else if (pic_order_cnt_type == 1)
    {
        br.get(1);
        br.se();
        br.se();
        const unsigned num_ref_frames_in_pic_order_cnt_cycle = br.ue();
        // The count comes from the stream and can be close to 2^32, so the loop also ends when the
        // bits do.
        for (unsigned i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && reader.numBitsLeft() > 0; ++i)
            br.se();
    }
    br.ue();   // max_num_ref_frames
    br.get(1); // gaps_in_frame_num_value_allowed_flag
    const unsigned pic_width_in_mbs_minus1 = br.ue();
    const unsigned pic_height_in_map_units_minus1 = br.ue();
    const unsigned frame_mbs_only_flag = br.get(1);
    // Tested before the sizes are computed, because failed reads return zeros that would pass for
    // a 16-pixel picture.
    if (br.failed)
        return;

    // Sizes are coded in 16-pixel macroblocks less one: 119 gives 120 * 16 = 1920. Without
    // frame_mbs_only_flag a height unit covers two macroblock rows, hence the factor 2 - flag.
    // 64-bit arithmetic holds even the largest coded values.
    int64_t w = (int64_t(pic_width_in_mbs_minus1) + 1) * 16;
    int64_t h = (2 - int64_t(frame_mbs_only_flag)) * (int64_t(pic_height_in_map_units_minus1) + 1) * 16;
    if (!frame_mbs_only_flag)
        br.get(1); // mb_adaptive_frame_field_flag
    br.get(1);     // direct_8x8_inference_flag
    if (br.get(1)) // frame_cropping_flag
    {
        const unsigned frame_crop_left_offset = br.ue();
        const unsigned frame_crop_right_offset = br.ue();
        const unsigned frame_crop_top_offset = br.ue();
        const unsigned frame_crop_bottom_offset = br.ue();
        unsigned cropUnitX, cropUnitY;
        // Crop offsets count chroma samples, so the unit depends on the subsampling. In a 4:2:0
        // frame-only stream cropUnitY is 2: a coded height of 68 * 16 = 1088 with a bottom offset
        // of 4 becomes 1088 - 8 = 1080.
        if (chroma_format_idc == 0 || chroma_format_idc == 3)
        {
            cropUnitX = 1;
            cropUnitY = 2 - frame_mbs_only_flag;
        }
        else
        {
            cropUnitX = 2;
            cropUnitY = (2 - frame_mbs_only_flag) * (chroma_format_idc == 1 ? 2 : 1);
        }
        __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG,
                            "frame_crop = (%u, %u, %u, %u), cropUnitX = %u, cropUnitY = %u",
                            frame_crop_left_offset, frame_crop_right_offset, frame_crop_top_offset,
                            frame_crop_bottom_offset, cropUnitX, cropUnitY);
        w -= int64_t(frame_crop_left_offset + int64_t(frame_crop_right_offset)) * cropUnitX;
        h -= int64_t(frame_crop_top_offset + int64_t(frame_crop_bottom_offset)) * cropUnitY;
    }
    // Cropping can take away more than the picture holds; such a result, or one too large for
    // int32_t, leaves the zeros set at the start.
    if (br.failed || w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return;
    *width = int32_t(w);
    *height = int32_t(h);

    if (sarWidth != nullptr || sarHeight != nullptr)
    {
        unsigned sar_width = 0, sar_height = 0;
        // The second flag is in the stream only if the first is set, and the short-circuit keeps
        // the reads in step with that.
        if (br.get(1) && br.get(1)) // vui_parameters_present_flag, aspect_ratio_info_present_flag
        {
            const unsigned aspect_ratio_idc = br.get(8);
            // 255 means that the ratio follows as two 16-bit numbers. 1 to 13 index the tables, so
            // 2 gives 12 : 11; other values leave 0 : 0.
            if (aspect_ratio_idc == 255)
            {
                sar_width = br.get(16);
                sar_height = br.get(16);
            }
            else if (aspect_ratio_idc > 0 && aspect_ratio_idc < 14)
            {
                static const uint16_t kFixedSARWidth[] = {1, 12, 10, 16, 40, 24, 20, 32, 80, 18, 15, 64, 160};
                static const uint16_t kFixedSARHeight[] = {1, 11, 11, 11, 33, 11, 11, 11, 33, 11, 11, 33, 99};
                sar_width = kFixedSARWidth[aspect_ratio_idc - 1];
                sar_height = kFixedSARHeight[aspect_ratio_idc - 1];
            }
        }
        // Data that ends here costs only the aspect ratio; width and height are already stored and
        // stay valid.
        if (br.failed)
            sar_width = sar_height = 0;
        __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, "sample aspect ratio = %u : %u", sar_width,
                            sar_height);
        if (sarWidth)
            *sarWidth = int32_t(sar_width);
        if (sarHeight)
            *sarHeight = int32_t(sar_height);
    }
}

// Builds the configuration record from the first sequence and the first picture parameter set in
// the access unit. Returns null when either is absent or unfit.
sp<MetaData> MakeAVCCodecSpecificData(const sp<ABuffer>& accessUnit)
{
    const uint8_t* data = accessUnit->data();
    const size_t size = accessUnit->size();
    sp<ABuffer> seqParamSet = FindNAL(data, size, 7);
    // Bytes 1 to 3 of the set are copied into the record, so it needs at least four. The record
    // stores each length in 16 bits, hence the upper limit.
    if (seqParamSet == nullptr || seqParamSet->size() < 4 || seqParamSet->size() > 0xFFFF)
        return nullptr;
    int32_t width, height, sarWidth, sarHeight;
    // Failure is reported as zeros, which go into the metadata as they are.
    FindAVCDimensions(seqParamSet, &width, &height, &sarWidth, &sarHeight);
    sp<ABuffer> picParamSet = FindNAL(data, size, 8);
    CHECK(picParamSet != NULL);
    if (picParamSet == nullptr || picParamSet->size() > 0xFFFF)
        return nullptr;

    // Eleven fixed bytes plus the two sets: sets of 20 and 4 bytes make 35. The sum must match the
    // writes below byte for byte.
    const size_t csdSize = 1 + 3 + 1 + 1 + 2 * 1 + seqParamSet->size() + 1 + 2 * 1 + picParamSet->size();
    sp<ABuffer> csd = new ABuffer(csdSize);
    if (csd->capacity() != csdSize)
        return nullptr;
    uint8_t* out = csd->data();
    *out++ = 0x01;
    // Profile, constraint flags and level, taken from just behind the unit's header byte.
    std::memcpy(out, seqParamSet->data() + 1, 3);
    out += 3;
    *out++ = (0x3f << 2) | 1; // lengthSize == 4 bytes
    *out++ = 0xe0 | 1;
    *out++ = uint8_t(seqParamSet->size() >> 8);
    *out++ = uint8_t(seqParamSet->size() & 0xff);
    std::memcpy(out, seqParamSet->data(), seqParamSet->size());
    out += seqParamSet->size();
    *out++ = 1;
    *out++ = uint8_t(picParamSet->size() >> 8);
    *out++ = uint8_t(picParamSet->size() & 0xff);
    std::memcpy(out, picParamSet->data(), picParamSet->size());

    sp<MetaData> meta = new MetaData;
    meta->setCString(0x6d696d65 /* mime */, "video/avc");
    meta->setData(0x61766363 /* avcc */, 0x61766363, csd->data(), csd->size());
    meta->setInt32(0x77696474 /* widt */, width);
    meta->setInt32(0x68656967 /* heig */, height);

    const unsigned profile = seqParamSet->data()[1];
    const unsigned level = seqParamSet->data()[3];
    // Square pixels (1 : 1) and an unknown ratio (0 : 0) are not recorded, so a reader of the
    // metadata must treat missing keys as no correction.
    if (sarWidth > 1 || sarHeight > 1)
    {
        meta->setInt32(0x73617257 /* sarW */, sarWidth);
        meta->setInt32(0x73617248 /* sarH */, sarHeight);
        __android_log_print(
            ANDROID_LOG_INFO, LOG_TAG, "found AVC codec config (%d x %d, %s-profile level %d.%d) SAR %d : %d",
            width, height, AVCProfileToString(uint8_t(profile)), level / 10, level % 10, sarWidth, sarHeight);
    }
    else
    {
        __android_log_print(ANDROID_LOG_INFO, LOG_TAG,
                            "found AVC codec config (%d x %d, %s-profile level %d.%d)", width, height,
                            AVCProfileToString(uint8_t(profile)), level / 10, level % 10);
    }
    return meta;
}

// Appends a two-byte AudioSpecificConfig to a fixed descriptor prefix: five bits of object type
// (profile + 1), four of frequency index, four of channel configuration. Profile 1, index 4 (44100
// Hz) and 2 channels give 0x12 0x10.
sp<MetaData> MakeAACCodecSpecificData(unsigned profile, unsigned sampling_freq_index,
                                      unsigned channel_configuration)
{
    CHECK_LE(sampling_freq_index, 11u);
    if (sampling_freq_index > 11)
        return nullptr;
    static const int32_t kSamplingFreq[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                            24000, 22050, 16000, 12000, 11025, 8000};
    static const uint8_t kStaticESDS[] = {0x03, 22,   0x00, 0x00, 0x00, 0x04, 17,   0x40, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 2};
    uint8_t csd[sizeof(kStaticESDS) + 2];
    std::memcpy(csd, kStaticESDS, sizeof(kStaticESDS));
    // The frequency index straddles the bytes: its upper three bits go here, its lowest bit
    // becomes the top bit of the next byte.
    csd[sizeof(kStaticESDS)] = uint8_t(((profile + 1) << 3) | (sampling_freq_index >> 1));
    csd[sizeof(kStaticESDS) + 1] =
        uint8_t(((sampling_freq_index << 7) & 0x80) | (channel_configuration << 3));

    sp<MetaData> meta = new MetaData;
    meta->setCString(0x6d696d65 /* mime */, "audio/mp4a-latm");
    meta->setInt32(0x73727465 /* srte */, kSamplingFreq[sampling_freq_index]);
    meta->setInt32(0x2363686e /* #chn */, int32_t(channel_configuration));
    meta->setData(0x65736473 /* esds */, 0, csd, sizeof(csd));
    return meta;
}

// Computes a frame's length from its 32-bit header, with the first byte in the top bits.
// 0xFFFB9064 is version 1, layer III, 128 kbit/s at 44100 Hz without padding: 144000 * 128 / 44100
// = 417 bytes. All the out pointers but frame_size may be null. After a false return the frame
// size is 0, while the sample count still reads 1152.
bool GetMPEGAudioFrameSize(uint32_t header, size_t* frame_size, int* out_sampling_rate, int* out_channels,
                           int* out_bitrate, int* out_num_samples)
{
    *frame_size = 0;
    if (out_sampling_rate)
        *out_sampling_rate = 0;
    if (out_channels)
        *out_channels = 0;
    if (out_bitrate)
        *out_bitrate = 0;
    if (out_num_samples)
        *out_num_samples = 1152;

    if ((header & 0xffe00000) != 0xffe00000)
        return false;
    // The codes run against the names: 3 is version 1, 2 is version 2, 0 is version 2.5 and 1 is
    // reserved. For the layer, 3 is layer I, 2 is II and 1 is III.
    const unsigned version = (header >> 19) & 3;
    if (version == 0x01)
        return false;
    const unsigned layer = (header >> 17) & 3;
    if (layer == 0x00)
        return false;
    const unsigned bitrate_index = (header >> 12) & 0x0f;
    // Index 0 (free format) gives no bitrate to compute with and 15 is invalid. Refusing both
    // keeps bitrate_index - 1 within the 14 table entries.
    if (bitrate_index == 0 || bitrate_index == 0x0f)
        return false;
    const unsigned sampling_rate_index = (header >> 10) & 3;
    if (sampling_rate_index == 3)
        return false;

    static const int kSamplingRateV1[] = {44100, 48000, 32000};
    int sampling_rate = kSamplingRateV1[sampling_rate_index];
    if (version == 2 /* V2 */)
        sampling_rate /= 2;
    else if (version == 0 /* V2.5 */)
        sampling_rate /= 4;
    const unsigned padding = (header >> 9) & 1;

    int bitrate;
    if (layer == 3)
    {
        // layer I
        static const int kBitrateV1[] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
        static const int kBitrateV2[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
        bitrate = (version == 3) ? kBitrateV1[bitrate_index - 1] : kBitrateV2[bitrate_index - 1];
        if (out_bitrate)
            *out_bitrate = bitrate;
        *frame_size = size_t((12000 * bitrate / sampling_rate + padding) * 4);
        if (out_num_samples)
            *out_num_samples = 384;
    }
    else
    {
        // layer II or III
        static const int kBitrateV1L2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
        static const int kBitrateV1L3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const int kBitrateV2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        if (version == 3 /* V1 */)
            bitrate =
                (layer == 2 /* L2 */) ? kBitrateV1L2[bitrate_index - 1] : kBitrateV1L3[bitrate_index - 1];
        else
            bitrate = kBitrateV2[bitrate_index - 1];
        if (out_bitrate)
            *out_bitrate = bitrate;
        if (version == 3 /* V1 */)
        {
            *frame_size = size_t(144000 * bitrate / sampling_rate + int(padding));
            if (out_num_samples)
                *out_num_samples = 1152;
        }
        else
        {
            // V2 or V2.5
            const size_t tmp = (layer == 1 /* L3 */) ? 72000 : 144000;
            *frame_size = tmp * size_t(bitrate) / size_t(sampling_rate) + padding;
            if (out_num_samples)
                *out_num_samples = (layer == 1 /* L3 */) ? 576 : 1152;
        }
    }
    if (out_sampling_rate)
        *out_sampling_rate = sampling_rate;
    if (out_channels)
    {
        const unsigned channel_mode = (header >> 6) & 3;
        *out_channels = (channel_mode == 3) ? 1 : 2;
    }
    return true;
}

// Expects four bytes of start code ahead of the header; they are skipped without being looked at.
// Width and height are written only on success, so on false they keep the caller's values.
bool ExtractDimensionsFromVOLHeader(const uint8_t* data, size_t size, int32_t* width, int32_t* height)
{
    if (size < 4)
        return false;
    ABitReader reader(&data[4], size - 4);
    BoundedBits br(&reader);
    br.skip(1); // random_accessible_vol
    const unsigned video_object_type_indication = br.get(8);
    CHECK_NE(video_object_type_indication, 0x21u /* Fine Granularity Scalable */);
    if (video_object_type_indication == 0x21)
        return false;
    if (br.get(1)) // is_object_layer_identifier
        br.skip(4 + 3);
    const unsigned aspect_ratio_info = br.get(4);
    if (aspect_ratio_info == 0x0f /* extended PAR */)
        br.skip(8 + 8);
    if (br.get(1)) // vol_control_parameters
    {
        br.skip(2 + 1); // chroma_format, low_delay
        if (br.get(1))  // vbv_parameters
        {
            br.skip(15);
            // A marker bit must be 1. As reads past the end return 0, truncated data is turned
            // away at these tests too.
            if (br.get(1) != 1)
                return false;
            br.skip(15);
            if (br.get(1) != 1)
                return false;
            br.skip(15);
            if (br.get(1) != 1)
                return false;
            br.skip(3 + 11);
            if (br.get(1) != 1)
                return false;
            br.skip(15);
            if (br.get(1) != 1)
                return false;
        }
    }
    const unsigned video_object_layer_shape = br.get(2);
    CHECK_EQ(video_object_layer_shape, 0x00u /* rectangular */);
    if (video_object_layer_shape != 0)
        return false;
    if (br.get(1) != 1) // marker_bit
        return false;
    const unsigned vop_time_increment_resolution = br.get(16);
    if (br.get(1) != 1)
        return false;
    if (br.get(1)) // fixed_vop_rate
    {
        // A resolution of 0 would make the subtraction below wrap around to the largest unsigned
        // value.
        if (vop_time_increment_resolution == 0)
            return false;
        // The bits needed for the values below the resolution.
        unsigned numBits = 0;
        // A resolution of 30 has 29 (11101 in binary) as its highest value, so five bits are
        // skipped; a resolution of 1 still takes one bit.
        for (unsigned x = vop_time_increment_resolution - 1; x != 0; x >>= 1)
            ++numBits;
        if (numBits == 0)
            numBits = 1;
        br.skip(numBits);
    }
    if (br.get(1) != 1)
        return false;
    const unsigned video_object_layer_width = br.get(13);
    if (br.get(1) != 1)
        return false;
    const unsigned video_object_layer_height = br.get(13);
    if (br.get(1) != 1)
        return false;
    br.skip(1); // interlaced
    // Catches data that ends in a field with no marker test after it, such as the skip just above.
    if (br.failed)
        return false;
    *width = int32_t(video_object_layer_width);
    *height = int32_t(video_object_layer_height);
    return true;
}

} // namespace tarvik
