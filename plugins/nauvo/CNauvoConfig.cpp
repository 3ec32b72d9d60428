// The Nauvo configuration commands' SDK access and their table: commands whose blocks pass unchanged
// are copied here, the others go to their converters.
#include "CNauvoConfig.h"

#include "CNauvoConfigPrivate.h"
#include "Kavo.h"
#include "NauvoLog.h"
#include "SDKNetModuleConnect.h"

using namespace NauvoCfg;

// ---- SDK access ------------------------------------------------------------------------------------

bool CNauvoConfig::Read(int login, int cfg, int channel, void* buffer, int size, int timeoutMs, int* returned)
{
    // Starts at 0 so that a count is defined even if the call leaves it alone. It is clamped to
    // 0..size and handed on after a failure too, so callers must judge success by the return
    // value.
    int got = 0;
    const bool ok = NET_SDK_GetDevConfig(login, cfg, channel, buffer, size, &got, timeoutMs) > 0;
    if (returned)
        *returned = std::clamp(got, 0, size);
    return ok;
}

bool CNauvoConfig::Write(int login, int cfg, int channel, const void* buffer, int size, int timeoutMs)
{
    return NET_SDK_SetDevConfig(login, cfg, channel, buffer, size, timeoutMs) > 0;
}

// `info400` must have room for NETSDK_DEVINFO_SIZE bytes. They are zeroed first, so whatever the
// device does not fill in reads as zero.
bool CNauvoConfig::ReadDeviceInfo(int login, uint8_t* info400, int timeoutMs)
{
    memset(info400, 0, NETSDK_DEVINFO_SIZE);
    return Read(login, kCfgDeviceInfo, 0, info400, NETSDK_DEVINFO_SIZE, timeoutMs);
}

// `out` is the start of the whole array of `count` entries even when one channel is asked for:
// channel 3 with 60-byte entries fills bytes 180 to 239 and leaves the rest untouched. Channel -1
// fetches the array in one call; other values outside 0..count-1 fail before the SDK is reached.
bool CNauvoConfig::GetEntries(int login, int cfg, int channel, void* out, int entrySize, int count,
                              int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(out);
    if (channel == -1)
        return Read(login, cfg, channel, p, entrySize * count, timeoutMs);
    if (channel < 0 || channel >= count)
        return false;
    return Read(login, cfg, channel, p + channel * entrySize, entrySize, timeoutMs);
}

// Mirrors GetEntries: `in` points to the start of the full array, and for a single channel the
// entry is taken from its place in it, not from the front.
bool CNauvoConfig::SetEntries(int login, int cfg, int channel, const void* in, int entrySize, int count,
                              int timeoutMs)
{
    const auto* p = static_cast<const uint8_t*>(in);
    if (channel == -1)
        return Write(login, cfg, channel, p, entrySize * count, timeoutMs);
    if (channel < 0 || channel >= count)
        return false;
    return Write(login, cfg, channel, p + channel * entrySize, entrySize, timeoutMs);
}

// ---- the command table -------------------------------------------------------------------------------

