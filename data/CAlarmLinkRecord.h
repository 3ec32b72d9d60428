// What one alarm kind of one source sets off: recording, picture, sound, e-map and the linked
// channels that open in the alarm video pop-up.
#pragma once

#include "LeftOutXml.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

// Alarm kinds and the element that carries each in alarmlink.xml.
enum AlarmLinkKind : qint16
{
    AlarmKindSensor = 0,  // "AlarmSensor"
    AlarmKindMotion = 1,  // "MotionDetecet"
    AlarmKindShelter = 2, // "VideoShelter"
    AlarmKindLost = 3,    // "VideoLost"
};

// One linked channel; identified by (DevID, Channel).
struct CAlarmLinkItem
{
    qint32 DevID = 0;
    qint16 Channel = 0;
    qint16 Preset = 0;
    qint16 Window = 0;
    qint32 StayTime = 0;
    qint32 Decoder = 0;
    qint16 DecoderChannel = 0;
};

class CAlarmLinkRecord
{
public:
    explicit CAlarmLinkRecord(qint16 kind);
    virtual ~CAlarmLinkRecord() = default;

    bool HasItem(qint32 devId, qint16 channel) const;
    int GetItem(qint32 devId, qint16 channel, CAlarmLinkItem& out) const;
    int AddItem(const CAlarmLinkItem& item);
    int UpdateItem(const CAlarmLinkItem& item);
    int RemoveItem(qint32 devId, qint16 channel);
    bool IsUsedByOther(qint32 devId, qint16 channel, qint16 window) const;
    bool FindItemByTarget(qint32 devId, qint16 channel, qint32 decoder, qint16 decoderChannel) const;
    int FirstItem(CAlarmLinkItem& out);
    int NextItem(CAlarmLinkItem& out);
    bool IsEmpty() const { return m_items.isEmpty(); }
    void ClearItems();
    int CopyFrom(const CAlarmLinkRecord* other);
    CAlarmLinkRecord* Clone() const;
    const QList<CAlarmLinkItem>& Items() const { return m_items; }

    qint16 m_kind;
    qint16 m_emap = 0;
    qint16 m_capture = 0;
    qint16 m_sound = 0;
    qint16 m_record = 0;
    qint16 m_timeBefore = 10;
    qint16 m_timeAfter = 60;
    // Policy elements of the file left out of use, written back after the items.
    QList<QByteArray> m_kept;
    // What the kind's element holds beyond what is read, and each Policy's by its (DevID, Channel):
    // an item the page sets anew keeps what its element held.
    LeftOutXml::NotRead m_notRead;
    LeftOutXml::NotReadByKey<QPair<qint32, qint16>> m_itemNotRead;

private:
    int find(qint32 devId, qint16 channel) const;
    QList<CAlarmLinkItem> m_items;
    int m_cursor = 0;
};
