// Quillon's configuration commands: the host's configuration numbers turned into libmodel reads and
// writes of the device's own blocks, with the conversions to and from the host's blocks.
#pragma once

#include <cstdint>

namespace CQuillonConfig
{
// Reads configuration `command` into `out`; a time-out of 0 is the default of 2000 ms. With `raw` the
// device's block is handed back unchanged.
bool Read(int login, int command, int channel, void* out, int timeoutMs, int subType, bool raw);
// Writes configuration `command` from `in`; commands without an entry fail.
bool Write(int login, int command, int channel, const void* in, int subType, bool raw);

// Device-side layouts this plugin converts (fixed by the library's devices).
constexpr int kNetBlockSize = 232;    // device command 81
constexpr int kNetIp = 0;             // text, 20 bytes
constexpr int kNetMask = 20;          // text, 20 bytes
constexpr int kNetGateway = 40;       // text, 20 bytes
constexpr int kNetMac = 60;           // text, 32 bytes
constexpr int kNetPort = 92;          // int32
constexpr int kNetSecondPort = 96;    // int32
constexpr int kNetFlag = 100;         // u8
constexpr int kCruiseBlockSize = 552; // device command 91: int count, then routes of 68 bytes
constexpr int kCruiseRouteSize = 68;  // int route, int point count, 15 points {preset, dwell, speed, 0}
constexpr int kCruiseRoutes = 8;
constexpr int kCruisePoints = 15;
constexpr int kNameBlock103 = 1156; // int count, then 32 entries {int channel, 32-byte name}
constexpr int kNameBlock3 = 11904;  // 32 entries of 372 bytes, name at 4 (32 bytes)

// The host's blocks of the per-channel commands 42, 50, 61 and 62, which the remote-configuration library
// reads and writes. Every channel of the device's block has its entry; bytes marked reserved are zero in
// what a read gives and are not looked at by a write.
constexpr int kChannels = 32;

// One stream's settings. The bit rate is in KiB/s where the device counts kbit/s (× 1000 ÷ 8192).
struct StreamSettings
{
    int32_t resolution;       // the device's resolution code
    int32_t frameRate;        // frames per second
    int32_t bitRateMode;      // 0 constant, 1 variable
    int32_t bitRateKiBps;     // KiB/s
    int32_t quality;          // the device's quality step
    int32_t keyFrameInterval; // frames
};
static_assert(sizeof(StreamSettings) == 24);

// Command 42: the main stream of every channel.
struct MainStreamEntry
{
    int32_t channel;
    uint8_t video; // 1 on
    uint8_t audio; // 1 on
    uint8_t reserved6[2];
    StreamSettings settings;
    uint8_t reserved32[136];
};
static_assert(sizeof(MainStreamEntry) == 168);

struct MainStreamBlock
{
    int32_t channel; // the channel asked for
    int32_t count;   // channels the device has
    MainStreamEntry entries[kChannels];
};
static_assert(sizeof(MainStreamBlock) == 5384);

// Command 50: both streams of every channel.
struct StreamEntry
{
    int32_t channel;
    int32_t stream; // 0 main, 1 sub
    uint8_t video;
    uint8_t audio;
    uint8_t reserved10[2];
    StreamSettings settings;
    uint8_t reserved36[140];
};
static_assert(sizeof(StreamEntry) == 176);

struct StreamBlock
{
    int32_t count; // channels the device has
    StreamEntry main[kChannels];
    StreamEntry sub[kChannels];
};
static_assert(sizeof(StreamBlock) == 11268);

// Commands 61 (recording) and 62 (alarm kinds 0 to 2 by sub-type): a week schedule of every channel.
constexpr uint8_t kSlotSet = 2;
constexpr uint8_t kSlotClear = 1; // a write takes any other value as "leave the device's slot as it is"
constexpr int kDays = 7;          // Sunday first
constexpr int kDaySlots = 48;     // half hours

struct ScheduleEntry
{
    int32_t channel;
    uint8_t on; // 1 on
    uint8_t reserved5[3];
    uint8_t timeSlots[kDays][kDaySlots]; // kSlotSet or kSlotClear
    uint8_t reserved344[996];
};
static_assert(sizeof(ScheduleEntry) == 1340);

struct ScheduleBlock
{
    int32_t channel; // the channel asked for
    int32_t count;   // channels the device has
    ScheduleEntry entries[kChannels];
};
static_assert(sizeof(ScheduleBlock) == 42888);
} // namespace CQuillonConfig
