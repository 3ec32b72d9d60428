// The element readers and writers shared by the source files of XMLDeviceInfo: how a group, a
// device and a video-group entry read from and write to their elements, and the walks over them.
#pragma once

#include "XMLDeviceInfo.h"

#include "DataRecords.h"
#include "LeftOutXml.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <QString>

#include <initializer_list>
#include <tinyxml.h>

namespace XmlDeviceElements
{
using namespace XmlFile;

inline void readText(const TiXmlElement* e, const char* name, char* dst, size_t cap)
{
    const char* v = e->Attribute(name);
    CopyTextField(dst, cap, v ? v : "");
}

// An id or number read into its 32-bit field: kMissingNumber when absent, kNumberPastField when it
// does not fit. Wrapped, an id past the field would name another element ("4294967306" the device
// of id 10), so an element whose ids do not fit is out of use: the walks pass over it, no lookup
// finds it, the load tells it, and the file keeps it as it is.
inline int readId(const TiXmlElement* e, const char* name, qint32& out)
{
    long long v = 0;
    if (!LeftOutXml::ReadWide(e, name, v))
        return kMissingNumber;
    if (!LeftOutXml::FitsField(v))
        return kNumberPastField;
    out = static_cast<qint32>(static_cast<quint32>(v));
    return kOk;
}

// The first of the results that is not kOk, in the order read.
inline int firstFault(std::initializer_list<int> results)
{
    for (int rc : results)
        if (rc != kOk)
            return rc;
    return kOk;
}

// Why a device element is out of use for an id that does not fit: its own, and in full mode its
// group's (which places it); empty when they fit.
inline QString devicePastField(const TiXmlElement* e, bool fullMode)
{
    return fullMode ? LeftOutXml::FirstPastField(e, {"ID", "OrgID"}) : LeftOutXml::FirstPastField(e, {"ID"});
}

// Reads the four attributes of an "Org"; -401 when "ID" or "OrgID" is missing, -403 when one does
// not fit. A type other than a device group's or a video group's reads as a device group, as a
// missing one does.
inline int readOrg(const TiXmlElement* e, GroupInfo& g)
{
    if (const int rc = readId(e, "ID", g.ID); rc != kOk)
        return rc;
    if (const int rc = readId(e, "OrgID", g.ParentID); rc != kOk)
        return rc;
    const char* name = e->Attribute("OrgName");
    SetGroupName(g, name ? name : "");
    if (!ReadInt(e, "OrgType", g.Type) || !LeftOutXml::Within(e, "OrgType", 0, 1))
        g.Type = 0;
    return kOk;
}

// Numbers of a device read in full outside their domain: the record holds 0 in their place and
// names them in OutOfDomain. A kind code no plugin gives reads as the kind a plugin does not know.
inline void fitDeviceNumbers(const TiXmlElement* e, DEVICE_INFO& d)
{
    for (const DeviceNumberDomain& n : kDeviceNumberDomains)
    {
        if (!LeftOutXml::Within(e, n.attribute, 0, n.high))
        {
            d.*n.field = 0;
            d.OutOfDomain |= n.bit;
        }
    }
    if (!LeftOutXml::Within(e, "DevType", -1, kMaxDeviceKind))
        d.DevType = kUnknownDeviceKind;
}

// The channels a device element counts for the tree's bound: its count when that lies in its domain
// (one past it is kept out of use, not counted).
inline qint64 channelsOf(const TiXmlElement* e)
{
    long long channels = 0;
    return LeftOutXml::ReadWide(e, "TotalChannel", channels) && CountInDomain(channels) ? channels : 0;
}

inline void writeOrg(TiXmlElement* e, const GroupInfo& g)
{
    WriteUnsigned(e, "ID", g.ID);
    WriteUnsigned(e, "OrgID", g.ParentID);
    e->SetAttribute("OrgName", FieldText(g.Name));
    WriteInt(e, "OrgType", g.Type);
}

inline int readVideo(const TiXmlElement* e, Video_Channel& v)
{
    return firstFault(
        {readId(e, "ID", v.DevID), readId(e, "ChannelNo", v.Channel), readId(e, "OrgID", v.GroupID)});
}
} // namespace XmlDeviceElements

// The next element of the walk whose ids fit their fields; shared by the group, device and video walks.
template <class Record, class Reader>
int XMLDeviceInfo::nextInUseLocked(Walk& walk, const char* section, const char* name, Record& out,
                                   Reader read)
{
    for (TiXmlElement* e = walkStep(walk, section, name); e; e = walkStep(walk, section, name))
    {
        if (read(e, out) != XmlFile::kNumberPastField)
            return 0;
        out = Record{};
    }
    return -1;
}
