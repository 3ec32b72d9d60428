// The general part of the storage plan (backup.xml): recording settings, disks and the channels
// that the outside backup program records.
#pragma once

#include "LeftOutXml.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <functional>

class CXmlBackupChannel
{
public:
    virtual ~CXmlBackupChannel() = default;
    qint32 m_channelType = 0; // 2 "Channel%d", 3 "Port%d"
    qint32 m_devId = 0;
    qint32 m_channelNo = 0;
    char m_name[36] = {};
    // The element the channel was read from, which a save writes back as it was; empty for a
    // channel made anew.
    QByteArray m_asRead;
};

class CXmlBackupDisk
{
public:
    virtual ~CXmlBackupDisk() = default;
    qint32 m_diskId = 0;
    // The element the disk was read from, written back while the disk keeps the id read.
    QByteArray m_asRead;
    qint32 m_readId = 0;
};

class CXmlBackUpManager
{
public:
    CXmlBackUpManager() = default;
    virtual ~CXmlBackUpManager();
    CXmlBackUpManager(const CXmlBackUpManager&) = delete;
    CXmlBackUpManager& operator=(const CXmlBackUpManager&) = delete;

    int Load(const char* path);
    int Save();
    // Back to the state of a new manager.
    void Reset();
    bool SetFilePath(const char* path);
    // The file Save writes.
    QString FilePath() const { return QString::fromUtf8(m_path); }
    CXmlBackupChannel* AddChannel(qint32 devId, qint32 channelNo, const char* name, qint32 channelType);
    bool HasChannel(qint32 devId, qint32 channelNo) const;
    CXmlBackupChannel* FirstChannel();
    CXmlBackupChannel* NextChannel();
    void ClearChannels();
    CXmlBackupDisk* AddDisk(qint32 diskId);
    bool HasDisk(qint32 diskId) const;
    void RemoveDisk(qint32 diskId);
    CXmlBackupDisk* FirstDisk();
    CXmlBackupDisk* NextDisk();
    void ClearDisks();
    void SetName(const char* name);
    void SetPacketTime(qint32 v) { m_packetTime = v; }
    void SetCover(bool v) { m_cover = v; }
    void SetLinkPacketTime(qint32 v) { m_linkPacketTime = v; }
    qint32 GetPacketTime() const { return m_packetTime; }
    bool GetCover() const { return m_cover; }
    qint32 GetLinkPacketTime() const { return m_linkPacketTime; }
    qint32 GetReserveTime() const { return m_reserveTime; }
    const char* GetName() const { return m_name; }
    int ChannelCount() const { return m_channels.size(); }
    int DiskCount() const { return m_disks.size(); }
    // The count of a device's channels of a channel type (0 video, 1 alarm), or -1 for a device the
    // store does not know: Load checks each video channel against it. Without one nothing is checked.
    void SetChannelCounter(std::function<int(qint32 devId, int channelType)> counter)
    {
        m_channelCount = std::move(counter);
    }
    // The channel type of a port ("Port%d"); the page writes 2 for a video channel.
    static constexpr qint32 kPortChannelType = 3;

private:
    // Why a Channel element is left out of use; empty when it is used.
    QString channelFault(const class TiXmlElement* c) const;

    QList<CXmlBackupChannel*> m_channels;
    int m_channelCursor = -1;
    char m_path[256] = {};
    qint32 m_packetTime = 15;
    bool m_cover = false;
    qint32 m_linkPacketTime = 1;
    qint32 m_reserveTime = 5;
    char m_name[256] = {};
    QList<CXmlBackupDisk*> m_disks;
    int m_diskCursor = -1;
    // Channel elements left out of use: written back after the channels, whatever the page sets.
    QList<QByteArray> m_keptChannels;
    // Maininfo's attributes as read: a setting still of the value read from its text is written
    // back as that text, and attributes nothing reads stay.
    QList<QPair<QByteArray, QByteArray>> m_infoAsRead;
    // Elements nothing reads, written back where they stood: in Maininfo after the disks, in
    // ChannelS after the channels, and in BackupManager after ChannelS.
    QList<QByteArray> m_unreadInInfo;
    QList<QByteArray> m_unreadInChannels;
    QList<QByteArray> m_unread;
    // The attributes of the file's top and of its channel list that are not read.
    LeftOutXml::NotRead m_rootNotRead;
    LeftOutXml::NotRead m_listNotRead;
    std::function<int(qint32, int)> m_channelCount;
};
