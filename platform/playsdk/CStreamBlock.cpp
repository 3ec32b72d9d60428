/*
 * Sorts incoming blocks into stream headers, video and audio, and decodes G.711 samples.
 * ParseBlock checks the framing and describes the block without copying its payload; for video
 * without a frame header it falls back on the NAL units, where GuessCodec picks the codec and
 * HasKeyNal then reads the unit types by that choice. Both walk the data through one start code
 * scanner. Nothing here keeps state between calls.
 */
#include "CStreamBlock.h"

#include <cstring>

namespace playsdk
{
namespace
{
// Yields the NAL unit headers of an Annex B buffer in order.
template <typename F> void ForEachNal(const uint8_t* data, uint32_t length, F&& f)
{
    // Looks for 00 00 01, so a four-byte start code matches from its second zero. `f` gets the
    // header byte and the count of bytes up to the end of the buffer, not of the unit, and returns
    // false to stop. A start code at the very end has no header byte and is passed over.
    uint32_t i = 0;
    while (i + 3 <= length)
    {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
        {
            i += 3;
            if (i < length && !f(data + i, length - i))
                return;
        }
        else
            ++i;
    }
}
} // namespace

StreamBlock ParseBlock(int32_t dataType, const uint8_t* data, uint32_t length)
{
    // Early returns leave the kind Invalid, so callers test that first; b.header may already be
    // filled by then. The payload points into `data` and lives no longer than it.
    StreamBlock b;
    if (!data || length == 0)
        return b;
    if (dataType == KAVO_DATA_STREAM_HEADER)
    {
        if (length < sizeof(Kavo_Stream_Header))
            return b;
        std::memcpy(&b.header, data, sizeof b.header);
        // A headerSize above the known struct is accepted, as long as the block holds that many
        // bytes.
        if (b.header.magic != KAVO_STREAM_HEADER_MAGIC || b.header.headerSize < sizeof(Kavo_Stream_Header) ||
            b.header.headerSize > length)
            return b;
        b.kind = BlockKind::StreamHeader;
        b.codec = b.header.videoCodec;
        b.width = b.header.width;
        b.height = b.header.height;
        b.rate = int(b.header.frameRate);
        b.wallClockMs = b.header.startMs;
        return b;
    }
    if (dataType != KAVO_DATA_VIDEO_FRAME && dataType != KAVO_DATA_AUDIO_FRAME)
        return b;
    Kavo_Frame_Header h;
    if (length >= sizeof h)
        std::memcpy(&h, data, sizeof h);
    if (length < sizeof h || h.magic != KAVO_FRAME_HEADER_MAGIC)
    {
        // Audio cannot go without its header, as the codec and rate would be unknown.
        if (dataType != KAVO_DATA_VIDEO_FRAME)
            return b;
        b.kind = BlockKind::Video;
        b.codec = GuessCodec(data, length);
        b.keyFrame = HasKeyNal(b.codec, data, length);
        b.payload = data;
        b.payloadLength = length;
        return b;
    }
    // The order matters: once headerSize <= length holds, the unsigned subtraction cannot wrap. A
    // block of 1000 bytes with a headerSize of 100 may claim up to 900 bytes of payload.
    if (h.headerSize < sizeof h || h.headerSize > length || h.payloadLength > length - h.headerSize)
        return b;
    b.kind = dataType == KAVO_DATA_VIDEO_FRAME ? BlockKind::Video : BlockKind::Audio;
    b.codec = h.codec;
    b.keyFrame = (h.flags & KAVO_FRAME_FLAG_KEY) != 0;
    b.wallClockMs = h.wallClockMs;
    b.width = h.width;
    b.height = h.height;
    b.rate = int(h.rate);
    b.payload = data + h.headerSize;
    b.payloadLength = h.payloadLength;
    return b;
}

// Stops at the first key unit, so a later one cannot overwrite the result. A codec other than
// H.265, unknown included, is read as H.264.
bool HasKeyNal(int codec, const uint8_t* data, uint32_t length)
{
    bool key = false;
    ForEachNal(data, length,
               [&](const uint8_t* nal, uint32_t)
               {
                   if (codec == KAVO_CODEC_H265)
                   {
                       // The type sits in bits 1 to 6: a first byte of 0x40 gives 32, a VPS.
                       const int type = (nal[0] >> 1) & 0x3F;
                       key = (type >= 16 && type <= 21) || (type >= 32 && type <= 34);
                   }
                   else
                   {
                       // The type is the low five bits: 0x65 gives 5 (IDR), 0x67 gives 7 (SPS).
                       const int type = nal[0] & 0x1F;
                       key = type == 5 || type == 7 || type == 8;
                   }
                   return !key;
               });
    return key;
}

int GuessCodec(const uint8_t* data, uint32_t length)
{
    // The first NAL unit whose header reads sensibly only one way decides. An H.265 header is two
    // bytes: an even first byte (layer id 0) and a temporal id + 1 that is never 0. H.264 units of
    // an even type are rare (data partitions, SEI, PPS); SEI and PPS leave the question open.
    int codec = KAVO_CODEC_NONE;
    ForEachNal(data, length,
               [&](const uint8_t* nal, uint32_t rest)
               {
                   if (nal[0] & 0x80)
                       return true; // forbidden bit: not a NAL header
                   const int h264 = nal[0] & 0x1F;
                   const int h265 = (nal[0] >> 1) & 0x3F;
                   // For example, 0x67 is odd and so settles on H.264, while 0x40 0x01 reads as
                   // H.265 type 32 and H.264 type 0 and settles on H.265. 0x06 0x05 fits both, so
                   // the scan goes on.
                   const bool maybeH265 = (nal[0] & 1) == 0 && rest >= 2 && (nal[1] >> 3) == 0 &&
                                          (nal[1] & 7) != 0 && h265 <= 40 && !(h265 >= 22 && h265 <= 31);
                   if (!maybeH265)
                   {
                       codec = KAVO_CODEC_H264;
                       return false;
                   }
                   if (h264 != 6 && h264 != 8)
                   {
                       codec = KAVO_CODEC_H265;
                       return false;
                   }
                   return true;
               });
    return codec;
}

int16_t DecodeALaw(uint8_t code)
{
    // A-law inverts the even bits for transmission; this undoes it. 0xD5 becomes 0x80, which is
    // segment 0 with a positive sign and gives 8; 0xAA becomes 0xFF and gives 32256.
    code ^= 0x55;
    int t = (code & 0x0F) << 4;
    const int seg = (code & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return int16_t((code & 0x80) ? t : -t);
}

int16_t DecodeMuLaw(uint8_t code)
{
    code = uint8_t(~code);
    // 0x84 is the mu-law bias, added before the segment shift and taken off after it: 0xFF gives 0
    // and 0x00 gives -32124.
    int t = ((code & 0x0F) << 3) + 0x84;
    t <<= (code & 0x70) >> 4;
    return int16_t((code & 0x80) ? (0x84 - t) : (t - 0x84));
}

} // namespace playsdk
