#include "CXmlBackUpManager.h"

#include "LeftOutXml.h"
#include "ListCursor.h"
#include "XmlFile.h"
#include "core/TextField.h"

#include <tinyxml.h>

using namespace XmlFile;

CXmlBackUpManager::~CXmlBackUpManager()
{
    ClearChannels();
    ClearDisks();
}

void CXmlBackUpManager::Reset()
{
    ClearChannels();
    ClearDisks();
    m_keptChannels.clear();
    m_path[0] = '\0';
    m_packetTime = 15;
    m_cover = false;
    m_linkPacketTime = 1;
    m_reserveTime = 5;
    m_name[0] = '\0';
}

bool CXmlBackUpManager::SetFilePath(const char* path)
{
    return KeepPath(m_path, path);
}

int CXmlBackUpManager::Load(const char* path)
{
    if (!path || !PathFits(path))
        return kBadArgument;
    ClearChannels();
    ClearDisks();
    m_keptChannels.clear();
    CopyTextField(m_path, sizeof m_path, path);
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
    if (const int rc = LoadRoot(doc, path, "BackupManager", root, kStoragePlans); rc != kOk)
        return rc;
    if (TiXmlElement* info = root->FirstChildElement("Maininfo"))
    {
        if (const char* name = info->Attribute("Name"))
            CopyTextField(m_name, sizeof m_name, name);
        m_packetTime = ReadIntOrZero(info, "PacketTime");
        m_cover = ReadIntOrZero(info, "Cover") != 0;
        m_reserveTime = ReadIntOrZero(info, "Reservetime");
        m_linkPacketTime = ReadIntOrZero(info, "Linkpackettime");
        for (TiXmlElement* d = info->FirstChildElement("Disk"); d; d = d->NextSiblingElement("Disk"))
            AddDisk(ReadIntOrZero(d, "Diskid"));
    }
    if (TiXmlElement* list = root->FirstChildElement("ChannelS"))
    {
        for (TiXmlElement* c = list->FirstChildElement("Channel"); c; c = c->NextSiblingElement("Channel"))
        {
            const char* name = c->Attribute("Name");
            if (!name)
                return KeepAsideUnlessRead(path, kMissingAttribute);
            if (const QString fault = channelFault(c); !fault.isEmpty())
            {
                m_keptChannels.append(LeftOutXml::LeaveOut(path, c, fault));
                continue;
            }
            AddChannel(ReadIntOrZero(c, "DevID"), ReadIntOrZero(c, "ChannelNo"), name,
                       ReadIntOrZero(c, "channeltype"));
        }
    }
    return kOk;
}

QString CXmlBackUpManager::channelFault(const TiXmlElement* c) const
{
    if (!m_channelCount)
        return QString();
    // Every type but a port names a video channel; how many ports a device has the list does not
    // tell, so a port's number is only held to its range.
    const bool port = LeftOutXml::Wide(c, "channeltype") == kPortChannelType;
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
    info->SetAttribute("Name", FieldText(m_name));
    WriteInt(info, "PacketTime", m_packetTime);
    WriteInt(info, "Cover", m_cover ? 1 : 0);
    WriteInt(info, "Reservetime", m_reserveTime);
    WriteInt(info, "Linkpackettime", m_linkPacketTime);
    for (const CXmlBackupDisk* d : m_disks)
    {
        auto* e = new TiXmlElement("Disk");
        WriteInt(e, "Diskid", d->m_diskId);
        info->LinkEndChild(e);
    }
    root->LinkEndChild(info);
    if (!m_channels.isEmpty() || !m_keptChannels.isEmpty())
    {
        auto* list = new TiXmlElement("ChannelS");
        for (const CXmlBackupChannel* c : m_channels)
        {
            auto* e = new TiXmlElement("Channel");
            WriteInt(e, "DevID", c->m_devId);
            WriteInt(e, "ChannelNo", c->m_channelNo);
            e->SetAttribute("Name", FieldText(c->m_name));
            WriteInt(e, "channeltype", c->m_channelType);
            list->LinkEndChild(e);
        }
        LeftOutXml::PutBack(list, m_keptChannels);
        root->LinkEndChild(list);
    }
    doc.LinkEndChild(root);
    return XmlFile::Save(doc, m_path);
}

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

bool CXmlBackUpManager::HasChannel(qint32 devId, qint32 channelNo) const
{
    for (const CXmlBackupChannel* c : m_channels)
        if (c->m_devId == devId && c->m_channelNo == channelNo)
            return true;
    return false;
}

CXmlBackupChannel* CXmlBackUpManager::FirstChannel()
{
    return WalkFirst(m_channels, m_channelCursor);
}

CXmlBackupChannel* CXmlBackUpManager::NextChannel()
{
    return WalkNext(m_channels, m_channelCursor);
}

void CXmlBackUpManager::ClearChannels()
{
    DeleteAllAndRewind(m_channels, m_channelCursor);
}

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

void CXmlBackUpManager::RemoveDisk(qint32 diskId)
{
    for (int i = 0; i < m_disks.size(); ++i)
        if (m_disks[i]->m_diskId == diskId)
        {
            delete m_disks.takeAt(i);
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

void CXmlBackUpManager::SetName(const char* name)
{
    if (name)
        CopyTextField(m_name, sizeof m_name, name);
}
