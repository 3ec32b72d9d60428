// Reads integers out of byte buffers in either byte order and translates media formats between
// MetaData, keyed by four-character codes, and AMessage, keyed by names. convertMetaDataToMessage
// unpacks a codec configuration record into "csd-0" and sometimes "csd-1" buffers;
// convertMessageToMetaData goes the other way and packs an avcc record for video or an esds record
// for audio. For avcc the two directions mirror each other: copyParameterSets replaces 16-bit
// sizes by start codes, and unitsOf finds the start codes again. The first direction refuses
// formats without their basic fields, while the second copies what it finds.
#define LOG_TAG "Utils"

#include "Utils.h"

#include "ABuffer.h"
#include "ADebug.h"
#include "ESDS.h"

#include <cstring>
#include <endian.h>
#include <strings.h>
#include <utility>
#include <vector>

namespace tarvik
{

// Reads byte by byte, so ptr needs no alignment and the host's byte order plays no part: 12 34
// gives 0x1234. Two bytes must be readable at ptr, and correspondingly four or eight for the wider
// readers.
uint16_t U16_AT(const uint8_t* ptr)
{
    return uint16_t(ptr[0] << 8 | ptr[1]);
}

uint32_t U32_AT(const uint8_t* ptr)
{
    // The casts come before the shifts because a byte widens to a signed int, where 0x80 << 24
    // would run into the sign bit.
    return uint32_t(ptr[0]) << 24 | uint32_t(ptr[1]) << 16 | uint32_t(ptr[2]) << 8 | ptr[3];
}

uint64_t U64_AT(const uint8_t* ptr)
{
    return uint64_t(U32_AT(ptr)) << 32 | U32_AT(ptr + 4);
}

uint16_t U16LE_AT(const uint8_t* ptr)
{
    return uint16_t(ptr[0] | ptr[1] << 8);
}

uint32_t U32LE_AT(const uint8_t* ptr)
{
    return uint32_t(ptr[3]) << 24 | uint32_t(ptr[2]) << 16 | uint32_t(ptr[1]) << 8 | ptr[0];
}

uint64_t U64LE_AT(const uint8_t* ptr)
{
    return uint64_t(U32LE_AT(ptr + 4)) << 32 | U32LE_AT(ptr);
}

} // namespace tarvik

// ---- byte order and format conversions ----------------------------------------------------------------

namespace tarvik
{

uint64_t ntoh64(uint64_t x)
{
    // Swaps the bytes on a little-endian host and returns x unchanged on a big-endian one.
    return be64toh(x);
}

uint64_t hton64(uint64_t x)
{
    return htobe64(x);
}

namespace
{
// Takes exactly four characters and the closing zero; the first goes into the top byte, so "mime"
// is 0x6D696D65. The casts through uint8_t keep a negative char from spreading its sign over the
// other bytes.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

// The converters store and find values under these constants, so a changed spelling loses data
// held in MetaData under the old key.
constexpr uint32_t kKeyMIMEType = fourcc("mime");
constexpr uint32_t kKeyDuration = fourcc("dura");
constexpr uint32_t kKeyBitRate = fourcc("brte");
constexpr uint32_t kKeyIsSyncFrame = fourcc("sync");
constexpr uint32_t kKeyWidth = fourcc("widt");
constexpr uint32_t kKeyHeight = fourcc("heig");
constexpr uint32_t kKeySARWidth = fourcc("sarW");
constexpr uint32_t kKeySARHeight = fourcc("sarH");
constexpr uint32_t kKeyColorFormat = fourcc("colf");
constexpr uint32_t kKeyCropRect = fourcc("crop");
constexpr uint32_t kKeyRotation = fourcc("rotA");
constexpr uint32_t kKeyChannelCount = fourcc("#chn");
constexpr uint32_t kKeySampleRate = fourcc("srte");
constexpr uint32_t kKeyChannelMask = fourcc("chnm");
constexpr uint32_t kKeyEncoderDelay = fourcc("encd");
constexpr uint32_t kKeyEncoderPadding = fourcc("encp");
constexpr uint32_t kKeyIsADTS = fourcc("adts");
constexpr uint32_t kKeyAACProfile = fourcc("aaot");
constexpr uint32_t kKeyMaxInputSize = fourcc("inpS");
// Time scale goes only from message to MetaData; bit rate and AAC profile go only the other way.
constexpr uint32_t kKeyTimeScale = fourcc("tmsl");
constexpr uint32_t kKeyAVCC = fourcc("avcc");
constexpr uint32_t kKeyHVCC = fourcc("hvcc");
constexpr uint32_t kKeyESDS = fourcc("esds");
constexpr uint32_t kKeyVorbisInfo = fourcc("vinf");
constexpr uint32_t kKeyVorbisBooks = fourcc("vboo");
constexpr uint32_t kKeyOpusHeader = fourcc("ohdr");

constexpr size_t kCsdBufferSize = 1024;
const uint8_t kStartCode[4] = {0x00, 0x00, 0x00, 0x01};

// A codec-data buffer of at most 1024 bytes, marked as codec data.
sp<ABuffer> newCsdBuffer(size_t capacity)
{
    // The caller picks the capacity: kCsdBufferSize for parameter sets, the exact data size for
    // the other records.
    sp<ABuffer> buffer = new ABuffer(capacity);
    buffer->meta()->setInt32("csd", true);
    buffer->meta()->setInt64("timeUs", 0);
    return buffer;
}

// Appends count parameter sets (16-bit size and bytes each) from *ptr behind start codes; false when the
// record ends early or the buffer is full.
bool copyParameterSets(const uint8_t** ptr, size_t* size, size_t count, const sp<ABuffer>& buffer,
                       size_t* used)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Without this test the subtraction below would wrap when fewer than two bytes are left,
        // and the length check would then pass.
        if (*size < 2)
            return false;
        const size_t length = U16_AT(*ptr);
        *ptr += 2;
        *size -= 2;
        // Checks source and destination before copying, with 4 bytes for the start code. The input
        // 00 02 67 42 appends 00 00 00 01 67 42 and moves *used by 6.
        if (*size < length || *used + 4 + length > buffer->capacity())
            return false;
        std::memcpy(buffer->data() + *used, kStartCode, 4);
        std::memcpy(buffer->data() + *used + 4, *ptr, length);
        *used += 4 + length;
        *ptr += length;
        *size -= length;
    }
    return true;
}

