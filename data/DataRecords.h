// Plain records of the data store: devices, groups, video-group channels, per-channel state and
// the PTZ and plugin-type records that the command layer, the media threads and the pages share.
#pragma once

#include "core/TextField.h"

#include <QList>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <Kavo.h>

#include <atomic>
#include <cstring>
#include <utility>

// What a device tree may hold. A device reports its counts through the plugins' login record, whose
// sources are byte-sized and 16-bit fields, and real recorders have up to 256 channels: every
// channel, alarm input and alarm output count lies in 0 to kMaxChannelsPerDevice. Over the whole
// tree, a million channels hold 100,000 devices of 10 channels or 30,000 of 32; the store keeps a
// record per channel (views make items only for the groups and devices an operator opens), and a tree
// past it is refused like a file past its bounds.
constexpr qint32 kMaxChannelsPerDevice = 256;
constexpr qint64 kMaxChannelsPerTree = 1'000'000;
// Plugin families ("fac" of SDKInfo.xml) index the plugin tables: 0 to kPluginFamilies - 1.
constexpr qint32 kPluginFamilies = 10;
constexpr qint32 kMaxPort = 65535;
// Login types: 0 address, 1 domain name, 2 serial number, 3 to 5 cloud ID.
constexpr qint32 kMaxLoginType = 5;
// Device kind codes: -1 not reported, 0 not yet logged in, 1 to 8 the kinds; a kind no plugin knows
// is taken as a DVR.
constexpr qint32 kMaxDeviceKind = 8;
constexpr qint32 kUnknownDeviceKind = 1;

inline bool CountInDomain(qint64 count)
{
    return count >= 0 && count <= kMaxChannelsPerDevice;
}

inline bool ChannelInDomain(qint64 channel)
{
    return channel >= 0 && channel < kMaxChannelsPerDevice;
}

inline bool DeviceKindInDomain(qint64 kind)
{
    return kind >= -1 && kind <= kMaxDeviceKind;
}

// The numbers of a device that a stored file held outside their domain (DeviceFields::OutOfDomain).
enum DeviceNumber : quint32
{
    NumberTotalChannel = 1u << 0,
    NumberDigitChannel = 1u << 1,
    NumberAlarmChannel = 1u << 2,
    NumberPort = 1u << 3,
    NumberDevFac = 1u << 4,
    NumberLoginType = 1u << 5,
};

// Every field of a device but its reference count; copied as a whole by CopyFrom.
struct DeviceFields
{
    qint32 ID = 0;
    char DevName[64] = {};
    // 0 when DevName holds the whole name; otherwise what a view shows of a longer one that the file
    // holds whole (CopyNameField). Written with DevName, by SetDeviceName.
    quint16 DevNameCut = 0;
    char Adress[256] = {};
    char UserName[64] = {};
    char PassWord[64] = {};
    char MAC[40] = {}; // MAC address, or the serial number for login type 2
    qint32 TotalChannel = 0;
    qint32 AlarmChannel = 0;
    qint32 AlarmOutChannel = 0;
    qint32 AudioChannel = 0;
    qint32 DigitChannel = 0;
    qint32 TalkChannel = 0;
    qint32 LoginHandle = 0;  // 0 while not logged in
    qint32 ConfigHandle = 0; // second, configuration login of cloud-ID devices
    qint32 Port = 0;
    qint32 OrgID = 0;
    void* TreeItem = nullptr; // owned by the device tree
    qint32 DevType = 0;
    qint32 DevFac = 0; // picks the plugin whose "fac" has this value
    qint32 bIp = 0;    // login type: 0 IP, 1 domain, 2 serial via DDNS, 3 cloud ID
    quint8 P2PConfigFlag = 0;
    qint32 LimitFlag = 0;
    // DeviceNumber bits: numbers the device file held outside their domain. The record holds 0 in
    // their place while the file keeps them as they were, and the device is not logged in: nothing
    // it holds can be trusted to be the device the operator meant.
    quint32 OutOfDomain = 0;
};

