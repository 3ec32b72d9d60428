// The free space the live recordings keep ahead of them on their disk. The disk watch looks only
// every few seconds and the clean-up deletes while the recordings go on writing, so a disk counts
// as short of room, and is cleaned up to, the operator's minimum plus what the recordings write in
// two looks, measured at every look; the minimum alone is gone before the next look.
// It also keeps what a look asked of the clean-up, so that the next look can tell whether the
// clean-up found closed recordings to delete: one that did not leaves the room to be made from the
// files still being written.
#pragma once

#include <QtGlobal>

class CRecordRoom
{
public:
    // Below this a recording disk counts as full whatever the recordings write.
    static constexpr quint64 kMinFreeMiB = 2;
    static constexpr quint64 kMiB = quint64(1) << 20;

    // One look at `now` (seconds): `bytesWritten` is what every recording wrote since the last
    // look. Looks lookIntervalMs apart are expected; a look at the same second as the last, or at
    // an earlier one, counts as one interval.
    void Look(qint64 now, quint64 bytesWritten, int lookIntervalMs);
    // What the recordings write in a second, as last measured; a quiet look halves it at most, so
    // that a lull does not take the room away from a disk that fills again at once.
    quint64 BytesPerSecond() const { return m_bytesPerSecond; }
    // The free space (MiB) to keep: the minimum (minFreeMb, 0 counts as 1, at least kMinFreeMiB)
    // plus two looks of writing.
    quint64 ReserveMiB(qint64 minFreeMb, int lookIntervalMs) const;

    // Whether the room asked of the clean-up at the last look has been made since: `availableBytes`
    // now, `bytesWritten` since that look (what took room meanwhile). True when nothing was asked.
    // Half of it counts as made: a clean-up that found recordings to delete makes all of it, while
    // blocks counted for bytes and other programs' writes blur the measure.
    bool AskedRoomMade(quint64 availableBytes, quint64 bytesWritten) const;
    // What this look asked of the clean-up (0: the disk has room) with the room then available,
    // and the bytes of the recordings it closed early so that the clean-up can delete them.
    void Asked(quint64 availableBytes, quint64 askedBytes, quint64 closedEarlyBytes);
    // What the last look closed early.
    quint64 ClosedEarlyBytes() const { return m_closedEarlyBytes; }

private:
    qint64 m_lastLook = 0;
    quint64 m_bytesPerSecond = 0;
    quint64 m_askedAvailable = 0;
    quint64 m_askedBytes = 0;
    quint64 m_closedEarlyBytes = 0;
};
