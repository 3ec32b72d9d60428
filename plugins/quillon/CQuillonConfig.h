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
} // namespace CQuillonConfig
