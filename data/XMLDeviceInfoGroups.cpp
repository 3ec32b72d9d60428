// The groups and video-group entries of the device tree file: "Org" elements nested in "OrgInfo"
// and "Video" elements in "VideoChannelInfo".
#include "XMLDeviceInfo.h"

#include "XMLDeviceElements.h"
#include "XmlFile.h"

#include <QMutexLocker>
#include <QSet>

#include <tinyxml.h>

using namespace XmlFile;
using namespace XmlDeviceElements;

// Goes depth first, testing a group before its sub-groups: with 1 holding 2 and followed by 3, the
// order is 1, 2, 3. findOrg falls back on this walk when an id repeats, so the order decides which
// group is found.
TiXmlElement* XMLDeviceInfo::walkOrg(TiXmlElement* parent, qint32 id) const
{
    for (TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
         e = e->NextSiblingElement("Org"))
    {
        GroupInfo g;
        if (readOrg(e, g) != kOk)
            continue; // passed over with its sub-groups
        if (g.ID == id)
            return e;
        if (TiXmlElement* found = walkOrg(e, id))
            return found;
    }
    return nullptr;
}

bool XMLDeviceInfo::AddOrg(GroupInfo& group)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    ensureDocument(false);
    if (!takeIdLocked(group.ID))
        return false;
    TiXmlElement* info = ensureTopLevel("OrgInfo");
    // A ParentID that finds no group puts the new one at the top level, directly under OrgInfo.
    TiXmlElement* parent = findOrg(group.ParentID);
    if (!parent)
        parent = info;
    auto* e = new TiXmlElement("Org");
    writeOrg(e, group);
    // LinkEndChild takes over e itself and makes no copy, so the pointer can go into the index.
    parent->LinkEndChild(e);
    // Read back so the index holds what a rebuild would find: an element that does not read is
    // left out of it.
    if (GroupInfo written; readOrg(e, written) == kOk)
        m_orgIndex.insert(written.ID, e);
    setGlobalIdLocked();
    noteChanged();
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

bool XMLDeviceInfo::ModifyOrg(const GroupInfo& group)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* e = findOrg(group.ID);
    if (!e)
        return false;
    // The element is rewritten in place under the id it was found by, so its index entry needs no
    // change.
    writeOrg(e, group);
    noteChanged();
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

void XMLDeviceInfo::collectSubOrgs(TiXmlElement* org, QList<GroupInfo>& list, bool recursive) const
{
    for (TiXmlElement* c = org->FirstChildElement("Org"); c; c = c->NextSiblingElement("Org"))
    {
        GroupInfo g;
        if (readOrg(c, g) == kNumberPastField)
            continue; // out of use, with the groups it holds
        list.append(g);
        if (recursive)
            collectSubOrgs(c, list, true);
    }
}

// Appends to list without clearing it. An unknown id leaves the list as it was and still returns
// 0.
int XMLDeviceInfo::GetSubOrgList(qint32 id, QList<GroupInfo>& list, bool recursive)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* org = findOrg(id);
    if (org)
        collectSubOrgs(org, list, recursive);
    return 0;
}

void XMLDeviceInfo::RemoveOrg(qint32 id, bool removeItself)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    TiXmlElement* info = topLevel("OrgInfo");
    if (!info)
        return;
    QList<GroupInfo> all;
    TiXmlElement* org = findOrg(id);
    if (org)
    {
        // The ids are gathered while the elements still exist; the pass over the devices needs
        // them after the groups are gone.
        collectSubOrgs(org, all, true);
        if (removeItself)
        {
            // RemoveChild deletes the whole subtree, so its index entries must go first or they
            // would point at freed elements.
            unindexOrgTreeLocked(org);
            org->Parent()->RemoveChild(org);
        }
        else
        {
            // Works from a list of ids, since removing a group frees the element a sibling walk
            // would step from.
            QList<GroupInfo> direct;
            collectSubOrgs(org, direct, false);
            for (const GroupInfo& g : direct)
            {
                if (TiXmlElement* sub = findOrg(g.ID))
                {
                    unindexOrgTreeLocked(sub);
                    sub->Parent()->RemoveChild(sub);
                }
            }
        }
    }
    if (TiXmlElement* devices = topLevel("DeviceInfo"))
    {
        // One pass over the devices for every group that goes.
        QSet<qint32> groups{id};
        // id is in the set even when the group itself stays, so its own devices go too. With 5
        // holding 6 and 6 holding 7, the devices of 5, 6 and 7 are removed in either mode.
        for (const GroupInfo& g : all)
            groups.insert(g.ID);
        TiXmlElement* e = devices->FirstChildElement("Device");
        while (e)
        {
            // Taken before the removal below can free e.
            TiXmlElement* next = e->NextSiblingElement("Device");
            DEVICE_INFO d;
            if (readDevice(e, d) == kOk && groups.contains(d.OrgID))
            {
                unindexDeviceLocked(e);
                devices->RemoveChild(e);
            }
            e = next;
        }
    }
    noteChanged();
}

