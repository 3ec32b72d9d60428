// The configuration commands the remote-configuration library reads and writes, and the records it
// and the devices agree on. The host passes every command through without knowing these; the
// library allocates each command's record at its own size and hands the host its bare address.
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

// The record of each command the library uses: the block it allocates for a read or a write, as
// large as what a plugin writes into it.
template <int Command> struct RecordOf;
template <> struct RecordOf<kDeviceFigures>
{
    using Type = Dev_Login_Info;
};
template <> struct RecordOf<kChannelNames>
{
    using Type = RZ_CHANNELNAME_CFG;
};
template <> struct RecordOf<kDeviceIdentity>
{
    using Type = DeviceIdentity;
};
template <> struct RecordOf<kNetwork>
{
    using Type = RZ_NET_CONFIGURE;
};
template <int Command> using Record = typename RecordOf<Command>::Type;

static_assert(sizeof(Record<kDeviceFigures>) == 40);
static_assert(sizeof(Record<kChannelNames>) == 4224);
static_assert(sizeof(Record<kDeviceIdentity>) == 128);
static_assert(sizeof(Record<kNetwork>) == 112);
} // namespace ConfigureBlocks
