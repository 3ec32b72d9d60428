/*
 * Keeps the linked channels of one alarm kind in the order they were added and searches them one
 * by one for a device and channel pair. Lookup, update and removal go through find, and -1 tells
 * the caller that nothing matched. FirstItem and NextItem share one cursor stored in the record,
 * so two walks over the same record at once disturb each other.
 */
#include "CAlarmLinkRecord.h"

CAlarmLinkRecord::CAlarmLinkRecord(qint16 kind) : m_kind(kind)
{
}

int CAlarmLinkRecord::find(qint32 devId, qint16 channel) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].DevID == devId && m_items[i].Channel == channel)
            return i;
    return -1;
}

bool CAlarmLinkRecord::HasItem(qint32 devId, qint16 channel) const
{
    return find(devId, channel) >= 0;
}

int CAlarmLinkRecord::GetItem(qint32 devId, qint16 channel, CAlarmLinkItem& out) const
{
    const int i = find(devId, channel);
    if (i < 0)
        return -1;
    out = m_items[i];
    return 0;
}

int CAlarmLinkRecord::AddItem(const CAlarmLinkItem& item)
{
    // No check for a pair already listed: a second one is kept, and find reaches only the first.
    m_items.append(item);
    return 0;
}

int CAlarmLinkRecord::UpdateItem(const CAlarmLinkItem& item)
{
    const int i = find(item.DevID, item.Channel);
    if (i < 0)
        return -1;
    m_items[i] = item;
    return 0;
}

int CAlarmLinkRecord::RemoveItem(qint32 devId, qint16 channel)
{
    const int i = find(devId, channel);
    if (i < 0)
        return -1;
    m_items.removeAt(i);
    return 0;
}

bool CAlarmLinkRecord::IsUsedByOther(qint32 devId, qint16 channel, qint16 window) const
{
    // The pair's own item is passed over: if (5, 0) and (5, 1) both have window 2, asking for (5,
    // 0) and 2 gives true, but false once (5, 1) is gone.
    for (const CAlarmLinkItem& it : m_items)
        if (!(it.DevID == devId && it.Channel == channel) && it.Window == window)
            return true;
    return false;
}

bool CAlarmLinkRecord::FindItemByTarget(qint32 devId, qint16 channel, qint32 decoder,
                                        qint16 decoderChannel) const
{
    for (const CAlarmLinkItem& it : m_items)
        if (!(it.DevID == devId && it.Channel == channel) && it.Decoder == decoder &&
            it.DecoderChannel == decoderChannel)
            return true;
    return false;
}

int CAlarmLinkRecord::FirstItem(CAlarmLinkItem& out)
{
    m_cursor = 0;
    if (m_items.isEmpty())
        return -1;
    out = m_items[0];
    // Index of the item NextItem gives; with one item stored, 1 already ends the walk.
    m_cursor = 1;
    return 0;
}

int CAlarmLinkRecord::NextItem(CAlarmLinkItem& out)
{
    if (m_cursor >= m_items.size())
        return -1;
    out = m_items[m_cursor++];
    return 0;
}

void CAlarmLinkRecord::ClearItems()
{
    m_items.clear();
    m_cursor = 0;
}

int CAlarmLinkRecord::CopyFrom(const CAlarmLinkRecord* other)
{
    if (!other)
        return -1;
    m_kind = other->m_kind;
    m_emap = other->m_emap;
    m_capture = other->m_capture;
    m_sound = other->m_sound;
    m_record = other->m_record;
    m_timeBefore = other->m_timeBefore;
    m_timeAfter = other->m_timeAfter;
    m_items = other->m_items;
    m_kept = other->m_kept;
    m_notRead = other->m_notRead;
    m_itemNotRead = other->m_itemNotRead;
    // The walk position is not copied; it starts over.
    m_cursor = 0;
    return 0;
}

CAlarmLinkRecord* CAlarmLinkRecord::Clone() const
{
    auto* copy = new CAlarmLinkRecord(m_kind);
    copy->CopyFrom(this);
    return copy;
}
