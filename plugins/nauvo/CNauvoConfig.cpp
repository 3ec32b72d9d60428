#include "CNauvoConfig.h"

#include "Kavo.h"
#include "NauvoLog.h"
#include "NetSdkModule.h"
#include "PluginText.h"
#include "SDKNetModuleConnect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{

constexpr int kChannels = 32;
constexpr int kChannelNameSize = 64; // one name of SDK configuration 31

// SDK configuration numbers used here.
enum SdkCfg
{
    kCfgAccounts = 1,
    kCfgUserAdd = 2,
    kCfg3 = 3,
    kCfgUserEdit = 4,
    kCfgGroupAdd = 5,
    kCfg6 = 6,
    kCfgGroupEdit = 7,
    kCfg8 = 8,
    kCfgNetExtra = 9,
    kCfgCapabilities = 10,
    kCfgDeviceInfo = 17,
    kCfgClock = 18,
    kCfgChannel50 = 19,
    kCfgNetwork = 20,
    kCfgLinkage0 = 24,
    kCfgLinkage2 = 25,
    kCfgLinkage1 = 26,
    kCfgSchedule = 27,
    kCfgUpgrade = 29,
    kCfgDisplay = 30,
    kCfgNames = 31,
    kCfgNetFlags = 37,
    kCfgBlock118 = 59,
    kCfgIpChannelsOld = 79,
    kCfgIpChannelsNew = 106,
};

int32_t GetI(const uint8_t* p, int offset)
{
    int32_t v;
    memcpy(&v, p + offset, 4);
    return v;
}

void PutI(uint8_t* p, int offset, int32_t v)
{
    memcpy(p + offset, &v, 4);
}

// Copies a device text field of `srcSize` bytes into a host field of `dstSize` bytes, terminated.
void CopyField(uint8_t* dst, int dstSize, const uint8_t* src, int srcSize)
{
    const int n =
        std::min(dstSize - 1, static_cast<int>(strnlen(reinterpret_cast<const char*>(src), srcSize)));
    memset(dst, 0, static_cast<size_t>(dstSize));
    memcpy(dst, src, static_cast<size_t>(std::max(n, 0)));
}

// Device text (GBK) to UTF-8 in place, cut to the field.
void ConvertFieldToUtf8(uint8_t* field, int size)
{
    std::vector<char> src(reinterpret_cast<char*>(field), reinterpret_cast<char*>(field) + size);
    PluginText::AnsiToUtf8(src.data(), src.size(), reinterpret_cast<char*>(field), static_cast<size_t>(size));
}

// UTF-8 text to the device code page in place, cut to the field.
void ConvertFieldToAnsi(uint8_t* field, int size)
{
    std::vector<char> src(reinterpret_cast<char*>(field), reinterpret_cast<char*>(field) + size);
    PluginText::Utf8ToAnsi(src.data(), src.size(), reinterpret_cast<char*>(field), static_cast<size_t>(size));
}

// "YYYYMMDD" of the build date in the 400-byte device information.
std::string BuildDateText(const uint8_t* info)
{
    char text[64];
    snprintf(text, sizeof text, "%04d%02d%02d", GetI(info, NETSDK_DEVINFO_BUILD_DATE),
             GetI(info, NETSDK_DEVINFO_BUILD_DATE + 4), GetI(info, NETSDK_DEVINFO_BUILD_DATE + 8));
    return text;
}

// ---- command 61 / 62 entry layout -------------------------------------------------------------------

// Tail fields of a schedule entry: host offset (in command 61's entry), SDK offset in cfg 27, kind.
enum class Field
{
    Byte,
    Int,
    Bitmap
};
struct TailField
{
    int host;
    int sdk;
    Field kind;
};
const TailField kScheduleTail[] = {
    {1184, 1477, Field::Byte}, {1185, 1478, Field::Byte}, {1186, 1475, Field::Byte},
    {1187, 24, Field::Bitmap}, {1220, 36, Field::Int},    {1224, 1472, Field::Byte},
    {1225, 8, Field::Bitmap},  {1260, 12, Field::Int},    {1264, 1474, Field::Byte},
    {1265, 20, Field::Bitmap}, {1297, 1473, Field::Byte}, {1298, 16, Field::Bitmap},
    {1332, 32, Field::Int},
};
constexpr int kScheduleSdk = 296; // schedule in cfg 27
constexpr int kSchedulePeriods = 7 * 6;
constexpr int kPeriodSize = 28;

void ScheduleToHost(const uint8_t* sdk, uint8_t* host)
{
    for (int i = 0; i < kSchedulePeriods; ++i)
    {
        const uint8_t* s = sdk + i * kPeriodSize;
        uint8_t* h = host + i * kPeriodSize;
        memset(h, 0, kPeriodSize);
        h[0] = GetI(s, 0) != 0 ? 1 : 0;
        memcpy(h + 4, s + 4, 24);
    }
}

void ScheduleToSdk(const uint8_t* host, uint8_t* sdk)
{
    for (int i = 0; i < kSchedulePeriods; ++i)
    {
        const uint8_t* h = host + i * kPeriodSize;
        uint8_t* s = sdk + i * kPeriodSize;
        PutI(s, 0, h[0] ? 1 : 0);
        memcpy(s + 4, h + 4, 24);
    }
}

