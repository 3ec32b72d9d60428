// The Nauvo configuration commands of the IP channels (command 49): the host's entry against the
// SDK's older and newer channel layouts.
#include "CNauvoConfig.h"

#include "CNauvoConfigPrivate.h"

using namespace NauvoCfg;

namespace
{

// The sizes fit together: 56 + 32 * 660 = 21176, where the date begins, and 32 bytes more make
// 21208. With the 4-byte head, 32 entries give kIpChannelBlockSize, 678660.
constexpr int kIpEntrySize = 21208;
constexpr int kIpSubSize = 660;
constexpr int kIpSubStart = 56;
constexpr int kIpDateOffset = 21176;
struct IpLayout
{
    int cfg;
    int channelSize;
    int subSize;
    // Offsets inside an SDK sub-entry. The number in a name is the matching host offset, so int548
    // tells where the host's integer at 548 is found.
    int text4, int548, proto, int620, int624, int640;
};
const IpLayout kIpNew = {kCfgIpChannelsNew, 2952, 732, 660, 648, 724, 652, 728, 644};
const IpLayout kIpOld = {kCfgIpChannelsOld, 2296, 284, 212, 200, 276, 204, 280, 196};
constexpr int kIpSdkSubStart = 24;

// Number of sub-entries that fit one SDK channel, at most the host's 32: (2952 - 24) / 732 = 4 for
// the new layout, (2296 - 24) / 284 = 8 for the old one.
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

// Reverses ProtocolToHost for its three known pairs. A host value outside them, including the 0
// that stands for an unknown SDK value, becomes -1.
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
    // The count comes from the device, so it is limited before it drives the loop: 12 in the old
    // layout becomes 8. Host sub-entries past the count are not touched.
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
    // Seven integers of build date and time; the last 4 of the 32 bytes stay zero.
    memcpy(entry + kIpDateOffset, info + NETSDK_DEVINFO_BUILD_DATE, 28);
}

// Writes the host's values over an SDK entry and leaves its other bytes alone, so the caller
// decides what they hold. With allChannels the integers at 620 and 624 are not transferred and
// keep what the entry already had.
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

// The build date selects the layout, and "20161221" itself already counts as new. Entries are
// placed by channel after the 4-byte head: channel 1 at 4 + 21208 = 21212.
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
        // Entries carry the build date, so the call reports failure if the device information
        // could not be read, even though the channels were filled.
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

// Chooses the layout like GetIpChannels. Any negative channel writes all 32 entries, on top of
// those just read from the device.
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
    // The old layout is changed on top of the current entry, and a failed read stops the write.
    // The new one, below, starts from zeros, so bytes that IpChannelToSdk does not set are sent as
    // 0.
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
