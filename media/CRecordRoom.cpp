/*
 * Turns the bytes written between looks into a slowly decaying write rate and a reserve of free
 * space, and numbers every ask so that only an awaited answer to the newest one counts.
 */
#include "CRecordRoom.h"

#include <algorithm>

void CRecordRoom::Look(qint64 now, quint64 bytesWritten, int lookIntervalMs)
{
    const qint64 interval = std::max<qint64>(1, (lookIntervalMs + 999) / 1000);
    const qint64 elapsed = m_lastLook > 0 && now > m_lastLook ? now - m_lastLook : interval;
    m_lastLook = now;
    const quint64 measured = bytesWritten / quint64(elapsed);
    // With 8000 held, a measured 1000 gives 4000 and a measured 6000 gives 6000.
    m_bytesPerSecond = std::max(measured, m_bytesPerSecond / 2);
}

quint64 CRecordRoom::ReserveMiB(qint64 minFreeMb, int lookIntervalMs) const
{
    const quint64 minimum = std::max<quint64>(kMinFreeMiB, quint64(std::max<qint64>(1, minFreeMb)));
    const quint64 twoLooks = 2 * m_bytesPerSecond * quint64(std::max(1, lookIntervalMs)) / 1000;
    // Rounded up: at 1.5 MiB/s and 5000 ms looks, 15 MiB join the minimum.
    return minimum + (twoLooks + kMiB - 1) / kMiB;
}

int CRecordRoom::Ask(quint64 closedEarlyBytes)
{
    m_closedEarlyBytes = closedEarlyBytes;
    m_answer = Answer::Awaited;
    return ++m_askNumber;
}

void CRecordRoom::Answered(int number, bool roomMade)
{
    if (number == m_askNumber && m_answer == Answer::Awaited)
        m_answer = roomMade ? Answer::RoomMade : Answer::NoRoom;
}

void CRecordRoom::NothingAsked()
{
    m_answer = Answer::None;
    m_closedEarlyBytes = 0;
}