namespace
{

// Commands whose blocks pass unchanged: SDK configuration, size, and how each direction is made.
struct CopyCommand
{
    // The host's command number. It should occur once in the table, since FindCopy returns the
    // first match.
    int command;
    int cfg;
    // Bytes moved in each direction; the host's block must be at least this large, as nothing here
    // can check it.
    int size;
    bool get;
    int getChannel; // kHostChannel: the host's channel
    int getTimeout; // 0: the host's time-out (default 2000)
    bool set;
    // Passed to the SDK as it stands; unlike getTimeout, 0 has no fallback here.
    int setTimeout;
};
// Has to differ from the real channel arguments in the table, 0 and -1, which are passed on
// literally.
constexpr int kHostChannel = -1000;
// A row here takes precedence over the switches in Get and Set, so a command listed here never
// reaches its case there. Row 111, for example, reads 516 bytes of configuration 36 with channel
// -1 and 1000 ms, and writes the same block with 2000 ms.
const CopyCommand kCopyCommands[] = {
    {45, 11, 3204, true, 0, 2000, false, 0},
    {46, 84, 3204, true, 0, 2000, false, 0},
    {53, 93, 1028, true, 0, 0, false, 0},
    {54, 9, 252, true, kHostChannel, 3000, false, 0},
    {111, 36, 516, true, -1, 1000, true, 2000},
    {112, 15, 324, true, -1, 1000, false, 0},
    {113, 38, 1680, true, -1, 1000, true, 2000},
    {114, 39, 524, true, -1, 1000, true, 2000},
    {115, 57, 1720, true, -1, 1000, true, 2000},
    {116, 65, 16, true, -1, 1000, true, 2000},
    {117, 60, 208, true, -1, 1000, true, 2000},
    {119, 66, 284, true, -1, 1000, true, 2000},
    {120, 67, 1404, true, -1, 1000, false, 0},
    {121, 41, 216, true, -1, 1000, true, 2000},
    {122, 42, 212, true, -1, 1000, true, 2000},
    {123, 40, 208, true, -1, 1000, true, 2000},
    {124, 73, 412, true, -1, 1000, true, 2000},
    {125, 44, 472, true, -1, 1000, true, 2000},
    {126, 69, 1380, true, -1, 1000, true, 2000},
    {127, 74, 68, true, -1, 1000, true, 2000},
    {128, 81, 120, true, -1, 1000, true, 2000},
    {129, 82, 68, true, -1, 1000, true, 2000},
    {132, 3, 4272, false, 0, 0, true, 2000},
    {135, 6, 4196, false, 0, 0, true, 2000},
    {137, 8, 100, false, 0, 0, true, 2000},
    {138, 34, 2504, true, kHostChannel, 3000, false, 0},
    {141, 115, 324, true, kHostChannel, 3000, true, 2000},
    {142, 114, 4, true, kHostChannel, 3000, true, 2000},
    {143, 116, 2052, true, kHostChannel, 3000, false, 0},
};

const CopyCommand* FindCopy(int command)
{
    for (const CopyCommand& c : kCopyCommands)
        if (c.command == command)
            return &c;
    return nullptr;
}

} // namespace

// Tries the raw path first, then the copy table, then the switch. Several cases use fixed
// time-outs and ignore the host's.
bool CNauvoConfig::Get(int login, int command, int channel, const void* condition, void* out, int timeoutMs,
                       int subType, bool raw)
{
    const int to = timeoutMs != 0 ? timeoutMs : 2000;
    // In raw mode `command` is itself the SDK configuration number, and neither the table nor a
    // converter is consulted.
    if (raw)
    {
        int returned = 0;
        return NET_SDK_GetDevConfig(login, command, channel, out, 0, &returned, to) != 0;
    }
    if (!out)
        return false;
    if (const CopyCommand* c = FindCopy(command))
    {
        // A write-only row such as 132 ends here and does not fall through to the switch.
        if (!c->get)
            return false;
        const int ch = c->getChannel == kHostChannel ? channel : c->getChannel;
        // The row's time-out wins over the host's: command 45 waits 2000 ms even if the host asks
        // for 500, while command 53, with 0 in its row, uses those 500.
        return Read(login, c->cfg, ch, out, c->size, c->getTimeout ? c->getTimeout : to);
    }
    switch (command)
    {
    case 1:
        return GetChannelNames(login, out);
    case 2:
    {
        // Answered locally without asking the device: one fixed format, the rest of the table
        // zero.
        Kavo_TalkFormatTable table;
        memset(&table, 0, sizeof table);
        table.count = 1;
        table.formats[0] = TalkParam{2, 16, 8000, 0};
        memcpy(out, &table, sizeof table);
        return true;
    }
    case 31:
        return GetDeviceInfo(login, out, to);
    case 32:
        return GetUserList(login, condition, out, to);
    case 41:
        return GetNetwork(login, out, to);
    case 42:
        return GetChannelDisplay(login, channel, out, to);
    case 43:
    case 44:
    {
        // `out` is written only after a successful read, and then completely: when a single
        // channel is asked for, the entries of the other channels arrive as zeros.
        std::vector<uint8_t> block(kChannels * 60, 0);
        if (!GetEntries(login, command == 43 ? 21 : 83, channel, block.data(), 60, kChannels, 2000))
            return false;
        memcpy(out, block.data(), block.size());
        return true;
    }
    case 47:
        return Read(login, kCfgClock, 0, out, 192, 1000);
    case 48:
    {
        // The host gets only a window of this block, bytes 60 to 187, so the whole block is read
        // into a local buffer first.
        uint8_t block[252] = {};
        if (!Read(login, kCfgNetExtra, -1, block, sizeof block, 1000))
            return false;
        memcpy(out, block + 60, 128);
        return true;
    }
    case 49:
        return GetIpChannels(login, channel, out);
    case 50:
        // Reads straight into the host's array, so a single-channel request leaves the other
        // entries as they were, unlike commands 43 and 44.
        return GetEntries(login, kCfgChannel50, channel, out, 396, kChannels, to);
    case 52:
    {
        std::vector<uint8_t> block(9220, 0);
        if (!NET_SDK_GetBlock9220(login, channel, block.data(), 15000))
            return false;
        memcpy(out, block.data(), block.size());
        return true;
    }
    case 61:
        return GetSchedule(login, channel, out, to);
    case 62:
        return GetLinkage(login, channel, out, to, subType);
    case 101:
        return GetEntries(login, 23, channel, out, 1360, 64, 3000);
    case 110:
        return GetCapabilities(login, channel, out);
    case 118:
        return Block118(login, false, out);
    case 130:
        return GetAccounts(login, out, to);
    case 144:
    {
        // The query needs 32 bytes of condition from the host, and `out` must have room for 10500
        // bytes.
        if (!condition)
            return false;
        int returned = 0;
        return NET_SDK_GetDevConfigV2(login, 117, channel, condition, 32, out, 10500, &returned, 3000) > 0;
    }
    default:
        return false;
    }
}