// Four 7-bit groups, bit 7 set in the first three.
void writeLength28(uint8_t* out, size_t length)
{
    // For 300 the groups are 0, 0, 2 and 44, written as 80 80 82 2C. Lengths of 2^28 or more would
    // lose their upper bits, so the caller bounds them first.
    out[0] = uint8_t(0x80 | ((length >> 21) & 0x7f));
    out[1] = uint8_t(0x80 | ((length >> 14) & 0x7f));
    out[2] = uint8_t(0x80 | ((length >> 7) & 0x7f));
    out[3] = uint8_t(length & 0x7f);
}

// The units of a buffer: the pieces between 4-byte start codes (bytes before the first are ignored).
std::vector<std::pair<const uint8_t*, size_t>> unitsOf(const sp<ABuffer>& buffer)
{
    // The pairs point into buffer, which has to outlive them. For 00 00 00 01 67 42 00 00 00 01 68
    // they are offset 4 with size 2 and offset 10 with size 1.
    std::vector<std::pair<const uint8_t*, size_t>> units;
    const uint8_t* data = buffer->data();
    const size_t size = buffer->size();
    int last = -1;
    size_t i = 0;
    while (i + 4 <= size)
    {
        if (std::memcmp(data + i, kStartCode, 4) == 0)
        {
            __android_log_print(ANDROID_LOG_VERBOSE, "Utils", "block at %zu, last was %d", i, last);
            if (last >= 0)
                units.emplace_back(data + last, i - size_t(last));
            last = int(i + 4);
            i += 4;
        }
        else
        {
            ++i;
        }
    }
    if (last >= 0)
        units.emplace_back(data + last, size - size_t(last));
    return units;
}
} // namespace

