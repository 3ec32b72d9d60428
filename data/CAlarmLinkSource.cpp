/*
 * Owns the linkage records of one alarm source in a map with at most one record per kind. Adding a
 * kind again, removing it, clearing or copying over the source deletes the records concerned, so
 * pointers handed out by GetRecord or AddRecord end there. Copies are deep: each record is cloned.
 */
#include "CAlarmLinkSource.h"

CAlarmLinkSource::CAlarmLinkSource(qint32 devId, qint16 channel, qint16 channelType)
    : m_devId(devId), m_channel(channel), m_channelType(channelType)
{
}

CAlarmLinkSource::~CAlarmLinkSource()
{
    ClearRecords();
}

QString CAlarmLinkSource::MakeKey(qint32 devId, qint16 channel, qint16 channelType)
{
    // A negative id wraps to its unsigned value: device -1, channel 2, type 0 gives
    // "4294967295:2:0".
    return QStringLiteral("%1:%2:%3").arg(static_cast<quint32>(devId)).arg(channel).arg(channelType);
}

CAlarmLinkRecord* CAlarmLinkSource::GetRecord(qint16 kind) const
{
    return m_records.value(kind, nullptr);
}

CAlarmLinkRecord* CAlarmLinkSource::AddRecord(qint16 kind)
{
    auto* rec = new CAlarmLinkRecord(kind);
    // A replaced record would be lost: delete it.
    if (CAlarmLinkRecord* old = m_records.value(kind, nullptr))
        delete old;
    m_records.insert(kind, rec);
    return rec;
}

int CAlarmLinkSource::RemoveRecord(qint16 kind)
{
    CAlarmLinkRecord* rec = m_records.take(kind);
    if (!rec)
        return -1;
    delete rec;
    return 0;
}

void CAlarmLinkSource::ClearRecords()
{
    qDeleteAll(m_records);
    m_records.clear();
}

int CAlarmLinkSource::CopyFrom(const CAlarmLinkSource* other)
{
    if (!other)
        return -1;
    // Without this, ClearRecords below would delete the very records about to be cloned.
    if (other == this)
        return 0;
    m_devId = other->m_devId;
    m_channel = other->m_channel;
    m_kept = other->m_kept;
    m_keptEarlier = other->m_keptEarlier;
    m_notRead = other->m_notRead;
    ClearRecords();
    for (const CAlarmLinkRecord* rec : other->m_records)
    {
        // Filed by the record's own public m_kind; of two alike, the later stays.
        CAlarmLinkRecord* clone = rec->Clone();
        if (CAlarmLinkRecord* old = m_records.value(clone->m_kind, nullptr))
            delete old;
        m_records.insert(clone->m_kind, clone);
    }
    return 0;
}

CAlarmLinkSource* CAlarmLinkSource::Clone() const
{
    auto* copy = new CAlarmLinkSource(m_devId, m_channel, m_channelType);
    copy->CopyFrom(this);
    return copy;
}
