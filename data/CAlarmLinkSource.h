// One alarm source (device, channel, channel type) with one linkage record per alarm kind.
#pragma once

#include "CAlarmLinkRecord.h"

#include <QMap>
#include <QString>

class CAlarmLinkSource
{
public:
    CAlarmLinkSource(qint32 devId, qint16 channel, qint16 channelType);
    virtual ~CAlarmLinkSource();
    CAlarmLinkSource(const CAlarmLinkSource&) = delete;
    CAlarmLinkSource& operator=(const CAlarmLinkSource&) = delete;

    qint32 GetDevice() const { return m_devId; }
    qint16 GetChannel() const { return m_channel; }
    qint16 GetChannelType() const { return m_channelType; }
    // Key in the manager: "dev:channel:type", device unsigned.
    static QString MakeKey(qint32 devId, qint16 channel, qint16 channelType);
    QString Key() const { return MakeKey(m_devId, m_channel, m_channelType); }

    CAlarmLinkRecord* GetRecord(qint16 kind) const;
    CAlarmLinkRecord* AddRecord(qint16 kind);
    bool HasRecord(qint16 kind) const { return m_records.contains(kind); }
    int RemoveRecord(qint16 kind);
    void ClearRecords();
    int CopyFrom(const CAlarmLinkSource* other);
    CAlarmLinkSource* Clone() const;
    // Elements of the file's AlarmDevice left out of use (an alarm kind outside its range, a kind
    // listed again) or not read at all, written back after the records.
    QList<QByteArray> m_kept;
    // AlarmDevice elements of the same source read before this one, which takes their place:
    // written back before it, so that this one is still the one read last.
    QList<QByteArray> m_keptEarlier;
    // The AlarmDevice's attributes that are not read.
    LeftOutXml::NotRead m_notRead;

private:
    qint32 m_devId;
    qint16 m_channel;
    qint16 m_channelType;                      // 0 video channel (kinds 1-3), 1 alarm input (kind 0)
    QMap<qint16, CAlarmLinkRecord*> m_records; // owned
};
