// The sizes of the configuration blocks that cross between the remote-configuration library and
// its host. No length travels with a callback: both sides take the size of a command's block from
// this one table, and the host refuses a command it has no size for.
#pragma once

#include <Kavo.h>

namespace ConfigureBlocks
{
constexpr int kDeviceFigures = 0;   // the device's login figures, answered by the host itself
constexpr int kChannelNames = 1;    // RZ_CHANNELNAME_CFG
constexpr int kTalkFormats = 2;     // Kavo_TalkFormatTable
constexpr int kDecoder = 5;         // decoder display block
constexpr int kNetwork = 41;        // RZ_NET_CONFIGURE
constexpr int kIpChannels = 49;     // IP-channel block
constexpr int kChannelBlock51 = 51; // per-channel block

constexpr int kDecoderBytes = 2624;
constexpr int kIpChannelsBytes = 678660;
constexpr int kChannelBlock51Bytes = 52;

// The block size of `command` in bytes; 0 for a command without a known block.
constexpr int BlockSize(int command)
{
    switch (command)
    {
    case kDeviceFigures:
        return int(sizeof(Dev_Login_Info));
    case kChannelNames:
        return int(sizeof(RZ_CHANNELNAME_CFG));
    case kTalkFormats:
        return int(sizeof(Kavo_TalkFormatTable));
    case kDecoder:
        return kDecoderBytes;
    case kNetwork:
        return int(sizeof(RZ_NET_CONFIGURE));
    case kIpChannels:
        return kIpChannelsBytes;
    case kChannelBlock51:
        return kChannelBlock51Bytes;
    default:
        return 0;
    }
}

static_assert(BlockSize(kDeviceFigures) == 40);
static_assert(BlockSize(kChannelNames) == 4224);
static_assert(BlockSize(kTalkFormats) == 1092);
static_assert(BlockSize(kNetwork) == 112);
} // namespace ConfigureBlocks
