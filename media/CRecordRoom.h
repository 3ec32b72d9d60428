// The free space the live recordings keep ahead of them on their disk. The disk watch looks only
// every few seconds and the clean-up deletes while the recordings go on writing, so a disk counts
// as short of room, and is cleaned up to, the operator's minimum plus what the recordings write in
// two looks, measured at every look; the minimum alone is gone before the next look.
// It also keeps what a look asked of the clean-up and the clean-up's answer, so that a later look
// can tell whether the clean-up found closed recordings to delete: one that did not leaves the room
// to be made from the files still being written. The clean-up runs on its own thread and may answer
// late (its first pass waits for the start-up scan of recordings): until it has answered, nothing
// is judged.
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

    // The clean-up's word on the last ask.
    enum class Answer
    {
        None,     // nothing asked, or the disk had room again
        Awaited,  // asked, not yet answered: the ask stands and is repeated under the same number
        RoomMade, // the clean-up made the room asked
        NoRoom,   // the clean-up found nothing more to delete
    };
    Answer LastAnswer() const { return m_answer; }
    // A new ask, with the bytes of the recordings this look closed early so that the clean-up can
    // delete them; its number goes with the note to the clean-up and comes back with the answer.
    int Ask(quint64 closedEarlyBytes);
    int AskNumber() const { return m_askNumber; }
    // The clean-up's answer to the ask of that number; one to an earlier ask is stale and ignored.
    void Answered(int number, bool roomMade);
    // The disk has room: nothing stands asked.
    void NothingAsked();
    // What the last ask closed early.
    quint64 ClosedEarlyBytes() const { return m_closedEarlyBytes; }

private:
    qint64 m_lastLook = 0;
    quint64 m_bytesPerSecond = 0;
    int m_askNumber = 0;
    Answer m_answer = Answer::None;
    quint64 m_closedEarlyBytes = 0;
};
