// Constants and byte helpers shared by the source files of the Nauvo configuration commands.
#pragma once

#include "NetSdkModule.h"
#include "PluginText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace NauvoCfg
{

inline constexpr int kChannels = 32;
inline constexpr int kChannelNameSize = 64; // one name of SDK configuration 31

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

inline int32_t GetI(const uint8_t* p, int offset)
{
    int32_t v;
    memcpy(&v, p + offset, 4);
    return v;
}

inline void PutI(uint8_t* p, int offset, int32_t v)
{
    memcpy(p + offset, &v, 4);
}

// Copies a device text field of `srcSize` bytes into a host field of `dstSize` bytes, terminated.
inline void CopyField(uint8_t* dst, int dstSize, const uint8_t* src, int srcSize)
{
    const int n =
        std::min(dstSize - 1, static_cast<int>(strnlen(reinterpret_cast<const char*>(src), srcSize)));
    memset(dst, 0, static_cast<size_t>(dstSize));
    memcpy(dst, src, static_cast<size_t>(std::max(n, 0)));
}

// Device text (GBK) to UTF-8 in place, cut to the field.
inline void ConvertFieldToUtf8(uint8_t* field, int size)
{
    std::vector<char> src(reinterpret_cast<char*>(field), reinterpret_cast<char*>(field) + size);
    PluginText::AnsiToUtf8(src.data(), src.size(), reinterpret_cast<char*>(field), static_cast<size_t>(size));
}

// UTF-8 text to the device code page in place, cut to the field.
inline void ConvertFieldToAnsi(uint8_t* field, int size)
{
    std::vector<char> src(reinterpret_cast<char*>(field), reinterpret_cast<char*>(field) + size);
    PluginText::Utf8ToAnsi(src.data(), src.size(), reinterpret_cast<char*>(field), static_cast<size_t>(size));
}

// "YYYYMMDD" of the build date in the 400-byte device information.
inline std::string BuildDateText(const uint8_t* info)
{
    char text[64];
    snprintf(text, sizeof text, "%04d%02d%02d", GetI(info, NETSDK_DEVINFO_BUILD_DATE),
             GetI(info, NETSDK_DEVINFO_BUILD_DATE + 4), GetI(info, NETSDK_DEVINFO_BUILD_DATE + 8));
    return text;
}

} // namespace NauvoCfg
