// The configuration commands the remote-configuration library reads and writes, and the blocks it
// and the devices agree on. The host passes every command through without knowing these; the
// block sizes travel in each block's head (Configure.h).
#pragma once

#include <Kavo.h>

#include <cstdint>

namespace ConfigureBlocks
{
constexpr int kDeviceFigures = 0;  // Dev_Login_Info, answered by the host itself
constexpr int kChannelNames = 1;   // RZ_CHANNELNAME_CFG
constexpr int kDeviceIdentity = 7; // DeviceIdentity
constexpr int kNetwork = 41;       // RZ_NET_CONFIGURE

// The name a device shows (read and written) with its model and firmware (read only); UTF-8,
// zero-terminated within each field.
struct DeviceIdentity
{
    char name[64];
    char model[32];
    char firmware[32];
};

static_assert(sizeof(Dev_Login_Info) == 40);
static_assert(sizeof(RZ_CHANNELNAME_CFG) == 4224);
static_assert(sizeof(DeviceIdentity) == 128);
static_assert(sizeof(RZ_NET_CONFIGURE) == 112);
} // namespace ConfigureBlocks
