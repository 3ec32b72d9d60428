/*
 * Builds packets, finds the next head in a damaged stream and steps through the TLVs of a received
 * packet. The head's length field covers everything after itself, so the builders add the word's 4
 * bytes to the TLV total. Reading starts with findKWMPHead() when the position in the stream is
 * lost; KwmpTlvWalker then takes a byte range and keeps its own position, borrowing the bytes
 * instead of copying them.
 */
#include "kwmp_packet.h"

#include "p2p/foundation/Log.h"
#include "p2p/foundation/Utils.h"

#include <cstring>

namespace tarvik
{
namespace
{
void putU32BE(unsigned char* p, unsigned int v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool plausibleLength(const unsigned char* p, unsigned int maximum)
{
    const uint32_t length = U32_AT(p);
    return length != 0 && length <= maximum;
}
} // namespace

int kwmp_head(unsigned char* buffer, unsigned int bufferSize, unsigned int word, unsigned char*,
              unsigned int length)
{
    if (!buffer || bufferSize < kKwmpHeadSize)
        return -1;
    putU32BE(buffer, length + 4);
    // The word is copied in host byte order, unlike the length before it.
    std::memcpy(buffer + 4, &word, 4);
    return int(kKwmpHeadSize);
}

int packetTLV(unsigned char* buffer, unsigned int bufferSize, unsigned short type, unsigned char* value,
              unsigned short length)
{
    // Widening length before the addition keeps 65535 + 4 from wrapping in 16 bits.
    if (!buffer || bufferSize < unsigned(length) + kKwmpTlvHeadSize)
        return -1;
    kwmpPutU16(buffer, type);
    kwmpPutU16(buffer + 2, length);
    if (length != 0)
    {
        if (value)
            std::memcpy(buffer + 4, value, length);
        else
            std::memset(buffer + 4, 0, length);
    }
    return int(length) + 4;
}

int packetKWMP(sp<ABuffer>* out, unsigned int word, unsigned short type, const void* value,
               unsigned short length)
{
    if (!out)
        return -1;
    const unsigned int total = unsigned(length) + kKwmpHeadSize + kKwmpTlvHeadSize;
    sp<ABuffer> buffer = new ABuffer(total);
    if (buffer->capacity() < total)
    {
        *out = nullptr;
        return -12;
    }
    unsigned char* p = buffer->data();
    // For a 6-byte value the total is 18, the TLV size passed here is 10 and the length field
    // becomes 14, which is 18 less its own 4 bytes.
    kwmp_head(p, total, word, nullptr, unsigned(length) + kKwmpTlvHeadSize);
    kwmpPutU16(p + 8, type);
    kwmpPutU16(p + 10, length);
    if (length != 0)
    {
        if (value)
            std::memcpy(p + 12, value, length);
        else
            std::memset(p + 12, 0, length);
    }
    buffer->setRange(0, total);
    *out = buffer;
    return int(total);
}

int findKWMPHead(unsigned int* skip, unsigned int maximum, unsigned char* data, unsigned int count)
{
    if (!skip)
        return 0;
    if (!data || count < 8)
    {
        *skip = count > 3 ? count - 3 : 0;
        return 0;
    }
    // i points at the word of a candidate head, whose length field starts 4 bytes earlier;
    // starting at 4 tests a head at offset 0 first.
    unsigned int i = 4;
    for (;;)
    {
        if (U32_AT(data + i) == 0 && plausibleLength(data + i - 4, maximum))
        {
            *skip = i - 4;
            return 0;
        }
        // No complete head is left to test. If the length field 7 bytes before the end is
        // plausible, those 7 bytes are kept, as the word's last byte may still arrive; otherwise 3
        // are kept. With count 20, i is 16 and the skip is 13 or 17.
        if (i + 4 >= count)
        {
            __android_log_print(ANDROID_LOG_DEBUG, "KWMPParser", "findKWMPHead, not found, break index: %d",
                                int(i + 1));
            *skip = plausibleLength(data + i - 3, maximum) ? i - 3 : i + 1;
            return 0;
        }
        ++i;
    }
}

bool KwmpTlvWalker::next(KwmpTlv* tlv)
{
    // The position is compared with the size before the subtraction, which would wrap if it were
    // larger.
    if (!tlv || mPosition >= mSize || mSize - mPosition < kKwmpTlvHeadSize)
        return false;
    const unsigned char* p = mData + mPosition;
    const unsigned short type = uint16_t(kwmpU16(p));
    const unsigned short length = uint16_t(kwmpU16(p + 2));
    if (type == 0 || length == 0)
    {
        // Moving to the end makes later calls return false too, so bytes behind a zero type or
        // length are not taken for TLVs.
        mPosition = mSize;
        return false;
    }
    tlv->type = type;
    tlv->length = length;
    tlv->value = p + kKwmpTlvHeadSize;
    tlv->available = mSize - mPosition - kKwmpTlvHeadSize;
    // With 20 bytes, a first TLV of length 6 has 16 available and the next starts at 10; one of
    // length 30 is not whole and moves the position to 20.
    mPosition = tlv->whole() ? mPosition + kKwmpTlvHeadSize + length : mSize;
    return true;
}
} // namespace tarvik
