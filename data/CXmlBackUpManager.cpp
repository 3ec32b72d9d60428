/*
 * Holds the storage plan in memory, loaded from one XML file and saved to the path kept in m_path.
 * Load keeps the source text beside the values it parses, and Save prefers that text where it
 * still applies, so untouched parts come back as they were. Channels left out of use and elements
 * nothing reads travel in lists of their own. The manager owns its channels and disks and hands
 * out plain pointers to them. A channel counter has to be set before Load to have any effect on
 * it.
 */
#include "CXmlBackUpManager.h"

#include "LeftOutXml.h"
#include "ListCursor.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <string>

#include <tinyxml.h>

using namespace XmlFile;

// The lists hold plain pointers made with new in AddChannel and AddDisk, so they have to be
// emptied here explicitly.
CXmlBackUpManager::~CXmlBackUpManager()
{
    ClearChannels();
    ClearDisks();
}

// The settings repeat the initial values in the class, and the two must be changed together. The
// channel counter stays set. With the path empty, Save refuses until Load or SetFilePath gives a
// new one.
void CXmlBackUpManager::Reset()
{
    ClearChannels();
    ClearDisks();
    m_keptChannels.clear();
    m_infoAsRead.clear();
    m_unreadInInfo.clear();
    m_unreadInChannels.clear();
    m_unread.clear();
    m_rootNotRead = {};
    m_listNotRead = {};
    m_path[0] = '\0';
    m_packetTime = 15;
    m_cover = false;
    m_linkPacketTime = 1;
    m_reserveTime = 5;
    m_name[0] = '\0';
}

// Changes only where Save writes; nothing is read and the plan in memory stays.
bool CXmlBackUpManager::SetFilePath(const char* path)
{
    return KeepPath(m_path, path);
}

int CXmlBackUpManager::Load(const char* path)
{
    // Checked before anything is cleared, so a bad path leaves the current plan whole.
    if (!path || !PathFits(path))
        return kBadArgument;
    ClearChannels();
    ClearDisks();
    m_keptChannels.clear();
    m_infoAsRead.clear();
    m_unreadInInfo.clear();
    m_unreadInChannels.clear();
    m_unread.clear();
    m_rootNotRead = {};
    m_listNotRead = {};
    // Set before the file is read, so the path stays the target of Save even when reading fails.
    CopyTextField(m_path, sizeof m_path, path);
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    // On failure the lists are already empty, but the name and the other settings keep their
    // earlier values, as they do when the file has no Maininfo.
    if (const int rc = LoadRoot(doc, path, "BackupManager", root, kStoragePlans); rc != kOk)
        return rc;
    TiXmlElement* info = root->FirstChildElement("Maininfo");
    TiXmlElement* list = root->FirstChildElement("ChannelS");
    // Only the first Maininfo and the first ChannelS are read; a further one of either name is
    // kept here as an unread element.
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        if (e != info && e != list)
            m_unread.append(LeftOutXml::Keep(e));
    m_rootNotRead = LeftOutXml::KeepNotRead(root, {}, {}, false);
    m_listNotRead = LeftOutXml::KeepNotRead(list, {}, {}, false);
    if (info)
    {
        for (const TiXmlAttribute* a = info->FirstAttribute(); a; a = a->Next())
            m_infoAsRead.append({QByteArray(a->Name()), QByteArray(a->Value())});
        if (const char* name = info->Attribute("Name"))
            CopyTextField(m_name, sizeof m_name, name);
        // A missing number gives 0, not the initial value: without PacketTime the plan holds 0
        // rather than 15. A missing Name, in contrast, leaves the name as it was.
        m_packetTime = ReadIntOrZero(info, "PacketTime");
        m_cover = ReadIntOrZero(info, "Cover") != 0;
        m_reserveTime = ReadIntOrZero(info, "Reservetime");
        m_linkPacketTime = ReadIntOrZero(info, "Linkpackettime");
        for (TiXmlElement* d = info->FirstChildElement(); d; d = d->NextSiblingElement())
        {
            if (d->ValueStr() != "Disk")
            {
                m_unreadInInfo.append(LeftOutXml::Keep(d));
                continue;
            }
            CXmlBackupDisk* disk = AddDisk(ReadIntOrZero(d, "Diskid"));
            disk->m_asRead = LeftOutXml::Keep(d);
            // Remembered apart from m_diskId, which callers can change, so that Save can tell
            // whether the element still fits the disk.
            disk->m_readId = disk->m_diskId;
        }
    }
    if (list)
    {
        for (TiXmlElement* c = list->FirstChildElement(); c; c = c->NextSiblingElement())
        {
            if (c->ValueStr() != "Channel")
            {
                m_unreadInChannels.append(LeftOutXml::Keep(c));
                continue;
            }
            const char* name = c->Attribute("Name");
            // A channel without a name ends the whole load, with the channels before it already
            // added. A channel with a fault is only set aside, and the loop goes on.
            if (!name)
                return KeepAsideUnlessRead(path, kMissingAttribute);
            if (const QString fault = channelFault(c); !fault.isEmpty())
            {
                m_keptChannels.append(LeftOutXml::LeaveOut(path, c, fault));
                continue;
            }
            AddChannel(ReadIntOrZero(c, "DevID"), ReadIntOrZero(c, "ChannelNo"), name,
                       ReadIntOrZero(c, "channeltype"))
                ->m_asRead = LeftOutXml::Keep(c);
        }
    }
    return kOk;
}