status_t convertMetaDataToMessage(const sp<MetaData>& meta, sp<AMessage>* format)
{
    // Cleared first and set again in the last step, so *format is null after an error return and
    // not a half-filled message.
    format->clear();
    const char* mime = nullptr;
    const bool hasMime = meta->findCString(kKeyMIMEType, &mime);
    CHECK(hasMime);
    if (!hasMime)
        return BAD_VALUE;

    sp<AMessage> msg = new AMessage;
    msg->setString("mime", mime);
    int64_t durationUs;
    if (meta->findInt64(kKeyDuration, &durationUs))
        msg->setInt64("durationUs", durationUs);
    int32_t value;
    if (meta->findInt32(kKeyBitRate, &value))
        msg->setInt32("bit-rate", value);
    if (meta->findInt32(kKeyIsSyncFrame, &value) && value != 0)
        msg->setInt32("is-sync-frame", 1);

    if (!strncasecmp("video/", mime, 6))
    {
        int32_t width, height;
        const bool hasWidth = meta->findInt32(kKeyWidth, &width);
        const bool hasHeight = meta->findInt32(kKeyHeight, &height);
        CHECK(hasWidth);
        CHECK(hasHeight);
        if (!hasWidth || !hasHeight)
            return BAD_VALUE;
        msg->setInt32("width", width);
        msg->setInt32("height", height);
        int32_t sarWidth, sarHeight;
        if (meta->findInt32(kKeySARWidth, &sarWidth) && meta->findInt32(kKeySARHeight, &sarHeight))
        {
            msg->setInt32("sar-width", sarWidth);
            msg->setInt32("sar-height", sarHeight);
        }
        if (meta->findInt32(kKeyColorFormat, &value))
            msg->setInt32("color-format", value);
        int32_t l, t, r, b;
        if (meta->findRect(kKeyCropRect, &l, &t, &r, &b))
            msg->setRect("crop", l, t, r, b);
        if (meta->findInt32(kKeyRotation, &value))
            msg->setInt32("rotation-degrees", value);
    }
    else if (!strncasecmp("audio/", mime, 6))
    {
        int32_t numChannels, sampleRate;
        const bool hasChannels = meta->findInt32(kKeyChannelCount, &numChannels);
        const bool hasRate = meta->findInt32(kKeySampleRate, &sampleRate);
        CHECK(hasChannels);
        CHECK(hasRate);
        if (!hasChannels || !hasRate)
            return BAD_VALUE;
        msg->setInt32("channel-count", numChannels);
        msg->setInt32("sample-rate", sampleRate);
        if (meta->findInt32(kKeyChannelMask, &value))
            msg->setInt32("channel-mask", value);
        if (meta->findInt32(kKeyEncoderDelay, &value))
            msg->setInt32("encoder-delay", value);
        if (meta->findInt32(kKeyEncoderPadding, &value))
            msg->setInt32("encoder-padding", value);
        if (meta->findInt32(kKeyIsADTS, &value))
            msg->setInt32("is-adts", 1);
        if (meta->findInt32(kKeyAACProfile, &value))
            msg->setInt32("aac-profile", value);
    }
    if (meta->findInt32(kKeyMaxInputSize, &value))
        msg->setInt32("max-input-size", value);
    // Reaches types other than video as well; for video it sets the same value once more.
    if (meta->findInt32(kKeyRotation, &value))
        msg->setInt32("rotation-degrees", value);

    uint32_t type;
    const void* data;
    size_t size;
    // The chain takes the first record it finds, avcc before hvcc before esds and so on, so at
    // most one kind of codec data reaches the message.
    if (meta->findData(kKeyAVCC, &type, &data, &size))
    {
        // Version, profile, compatibility, level, length size, then the sequence and picture sets.
        const uint8_t* ptr = static_cast<const uint8_t*>(data);
        // Seven bytes are the smallest record: six fixed ones, the last with the count of sequence
        // sets, and one for the count of picture sets.
        CHECK(size >= 7);
        CHECK_EQ((unsigned)ptr[0], 1u);
        if (size < 7 || ptr[0] != 1)
            return ERROR_MALFORMED;
        const size_t numSeqParameterSets = ptr[5] & 31;
        ptr += 6;
        size -= 6;
        sp<ABuffer> buffer = newCsdBuffer(kCsdBufferSize);
        size_t used = 0;
        if (!copyParameterSets(&ptr, &size, numSeqParameterSets, buffer, &used))
            return ERROR_MALFORMED;
        buffer->setRange(0, used);
        msg->setBuffer("csd-0", buffer);
        // The sequence sets may have used up the record, so the count byte needs a check of its
        // own.
        if (size < 1)
            return ERROR_MALFORMED;
        const size_t numPictureParameterSets = *ptr;
        ++ptr;
        --size;
        buffer = newCsdBuffer(kCsdBufferSize);
        used = 0;
        if (!copyParameterSets(&ptr, &size, numPictureParameterSets, buffer, &used))
            return ERROR_MALFORMED;
        buffer->setRange(0, used);
        msg->setBuffer("csd-1", buffer);
    }
    else if (meta->findData(kKeyHVCC, &type, &data, &size))
    {
        const uint8_t* ptr = static_cast<const uint8_t*>(data);
        CHECK(size >= 7);
        CHECK_EQ((unsigned)ptr[0], 1u);
        // 22 fixed bytes and the number of arrays must be there before the reads below.
        if (size < 23 || ptr[0] != 1)
            return ERROR_MALFORMED;
        ptr += 22;
        size -= 22;
        const size_t numofArrays = *ptr;
        ++ptr;
        --size;
        // Sets from the arrays share this one buffer, in record order; used carries over from
        // array to array.
        sp<ABuffer> buffer = newCsdBuffer(kCsdBufferSize);
        size_t used = 0;
        for (size_t i = 0; i < numofArrays; ++i)
        {
            if (size < 3)
                return ERROR_MALFORMED;
            const size_t numNalus = U16_AT(ptr + 1);
            ptr += 3;
            size -= 3;
            if (!copyParameterSets(&ptr, &size, numNalus, buffer, &used))
                return ERROR_MALFORMED;
        }
        buffer->setRange(0, used);
        msg->setBuffer("csd-0", buffer);
    }
    else if (meta->findData(kKeyESDS, &type, &data, &size))
    {
        ESDS esds(data, size);
        CHECK_EQ(esds.InitCheck(), (status_t)NO_ERROR);
        const void* codec_specific_data;
        size_t codec_specific_data_size;
        if (esds.getCodecSpecificInfo(&codec_specific_data, &codec_specific_data_size) != NO_ERROR)
            return ERROR_MALFORMED;
        sp<ABuffer> buffer = newCsdBuffer(codec_specific_data_size);
        // A capacity other than the one asked for counts as a failed allocation, before bytes are
        // copied.
        if (buffer->capacity() != codec_specific_data_size)
            return NO_MEMORY;
        if (codec_specific_data_size)
            std::memcpy(buffer->data(), codec_specific_data, codec_specific_data_size);
        msg->setBuffer("csd-0", buffer);
    }
    else if (meta->findData(kKeyVorbisInfo, &type, &data, &size))
    {
        sp<ABuffer> buffer = newCsdBuffer(size);
        if (size)
            std::memcpy(buffer->data(), data, size);
        msg->setBuffer("csd-0", buffer);
        // Vorbis data comes in two parts; without the second the conversion fails, although the
        // first is already in msg, which is then dropped.
        if (!meta->findData(kKeyVorbisBooks, &type, &data, &size))
            return BAD_VALUE;
        buffer = newCsdBuffer(size);
        if (size)
            std::memcpy(buffer->data(), data, size);
        msg->setBuffer("csd-1", buffer);
    }
    else if (meta->findData(kKeyOpusHeader, &type, &data, &size))
    {
        sp<ABuffer> buffer = newCsdBuffer(size);
        if (size)
            std::memcpy(buffer->data(), data, size);
        msg->setBuffer("csd-0", buffer);
    }
    *format = msg;
    return NO_ERROR;
}

