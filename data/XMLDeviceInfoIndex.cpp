// The indexes of the device tree file: groups, devices, video-group entries and device values by
// key, so that a lookup costs what it touches rather than the whole file.
#include "XMLDeviceInfo.h"

#include "XMLDeviceElements.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <QByteArrayView>

#include <bit>
#include <functional>
#include <tinyxml.h>

using namespace XmlFile;
using namespace XmlDeviceElements;

void XMLDeviceInfo::clearIndexesLocked()
{
    m_deviceIndex.clear();
    m_orgIndex.clear();
    m_videoIndex.clear();
    m_valueIndex.clear();
    m_valueKinds = 0;
    m_treeChannels = 0;
}

void XMLDeviceInfo::rebuildIndexesLocked()
{
    clearIndexesLocked();
    rebuildOrgIndexLocked();
    TiXmlElement* devices = topLevel("DeviceInfo");
    for (TiXmlElement* e = devices ? devices->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
        indexDeviceLocked(e);
    TiXmlElement* videos = topLevel("VideoChannelInfo");
    for (TiXmlElement* v = videos ? videos->FirstChildElement("Video") : nullptr; v;
         v = v->NextSiblingElement("Video"))
        indexVideoLocked(v);
}

void XMLDeviceInfo::rebuildOrgIndexLocked()
{
    m_orgIndex.clear();
    // The groups a walk from the top reaches: one that does not read hides the groups below it.
    std::function<void(TiXmlElement*)> reach = [&](TiXmlElement* parent)
    {
        for (TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
             e = e->NextSiblingElement("Org"))
        {
            GroupInfo g;
            if (readOrg(e, g) != kOk)
                continue;
            m_orgIndex.insert(g.ID, e);
            reach(e);
        }
    };
    reach(topLevel("OrgInfo"));
}

void XMLDeviceInfo::unindexOrgTreeLocked(TiXmlElement* org)
{
    qint32 id = 0;
    if (ReadInt(org, "ID", id))
        m_orgIndex.remove(id, org);
    for (TiXmlElement* e = org->FirstChildElement("Org"); e; e = e->NextSiblingElement("Org"))
        unindexOrgTreeLocked(e);
}

TiXmlElement* XMLDeviceInfo::findOrg(qint32 id) const
{
    const auto [first, last] = m_orgIndex.equal_range(id);
    if (first == last)
        return nullptr;
    if (std::next(first) == last)
        return *first;
    return walkOrg(topLevel("OrgInfo"), id); // an edited file repeats the id: the first in order
}

void XMLDeviceInfo::indexDeviceLocked(TiXmlElement* e)
{
    qint32 id = 0;
    if (readId(e, "ID", id) == kOk)
    {
        DeviceSlot& slot = m_deviceIndex[id];
        slot.only = slot.count == 0 ? e : nullptr;
        ++slot.count;
    }
    keyDeviceValuesLocked(e, true, m_valueKinds);
    m_treeChannels += channelsOf(e);
}

void XMLDeviceInfo::unindexDeviceLocked(TiXmlElement* e)
{
    qint32 id = 0;
    auto slot = readId(e, "ID", id) == kOk ? m_deviceIndex.find(id) : m_deviceIndex.end();
    if (slot != m_deviceIndex.end() && --slot->count <= 0)
    {
        m_deviceIndex.erase(slot);
    }
    else if (slot != m_deviceIndex.end())
    {
        // The id repeated: the element left of it is found once, when it is the last.
        slot->only = nullptr;
        TiXmlElement* s = slot->count == 1 ? topLevel("DeviceInfo") : nullptr;
        for (TiXmlElement* other = s ? s->FirstChildElement("Device") : nullptr; other;
             other = other->NextSiblingElement("Device"))
        {
            qint32 otherId = 0;
            if (other != e && readId(other, "ID", otherId) == kOk && otherId == id)
            {
                slot->only = other;
                break;
            }
        }
    }
    keyDeviceValuesLocked(e, false, m_valueKinds);
    m_treeChannels -= channelsOf(e);
}

TiXmlElement* XMLDeviceInfo::findDeviceElement(qint32 id) const
{
    DEVICE_INFO d;
    const auto slot = m_deviceIndex.constFind(id);
    if (slot == m_deviceIndex.constEnd())
        return nullptr;
    if (slot->count == 1)
        return readDevice(slot->only, d) == kOk ? slot->only : nullptr;
    // An edited file repeats the id: the first readable one in the file's order.
    TiXmlElement* s = topLevel("DeviceInfo");
    for (TiXmlElement* e = s ? s->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
        if (readDevice(e, d) == kOk && d.ID == id)
            return e;
    return nullptr;
}

size_t XMLDeviceInfo::valueKey(ValueKind kind, const char* value, qint32 port)
{
    return qHash(QByteArrayView(value), qHashMulti(0, int(kind), port));
}

void XMLDeviceInfo::keyDeviceValuesLocked(TiXmlElement* e, bool add, unsigned kinds)
{
    if (kinds == 0)
        return;
    const auto wanted = [kinds](ValueKind kind) { return (kinds & (1u << kind)) != 0; };
    // The values as a device reads them, its texts cut to their fields; read by id alone, none. An
    // element that does not read is keyed too: the question reads its candidates again.
    DeviceFields d;
    if (m_fullMode)
    {
        if (wanted(ValueAddressPort) || wanted(ValueAddress))
            readText(e, "Adress", d.Adress, sizeof d.Adress);
        if (wanted(ValueAddressPort))
            ReadInt(e, "Port", d.Port);
        if (wanted(ValueMac))
            readText(e, "MAC", d.MAC, sizeof d.MAC);
        if (wanted(ValueName))
            readText(e, "DevName", d.DevName, sizeof d.DevName);
    }
    const std::pair<ValueKind, const char*> values[] = {
        {ValueAddressPort, d.Adress}, {ValueAddress, d.Adress}, {ValueMac, d.MAC}, {ValueName, d.DevName}};
    for (const auto& [kind, value] : values)
    {
        if (!wanted(kind))
            continue;
        const size_t key = valueKey(kind, value, kind == ValueAddressPort ? d.Port : 0);
        if (add)
        {
            m_valueIndex[key].append(e);
            continue;
        }
        auto it = m_valueIndex.find(key);
        if (it == m_valueIndex.end())
            continue;
        it->removeOne(e);
        if (it->isEmpty())
            m_valueIndex.erase(it);
    }
}

void XMLDeviceInfo::buildValueIndexLocked(unsigned kinds)
{
    m_valueIndex.reserve(m_valueIndex.size() + m_deviceIndex.size() * qsizetype(std::popcount(kinds)));
    TiXmlElement* s = topLevel("DeviceInfo");
    for (TiXmlElement* e = s ? s->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
        keyDeviceValuesLocked(e, true, kinds);
    m_valueKinds |= kinds;
}

bool XMLDeviceInfo::anyDeviceWith(ValueKind kind, size_t key,
                                  const std::function<bool(const DEVICE_INFO&)>& match)
{
    // Each kind is keyed from its first question on: a login asks none of them.
    if (!(m_valueKinds & (1u << kind)))
        buildValueIndexLocked(1u << kind);
    const auto candidates = m_valueIndex.constFind(key);
    if (candidates == m_valueIndex.constEnd())
        return false;
    for (const TiXmlElement* e : *candidates)
    {
        DEVICE_INFO d;
        if (readDevice(e, d) == kOk && match(d))
            return true;
    }
    return false;
}

void XMLDeviceInfo::indexVideoLocked(TiXmlElement* v)
{
    Video_Channel c;
    if (v && readVideo(v, c) == kOk)
        m_videoIndex.insert(VideoKey{c.DevID, c.GroupID, c.Channel}, v);
}

void XMLDeviceInfo::unindexVideoLocked(TiXmlElement* v)
{
    Video_Channel c;
    if (readVideo(v, c) == kOk)
        m_videoIndex.remove(VideoKey{c.DevID, c.GroupID, c.Channel}, v);
}

TiXmlElement* XMLDeviceInfo::findVideoElement(const Video_Channel& entry) const
{
    const auto [first, last] = m_videoIndex.equal_range(VideoKey{entry.DevID, entry.GroupID, entry.Channel});
    if (first == last)
        return nullptr;
    if (std::next(first) == last)
        return *first;
    // The same entry more than once: the first in the file's order.
    TiXmlElement* s = topLevel("VideoChannelInfo");
    for (TiXmlElement* v = s ? s->FirstChildElement("Video") : nullptr; v; v = v->NextSiblingElement("Video"))
    {
        Video_Channel c;
        if (readVideo(v, c) == kOk && c == entry)
            return v;
    }
    return nullptr;
}