// The numbers of a device that have a domain and no default, as data.xml names them.
struct DeviceNumberDomain
{
    const char* attribute;
    qint32 DeviceFields::*field;
    DeviceNumber bit;
    qint64 high; // the domain is 0 to high
};
inline constexpr DeviceNumberDomain kDeviceNumberDomains[] = {
    {"TotalChannel", &DeviceFields::TotalChannel, NumberTotalChannel, kMaxChannelsPerDevice},
    {"DigitChannel", &DeviceFields::DigitChannel, NumberDigitChannel, kMaxChannelsPerDevice},
    {"AlarmChannel", &DeviceFields::AlarmChannel, NumberAlarmChannel, kMaxChannelsPerDevice},
    {"Port", &DeviceFields::Port, NumberPort, kMaxPort},
    {"DevFac", &DeviceFields::DevFac, NumberDevFac, kPluginFamilies - 1},
    {"bIp", &DeviceFields::bIp, NumberLoginType, kMaxLoginType},
};

// The DeviceNumber bits of the record's numbers that lie outside their domain.
inline quint32 NumbersOutOfDomain(const DeviceFields& d)
{
    quint32 out = 0;
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        if (d.*n.field < 0 || d.*n.field > n.high)
            out |= n.bit;
    }
    return out;
}

// Settles the numbers of a change of a stored device: `held` is the record as the store holds it,
// `next` the record changed. A number held out of its domain whose OutOfDomain bit the change left
// set was not given: it stays out (0 in the record, the file keeps what it holds). A number given
// outside its domain, or a kind outside the codes, is not taken: the held one stays. Returns the
// DeviceNumber bits of the numbers not taken.
inline quint32 SettleNumbers(const DeviceFields& held, DeviceFields& next)
{
    quint32 out = 0;
    quint32 refused = 0;
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        if (held.OutOfDomain & next.OutOfDomain & n.bit)
        {
            next.*n.field = held.*n.field;
            out |= n.bit;
        }
        else if (next.*n.field < 0 || next.*n.field > n.high)
        {
            next.*n.field = held.*n.field;
            out |= held.OutOfDomain & n.bit;
            refused |= n.bit;
        }
    }
    next.OutOfDomain = out;
    if (!DeviceKindInDomain(next.DevType))
        next.DevType = held.DevType;
    return refused;
}

// A device record. Records in the device map are shared: lookups hand out the stored record with
// a reference added, and any thread may drop it with Release, hence the atomic count.
struct DEVICE_INFO : DeviceFields
{
    std::atomic<qint32> RefCount{0};

    DEVICE_INFO() = default;
    DEVICE_INFO(const DEVICE_INFO& other) : DeviceFields(other), RefCount(0) {}
    DEVICE_INFO& operator=(const DEVICE_INFO& other)
    {
        CopyFrom(other);
        return *this;
    }

    qint32 AddRef() { return RefCount.fetch_add(1) + 1; }
    // Destroys a heap record when the last reference goes.
    qint32 Release()
    {
        const qint32 left = RefCount.fetch_sub(1) - 1;
        if (left < 1)
            delete this;
        return left;
    }
    void CopyFrom(const DEVICE_INFO& other) { static_cast<DeviceFields&>(*this) = other; }
    void Clear()
    {
        static_cast<DeviceFields&>(*this) = DeviceFields{};
        RefCount = 0;
    }
};

// The fields of a device an operator's edit gives (bits of DeviceEdit). A record handed over with an
// edit is the editor's copy, taken before the store's lock: what it does not give (counts, handles,
// the kind and flags a login answered, an address a DDNS server answered) stays as the store holds it
// when the edit is taken.
enum DeviceEdit : quint32
{
    EditDevName = 1u << 0,
    EditAdress = 1u << 1,
    EditMAC = 1u << 2,
    EditUserName = 1u << 3,
    EditPassWord = 1u << 4,
    EditPort = 1u << 5,
    EditDevType = 1u << 6,
    EditDevFac = 1u << 7,
    EditLoginType = 1u << 8,
    EditOrgID = 1u << 9,
};
constexpr quint32 kEditAllFields = (1u << 10) - 1;

