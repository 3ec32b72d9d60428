// Device groups and video groups of the data centre.
#include "CDataCenter.h"

#include "DataRecords.h"
#include "XMLDeviceInfo.h"
#include "core/LeftOutEntries.h"
#include "core/TextField.h"

#include <QMutexLocker>
#include <QSet>

#include <cstring>

// Keeps the tree of device groups and the channel lists of the video groups in memory, in step
// with the user's device file. Adding a group or channel goes to the file first and reaches the
// maps only when the file accepts it; SaveSoon then schedules the write. Groups, devices and the
// device index are guarded by m_deviceMutex, which is taken again by nested calls and so must be
// recursive; the video lists have m_videoMutex. A walk begins with the First method and goes on
// with the Next one until -1.
int CDataCenter::FirstGroup(GroupInfo& out)
{
    QMutexLocker lock(&m_deviceMutex);
    m_groupWalks.Start(m_groups.keys());
    return NextGroup(out);
}

// The walk holds ids, not records, so each one is looked up again and a group deleted since the
// walk began is passed over. At the end out is left as it was.
int CDataCenter::NextGroup(GroupInfo& out)
{
    QMutexLocker lock(&m_deviceMutex);
    qint32 id = 0;
    while (m_groupWalks.Next(id))
    {
        auto it = m_groups.constFind(id);
        if (it != m_groups.constEnd())
        {
            out = *it;
            return 0;
        }
    }
    return -1;
}

int CDataCenter::GetGroup(qint32 id, GroupInfo& out)
{
    QMutexLocker lock(&m_deviceMutex);
    auto it = m_groups.constFind(id);
    if (it == m_groups.constEnd())
        return -1;
    out = *it;
    return 0;
}

// Returns 1 when the name is in use. A null name, or one too long to fit in Name with its
// terminator, counts as not in use.
int CDataCenter::GroupNameExists(const char* name)
{
    if (!name)
        return 0;
    QMutexLocker lock(&m_deviceMutex);
    // A group whose record holds a part of its name is named otherwise than any name that fits.
    for (const GroupInfo& g : std::as_const(m_groups))
        if (g.NameCut == 0 && std::strncmp(g.Name, name, sizeof g.Name) == 0 &&
            std::strlen(name) < sizeof g.Name)
            return 1;
    return 0;
}

int CDataCenter::AddGroup(GroupInfo& group)
{
    QMutexLocker lock(&m_deviceMutex);
    group.Name[sizeof group.Name - 1] = '\0';
    if (!m_userDevFile->AddOrg(group))
        return -1;
    // A group that is its own parent is not listed among its own members. With an unknown parent
    // the group is still stored, only no other group lists it.
    if (group.ParentID != group.ID)
    {
        auto parent = m_groups.find(group.ParentID);
        if (parent != m_groups.end() && !parent->Members.contains(group.ID))
            parent->Members.append(group.ID);
    }
    m_groups.insert(group.ID, group);
    // Every change of the tree reaches the file as soon as a device added does.
    m_userDevFile->SaveSoon();
    return group.ID;
}

// Only the name, its NameCut and the tree item are taken over; a changed ParentID, Type or Members
// in the argument is ignored. An unknown id also returns 0.
int CDataCenter::UpdateGroup(const GroupInfo& group)
{
    QMutexLocker lock(&m_deviceMutex);
    auto it = m_groups.find(group.ID);
    if (it == m_groups.end())
        return 0;
    GroupInfo incoming = group;
    incoming.Name[sizeof incoming.Name - 1] = '\0';
    // A name given whole in place of one the record held a part of is a new name, even where that
    // part reads the same.
    const bool renamed = std::strcmp(it->Name, incoming.Name) != 0 || it->NameCut != incoming.NameCut;
    if (renamed)
    {
        std::memcpy(it->Name, incoming.Name, sizeof it->Name);
        it->NameCut = incoming.NameCut;
    }
    // The tree item is taken even when the name is unchanged, but it alone causes no save.
    it->TreeItem = incoming.TreeItem;
    if (renamed && m_userDevFile->ModifyOrg(*it))
        m_userDevFile->SaveSoon();
    return 0;
}

