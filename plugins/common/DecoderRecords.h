/* The decoder's blocks of configuration commands 5 (screen division) and 49 (what each display
 * output plays: one remote channel or a tour through several), as the host, the plugins and the
 * simulated decoder exchange them. Decoders keep camera user names and passwords in these records:
 * never log their contents. */
#pragma once

#include <cstddef>
#include <cstdint>

/* One remote video source of a decoder output. */
struct RZ_REMOTE_CHANNEL
{
    int32_t enabled;       /* 0   the row's check box */
    char name[32];         /* 4   UTF-8 */
    char address[512];     /* 36  IP address, Latin-1; the host fills at most 64 bytes */
    int32_t port;          /* 548 */
    char user[32];         /* 552 Latin-1 */
    char password[32];     /* 584 Latin-1 */
    int32_t devType;       /* 616 remote device type code, interpreted by the decoder */
    int32_t channel;       /* 620 0-based */
    int32_t stream;        /* 624 0 main, 1 sub */
    int32_t preset;        /* 628 */
    int32_t presetEnabled; /* 632 */
    int32_t transport;     /* 636 0 TCP, 1 UDP */
    uint8_t reserved[20];  /* 640 as the decoder sent it */
};
static_assert(sizeof(RZ_REMOTE_CHANNEL) == 660);
static_assert(offsetof(RZ_REMOTE_CHANNEL, address) == 36 && offsetof(RZ_REMOTE_CHANNEL, port) == 548 &&
              offsetof(RZ_REMOTE_CHANNEL, user) == 552 && offsetof(RZ_REMOTE_CHANNEL, password) == 584 &&
              offsetof(RZ_REMOTE_CHANNEL, devType) == 616 && offsetof(RZ_REMOTE_CHANNEL, channel) == 620 &&
              offsetof(RZ_REMOTE_CHANNEL, stream) == 624 && offsetof(RZ_REMOTE_CHANNEL, preset) == 628 &&
              offsetof(RZ_REMOTE_CHANNEL, presetEnabled) == 632 &&
              offsetof(RZ_REMOTE_CHANNEL, transport) == 636);

constexpr int RZ_TOUR_ENTRIES = 32; /* remote channels per output, and outputs per decoder */

/* The tour of one decoder output. */
struct RZ_DIGICHTOUR_CFG
{
    int32_t enabled;                            /* 0 */
    int32_t reserved4;                          /* 4 */
    int32_t linkMode;                           /* 8  0 single, 1 multiple (tour) */
    int32_t stayTime;                           /* 12 seconds per entry of a tour */
    int32_t currentEntry;                       /* 16 entry played in single mode */
    int32_t reserved20;                         /* 20 */
    int32_t decodePolicy;                       /* 24 -2 (real time) to 2 (most fluent) */
    int32_t avDecode;                           /* 28 0 video, 1 audio, 2 both */
    uint8_t reserved32[20];                     /* 32 */
    int32_t entryCount;                         /* 52 entries in use */
    RZ_REMOTE_CHANNEL entries[RZ_TOUR_ENTRIES]; /* 56 */
    uint8_t reserved21176[32];                  /* 21176 */
};
static_assert(sizeof(RZ_DIGICHTOUR_CFG) == 21208);
static_assert(offsetof(RZ_DIGICHTOUR_CFG, linkMode) == 8 && offsetof(RZ_DIGICHTOUR_CFG, stayTime) == 12 &&
              offsetof(RZ_DIGICHTOUR_CFG, currentEntry) == 16 &&
              offsetof(RZ_DIGICHTOUR_CFG, decodePolicy) == 24 &&
              offsetof(RZ_DIGICHTOUR_CFG, avDecode) == 28 && offsetof(RZ_DIGICHTOUR_CFG, entryCount) == 52 &&
              offsetof(RZ_DIGICHTOUR_CFG, entries) == 56);

/* The whole block of command 49: a 4-byte head, then the record of output n at 4 + n * 21208. */
constexpr int RZ_DIGICHTOUR_HEAD = 4;
constexpr int RZ_DIGICHTOUR_BLOCK = RZ_DIGICHTOUR_HEAD + RZ_TOUR_ENTRIES * int(sizeof(RZ_DIGICHTOUR_CFG));
static_assert(RZ_DIGICHTOUR_BLOCK == 678660);
constexpr int RzDigiChTourOffset(int output)
{
    return RZ_DIGICHTOUR_HEAD + output * int(sizeof(RZ_DIGICHTOUR_CFG));
}

/* Command 5, the decoder's screen division (2624 bytes; other bytes as the decoder keeps them). */
constexpr int RZ_DECODER_CFG_SIZE = 2624;
constexpr int RZ_DECODER_MODE = 4;    /* int: 0 one screen, 2 four screens */
constexpr int RZ_DECODER_MASK = 8;    /* int: one bit per output shown */
constexpr int RZ_DECODER_OUTPUT = 12; /* byte: the output of a one-screen division */
constexpr int RZ_DECODER_BYTE16 = 16; /* byte */
