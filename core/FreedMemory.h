// What the threads of a stream free as it closes stays with the allocator. glibc keeps the free
// pages of each of its arenas, and a stream's threads (the play library's decoder, the plugin's
// receiver) come and go with the stream: with an arena for every few threads, the next stream's
// threads take other arenas than the last one's, most of them shared with the site's login
// workers, so the resident memory grew by a stream's working set at every open and close (an alarm
// pop-up's two panes) until every arena kept one. So the arenas are few, and the next stream's
// threads reuse what the last ones freed; and once the frees of a close are over, the allocator's
// free pages go back to the system. Any thread.
#pragma once

#include <QtGlobal>

namespace FreedMemory
{
// The closes of one pop-up, one layout or one device come within it, and the threads they stop
// have ended by then.
constexpr int kSettleMs = 2000;

// The allocator hands its free pages back kSettleMs after the first ask that none is due for; asks
// meanwhile join that hand-back. Never waits for it.
void HandBackSoon();

// The allocator keeps this many arenas at most, so that the threads that come and go with streams
// share the arenas the last streams' threads freed into instead of spreading their working sets over
// new ones (glibc allows eight arenas a core). The threads that allocate much are few: the
// user-interface thread and a decoder a stream; the many login workers allocate little, mostly from
// caches of their own.
constexpr int kArenas = 4;
// Called first in main, before any thread starts: arenas made before keep counting.
void KeepArenasFew();

// Hand-backs made so far.
quint64 HandBacks();

// Test hooks. The settle time in milliseconds (negative: kSettleMs again).
void SetSettleMs(int ms);
// A hand-back that is due starts now, as if its settle time were over.
void SettleNow();
// An ask waits for its hand-back, which has not begun.
bool HandBackDue();
// Waits up to boundMs until `count` hand-backs are made in all; whether they are.
bool WaitForHandBacks(quint64 count, int boundMs);
} // namespace FreedMemory