// Takes the fields of `edit` (DeviceEdit bits) from `from`; a number with a domain comes with its
// OutOfDomain bit.
inline void TakeEditedFields(DeviceFields& to, const DeviceFields& from, quint32 edit)
{
    const auto text = [&]<size_t N>(quint32 bit, char(DeviceFields::*field)[N])
    {
        if (edit & bit)
            std::memcpy(to.*field, from.*field, N);
    };
    text(EditDevName, &DeviceFields::DevName);
    if (edit & EditDevName)
        to.DevNameCut = from.DevNameCut;
    text(EditAdress, &DeviceFields::Adress);
    text(EditMAC, &DeviceFields::MAC);
    text(EditUserName, &DeviceFields::UserName);
    text(EditPassWord, &DeviceFields::PassWord);
    const std::pair<quint32, DeviceNumber> numbers[] = {
        {EditPort, NumberPort}, {EditDevFac, NumberDevFac}, {EditLoginType, NumberLoginType}};
    for (const auto& [bit, number] : numbers)
    {
        if (!(edit & bit))
            continue;
        for (const DeviceNumberDomain& n : kDeviceNumberDomains)
        {
            if (n.bit == number)
                to.*n.field = from.*n.field;
        }
        to.OutOfDomain = (to.OutOfDomain & ~quint32(number)) | (from.OutOfDomain & number);
    }
    if (edit & EditDevType)
        to.DevType = from.DevType;
    if (edit & EditOrgID)
        to.OrgID = from.OrgID;
}

// Takes what a login answered into the record. A count beyond its domain is not taken: the record
// keeps the count it had, which the file or an earlier answer gave within the bounds. A kind code
// outside the codes reads as the kind a plugin does not know.
inline void TakeLoginAnswer(DeviceFields& d, const Dev_Login_Info& info)
{
    const std::pair<qint32*, qint32> counts[] = {
        {&d.TotalChannel, info.TotalChannel},       {&d.AlarmChannel, info.AlarmChannel},
        {&d.AlarmOutChannel, info.AlarmOutChannel}, {&d.AudioChannel, info.AudioChannel},
        {&d.DigitChannel, info.DigitChannel},       {&d.TalkChannel, info.TalkChannel}};
    for (const auto& [field, count] : counts)
    {
        if (CountInDomain(count))
            *field = count;
    }
    d.DevType = DeviceKindInDomain(info.DevType) ? info.DevType : kUnknownDeviceKind;
    d.P2PConfigFlag = info.P2PConfigFlag;
    d.LimitFlag = info.LimitFlag;
}

// A device group (Type 0) or a video group (Type 1).
struct GroupInfo
{
    qint32 ParentID = 0;
    qint32 ID = 0;
    void* TreeItem = nullptr;
    char Name[64] = {};
    // 0 when Name holds the whole name; otherwise what a view shows of a longer one that the file
    // holds whole (CopyNameField). Written with Name, by SetGroupName.
    quint16 NameCut = 0;
    QList<qint32> Members; // direct sub-groups
    qint32 Type = 0;
};

// One channel of a video group; travels by value, also in queued signals.
struct Video_Channel
{
    qint32 DevID = 0;
    qint32 GroupID = 0;
    qint32 Channel = 0;
    bool operator==(const Video_Channel&) const = default;
};

// One entry of GroupDevicesRecursive.
struct GroupDeviceEntry
{
    qint32 DevID = 0;
    qint32 GroupID = 0;
    qint32 LoginHandle = 0;
    qint32 DevFac = 0;
    qint32 Status = 0;
};

