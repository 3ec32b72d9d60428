#include "CRecordRoom.h"

#include <algorithm>

void CRecordRoom::Look(qint64 now, quint64 bytesWritten, int lookIntervalMs)
{
    const qint64 interval = std::max<qint64>(1, (lookIntervalMs + 999) / 1000);
    const qint64 elapsed = m_lastLook > 0 && now > m_lastLook ? now - m_lastLook : interval;
    m_lastLook = now;
    const quint64 measured = bytesWritten / quint64(elapsed);
    m_bytesPerSecond = std::max(measured, m_bytesPerSecond / 2);
}

quint64 CRecordRoom::ReserveMiB(qint64 minFreeMb, int lookIntervalMs) const
{
    const quint64 minimum = std::max<quint64>(kMinFreeMiB, quint64(std::max<qint64>(1, minFreeMb)));
    const quint64 twoLooks = 2 * m_bytesPerSecond * quint64(std::max(1, lookIntervalMs)) / 1000;
    return minimum + (twoLooks + kMiB - 1) / kMiB;
}

bool CRecordRoom::AskedRoomMade(quint64 availableBytes, quint64 bytesWritten) const
{
    if (m_askedBytes == 0)
        return true;
    // What became free since the ask: the room there is now and what the recordings took meanwhile,
    // beyond the room there was.
    const quint64 had = availableBytes + bytesWritten;
    const quint64 freed = had > m_askedAvailable ? had - m_askedAvailable : 0;
    return freed >= (m_askedBytes + 1) / 2;
}

void CRecordRoom::Asked(quint64 availableBytes, quint64 askedBytes, quint64 closedEarlyBytes)
{
    m_askedAvailable = availableBytes;
    m_askedBytes = askedBytes;
    m_closedEarlyBytes = closedEarlyBytes;
}