int XMLDeviceInfo::FirstOrg(GroupInfo& out)
{
    QMutexLocker lock(&m_mutex);
    // Starts the walk over; NextOrg goes on from the same m_orgWalk. The lock covers one call and
    // not the whole walk, so two callers walking at once would share one position.
    m_orgWalk = Walk{};
    return nextInUseLocked(m_orgWalk, "OrgInfo", "Org", out, readOrg);
}

int XMLDeviceInfo::NextOrg(GroupInfo& out)
{
    QMutexLocker lock(&m_mutex);
    return nextInUseLocked(m_orgWalk, "OrgInfo", "Org", out, readOrg);
}

bool XMLDeviceInfo::SetVideoChannel(const Video_Channel& entry, const Video_Channel* neighbour, bool insert)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    ensureDocument(true);
    TiXmlElement* s = ensureTopLevel("VideoChannelInfo");
    TiXmlElement e("Video");
    WriteUnsigned(&e, "ID", entry.DevID);
    WriteInt(&e, "ChannelNo", entry.Channel);
    WriteUnsigned(&e, "OrgID", entry.GroupID);
    TiXmlNode* placed = nullptr;
    if (insert && neighbour)
    {
        // A neighbour with DevID -1, or one not found, puts the entry before the first Video; with
        // no Video yet, or without insert, it goes to the end.
        TiXmlElement* after = neighbour->DevID != -1 ? findVideoElement(*neighbour) : nullptr;
        if (after)
            placed = s->InsertAfterChild(after, e);
        else if (TiXmlElement* first = s->FirstChildElement("Video"))
            placed = s->InsertBeforeChild(first, e);
    }
    if (!placed)
        placed = s->InsertEndChild(e);
    if (!placed)
        return false;
    // The Insert calls link a copy of e, so the index must take the element they return, not the
    // local one.
    indexVideoLocked(placed->ToElement());
    noteChanged();
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=true");
    return true;
}

int XMLDeviceInfo::RemoveVideoChannel(qint32 devId, qint32 groupId, qint32 channel)
{
    QMutexLocker lock(&m_mutex);
    structureChanged();
    TiXmlElement* s = topLevel("VideoChannelInfo");
    if (!s)
        return -1;
    TiXmlElement* v = findVideoElement(Video_Channel{devId, groupId, channel});
    if (!v)
        return -1;
    unindexVideoLocked(v);
    s->RemoveChild(v);
    noteChanged();
    qCDebug(lcData, "XMLDevinfo change the m_bInfoChange=%d", int(m_changed));
    return 0;
}

bool XMLDeviceInfo::FindVideoChannel(qint32 devId, qint32 groupId, qint32 channel)
{
    QMutexLocker lock(&m_mutex);
    return findVideoElement(Video_Channel{devId, groupId, channel}) != nullptr;
}

int XMLDeviceInfo::FirstVideoChannel(Video_Channel& out)
{
    QMutexLocker lock(&m_mutex);
    m_deviceWalk = Walk{};
    return nextInUseLocked(m_deviceWalk, "VideoChannelInfo", "Video", out, readVideo);
}

int XMLDeviceInfo::NextVideoChannel(Video_Channel& out)
{
    QMutexLocker lock(&m_mutex);
    return nextInUseLocked(m_deviceWalk, "VideoChannelInfo", "Video", out, readVideo);
}