int CDataCenter::DeleteGroup(qint32 id, bool removeFromFile)
{
    // Held to the end, while the calls below take m_videoMutex inside it. Code holding
    // m_videoMutex must therefore not ask for this one, or two threads could block each other.
    QMutexLocker lock(&m_deviceMutex);
    if (removeFromFile)
        m_userDevFile->RemoveOrg(id, id != 0);
    // Walk the tree below the group once, deepest groups first, collecting what goes.
    QList<qint32> order;
    QSet<qint32> seen;
    // A group is appended after its members: if 5 holds 7 and 8, and 7 holds 9, the order is 9, 7,
    // 8, 5. The seen set ends a loop in the tree, and the depth test bounds the recursion.
    std::function<void(qint32, int)> visit = [&](qint32 gid, int depth)
    {
        if (!GroupLevelWalked(depth) || seen.contains(gid))
            return;
        seen.insert(gid);
        auto it = m_groups.constFind(gid);
        if (it == m_groups.constEnd())
            return;
        for (qint32 member : it->Members)
            visit(member, depth + 1);
        order.append(gid);
    };
    visit(id, 0);
    for (qint32 gid : order)
    {
        // Devices that leave the map leave their video groups too.
        QList<qint32> devices;
        // The ids must be collected first, because RemoveGroupDevices takes these devices out of
        // the index that is read here.
        DevicesOfGroup(gid, devices);
        RemoveGroupDevices(gid);
        for (qint32 dev : devices)
            RemoveDeviceFromVideoGroups(dev);
        // Group 0 is emptied but its record stays.
        if (gid != 0)
            m_groups.remove(gid);
        if (gid != id)
            ClearVideoGroup(gid);
    }
    // Done outside the loop so that the list goes even when the id is not in m_groups and nothing
    // was visited.
    ClearVideoGroup(id);
    if (id != 0)
    {
        // The parent no longer lists a group that is gone.
        for (GroupInfo& g : m_groups)
            g.Members.removeAll(id);
    }
    if (removeFromFile)
        m_userDevFile->SaveSoon();
    return 0;
}

// Works on memory only; the device file is not touched.
void CDataCenter::RemoveGroupDevices(qint32 id)
{
    QList<qint32> removed;
    {
        QMutexLocker lock(&m_deviceMutex);
        removed = m_deviceIndex.OfGroup(id);
        for (qint32 dev : std::as_const(removed))
        {
            DEVICE_INFO* rec = m_devices.take(dev);
            if (rec)
            {
                // Drop still reads the record, so Release comes last and rec is not used after it.
                m_deviceIndex.Drop(dev, *rec);
                rec->TreeItem = nullptr;
                rec->Release();
            }
        }
    }
    for (qint32 dev : removed)
        PurgeDeviceCaches(dev);
}

// Appends to out without clearing it, and covers the group's own devices, not those of its
// subgroups. Returns -1 when there are none.
int CDataCenter::DevicesOfGroup(qint32 id, QList<qint32>& out)
{
    QMutexLocker lock(&m_deviceMutex);
    const QList<qint32> ids = m_deviceIndex.OfGroup(id);
    out.append(ids);
    return ids.isEmpty() ? -1 : 0;
}

int CDataCenter::GroupDevicesRecursive(qint32 id, QList<GroupDeviceEntry>& out)
{
    QMutexLocker lock(&m_deviceMutex);
    QSet<qint32> seen;
    // Lists a group's own devices before those of its members. False means the group does not
    // exist, which matters only for the starting one: a missing member is skipped. A group already
    // seen or too deep ends its branch without failing the call.
    std::function<bool(qint32, int)> walk = [&](qint32 gid, int depth) -> bool
    {
        GroupInfo group;
        if (GetGroup(gid, group) != 0)
            return false;
        if (!GroupLevelWalked(depth) || seen.contains(gid))
            return true;
        seen.insert(gid);
        for (qint32 devId : m_deviceIndex.OfGroup(gid))
            if (const DEVICE_INFO* dev = m_devices.value(devId, nullptr))
                out.append({dev->ID, gid, dev->LoginHandle, dev->DevFac, GetDeviceStatus(dev->ID)});
        for (qint32 member : group.Members)
            walk(member, depth + 1);
        return true;
    };
    return walk(id, 0) ? 0 : -1;
}

// ---- Video groups ------------------------------------------------------------------------------

void CDataCenter::LoadVideoGroups()
{
    // A channel number no device can have is left in the file, out of use, and told once.
    Video_Channel entry;
    // Groups and devices must be loaded before this, as entries naming unknown ones are skipped.
    // Entries are appended to the lists already there, so a second run over the same lists would
    // double them.
    for (int rc = m_userDevFile->FirstVideoChannel(entry); rc == 0;
         rc = m_userDevFile->NextVideoChannel(entry))
    {
        if (!ChannelInDomain(entry.Channel))
        {
            LeftOutEntries::Note(QString::fromUtf8(m_userDevFile->FilePath()),
                                 QStringLiteral("Video ID=\"%1\" ChannelNo=\"%2\" OrgID=\"%3\"")
                                     .arg(quint32(entry.DevID))
                                     .arg(entry.Channel)
                                     .arg(quint32(entry.GroupID)));
            continue;
        }
        bool known = false;
        {
            QMutexLocker lock(&m_deviceMutex);
            known = m_groups.contains(entry.GroupID) && m_devices.contains(entry.DevID);
        }
        if (!known)
            continue; // stays in the file
        QMutexLocker lock(&m_videoMutex);
        m_videoGroups[entry.GroupID].append(entry);
    }
}