// Order matters: raw writes first, then commands without a block, then the null check, then the
// table and the converters.
bool CNauvoConfig::Set(int login, int command, int channel, const void* in, int subType, bool raw)
{
    if (raw)
        return NET_SDK_SetDevConfig(login, command, channel, in, 0, 2000) > 0;
    // Commands that carry no block.
    switch (command)
    {
    // Command numbers are read per direction: 32 fetches the user list in Get but is a device
    // control call here. These cases stand before the null check because `in` may be null for
    // them.
    case 32:
        return NET_SDK_DeviceControl(login, 1, 2000);
    case 47:
        return SetClock(login);
    case 140:
        return NET_SDK_DeviceControl(login, 0, 5000);
    default:
        break;
    }
    if (!in)
        return false;
    // Table writes go out with channel -1 whatever channel the host gave. A read-only row returns
    // false here without trying the switch.
    if (const CopyCommand* c = FindCopy(command))
        return c->set && Write(login, c->cfg, -1, in, c->size, c->setTimeout);
    switch (command)
    {
    case 41:
        return SetNetwork(login, channel, in, subType);
    case 42:
        return SetChannelDisplay(login, channel, in);
    case 43:
    case 44:
        // The two commands differ only in the SDK configuration, 21 or 83, and must use the same
        // pair as in Get.
        return SetEntries(login, command == 43 ? 21 : 83, channel, in, 60, kChannels, 2000);
    case 49:
        return SetIpChannels(login, channel, in);
    case 50:
        return SetChannelBlock50(login, channel, in);
    case 61:
        return SetSchedule(login, channel, in);
    case 62:
        return SetLinkage(login, channel, in, subType);
    case 101:
        return SetEntries(login, 23, channel, in, 1360, 64, 3000);
    case 118:
        // Block118 serves both directions through one non-const pointer, with the flag selecting
        // the write, hence the cast.
        return Block118(login, true, const_cast<void*>(in));
    case 131:
        // The four account commands share one converter; the last argument is true for the user
        // configurations and false for the group ones.
        return SetAccountEntry(login, kCfgUserAdd, in, true);
    case 133:
        return SetAccountEntry(login, kCfgUserEdit, in, true);
    case 134:
        return SetAccountEntry(login, kCfgGroupAdd, in, false);
    case 136:
        return SetAccountEntry(login, kCfgGroupEdit, in, false);
    case 139:
        return SetUpgradeBlock(login, channel, in);
    default:
        return false;
    }
}
