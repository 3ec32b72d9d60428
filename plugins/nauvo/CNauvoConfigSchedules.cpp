// The Nauvo configuration commands of record schedules (command 61) and alarm linkage (command 62),
// which share the tail of their entries.
#include "CNauvoConfig.h"

#include "CNauvoConfigPrivate.h"

using namespace NauvoCfg;

namespace
{

// Tail fields of a schedule entry: host offset (in command 61's entry), SDK offset in cfg 27, kind.
enum class Field
{
    Byte,
    Int,
    // One 32-bit SDK integer against 32 host bytes, one for each bit.
    Bitmap
};
struct TailField
{
    int host;
    int sdk;
    Field kind;
};
// Both directions walk this table, so a changed row affects reading and writing alike. A bitmap
// takes 32 host bytes: the one at 1265 ends just before the byte field at 1297.
const TailField kScheduleTail[] = {
    {1184, 1477, Field::Byte}, {1185, 1478, Field::Byte}, {1186, 1475, Field::Byte},
    {1187, 24, Field::Bitmap}, {1220, 36, Field::Int},    {1224, 1472, Field::Byte},
    {1225, 8, Field::Bitmap},  {1260, 12, Field::Int},    {1264, 1474, Field::Byte},
    {1265, 20, Field::Bitmap}, {1297, 1473, Field::Byte}, {1298, 16, Field::Bitmap},
    {1332, 32, Field::Int},
};
// On both sides the tail begins where the schedule ends: 42 periods of 28 bytes are 1176 bytes,
// giving 296 + 1176 = 1472 in the SDK entry and 8 + 1176 = 1184 in the host's.
constexpr int kScheduleSdk = 296; // schedule in cfg 27
constexpr int kSchedulePeriods = 7 * 6;
constexpr int kPeriodSize = 28;

// The SDK's leading integer becomes a single 0 or 1 byte. Clearing the period first keeps the
// three bytes after it from holding old data.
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

// Looks only at the first host byte of a period and writes a full integer, 0 or 1; the next three
// host bytes are ignored.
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
        // The delta may be added to every row because the smallest SDK offset in the table is 8.
        // For cfg 26 that one becomes 4; for cfg 24, 1477 becomes 1605.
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
            // Bit i becomes byte i, so 5 sets bytes 0 and 2. All 32 bytes are written, clear bits
            // as 0.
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
            // Only a byte of exactly 1 sets its bit; any other value counts as clear. The integer
            // is built from zero, so bits formerly set on the device do not linger.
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

} // namespace

namespace
{
// An 8-byte head and 32 entries of 1340 bytes give kScheduleBlockSize, 42888.
constexpr int kScheduleEntry = 1340;
constexpr int kScheduleSdkEntry = 1560;

void ScheduleEntryToHost(const uint8_t* sdk, uint8_t* entry, int index)
{
    PutI(entry, 0, index);
    entry[4] = sdk[4];
    entry[5] = sdk[0] ? 1 : 0;
    TailToHost(sdk, entry, 0, 0);
}

// The host's index at offset 0 is not read: the position of an entry decides its channel. SDK
// bytes not converted here keep their value, so callers pass an entry read from the device.
void ScheduleEntryToSdk(const uint8_t* entry, uint8_t* sdk)
{
    sdk[4] = entry[4];
    sdk[0] = entry[5] ? 1 : 0;
    TailToSdk(entry, sdk, 0, 0);
}
} // namespace

// Fills one entry at its own place or, for -1, all 32. The two header integers are written only
// for the whole block; a single read leaves them as they were.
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

// Reads the current schedule, overlays the host's values and writes it back, so SDK fields without
// a host counterpart survive. A failed read stops the write.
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
    // Shift of the SDK offsets against cfg 27. It is also the difference in entry size: 1560 + 128
    // = 1688 and 1560 - 4 = 1556.
    int delta;
    // Index of the host array that holds this kind; see LinkArrayOffset.
    int array;
};
// Subtypes 1 and 2 are crossed with the array order: subtype 1 uses array 2 and subtype 2 uses
// array 1. For an unknown subtype k stays unset and must not be used.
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

// Shares the tail conversion with the schedules. Only cfg 24 also has 32 bitmaps of 4 bytes
// starting at 8; these 128 bytes are what moves its later fields. Only set bits are written, so
// the host bytes must arrive as zero for clear bits to read as 0.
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

// Reverses LinkEntryToHost. Each row of 32 host bytes is packed into one integer, counting only
// bytes equal to 1: row 2 is read from host offset 80 and stored at SDK offset 16.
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

// The host block has a 16-byte head and three arrays of 32 * 2952 = 94464 bytes, together
// kLinkageBlockSize. Array 1 starts at 94480 and array 2 at 188944.
int LinkArrayOffset(int array)
{
    return 16 + array * kChannels * kLinkEntry;
}
} // namespace

// Fills only the array that belongs to the subtype, either one entry or all 32; the other two
// arrays stay untouched.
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
    // The head is written last, so a failed read changes nothing in the host block.
    PutI(p, 0, channel);
    PutI(p, 8, k.array);
    return true;
}

// The array is chosen by the subtype alone; the head that GetLinkage writes is not consulted.
bool CNauvoConfig::SetLinkage(int login, int channel, const void* in, int subType)
{
    LinkKind k;
    if (!LinkKindFor(subType, &k))
        return false;
    const uint8_t* array = static_cast<const uint8_t*>(in) + LinkArrayOffset(k.array);
    if (channel >= 0 && channel < kChannels)
    {
        std::vector<uint8_t> sdk(static_cast<size_t>(k.sdkSize), 0);
        // Overlaying the current entry keeps the SDK bytes that the conversion does not cover. The
        // same holds for all channels below.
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