namespace
{
// The number a text reads as, as Load reads it.
qint32 NumberOf(const QByteArray& text)
{
    // A throwaway element lets the text pass through the same reading function as in Load, so the
    // comparison in Save cannot differ from it.
    TiXmlElement e("n");
    e.SetAttribute("v", text.constData());
    return ReadIntOrZero(&e, "v");
}

// What the name field holds of a text, as Load keeps it.
std::string FieldOf(const QByteArray& text)
{
    // Must have the size of m_name. A name too long for the field then compares equal after the
    // same copying, and Save writes its full text back instead of the shortened one.
    char field[256] = {};
    CopyTextField(field, sizeof field, text.constData());
    return FieldText(field);
}
} // namespace

QString CXmlBackUpManager::channelFault(const TiXmlElement* c) const
{
    if (!m_channelCount)
        return QString();
    // Every type but a port names a video channel; how many ports a device has the list does not
    // tell, so a port's number is only held to its range.
    const bool port = LeftOutXml::Wide(c, "channeltype") == kPortChannelType;
    // The file and the counter number their types differently: a video channel has 2 in the file
    // but is counted as type 0. For a port the counter is not asked at all.
    return LeftOutXml::ChannelReason(
        c, "DevID", "ChannelNo", [this, port](qint32 devId) { return port ? -1 : m_channelCount(devId, 0); });
}

int CXmlBackUpManager::Save()
{
    if (m_path[0] == '\0')
        return kBadArgument;
    TiXmlDocument doc;
    AddDeclaration(doc);
    auto* root = new TiXmlElement("BackupManager");
    auto* info = new TiXmlElement("Maininfo");
    // Each setting as the file gave it while it still reads as what it holds.
    const auto asRead = [this](const char* name, const auto& holds) -> const QByteArray*
    {
        for (const auto& [attribute, text] : m_infoAsRead)
            if (attribute == name)
                return holds(text) ? &text : nullptr;
        return nullptr;
    };
    // With "15" read for PacketTime and 20 set since, the check fails and "20" is written; still
    // at 15, the text from the file is used.
    const auto write = [&](const char* name, const auto& holds, const std::string& text)
    {
        const QByteArray* read = asRead(name, holds);
        info->SetAttribute(name, read ? read->toStdString() : text);
    };
    write(
        "Name", [this](const QByteArray& text) { return FieldOf(text) == FieldText(m_name); },
        FieldText(m_name));
    write(
        "PacketTime", [this](const QByteArray& text) { return NumberOf(text) == m_packetTime; },
        std::to_string(m_packetTime));
    // Compared as yes or no, because m_cover holds no more than that: a "5" in the file stays "5"
    // while cover is on, and becomes "0" once it is turned off.
    write(
        "Cover", [this](const QByteArray& text) { return (NumberOf(text) != 0) == m_cover; },
        std::to_string(m_cover ? 1 : 0));
    write(
        "Reservetime", [this](const QByteArray& text) { return NumberOf(text) == m_reserveTime; },
        std::to_string(m_reserveTime));
    write(
        "Linkpackettime", [this](const QByteArray& text) { return NumberOf(text) == m_linkPacketTime; },
        std::to_string(m_linkPacketTime));
    // Adds the attributes that are not settings. It has to come after the writes above, and the
    // test for an existing attribute keeps old text from overwriting a changed setting.
    for (const auto& [attribute, text] : m_infoAsRead)
        if (!info->Attribute(attribute.constData()))
            info->SetAttribute(attribute.constData(), text.constData());
    for (const CXmlBackupDisk* d : m_disks)
    {
        // A disk read as 3 and since changed to 4 gets a new element with nothing but its id; one
        // made by AddDisk has no text and is written the same way.
        if (!d->m_asRead.isEmpty() && d->m_readId == d->m_diskId)
        {
            LeftOutXml::PutBack(info, {d->m_asRead});
            continue;
        }
        auto* e = new TiXmlElement("Disk");
        WriteInt(e, "Diskid", d->m_diskId);
        info->LinkEndChild(e);
    }
    LeftOutXml::PutBack(info, m_unreadInInfo);
    root->LinkEndChild(info);
    // The channel list is written only when it has something to hold, be it just a channel left
    // out of use or an attribute.
    if (!m_channels.isEmpty() || !m_keptChannels.isEmpty() || !m_unreadInChannels.isEmpty() ||
        !m_listNotRead.isEmpty())
    {
        auto* list = new TiXmlElement("ChannelS");
        LeftOutXml::PutBackNotRead(list, m_listNotRead);
        for (const CXmlBackupChannel* c : m_channels)
        {
            // No field is compared here, unlike for a disk: a channel that was read goes back as
            // read, even if its fields were changed. To save other values, it has to be added
            // anew.
            if (!c->m_asRead.isEmpty())
            {
                LeftOutXml::PutBack(list, {c->m_asRead});
                continue;
            }
            auto* e = new TiXmlElement("Channel");
            WriteInt(e, "DevID", c->m_devId);
            WriteInt(e, "ChannelNo", c->m_channelNo);
            e->SetAttribute("Name", FieldText(c->m_name));
            WriteInt(e, "channeltype", c->m_channelType);
            list->LinkEndChild(e);
        }
        // Being in the file again, these are checked afresh at the next load and come into use
        // once the counter accepts them.
        LeftOutXml::PutBack(list, m_keptChannels);
        LeftOutXml::PutBack(list, m_unreadInChannels);
        root->LinkEndChild(list);
    }
    LeftOutXml::PutBack(root, m_unread);
    LeftOutXml::PutBackNotRead(root, m_rootNotRead);
    doc.LinkEndChild(root);
    return XmlFile::Save(doc, m_path);
}