int CDataCenter::AddVideoGroupChannel(const Video_Channel& entry)
{
    GroupInfo group;
    if (GetGroup(entry.GroupID, group) != 0)
        return -1;
    // The duplicate check asks the file, so an entry that the load left out of memory counts too.
    if (m_userDevFile->FindVideoChannel(entry.DevID, entry.GroupID, entry.Channel))
        return -1;
    if (!m_userDevFile->SetVideoChannel(entry, nullptr, false))
        return -2;
    {
        QMutexLocker lock(&m_videoMutex);
        m_videoGroups[entry.GroupID].append(entry);
    }
    m_userDevFile->SaveSoon();
    return 0;
}

int CDataCenter::InsertVideoGroupChannel(const Video_Channel& entry, const Video_Channel& neighbour)
{
    GroupInfo group;
    if (GetGroup(entry.GroupID, group) != 0)
        return -1;
    if (m_userDevFile->FindVideoChannel(entry.DevID, entry.GroupID, entry.Channel))
        return -1;
    if (!m_userDevFile->SetVideoChannel(entry, &neighbour, true))
        return -2;
    {
        // Same place as in the file: after the neighbour, or first when there is none.
        QMutexLocker lock(&m_videoMutex);
        QList<Video_Channel>& list = m_videoGroups[entry.GroupID];
        // A neighbour with DevID -1 means none. Found at index 2, the entry goes in at 3; with no
        // neighbour, or one not in the list, at is -1 and the entry goes in at 0.
        const int at = neighbour.DevID != -1 ? list.indexOf(neighbour) : -1;
        list.insert(at + 1, entry);
    }
    m_userDevFile->SaveSoon();
    return 0;
}

int CDataCenter::removeVideoEntryFromMemory(const Video_Channel& entry)
{
    QMutexLocker lock(&m_videoMutex);
    auto it = m_videoGroups.find(entry.GroupID);
    if (it == m_videoGroups.end())
        return -1;
    // A list that loses its last entry stays in the map, so the walks still report that group,
    // with an empty list.
    return it->removeOne(entry) ? 0 : -1;
}

// Both places are tried whatever the first gives, and one success is enough: an entry held only in
// the file can be removed as well.
int CDataCenter::RemoveVideoGroupChannel(const Video_Channel& entry)
{
    const int inMemory = removeVideoEntryFromMemory(entry);
    const int inFile = m_userDevFile->RemoveVideoChannel(entry.DevID, entry.GroupID, entry.Channel);
    if (inFile == 0)
        m_userDevFile->SaveSoon();
    return (inMemory == 0 || inFile == 0) ? 0 : -1;
}

int CDataCenter::RemoveDeviceFromVideoGroups(qint32 devId)
{
    // Collected first and removed afterwards, since each removal changes the lists being read
    // here.
    QList<Video_Channel> entries;
    {
        QMutexLocker lock(&m_videoMutex);
        for (const QList<Video_Channel>& list : std::as_const(m_videoGroups))
            for (const Video_Channel& v : list)
                if (v.DevID == devId)
                    entries.append(v);
    }
    for (const Video_Channel& v : entries)
        RemoveVideoGroupChannel(v);
    return 0;
}

int CDataCenter::ClearVideoGroup(qint32 groupId)
{
    QList<Video_Channel> entries;
    {
        QMutexLocker lock(&m_videoMutex);
        entries = m_videoGroups.value(groupId);
    }
    for (const Video_Channel& v : entries)
        RemoveVideoGroupChannel(v);
    return 0;
}

int CDataCenter::FirstVideoGroup(qint32& groupId, QList<Video_Channel>& list)
{
    QMutexLocker lock(&m_videoMutex);
    m_videoWalks.Start(m_videoGroups.keys());
    qint32 id = 0;
    // Repeats the loop of NextVideoGroup instead of calling it, so m_videoMutex is not locked
    // twice.
    while (m_videoWalks.Next(id))
    {
        auto it = m_videoGroups.constFind(id);
        if (it != m_videoGroups.constEnd())
        {
            groupId = id;
            list = *it;
            return 0;
        }
    }
    return -1;
}

int CDataCenter::NextVideoGroup(qint32& groupId, QList<Video_Channel>& list)
{
    QMutexLocker lock(&m_videoMutex);
    qint32 id = 0;
    while (m_videoWalks.Next(id))
    {
        auto it = m_videoGroups.constFind(id);
        if (it != m_videoGroups.constEnd())
        {
            groupId = id;
            list = *it;
            return 0;
        }
    }
    return -1;
}

// Looks only at groups of Type 1 and needs both the name and NameCut to match. On success only the
// ID is filled in; the other fields stay as the caller gave them.
bool CDataCenter::FindVideoGroupByName(GroupInfo& group)
{
    group.Name[sizeof group.Name - 1] = '\0';
    QMutexLocker lock(&m_deviceMutex);
    // A group whose record holds a part of its name is named otherwise than any name that fits.
    for (const GroupInfo& g : std::as_const(m_groups))
        if (g.Type == 1 && g.NameCut == group.NameCut && std::strcmp(g.Name, group.Name) == 0)
        {
            group.ID = g.ID;
            return true;
        }
    return false;
}