// Converts the schedule and the tail of one entry; `hostShift` moves the host offsets (command 62), `delta`
// the SDK offsets at 8 and above (cfg 24: +128, cfg 26: -4).
void TailToHost(const uint8_t* sdk, uint8_t* host, int hostShift, int delta)
{
    ScheduleToHost(sdk + kScheduleSdk + delta, host + 8 + hostShift);
    for (const TailField& f : kScheduleTail)
    {
        uint8_t* h = host + f.host + hostShift;
        const int s = f.sdk + delta;
        switch (f.kind)
        {
        case Field::Byte:
            *h = sdk[s];
            break;
        case Field::Int:
            memcpy(h, sdk + s, 4);
            break;
        case Field::Bitmap:
        {
            const auto bits = static_cast<uint32_t>(GetI(sdk, s));
            for (int i = 0; i < 32; ++i)
                h[i] = (bits >> i) & 1u;
            break;
        }
        }
    }
}

void TailToSdk(const uint8_t* host, uint8_t* sdk, int hostShift, int delta)
{
    ScheduleToSdk(host + 8 + hostShift, sdk + kScheduleSdk + delta);
    for (const TailField& f : kScheduleTail)
    {
        const uint8_t* h = host + f.host + hostShift;
        const int s = f.sdk + delta;
        switch (f.kind)
        {
        case Field::Byte:
            sdk[s] = *h;
            break;
        case Field::Int:
            memcpy(sdk + s, h, 4);
            break;
        case Field::Bitmap:
        {
            uint32_t bits = 0;
            for (int i = 0; i < 32; ++i)
                if (h[i] == 1)
                    bits |= 1u << i;
            PutI(sdk, s, static_cast<int32_t>(bits));
            break;
        }
        }
    }
}

// ---- command 49 layout ----------------------------------------------------------------------------

constexpr int kIpEntrySize = 21208;
constexpr int kIpSubSize = 660;
constexpr int kIpSubStart = 56;
constexpr int kIpDateOffset = 21176;
struct IpLayout
{
    int cfg;
    int channelSize;
    int subSize;
    int text4, int548, proto, int620, int624, int640;
};
const IpLayout kIpNew = {kCfgIpChannelsNew, 2952, 732, 660, 648, 724, 652, 728, 644};
const IpLayout kIpOld = {kCfgIpChannelsOld, 2296, 284, 212, 200, 276, 204, 280, 196};
constexpr int kIpSdkSubStart = 24;

int SubCapacity(const IpLayout& l)
{
    return std::min(32, (l.channelSize - kIpSdkSubStart) / l.subSize);
}

int ProtocolToHost(int32_t v)
{
    switch (v)
    {
    case 0:
        return 2;
    case 1:
        return 1;
    case 2:
        return 5;
    default:
        return 0;
    }
}

int ProtocolToSdk(int32_t v)
{
    switch (v)
    {
    case 2:
        return 0;
    case 1:
        return 1;
    case 5:
        return 2;
    default:
        return -1;
    }
}

void IpChannelToHost(const IpLayout& l, const uint8_t* sdk, uint8_t* entry, const uint8_t* info)
{
    PutI(entry, 0, GetI(sdk, 0));
    PutI(entry, 8, GetI(sdk, 4));
    PutI(entry, 16, GetI(sdk, 12));
    PutI(entry, 20, GetI(sdk, 16));
    const int n = std::clamp<int32_t>(GetI(sdk, 20), 0, SubCapacity(l));
    PutI(entry, 52, n);
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* s = sdk + kIpSdkSubStart + i * l.subSize;
        uint8_t* h = entry + kIpSubStart + i * kIpSubSize;
        PutI(h, 0, s[0]);
        CopyField(h + 4, 32, s + l.text4, 32);
        CopyField(h + 36, 64, s + 129, 64);
        PutI(h, 548, GetI(s, l.int548));
        CopyField(h + 552, 32, s + 1, 32);
        CopyField(h + 584, 32, s + 65, 32);
        PutI(h, 616, ProtocolToHost(GetI(s, l.proto)));
        PutI(h, 620, GetI(s, l.int620));
        PutI(h, 624, GetI(s, l.int624));
        PutI(h, 640, GetI(s, l.int640));
    }
    memset(entry + kIpDateOffset, 0, 32);
    memcpy(entry + kIpDateOffset, info + NETSDK_DEVINFO_BUILD_DATE, 28);
}

