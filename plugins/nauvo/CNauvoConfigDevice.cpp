// The Nauvo configuration commands that convert the device's own settings: names, device information,
// users, network, display, clock, channel block 50, capabilities, accounts and the upgrade block.
#include "CNauvoConfig.h"

#include "CNauvoConfigPrivate.h"
#include "SDKNetModuleConnect.h"

#include <ctime>

using namespace NauvoCfg;

// Reads the names of all 32 channels in one block and hands them to the host as UTF-8, numbered
// from 0. The result is assembled in a local structure first, so a failed read leaves the caller's
// buffer untouched.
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
        // Each name has a fixed 64-byte slot, so channel 3 starts at byte 192 of the block.
        PluginText::AnsiToUtf8(reinterpret_cast<const char*>(names.data() + i * kChannelNameSize),
                               kChannelNameSize, cfg.entries[i].name, sizeof cfg.entries[i].name);
    }
    memcpy(out, &cfg, sizeof cfg);
    return true;
}

// Fills a host block at fixed offsets and does not clear it first: bytes it does not set keep the
// caller's content, including the one after the three-letter kind. The last value ends at byte
// 576, so the block must be at least that long.
bool CNauvoConfig::GetDeviceInfo(int login, void* out, int timeoutMs)
{
    uint8_t info[NETSDK_DEVINFO_SIZE];
    if (!ReadDeviceInfo(login, info, timeoutMs))
        return false;
    auto* p = static_cast<uint8_t*>(out);
    static const char* const kKinds[] = {"DVR", "NVR", "IPC", "HVR", "IVR", "MVR"};
    // The kind is an index into kKinds, so 1 gives "NVR". A value outside 0..5 writes no kind
    // text.
    const int32_t kind = GetI(info, NETSDK_DEVINFO_KIND);
    if (kind >= 0 && kind < 6)
        memcpy(p, kKinds[kind], 3);
    // The 64-byte device texts get 256-byte host fields because GBK text can grow in UTF-8. The
    // fields adjoin: 16 + 256 = 272, and 272 + 256 = 528, where the build time starts.
    PluginText::AnsiToUtf8(reinterpret_cast<const char*>(info + NETSDK_DEVINFO_NAME), 64,
                           reinterpret_cast<char*>(p + 16), 256);
    PluginText::AnsiToUtf8(reinterpret_cast<const char*>(info + NETSDK_DEVINFO_FIRMWARE), 64,
                           reinterpret_cast<char*>(p + 272), 256);
    // Six 32-bit values print at most 11 characters each, so with five separators and the
    // terminator 72 bytes are the worst case.
    char date[96];
    // The date sits at +0, +4 and +8 and the time at +16, +20 and +24; the integer at +12 is not
    // printed.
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

// Fetches the user list for the given condition and converts its texts to UTF-8 before copying it
// out. A null condition is refused before the SDK is called.
bool CNauvoConfig::GetUserList(int login, const void* condition, void* out, int timeoutMs)
{
    if (!condition)
        return false;
    // The block is a 4-byte head and 128 entries of 160 bytes: 4 + 20480 = 20484.
    constexpr int kSize = 20484, kEntry = 160, kEntries = 128;
    std::vector<uint8_t> block(kSize, 0);
    if (!NET_SDK_GetUserList(login, condition, block.data(), kSize, timeoutMs))
        return false;
    // Every slot is converted, whether or not it holds a user; the head is not consulted.
    for (int i = 0; i < kEntries; ++i)
    {
        uint8_t* e = block.data() + 4 + i * kEntry;
        // The three texts fill bytes 4 to 127 of the entry without gaps. The 4 bytes before them
        // and the 32 after them pass through unchanged.
        ConvertFieldToUtf8(e + 4, 24);
        ConvertFieldToUtf8(e + 28, 32);
        ConvertFieldToUtf8(e + 60, 68);
    }
    memcpy(out, block.data(), kSize);
    return true;
}

// Combines up to three device blocks into one host structure. Only the network block is required;
// the other two merely supply the flags, and failing to read them does not fail the call.
bool CNauvoConfig::GetNetwork(int login, void* out, int timeoutMs)
{
    uint8_t net[NETSDK_NET_SIZE] = {};
    if (!Read(login, kCfgNetwork, -1, net, sizeof net, timeoutMs))
        return false;
    RZ_NET_CONFIGURE cfg;
    memset(&cfg, 0, sizeof cfg);
    // The device keeps addresses as 32-bit numbers, the host as text. The converted string is used
    // within the expression that creates it, so c_str() is still valid while CopyText runs.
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
    // The flags block is read only if the integer at offset 64 of this block is not zero.
    // Otherwise the four flags stay 0 from the memset above.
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

// Changes the network block by reading it, replacing the host's fields and writing it back, so
// settings the host structure does not carry survive. If the read fails nothing is written.
bool CNauvoConfig::SetNetwork(int login, int channel, const void* in, int subType)
{
    RZ_NET_CONFIGURE cfg;
    memcpy(&cfg, in, sizeof cfg);
    uint8_t net[NETSDK_NET_SIZE] = {};
    if (!Read(login, kCfgNetwork, -1, net, sizeof net, -1))
        return false;
    // One byte longer than the 20 copied from the field, so an address that fills its field
    // without a terminator still ends in a zero.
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
    // For other subtypes the text and these two values stay as just read from the device.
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
        // Read first because only the leading integer of each 36-byte entry is replaced. If this
        // read fails the step is skipped and the result of the network write stands.
        uint8_t flags[144] = {};
        if (Read(login, kCfgNetFlags, -1, flags, sizeof flags, 1000))
        {
            for (int k = 0; k < 4; ++k)
                PutI(flags, k * 36, cfg.flags[k]);
            // Write stands to the left of &&, so the flags are sent even if the network write
            // failed; success needs both.
            ok = Write(login, kCfgNetFlags, -1, flags, sizeof flags, 1000) && ok;
        }
    }
    return ok;
}

namespace
{
constexpr int kDisplayEntry = 168;
constexpr int kDisplaySdkEntry = 348;

// Builds one host entry from two SDK blocks: the name comes from the names block, cut to 31 bytes
// and a terminator, the rest from the display block. SetChannelDisplay applies the same offsets in
// reverse, so change both together.
void DisplayToHost(const uint8_t* sdk, const uint8_t* name, uint8_t* entry)
{
    CopyField(entry + 4, 32, name, kChannelNameSize);
    // In the SDK entry the second group lies 28 bytes after the first: 260 and 277 against 232 and
    // 249.
    memcpy(entry + 132, sdk + 232, 16);
    memcpy(entry + 148, sdk + 260, 16);
    entry[164] = sdk[249];
    entry[165] = sdk[277];
}
} // namespace

// Reads both blocks for all channels even when one is wanted, giving each read half of the
// timeout.
bool CNauvoConfig::GetChannelDisplay(int login, int channel, void* out, int timeoutMs)
{
    std::vector<uint8_t> display(kChannels * kDisplaySdkEntry, 0);
    std::vector<uint8_t> names(kChannels * kChannelNameSize, 0);
    if (!Read(login, kCfgDisplay, -1, display.data(), static_cast<int>(display.size()), timeoutMs / 2) ||
        !Read(login, kCfgNames, -1, names.data(), static_cast<int>(names.size()), timeoutMs / 2))
        return false;
    auto* p = static_cast<uint8_t*>(out);
    // A single channel is written at its own place and the other entries stay untouched: channel 2
    // goes to 8 + 2 * 168 = 344. Any other channel number fills all entries.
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

// Updates the display and names blocks together. The host block must be complete, 8 + 32 * 168 =
// 5384 bytes, even for one channel, because all of it is copied.
bool CNauvoConfig::SetChannelDisplay(int login, int channel, const void* in)
{
    constexpr int kSize = 8 + kChannels * kDisplayEntry;
    std::vector<uint8_t> host(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + kSize);
    std::vector<uint8_t> display(kChannels * kDisplaySdkEntry, 0);
    std::vector<uint8_t> names(kChannels * kChannelNameSize, 0);
    // The names block is written back whole: without the device's names every other channel's name
    // would be wiped, so a failed read refuses the write.
    if (!Read(login, kCfgDisplay, -1, display.data(), static_cast<int>(display.size()), 1000) ||
        !Read(login, kCfgNames, -1, names.data(), static_cast<int>(names.size()), 1000))
        return false;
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
        // The name goes to two places: as it came into the display entry, and converted to the
        // device code page into the names block.
        CopyField(s + 280, 32, e + 4, 32);
        // The extra byte terminates a name that uses all 32 bytes. Conversion happens before
        // either write, so an exception from a bad name leaves the device unchanged.
        char utf8[33] = {};
        memcpy(utf8, e + 4, 32);
        const std::string ansi =
            PluginText::UnicodeToAnsi(PluginText::Utf8ToUnicode(utf8)); // throws on bad UTF-8
        PluginText::CopyText(reinterpret_cast<char*>(names.data() + i * kChannelNameSize), kChannelNameSize,
                             ansi.c_str());
    }
    // Names are sent only after the display block was accepted. If the second write fails, the new
    // display settings are already on the device.
    if (!Write(login, kCfgDisplay, -1, display.data(), static_cast<int>(display.size()), 2000))
        return false;
    return Write(login, kCfgNames, -1, names.data(), static_cast<int>(names.size()), 1000);
}

// Sets the device clock to the local time of the machine running the plugin. The block is read
// first to keep the bytes after the time fields and to learn its length.
bool CNauvoConfig::SetClock(int login)
{
    uint8_t block[192] = {};
    int returned = 0;
    if (!Read(login, kCfgClock, 0, block, sizeof block, 1000, &returned))
        return false;
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // The year is sent in full, while month and weekday keep the C library's counting: January is
    // 0 and Sunday is 0. An unknown daylight saving state (negative) is sent as 0.
    const int32_t fields[8] = {local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_wday,
                               local.tm_hour,        local.tm_min, local.tm_sec,  local.tm_isdst > 0 ? 1 : 0};
    memcpy(block, fields, sizeof fields);
    // The block goes back with the length the device reported, or with the full 192 bytes if it
    // reported none.
    return Write(login, kCfgClock, 0, block, returned > 0 ? returned : static_cast<int>(sizeof block), 2000);
}

// Writes one channel's entry or, for -1, all 32. The host block has no header: channel 3 starts at
// 3 * 396 = 1188.
bool CNauvoConfig::SetChannelBlock50(int login, int channel, const void* in)
{
    constexpr int kEntry = 396;
    const auto* p = static_cast<const uint8_t*>(in);
    if (channel >= 0 && channel < kChannels)
    {
        const bool newFirmware = m_manager->NewFirmwareFor(login);
        std::vector<uint8_t> block(kEntry, 0);
        // The host's entry replaces all the bytes read here, so the read serves as a check: if it
        // fails, nothing is written.
        if (!Read(login, kCfgChannel50, channel, block.data(), kEntry, 2000))
            return false;
        memcpy(block.data(), p + channel * kEntry, kEntry);
        const bool written = Write(login, kCfgChannel50, channel, block.data(), kEntry, 2000);
        // Without the new firmware the result is that of reading the entry again after the write;
        // with it, the result of the write itself.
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

// Here the channel number selects the kind of answer: 0 gives 16 flag bytes derived from device
// data, 2 the device's own capability block. Other values fail.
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
        // Kind numbers are the indexes of kKinds in GetDeviceInfo, so 1 is "NVR" and 3 is "HVR".
        flags[2] = flags[3] = kind != 1 ? 1 : 0;
        flags[4] = extraOk && GetI(extra, 196) != 0 ? 1 : 0;
        flags[6] = extraOk && GetI(extra, 8) != 0 ? 1 : 0;
        // A count marked as not reported is also above zero or simply unknown, so it is excluded
        // explicitly and the flag stays 0.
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

// Passes the block through unconverted; only its size depends on the device. The buffer must hold
// 332 bytes, the larger size.
bool CNauvoConfig::Block118(int login, bool set, void* buffer)
{
    uint8_t info[NETSDK_DEVINFO_SIZE];
    std::string date;
    if (ReadDeviceInfo(login, info, 1000))
        date = BuildDateText(info);
    // YYYYMMDD texts sort by time, so a plain string comparison works. "20171010" still gets 268
    // bytes, "20171011" gets 332, and an unreadable build date falls back to 268.
    const int size = (date.empty() || date <= "20171010") ? 268 : 332;
    if (set)
        return Write(login, kCfgBlock118, -1, buffer, size, 2000);
    return Read(login, kCfgBlock118, -1, buffer, size, 1000);
}

// Reads the complete account block and converts two texts in each group and user slot, used or
// not. The caller's buffer is filled only after a successful read.
bool CNauvoConfig::GetAccounts(int login, void* out, int timeoutMs)
{
    std::vector<uint8_t> block(kAccountBlockSize, 0);
    if (!Read(login, kCfgAccounts, -1, block.data(), kAccountBlockSize, timeoutMs))
        return false;
    constexpr int kGroupStart = 4104, kGroupEntry = 4164, kUserStart = 212308, kUserEntry = 4240;
    // (212304 - 4104) / 4164 gives 50 groups, and (466708 - 212308) / 4240 gives 60 users, both
    // without remainder.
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

// Writes one group or user entry, with the same sizes and text offsets that GetAccounts uses. The
// flag must match the configuration number, since it alone decides the length and which bytes are
// converted. Conversion works on a copy because the input is const.
bool CNauvoConfig::SetAccountEntry(int login, int cfg, const void* in, bool user)
{
    const int size = user ? 4240 : 4164;
    std::vector<uint8_t> entry(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + size);
    ConvertFieldToAnsi(entry.data() + (user ? 4100 : 4), 32);
    ConvertFieldToAnsi(entry.data() + (user ? 4164 : 36), 32);
    return Write(login, cfg, -1, entry.data(), size, 2000);
}

// Accepts only the whole device (-1). Only a result above zero counts as success; for -11401 a
// device control call follows and its result decides.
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