// Live state of one channel, kept by the live-video code under the channel key "dev:chan".
struct OpenChannelRecord
{
    qint32 Word[6] = {0, 0, 0, 1, 0, 1};
    OpenChannelRecord() = default;
    OpenChannelRecord(qint32 open, qint32 streamType, qint32 purpose, qint32 openAnswered, qint32 layout,
                      qint32 switchAnswered)
        : Word{open, streamType, purpose, openAnswered, layout, switchAnswered}
    {
    }
    bool operator==(const OpenChannelRecord&) const = default;
};
static_assert(sizeof(OpenChannelRecord) == 24);

// The PTZ function a channel runs, as the PTZ module left it.
struct ChannelPtzParams
{
    qint32 Activity = 0; // 0 none, 1 scan, 2 pattern, 3 cruise, 4 auto pan
    quint8 LightOn = 0;  // set by an answered auxiliary switch 2
    quint8 WiperOn = 0;  // set by an answered auxiliary switch 1
    qint32 DevID = 0;
    qint32 Reserved = 0;
};

// Preset, route and route-list records come from the plugins as they are.
using PtzPresetList = Kavo_PresetList;
using PtzCruiseRoute = Kavo_CruiseRoute;
using PtzCruiseList = Kavo_CruiseList;
static_assert(sizeof(PtzPresetInfo) == 37);
static_assert(sizeof(PtzPresetList) == 9480);
static_assert(sizeof(PtzCruiseRoute) == 2372);

#pragma pack(push, 1)
// Request to add or remove one cruise point.
struct PtzCruisePoint
{
    quint16 Channel;
    quint16 RouteNo;
    PtzPresetInfo Point;
    quint8 Pad;
};
static_assert(sizeof(PtzCruisePoint) == 42);
#pragma pack(pop)

// A plugin type found in SDKInfo.xml.
struct SdkTypeInfo
{
    bool Available = true;
    qint32 fac = 0;
    char Info[256] = {};
};

// The key under which the store keeps a channel's recording state and PTZ settings: "<device id>:<channel>".
inline QString ChannelKey(int devId, int channel)
{
    return QStringLiteral("%1:%2").arg(devId).arg(channel);
}

// Names the device: DevName takes what fits of the name, DevNameCut what a view shows of one that
// does not fit.
template <class Text> void SetDeviceName(DeviceFields& dev, const Text& name)
{
    dev.DevNameCut = CopyNameField(dev.DevName, sizeof dev.DevName, name);
}

// The device's name as its record holds it, or its address when it has none; both fields are read
// within their size. What names the device's files.
template <class Device> QString DeviceRecordName(const Device& dev)
{
    const QString name = TextOfField(dev.DevName, sizeof dev.DevName);
    return name.isEmpty() ? TextOfField(dev.Adress, sizeof dev.Adress) : name;
}

// What the operator sees for a device (DEVICE_INFO, DeviceFields): its name, ending in an ellipsis
// (U+2026) where the record holds only a part of it (two names that part only past the field read as
// cut, not as one), or its address when it has none.
template <class Device> QString DeviceDisplayName(const Device& dev)
{
    const QString name = ShownNameOfField(dev.DevName, sizeof dev.DevName, dev.DevNameCut);
    return name.isEmpty() ? TextOfField(dev.Adress, sizeof dev.Adress) : name;
}

// Names the group: Name takes what fits of the name, NameCut what a view shows of one that does not
// fit.
template <class Text> void SetGroupName(GroupInfo& group, const Text& name)
{
    group.NameCut = CopyNameField(group.Name, sizeof group.Name, name);
}

// What the operator sees for a group or a video group: its name, ending in an ellipsis (U+2026) where
// the record holds only a part of it, so that two groups whose names part past the record never read
// as one. Lookups and comparisons take the record's Name, never this.
inline QString GroupDisplayName(const GroupInfo& group)
{
    return ShownNameOfField(group.Name, sizeof group.Name, group.NameCut);
}