void IpChannelToSdk(const IpLayout& l, const uint8_t* entry, uint8_t* sdk, bool allChannels)
{
    PutI(sdk, 0, GetI(entry, 0));
    PutI(sdk, 4, GetI(entry, 8));
    PutI(sdk, 12, GetI(entry, 16));
    PutI(sdk, 16, GetI(entry, 20));
    PutI(sdk, 8, GetI(entry, 12));
    const int n = std::clamp<int32_t>(GetI(entry, 52), 0, SubCapacity(l));
    PutI(sdk, 20, n);
    const bool isNew = l.cfg == kCfgIpChannelsNew;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* h = entry + kIpSubStart + i * kIpSubSize;
        uint8_t* s = sdk + kIpSdkSubStart + i * l.subSize;
        s[0] = GetI(h, 0) ? 1 : 0;
        CopyField(s + l.text4, 32, h + 4, 32);
        CopyField(s + 129, 64, h + 36, 64);
        PutI(s, l.int548, GetI(h, 548));
        CopyField(s + 1, 32, h + 552, 32);
        CopyField(s + 65, 32, h + 584, 32);
        PutI(s, l.proto, ProtocolToSdk(GetI(h, 616)));
        if (isNew)
            PutI(s, l.int640, allChannels ? 1 : GetI(h, 640));
        else
            PutI(s, l.int640, 1);
        if (!allChannels)
        {
            PutI(s, l.int620, GetI(h, 620));
            PutI(s, l.int624, GetI(h, 624));
        }
    }
}

} // namespace

// ---- SDK access ------------------------------------------------------------------------------------

bool CNauvoConfig::Read(int login, int cfg, int channel, void* buffer, int size, int timeoutMs, int* returned)
{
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

bool CNauvoConfig::ReadDeviceInfo(int login, uint8_t* info400, int timeoutMs)
{
    memset(info400, 0, NETSDK_DEVINFO_SIZE);
    return Read(login, kCfgDeviceInfo, 0, info400, NETSDK_DEVINFO_SIZE, timeoutMs);
}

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
    int command;
    int cfg;
    int size;
    bool get;
    int getChannel; // kHostChannel: the host's channel
    int getTimeout; // 0: the host's time-out (default 2000)
    bool set;
    int setTimeout;
};
constexpr int kHostChannel = -1000;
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

bool CNauvoConfig::Get(int login, int command, int channel, const void* condition, void* out, int timeoutMs,
                       int subType, bool raw)
{
    const int to = timeoutMs != 0 ? timeoutMs : 2000;
    if (raw)
    {
        int returned = 0;
        return NET_SDK_GetDevConfig(login, command, channel, out, 0, &returned, to) != 0;
    }
    if (!out)
        return false;
    if (const CopyCommand* c = FindCopy(command))
    {
        if (!c->get)
            return false;
        const int ch = c->getChannel == kHostChannel ? channel : c->getChannel;
        return Read(login, c->cfg, ch, out, c->size, c->getTimeout ? c->getTimeout : to);
    }
    switch (command)
    {
    case 1:
        return GetChannelNames(login, out);
    case 2:
    {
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
        uint8_t block[252] = {};
        if (!Read(login, kCfgNetExtra, -1, block, sizeof block, 1000))
            return false;
        memcpy(out, block + 60, 128);
        return true;
    }
    case 49:
        return GetIpChannels(login, channel, out);
    case 50:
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
        if (!condition)
            return false;
        int returned = 0;
        return NET_SDK_GetDevConfigV2(login, 117, channel, condition, 32, out, 10500, &returned, 3000) > 0;
    }
    default:
        return false;
    }
}