void convertMessageToMetaData(const sp<AMessage>& msg, sp<MetaData>& meta)
{
    AString mime;
    if (msg->findString("mime", &mime))
        meta->setCString(kKeyMIMEType, mime.c_str());
    else
        __android_log_print(ANDROID_LOG_WARN, "Utils", "did not find mime type");

    int64_t durationUs;
    if (msg->findInt64("durationUs", &durationUs))
        meta->setInt64(kKeyDuration, durationUs);
    int32_t value;
    if (msg->findInt32("is-sync-frame", &value) && value != 0)
        meta->setInt32(kKeyIsSyncFrame, 1);

    // Beyond choosing the fields, these flags decide which codec record is built at the end.
    const bool video = mime.startsWith("video/");
    const bool audio = mime.startsWith("audio/");
    if (video)
    {
        int32_t width, height;
        if (msg->findInt32("width", &width) && msg->findInt32("height", &height))
        {
            meta->setInt32(kKeyWidth, width);
            meta->setInt32(kKeyHeight, height);
        }
        else
        {
            // A missing size is logged and the conversion goes on, whereas
            // convertMetaDataToMessage returns BAD_VALUE for it.
            __android_log_print(ANDROID_LOG_WARN, "Utils", "did not find width and/or height");
        }
        int32_t sarWidth, sarHeight;
        if (msg->findInt32("sar-width", &sarWidth) && msg->findInt32("sar-height", &sarHeight))
        {
            meta->setInt32(kKeySARWidth, sarWidth);
            meta->setInt32(kKeySARHeight, sarHeight);
        }
        if (msg->findInt32("color-format", &value))
            meta->setInt32(kKeyColorFormat, value);
        int32_t l, t, r, b;
        if (msg->findRect("crop", &l, &t, &r, &b))
            meta->setRect(kKeyCropRect, l, t, r, b);
        if (msg->findInt32("rotation-degrees", &value))
            meta->setInt32(kKeyRotation, value);
    }
    else if (audio)
    {
        if (msg->findInt32("channel-count", &value))
            meta->setInt32(kKeyChannelCount, value);
        if (msg->findInt32("sample-rate", &value))
            meta->setInt32(kKeySampleRate, value);
        if (msg->findInt32("channel-mask", &value))
            meta->setInt32(kKeyChannelMask, value);
        if (msg->findInt32("encoder-delay", &value))
            meta->setInt32(kKeyEncoderDelay, value);
        if (msg->findInt32("encoder-padding", &value))
            meta->setInt32(kKeyEncoderPadding, value);
        if (msg->findInt32("is-adts", &value))
            meta->setInt32(kKeyIsADTS, value);
    }
    if (msg->findInt32("max-input-size", &value))
        meta->setInt32(kKeyMaxInputSize, value);

    sp<ABuffer> csd0;
    if (msg->findBuffer("csd-0", &csd0) && csd0 != nullptr)
    {
        sp<ABuffer> csd1;
        // The avcc record needs both buffers: a video format with "csd-0" alone gets no codec
        // data.
        if (video && msg->findBuffer("csd-1", &csd1) && csd1 != nullptr)
        {
            // An avcc record of at most 1024 bytes; parameter sets that do not fit leave it out.
            const auto sps = unitsOf(csd0);
            const auto pps = unitsOf(csd1);
            __android_log_print(ANDROID_LOG_VERBOSE, "Utils", "csd0 contains %d params", int(sps.size()));
            uint8_t avcc[kCsdBufferSize];
            size_t n = 0;
            // The sequence count has five bits in the record and the picture count one byte.
            bool fits = sps.size() <= 31 && pps.size() <= 255;
            if (fits)
            {
                const uint8_t head[] = {1, 0x64, 0, 0x0D, 0xFF, uint8_t(0xE0 | sps.size())};
                std::memcpy(avcc, head, sizeof head);
                n = sizeof head;
            }
            // Writes a 16-bit size and the bytes of each unit, turning 67 42 into 00 02 67 42. It
            // shares n and fits with the code around it: once a unit is too large, later calls add
            // nothing and the record is not stored.
            const auto put = [&](const std::vector<std::pair<const uint8_t*, size_t>>& units)
            {
                for (const auto& unit : units)
                {
                    if (!fits || unit.second > 0xFFFF || n + 2 + unit.second > sizeof avcc)
                    {
                        fits = false;
                        return;
                    }
                    avcc[n++] = uint8_t(unit.second >> 8);
                    avcc[n++] = uint8_t(unit.second & 0xff);
                    std::memcpy(avcc + n, unit.first, unit.second);
                    n += unit.second;
                }
            };
            put(sps);
            // The picture count takes a byte of its own between the two groups, so room for it is
            // tested separately.
            if (fits && n < sizeof avcc)
                avcc[n++] = uint8_t(pps.size());
            else
                fits = false;
            put(pps);
            if (fits)
                meta->setData(kKeyAVCC, kKeyAVCC, avcc, n);
        }
        else if (audio)
        {
            const size_t csdSize = csd0->size();
            // The largest of the nested lengths, csdSize + 26, has to fit the 28 bits of
            // writeLength28.
            CHECK(csdSize + 26 < (size_t(1) << 28));
            if (csdSize + 26 < (size_t(1) << 28))
            {
                // The whole is one tag byte, four length bytes and csdSize + 26 bytes of content.
                // With 2 bytes of codec data that makes 33 bytes with the nested lengths 28, 20
                // and 2.
                std::vector<uint8_t> esds(csdSize + 31);
                uint8_t* ptr = esds.data();
                *ptr++ = 0x03;
                writeLength28(ptr, csdSize + 26);
                ptr += 4;
                *ptr++ = 0x00;
                *ptr++ = 0x00;
                *ptr++ = 0x00;
                *ptr++ = 0x04;
                // Counts the 13 bytes of config, the tag 0x05 with its four length bytes and the
                // codec data: 13 + 5 + csdSize.
                writeLength28(ptr, csdSize + 18);
                ptr += 4;
                // A change in the number of these bytes also changes the 18, 26 and 31 above.
                const uint8_t config[] = {0x40, 0x15, 0x00, 0x18, 0x00, 0x00, 0x00,
                                          0xFA, 0x00, 0x00, 0x00, 0xFA, 0x00};
                std::memcpy(ptr, config, sizeof config);
                ptr += sizeof config;
                *ptr++ = 0x05;
                writeLength28(ptr, csdSize);
                ptr += 4;
                if (csdSize)
                    std::memcpy(ptr, csd0->data(), csdSize);
                meta->setData(kKeyESDS, kKeyESDS, esds.data(), esds.size());
            }
        }
    }
    if (msg->findInt32("time-scale", &value))
        meta->setInt32(kKeyTimeScale, value);
}

} // namespace tarvik