// Does not look for duplicates; HasChannel is there for that. The manager keeps ownership, and the
// pointer is good until the channels are cleared, which Load and Reset do too. A null name becomes
// an empty one.
CXmlBackupChannel* CXmlBackUpManager::AddChannel(qint32 devId, qint32 channelNo, const char* name,
                                                 qint32 channelType)
{
    auto* c = new CXmlBackupChannel;
    c->m_devId = devId;
    c->m_channelNo = channelNo;
    c->m_channelType = channelType;
    CopyTextField(c->m_name, sizeof c->m_name, name ? name : "");
    m_channels.append(c);
    return c;
}

// The type is not compared, so port 2 and video channel 2 of one device count as the same.
// Channels left out of use are not searched.
bool CXmlBackUpManager::HasChannel(qint32 devId, qint32 channelNo) const
{
    for (const CXmlBackupChannel* c : m_channels)
        if (c->m_devId == devId && c->m_channelNo == channelNo)
            return true;
    return false;
}

// All callers share the one channel cursor, so a walk begun inside another disturbs the outer one.
// Disks have a cursor of their own.
CXmlBackupChannel* CXmlBackUpManager::FirstChannel()
{
    return WalkFirst(m_channels, m_channelCursor);
}

CXmlBackupChannel* CXmlBackUpManager::NextChannel()
{
    return WalkNext(m_channels, m_channelCursor);
}

// Removes only the channels in use; those left out and the unread elements stay and are still
// saved.
void CXmlBackUpManager::ClearChannels()
{
    DeleteAllAndRewind(m_channels, m_channelCursor);
}

// Takes any id, even one already present. The new disk has no source text, so Save builds its
// element from the id.
CXmlBackupDisk* CXmlBackUpManager::AddDisk(qint32 diskId)
{
    auto* d = new CXmlBackupDisk;
    d->m_diskId = diskId;
    m_disks.append(d);
    return d;
}

bool CXmlBackUpManager::HasDisk(qint32 diskId) const
{
    for (const CXmlBackupDisk* d : m_disks)
        if (d->m_diskId == diskId)
            return true;
    return false;
}

// Removes the first disk of that id only. An unknown id changes nothing, the cursor included.
void CXmlBackUpManager::RemoveDisk(qint32 diskId)
{
    for (int i = 0; i < m_disks.size(); ++i)
        if (m_disks[i]->m_diskId == diskId)
        {
            delete m_disks.takeAt(i);
            // The cursor is a position, and the disks behind the removed one have moved down by
            // one, so it is reset rather than left on a different disk.
            m_diskCursor = -1;
            return;
        }
}

CXmlBackupDisk* CXmlBackUpManager::FirstDisk()
{
    return WalkFirst(m_disks, m_diskCursor);
}

CXmlBackupDisk* CXmlBackUpManager::NextDisk()
{
    return WalkNext(m_disks, m_diskCursor);
}

void CXmlBackUpManager::ClearDisks()
{
    DeleteAllAndRewind(m_disks, m_diskCursor);
}

// Null leaves the name as it is; an empty text is needed to clear it.
void CXmlBackUpManager::SetName(const char* name)
{
    if (name)
        CopyTextField(m_name, sizeof m_name, name);
}