bool CNauvoConfig::Set(int login, int command, int channel, const void* in, int subType, bool raw)
{
    if (raw)
        return NET_SDK_SetDevConfig(login, command, channel, in, 0, 2000) > 0;
    // Commands that carry no block.
    switch (command)
    {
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
        return Block118(login, true, const_cast<void*>(in));
    case 131:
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

// ---- converted commands ---------------------------------------------------------------------------

bool CNauvoConfig::GetChannelNames(int login, void* out)
{
    std::vector<uint8_t> names(kChannels * kChannelNameSize, 0);
    if (!Read(login, kCfgNames, -1, names.data(), static_cast<int>(names.size()), 1000))
        return false;
    RZ_CHANNELNAME_CFG cfg;
    memset(&cfg, 0, sizeof cfg);
    for (int i = 0; i < kChannels; ++i)
    {
        cfg.entries[i].channel = i;
        PluginText::AnsiToUtf8(reinterpret_cast<const char*>(names.data() + i * kChannelNameSize),
                               kChannelNameSize, cfg.entries[i].name, sizeof cfg.entries[i].name);
    }
    memcpy(out, &cfg, sizeof cfg);
    return true;
}

bool CNauvoConfig::GetDeviceInfo(int login, void* out, int timeoutMs)
{
    uint8_t info[NETSDK_DEVINFO_SIZE];
    if (!ReadDeviceInfo(login, info, timeoutMs))
        return false;
    auto* p = static_cast<uint8_t*>(out);
    static const char* const kKinds[] = {"DVR", "NVR", "IPC", "HVR", "IVR", "MVR"};
    const int32_t kind = GetI(info, NETSDK_DEVINFO_KIND);
    if (kind >= 0 && kind < 6)
        memcpy(p, kKinds[kind], 3);
    PluginText::AnsiToUtf8(reinterpret_cast<const char*>(info + NETSDK_DEVINFO_NAME), 64,
                           reinterpret_cast<char*>(p + 16), 256);
    PluginText::AnsiToUtf8(reinterpret_cast<const char*>(info + NETSDK_DEVINFO_FIRMWARE), 64,
                           reinterpret_cast<char*>(p + 272), 256);
    char date[96];
    snprintf(date, sizeof date, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", GetI(info, NETSDK_DEVINFO_BUILD_DATE),
             GetI(info, NETSDK_DEVINFO_BUILD_DATE + 4), GetI(info, NETSDK_DEVINFO_BUILD_DATE + 8),
             GetI(info, NETSDK_DEVINFO_BUILD_DATE + 16), GetI(info, NETSDK_DEVINFO_BUILD_DATE + 20),
             GetI(info, NETSDK_DEVINFO_BUILD_DATE + 24));
    PluginText::CopyText(reinterpret_cast<char*>(p + 528), 32, date);
    PutI(p, 560, GetI(info, NETSDK_DEVINFO_ALARM_IN));
    PutI(p, 564, GetI(info, NETSDK_DEVINFO_ALARM_OUT));
    PutI(p, 568, GetI(info, NETSDK_DEVINFO_ANALOG));
    PutI(p, 572, GetI(info, NETSDK_DEVINFO_IP));
    return true;
}

bool CNauvoConfig::GetUserList(int login, const void* condition, void* out, int timeoutMs)
{
    if (!condition)
        return false;
    constexpr int kSize = 20484, kEntry = 160, kEntries = 128;
    std::vector<uint8_t> block(kSize, 0);
    if (!NET_SDK_GetUserList(login, condition, block.data(), kSize, timeoutMs))
        return false;
    for (int i = 0; i < kEntries; ++i)
    {
        uint8_t* e = block.data() + 4 + i * kEntry;
        ConvertFieldToUtf8(e + 4, 24);
        ConvertFieldToUtf8(e + 28, 32);
        ConvertFieldToUtf8(e + 60, 68);
    }
    memcpy(out, block.data(), kSize);
    return true;
}

bool CNauvoConfig::GetNetwork(int login, void* out, int timeoutMs)
{
    uint8_t net[NETSDK_NET_SIZE] = {};
    if (!Read(login, kCfgNetwork, -1, net, sizeof net, timeoutMs))
        return false;
    RZ_NET_CONFIGURE cfg;
    memset(&cfg, 0, sizeof cfg);
    PluginText::CopyText(
        cfg.ip, sizeof cfg.ip,
        PluginText::IpUintToString(static_cast<uint32_t>(GetI(net, NETSDK_NET_IPV4))).c_str());
    PluginText::CopyText(
        cfg.mask, sizeof cfg.mask,
        PluginText::IpUintToString(static_cast<uint32_t>(GetI(net, NETSDK_NET_MASK))).c_str());
    PluginText::CopyText(
        cfg.gateway, sizeof cfg.gateway,
        PluginText::IpUintToString(static_cast<uint32_t>(GetI(net, NETSDK_NET_GATEWAY))).c_str());
    CopyField(reinterpret_cast<uint8_t*>(cfg.text), sizeof cfg.text, net + NETSDK_NET_MAC, 32);
    cfg.port = GetI(net, NETSDK_NET_PORT);
    cfg.value96 = GetI(net, NETSDK_NET_VALUE76);
    cfg.value100 = GetI(net, NETSDK_NET_VALUE88);
    cfg.value104 = 1;
    uint8_t extra[252] = {};
    if (Read(login, kCfgNetExtra, -1, extra, sizeof extra, 1000) && GetI(extra, 64) != 0)
    {
        uint8_t flags[144] = {};
        if (Read(login, kCfgNetFlags, -1, flags, sizeof flags, timeoutMs))
            for (int k = 0; k < 4; ++k)
                cfg.flags[k] = GetI(flags, k * 36) != 0 ? 1 : 0;
    }
    memcpy(out, &cfg, sizeof cfg);
    return true;
}

bool CNauvoConfig::SetNetwork(int login, int channel, const void* in, int subType)
{
    RZ_NET_CONFIGURE cfg;
    memcpy(&cfg, in, sizeof cfg);
    uint8_t net[NETSDK_NET_SIZE] = {};
    if (!Read(login, kCfgNetwork, -1, net, sizeof net, -1))
        return false;
    char text[21];
    const auto parse = [&text](const char* field)
    {
        memset(text, 0, sizeof text);
        memcpy(text, field, 20);
        return static_cast<int32_t>(PluginText::IpStringToUint(text));
    };
    PutI(net, NETSDK_NET_IPV4, parse(cfg.ip));
    PutI(net, NETSDK_NET_MASK, parse(cfg.mask));
    PutI(net, NETSDK_NET_GATEWAY, parse(cfg.gateway));
    PutI(net, NETSDK_NET_PORT, cfg.port);
    if (subType == KAVO_NET_SUBTYPE_ALL)
    {
        CopyField(net + NETSDK_NET_MAC, 32, reinterpret_cast<const uint8_t*>(cfg.text), sizeof cfg.text);
        PutI(net, NETSDK_NET_VALUE76, cfg.value96);
        PutI(net, NETSDK_NET_VALUE88, cfg.value100);
    }
    // The write's own result is reported: a device that refused the new address must not look changed.
    bool ok = Write(login, kCfgNetwork, channel, net, sizeof net, 1000);
    if (subType == KAVO_NET_SUBTYPE_ALL)
    {
        uint8_t flags[144] = {};
        if (Read(login, kCfgNetFlags, -1, flags, sizeof flags, 1000))
        {
            for (int k = 0; k < 4; ++k)
                PutI(flags, k * 36, cfg.flags[k]);
            ok = Write(login, kCfgNetFlags, -1, flags, sizeof flags, 1000) && ok;
        }
    }
    return ok;
}

namespace
{
constexpr int kDisplayEntry = 168;
constexpr int kDisplaySdkEntry = 348;

void DisplayToHost(const uint8_t* sdk, const uint8_t* name, uint8_t* entry)
{
    CopyField(entry + 4, 32, name, kChannelNameSize);
    memcpy(entry + 132, sdk + 232, 16);
    memcpy(entry + 148, sdk + 260, 16);
    entry[164] = sdk[249];
    entry[165] = sdk[277];
}
} // namespace

bool CNauvoConfig::GetChannelDisplay(int login, int channel, void* out, int timeoutMs)
{
    std::vector<uint8_t> display(kChannels * kDisplaySdkEntry, 0);
    std::vector<uint8_t> names(kChannels * kChannelNameSize, 0);
    if (!Read(login, kCfgDisplay, -1, display.data(), static_cast<int>(display.size()), timeoutMs / 2) ||
        !Read(login, kCfgNames, -1, names.data(), static_cast<int>(names.size()), timeoutMs / 2))
        return false;
    auto* p = static_cast<uint8_t*>(out);
    if (channel >= 0 && channel < kChannels)
    {
        PutI(p, 4, channel);
        DisplayToHost(display.data() + channel * kDisplaySdkEntry, names.data() + channel * kChannelNameSize,
                      p + 8 + channel * kDisplayEntry);
        return true;
    }
    for (int i = 0; i < kChannels; ++i)
        DisplayToHost(display.data() + i * kDisplaySdkEntry, names.data() + i * kChannelNameSize,
                      p + 8 + i * kDisplayEntry);
    return true;
}

bool CNauvoConfig::SetChannelDisplay(int login, int channel, const void* in)
{
    constexpr int kSize = 8 + kChannels * kDisplayEntry;
    std::vector<uint8_t> host(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + kSize);
    std::vector<uint8_t> display(kChannels * kDisplaySdkEntry, 0);
    std::vector<uint8_t> names(kChannels * kChannelNameSize, 0);
    if (!Read(login, kCfgDisplay, -1, display.data(), static_cast<int>(display.size()), 1000))
        return false;
    Read(login, kCfgNames, -1, names.data(), static_cast<int>(names.size()), 1000);
    PutI(host.data(), 0, kChannels);
    // One channel changes its own entry; -1 (or any other value) applies every entry of the block, so a
    // whole-device write is not reported as done while nothing was applied.
    const bool one = channel >= 0 && channel < kChannels;
    for (int i = 0; i < kChannels; ++i)
    {
        if (one && i != channel)
            continue;
        const uint8_t* e = host.data() + 8 + i * kDisplayEntry;
        uint8_t* s = display.data() + i * kDisplaySdkEntry;
        memcpy(s + 232, e + 132, 16);
        memcpy(s + 260, e + 148, 16);
        s[249] = e[164];
        s[277] = e[165];
        CopyField(s + 280, 32, e + 4, 32);
        char utf8[33] = {};
        memcpy(utf8, e + 4, 32);
        const std::string ansi =
            PluginText::UnicodeToAnsi(PluginText::Utf8ToUnicode(utf8)); // throws on bad UTF-8
        PluginText::CopyText(reinterpret_cast<char*>(names.data() + i * kChannelNameSize), kChannelNameSize,
                             ansi.c_str());
    }
    if (!Write(login, kCfgDisplay, -1, display.data(), static_cast<int>(display.size()), 2000))
        return false;
    return Write(login, kCfgNames, -1, names.data(), static_cast<int>(names.size()), 1000);
}

bool CNauvoConfig::SetClock(int login)
{
    uint8_t block[192] = {};
    int returned = 0;
    if (!Read(login, kCfgClock, 0, block, sizeof block, 1000, &returned))
        return false;
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    const int32_t fields[8] = {local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_wday,
                               local.tm_hour,        local.tm_min, local.tm_sec,  local.tm_isdst > 0 ? 1 : 0};
    memcpy(block, fields, sizeof fields);
    return Write(login, kCfgClock, 0, block, returned > 0 ? returned : static_cast<int>(sizeof block), 2000);
}

bool CNauvoConfig::GetIpChannels(int login, int channel, void* out)
{
    uint8_t info[NETSDK_DEVINFO_SIZE];
    const bool infoOk = ReadDeviceInfo(login, info, 1000);
    const IpLayout& l = BuildDateText(info) >= "20161221" ? kIpNew : kIpOld;
    auto* p = static_cast<uint8_t*>(out);
    if (channel < 0)
    {
        std::vector<uint8_t> sdk(static_cast<size_t>(kChannels * l.channelSize), 0);
        if (!Read(login, l.cfg, channel, sdk.data(), static_cast<int>(sdk.size()), 1000))
            return false;
        PutI(p, 0, kIpChannelBlockSize);
        for (int i = 0; i < kChannels; ++i)
            IpChannelToHost(l, sdk.data() + i * l.channelSize, p + 4 + i * kIpEntrySize, info);
        return infoOk;
    }
    if (channel >= kChannels)
        return false;
    std::vector<uint8_t> sdk(static_cast<size_t>(l.channelSize), 0);
    if (!Read(login, l.cfg, channel, sdk.data(), l.channelSize, 1000))
        return false;
    IpChannelToHost(l, sdk.data(), p + 4 + channel * kIpEntrySize, info);
    return infoOk;
}

bool CNauvoConfig::SetIpChannels(int login, int channel, const void* in)
{
    uint8_t info[NETSDK_DEVINFO_SIZE];
    ReadDeviceInfo(login, info, 1000);
    const IpLayout& l = BuildDateText(info) >= "20161221" ? kIpNew : kIpOld;
    const auto* p = static_cast<const uint8_t*>(in);
    if (channel < 0)
    {
        std::vector<uint8_t> sdk(static_cast<size_t>(kChannels * l.channelSize), 0);
        if (!Read(login, l.cfg, channel, sdk.data(), static_cast<int>(sdk.size()), 1000))
            return false;
        for (int i = 0; i < kChannels; ++i)
            IpChannelToSdk(l, p + 4 + i * kIpEntrySize, sdk.data() + i * l.channelSize, true);
        return Write(login, l.cfg, channel, sdk.data(), static_cast<int>(sdk.size()), 2000);
    }
    if (channel >= kChannels)
        return false;
    std::vector<uint8_t> sdk(static_cast<size_t>(l.channelSize), 0);
    if (l.cfg == kCfgIpChannelsOld)
    {
        if (!Read(login, l.cfg, channel, sdk.data(), l.channelSize, 1000))
            return false;
        IpChannelToSdk(l, p + 4 + channel * kIpEntrySize, sdk.data(), false);
        return Write(login, l.cfg, channel, sdk.data(), l.channelSize, 2000);
    }
    IpChannelToSdk(l, p + 4 + channel * kIpEntrySize, sdk.data(), false);
    return Write(login, l.cfg, channel, sdk.data(), l.channelSize, 6000);
}

bool CNauvoConfig::SetChannelBlock50(int login, int channel, const void* in)
{
    constexpr int kEntry = 396;
    const auto* p = static_cast<const uint8_t*>(in);
    if (channel >= 0 && channel < kChannels)
    {
        const bool newFirmware = m_manager->NewFirmwareFor(login);
        std::vector<uint8_t> block(kEntry, 0);
        if (!Read(login, kCfgChannel50, channel, block.data(), kEntry, 2000))
            return false;
        memcpy(block.data(), p + channel * kEntry, kEntry);
        const bool written = Write(login, kCfgChannel50, channel, block.data(), kEntry, 2000);
        if (!newFirmware)
            return Read(login, kCfgChannel50, channel, block.data(), kEntry, 2000);
        return written;
    }
    if (channel != -1)
        return false;
    std::vector<uint8_t> block(kChannels * kEntry, 0);
    if (!Read(login, kCfgChannel50, -1, block.data(), static_cast<int>(block.size()), 2000))
        return false;
    memcpy(block.data(), p, block.size());
    return Write(login, kCfgChannel50, -1, block.data(), static_cast<int>(block.size()), 2000);
}

namespace
{
constexpr int kScheduleEntry = 1340;
constexpr int kScheduleSdkEntry = 1560;

void ScheduleEntryToHost(const uint8_t* sdk, uint8_t* entry, int index)
{
    PutI(entry, 0, index);
    entry[4] = sdk[4];
    entry[5] = sdk[0] ? 1 : 0;
    TailToHost(sdk, entry, 0, 0);
}

void ScheduleEntryToSdk(const uint8_t* entry, uint8_t* sdk)
{
    sdk[4] = entry[4];
    sdk[0] = entry[5] ? 1 : 0;
    TailToSdk(entry, sdk, 0, 0);
}
} // namespace

bool CNauvoConfig::GetSchedule(int login, int channel, void* out, int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(out);
    if (channel >= 0 && channel < kChannels)
    {
        std::vector<uint8_t> sdk(kScheduleSdkEntry, 0);
        if (!Read(login, kCfgSchedule, channel, sdk.data(), kScheduleSdkEntry, timeoutMs))
            return false;
        ScheduleEntryToHost(sdk.data(), p + 8 + channel * kScheduleEntry, channel);
        return true;
    }
    if (channel != -1)
        return false;
    std::vector<uint8_t> sdk(kChannels * kScheduleSdkEntry, 0);
    if (!Read(login, kCfgSchedule, -1, sdk.data(), static_cast<int>(sdk.size()), timeoutMs))
        return false;
    PutI(p, 0, -1);
    PutI(p, 4, kChannels);
    for (int i = 0; i < kChannels; ++i)
        ScheduleEntryToHost(sdk.data() + i * kScheduleSdkEntry, p + 8 + i * kScheduleEntry, i);
    return true;
}

bool CNauvoConfig::SetSchedule(int login, int channel, const void* in)
{
    const auto* p = static_cast<const uint8_t*>(in);
    if (channel >= 0 && channel < kChannels)
    {
        std::vector<uint8_t> sdk(kScheduleSdkEntry, 0);
        if (!Read(login, kCfgSchedule, channel, sdk.data(), kScheduleSdkEntry, 1000))
            return false;
        ScheduleEntryToSdk(p + 8 + channel * kScheduleEntry, sdk.data());
        return Write(login, kCfgSchedule, channel, sdk.data(), kScheduleSdkEntry, 2000);
    }
    if (channel != -1)
        return false;
    std::vector<uint8_t> sdk(kChannels * kScheduleSdkEntry, 0);
    if (!Read(login, kCfgSchedule, -1, sdk.data(), static_cast<int>(sdk.size()), 1000))
        return false;
    for (int i = 0; i < kChannels; ++i)
        ScheduleEntryToSdk(p + 8 + i * kScheduleEntry, sdk.data() + i * kScheduleSdkEntry);
    return Write(login, kCfgSchedule, -1, sdk.data(), static_cast<int>(sdk.size()), 2000);
}

namespace
{
constexpr int kLinkEntry = 2952;
constexpr int kLinkHostShift = 1608; // command 61's tail fields sit this much further on
struct LinkKind
{
    int cfg;
    int sdkSize;
    int delta;
    int array;
};
bool LinkKindFor(int subType, LinkKind* k)
{
    switch (subType)
    {
    case 0:
        *k = {kCfgLinkage0, 1688, 128, 0};
        return true;
    case 1:
        *k = {kCfgLinkage1, 1556, -4, 2};
        return true;
    case 2:
        *k = {kCfgLinkage2, 1560, 0, 1};
        return true;
    default:
        return false;
    }
}

void LinkEntryToHost(const LinkKind& k, const uint8_t* sdk, uint8_t* entry, int index)
{
    PutI(entry, 0, index);
    entry[4] = sdk[0];
    TailToHost(sdk, entry, kLinkHostShift, k.delta);
    if (k.cfg == kCfgLinkage0)
        for (int row = 0; row < 32; ++row)
        {
            const auto bits = static_cast<uint32_t>(GetI(sdk, 8 + row * 4));
            for (int i = 0; i < 32; ++i)
                if ((bits >> i) & 1u)
                    entry[16 + 32 * row + i] = 1;
        }
}

void LinkEntryToSdk(const LinkKind& k, const uint8_t* entry, uint8_t* sdk)
{
    sdk[0] = entry[4];
    TailToSdk(entry, sdk, kLinkHostShift, k.delta);
    if (k.cfg == kCfgLinkage0)
        for (int row = 0; row < 32; ++row)
        {
            uint32_t bits = 0;
            for (int i = 0; i < 32; ++i)
                if (entry[16 + 32 * row + i] == 1)
                    bits |= 1u << i;
            PutI(sdk, 8 + row * 4, static_cast<int32_t>(bits));
        }
}

int LinkArrayOffset(int array)
{
    return 16 + array * kChannels * kLinkEntry;
}
} // namespace

bool CNauvoConfig::GetLinkage(int login, int channel, void* out, int timeoutMs, int subType)
{
    LinkKind k;
    if (!LinkKindFor(subType, &k))
        return false;
    auto* p = static_cast<uint8_t*>(out);
    uint8_t* array = p + LinkArrayOffset(k.array);
    if (channel >= 0 && channel < kChannels)
    {
        std::vector<uint8_t> sdk(static_cast<size_t>(k.sdkSize), 0);
        if (!Read(login, k.cfg, channel, sdk.data(), k.sdkSize, timeoutMs))
            return false;
        LinkEntryToHost(k, sdk.data(), array + channel * kLinkEntry, channel);
    }
    else if (channel == -1)
    {
        std::vector<uint8_t> sdk(static_cast<size_t>(kChannels * k.sdkSize), 0);
        if (!Read(login, k.cfg, -1, sdk.data(), static_cast<int>(sdk.size()), timeoutMs))
            return false;
        for (int i = 0; i < kChannels; ++i)
            LinkEntryToHost(k, sdk.data() + i * k.sdkSize, array + i * kLinkEntry, i);
    }
    else
    {
        return false;
    }
    PutI(p, 0, channel);
    PutI(p, 8, k.array);
    return true;
}

bool CNauvoConfig::SetLinkage(int login, int channel, const void* in, int subType)
{
    LinkKind k;
    if (!LinkKindFor(subType, &k))
        return false;
    const uint8_t* array = static_cast<const uint8_t*>(in) + LinkArrayOffset(k.array);
    if (channel >= 0 && channel < kChannels)
    {
        std::vector<uint8_t> sdk(static_cast<size_t>(k.sdkSize), 0);
        if (!Read(login, k.cfg, channel, sdk.data(), k.sdkSize, 1000))
            return false;
        LinkEntryToSdk(k, array + channel * kLinkEntry, sdk.data());
        return Write(login, k.cfg, channel, sdk.data(), k.sdkSize, 2000);
    }
    if (channel != -1)
        return false;
    std::vector<uint8_t> sdk(static_cast<size_t>(kChannels * k.sdkSize), 0);
    if (!Read(login, k.cfg, -1, sdk.data(), static_cast<int>(sdk.size()), 1000))
        return false;
    for (int i = 0; i < kChannels; ++i)
        LinkEntryToSdk(k, array + i * kLinkEntry, sdk.data() + i * k.sdkSize);
    return Write(login, k.cfg, -1, sdk.data(), static_cast<int>(sdk.size()), 2000);
}

bool CNauvoConfig::GetCapabilities(int login, int channel, void* out)
{
    auto* p = static_cast<uint8_t*>(out);
    if (channel == 0)
    {
        uint8_t info[NETSDK_DEVINFO_SIZE];
        const bool infoOk = ReadDeviceInfo(login, info, 2000);
        uint8_t extra[252] = {};
        const bool extraOk = Read(login, kCfgNetExtra, 0, extra, sizeof extra, 1000);
        uint8_t flags[16] = {};
        const int32_t kind = GetI(info, NETSDK_DEVINFO_KIND);
        const int32_t alarmIn = GetI(info, NETSDK_DEVINFO_ALARM_IN);
        const int32_t ipCount = GetI(info, NETSDK_DEVINFO_IP);
        flags[0] = infoOk ? 1 : 0;
        flags[1] = 1;
        flags[2] = flags[3] = kind != 1 ? 1 : 0;
        flags[4] = extraOk && GetI(extra, 196) != 0 ? 1 : 0;
        flags[6] = extraOk && GetI(extra, 8) != 0 ? 1 : 0;
        flags[7] = alarmIn > 0 && alarmIn != NETSDK_COUNT_NOT_REPORTED ? 1 : 0;
        flags[8] = 1;
        flags[9] = (kind == 1 || kind == 3) && ipCount > 0 && ipCount != NETSDK_COUNT_NOT_REPORTED ? 1 : 0;
        memcpy(p, flags, sizeof flags);
        return true;
    }
    if (channel == 2)
    {
        memset(p, 0, 4692);
        return Read(login, kCfgCapabilities, 0, p, 4692, 1000);
    }
    return false;
}

bool CNauvoConfig::Block118(int login, bool set, void* buffer)
{
    uint8_t info[NETSDK_DEVINFO_SIZE];
    std::string date;
    if (ReadDeviceInfo(login, info, 1000))
        date = BuildDateText(info);
    const int size = (date.empty() || date <= "20171010") ? 268 : 332;
    if (set)
        return Write(login, kCfgBlock118, -1, buffer, size, 2000);
    return Read(login, kCfgBlock118, -1, buffer, size, 1000);
}

bool CNauvoConfig::GetAccounts(int login, void* out, int timeoutMs)
{
    std::vector<uint8_t> block(kAccountBlockSize, 0);
    if (!Read(login, kCfgAccounts, -1, block.data(), kAccountBlockSize, timeoutMs))
        return false;
    constexpr int kGroupStart = 4104, kGroupEntry = 4164, kUserStart = 212308, kUserEntry = 4240;
    constexpr int kGroups = (212304 - kGroupStart) / kGroupEntry;
    constexpr int kUsers = (kAccountBlockSize - kUserStart) / kUserEntry;
    for (int i = 0; i < kGroups; ++i)
    {
        uint8_t* e = block.data() + kGroupStart + i * kGroupEntry;
        ConvertFieldToUtf8(e + 4, 32);
        ConvertFieldToUtf8(e + 36, 32);
    }
    for (int i = 0; i < kUsers; ++i)
    {
        uint8_t* e = block.data() + kUserStart + i * kUserEntry;
        ConvertFieldToUtf8(e + 4100, 32);
        ConvertFieldToUtf8(e + 4164, 32);
    }
    memcpy(out, block.data(), block.size());
    return true;
}

bool CNauvoConfig::SetAccountEntry(int login, int cfg, const void* in, bool user)
{
    const int size = user ? 4240 : 4164;
    std::vector<uint8_t> entry(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + size);
    ConvertFieldToAnsi(entry.data() + (user ? 4100 : 4), 32);
    ConvertFieldToAnsi(entry.data() + (user ? 4164 : 36), 32);
    return Write(login, cfg, -1, entry.data(), size, 2000);
}

bool CNauvoConfig::SetUpgradeBlock(int login, int channel, const void* in)
{
    if (channel != -1)
        return false;
    const int result = NET_SDK_SetDevConfig(login, kCfgUpgrade, -1, in, 24, 300000);
    if (result > 0)
        return true;
    if (result == -11401)
        return NET_SDK_DeviceControl(login, 0, 5000);
    return false;
}
