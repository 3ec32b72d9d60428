// Records of the configuration requests that travel inside command records: the login data of
// a device found on the LAN, its vendor network block, and the decoder blocks of the TV wall.
#pragma once

#include <QtGlobal>

#include "Kavo.h"

// Login data of a searched device, in the first 164 bytes of szText2 of requests 274 and 275.
struct LOGININFO
{
    qint32 reserved = 0;
    qint32 tag = 0; // the sender's value (the row of the search table), returned unchanged
    qint32 fac = 0; // device family: picks the plugin
    char ip[20] = {};
    qint32 port = 0;
    char user[64] = {};
    char password[64] = {};
};
static_assert(sizeof(LOGININFO) == 164);

// The vendor network block of a searched device, in the first 144 bytes of szText1 of 275.
struct RZ_CONFIG_NET_COMMON
{
    quint8 bytes[RZ_CONFIG_NET_COMMON_SIZE] = {};
};
static_assert(sizeof(RZ_CONFIG_NET_COMMON) == 144);

// Sizes and offsets of the decoder blocks (configuration commands 5 and 49).
namespace DecoderBlocks
{
constexpr int kDecoderCfgSize = 2624;
constexpr int kDecoderModeOffset = 4;
constexpr int kDecoderMaskOffset = 8;
constexpr int kDecoderChannelOffset = 12;
constexpr int kDecoderByte16Offset = 16;

constexpr int kDigiChTourSize = 678660;
constexpr int kDigiChTourHead = 4;
constexpr int kDigiChEntrySize = 21208;
constexpr int kDigiChEntries = 32;
// Offsets within one entry.
constexpr int kEntryEnable = 0;
constexpr int kEntryWord8 = 8;
constexpr int kEntryWord16 = 16;
constexpr int kEntryWord56 = 56;
constexpr int kEntryAddress = 92; // 64 bytes
constexpr int kEntryPort = 604;
constexpr int kEntryUser = 608;     // 32 bytes
constexpr int kEntryPassword = 640; // 32 bytes
constexpr int kEntryWord672 = 672;
constexpr int kEntryChannel = 676;
constexpr int kEntryWord692 = 692;

constexpr int kConfig51Size = 52;
} // namespace DecoderBlocks
