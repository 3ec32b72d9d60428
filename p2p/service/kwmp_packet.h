// KWMP, the stream protocol spoken with devices, relays and DS servers: a 4-byte big-endian length of
// the rest, a 32-bit word that receivers ignore, then TLVs (16-bit type and length, little-endian).
// The builders every sender uses, the resynchronisation search and a bounded TLV walk.
#pragma once

#include "p2p/foundation/ABuffer.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

#include <cstdint>

namespace tarvik
{
constexpr unsigned int kKwmpHeadSize = 8;    // length field and word
constexpr unsigned int kKwmpTlvHeadSize = 4; // type and length

// TLV types of the data path and the login.
enum KwmpTlvType : unsigned short
{
    KWMP_TLV_VERSION = 40,
    KWMP_TLV_LOGIN = 41,
    KWMP_TLV_LOGIN_RESULT = 42,
    KWMP_TLV_KEEPALIVE_REQ = 49,
    KWMP_TLV_PTZ = 51,
    KWMP_TLV_KEEPALIVE_RSP = 57,
    KWMP_TLV_DEVICE_INFO = 70,
    KWMP_TLV_AUDIO_HEAD = 97,
    KWMP_TLV_AUDIO_DATA = 98,
    KWMP_TLV_FRAME_INFO = 99,
    KWMP_TLV_KEY_FRAME = 100,
    KWMP_TLV_FRAME = 101,
    KWMP_TLV_FRAME_INFO2 = 102,
    KWMP_TLV_DS_KEY_FIRST = 103,
    KWMP_TLV_DS_FIRST = 106,
    KWMP_TLV_DS_MIDDLE = 107,
    KWMP_TLV_DS_LAST = 108,
    KWMP_TLV_FRAME_INFO3 = 109,
    KWMP_TLV_MANU_HEAD = 110,
    KWMP_TLV_MANU_TALK_AUDIO = 111,
    KWMP_TLV_MANU_HEAD2 = 112,
    KWMP_TLV_STREAM_FORMAT = 203,
    KWMP_TLV_DS_LOGIN = 259,
    KWMP_TLV_DS_WRAP = 263,
    KWMP_TLV_TALK_REQ = 331,
    KWMP_TLV_TALK_RSP = 332,
    KWMP_TLV_SEARCH_REQ = 333,
    KWMP_TLV_SEARCH_RSP = 334,
    KWMP_TLV_SEARCH_ITEM = 335,
    KWMP_TLV_PLAYBACK_REQ = 336,
    KWMP_TLV_PLAYBACK_RSP = 337,
    KWMP_TLV_DOWNLOAD_REQ = 338,
    KWMP_TLV_DOWNLOAD_RSP = 339,
    KWMP_TLV_REMOTE_FILE_EOF = 354,
    KWMP_TLV_SWITCH_STREAM_REQ = 431,
    KWMP_TLV_SWITCH_STREAM_RSP = 432,
    KWMP_TLV_MANU_DATA = 437,
    KWMP_TLV_MANU_CTRL = 438,
    KWMP_TLV_DOWNLOAD_DATA_INFO = 455,
    KWMP_TLV_DOWNLOAD_DATA = 456,
    KWMP_TLV_DOWNLOAD_EOF = 471,
    KWMP_TLV_PLAYBACK_FORMAT_RSP = 1000,
    KWMP_TLV_PLAYBACK_CTRL_REQ = 1001,
    KWMP_TLV_PLAYBACK_CTRL_RSP = 1002,
    KWMP_TLV_CHANGE_STREAM_MODE_REQ = 1071,
    KWMP_TLV_CHANGE_STREAM_MODE_RSP = 1072,
    KWMP_TLV_SEARCH2_REQ = 1200,
    KWMP_TLV_SEARCH2_RSP = 1201,
    KWMP_TLV_SEARCH2_ITEM = 1202,
    KWMP_TLV_PLAYBACK2_REQ = 1203,
    KWMP_TLV_PLAYBACK2_FILE_INFO = 1204,
    KWMP_TLV_PLAYBACK2_CTRL_REQ = 1205,
    KWMP_TLV_PLAYBACK2_CTRL_RSP = 1206,
    KWMP_TLV_PLAYBACK2_END = 1207,
    KWMP_TLV_PLAYBACK_VERSION_REQ = 1208,
    KWMP_TLV_PLAYBACK_VERSION_RSP = 1209,
    KWMP_TLV_DEVICE_DROPS_CHANNEL = 1228,
};

// Writes the packet head: the big-endian value length + 4, then the word as it is. `length` is the
// total size of the TLVs the caller lays at buffer + 8. Returns 8, or -1 for a buffer shorter than 8.
// `data` is not read.
ZELKIO_EXPORT int kwmp_head(unsigned char* buffer, unsigned int bufferSize, unsigned int word,
                            unsigned char* data, unsigned int length);
// Writes one TLV (type, length, then `length` value bytes) at the buffer. Returns length + 4, or -1
// when the buffer is shorter than that.
ZELKIO_EXPORT int packetTLV(unsigned char* buffer, unsigned int bufferSize, unsigned short type,
                            unsigned char* value, unsigned short length);
// One whole packet with one TLV in a new buffer stored in *out. Returns length + 12, or -12 (and a
// null *out) when the memory cannot be had. A null value with a non-zero length leaves zeros.
ZELKIO_EXPORT int packetKWMP(sp<ABuffer>* out, unsigned int word, unsigned short type, const void* value,
                             unsigned short length);
// Looks for the next plausible head in data[0..count): a non-zero length not above `maximum` followed
// by a zero word. Writes the number of bytes to drop into *skip (all but the last 3 when none is
// found). Always returns 0.
ZELKIO_EXPORT int findKWMPHead(unsigned int* skip, unsigned int maximum, unsigned char* data,
                               unsigned int count);

// One TLV of a walk: `available` is the number of bytes from its value to the end of the packet, so a
// value is whole when length <= available; media TLVs run to the end regardless of their length.
struct KwmpTlv
{
    unsigned short type = 0;
    unsigned short length = 0;
    const unsigned char* value = nullptr;
    unsigned int available = 0;
    bool whole() const { return length <= available; }
};

// Walks the TLVs of a byte range without ever reading outside it. A type or length of 0 and the end of
// the range end the walk; a TLV whose length runs past the end is handed out once (not whole) and ends it.
class ZELKIO_EXPORT KwmpTlvWalker
{
public:
    KwmpTlvWalker(const unsigned char* data, unsigned int size) : mData(data), mSize(data ? size : 0) {}
    bool next(KwmpTlv* tlv);

private:
    const unsigned char* mData;
    unsigned int mSize;
    unsigned int mPosition = 0;
};

// Little-endian stores and loads for the fixed records of the protocol.
inline void kwmpPutU16(unsigned char* p, unsigned int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void kwmpPutU32(unsigned char* p, unsigned int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline unsigned int kwmpU16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
inline unsigned int kwmpU32(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}
} // namespace tarvik
