// What the threads of a stream free as it closes stays with the allocator. glibc keeps the free
// pages of each of its arenas, one per few threads, and a stream's threads (the play library's
// decoder, the plugin's receiver) come and go with the stream: the next stream's threads take
// other arenas, most of them held by the site's login workers, so the resident memory grows by a
// stream's working set at every open and close (an alarm pop-up's two panes) until every arena
// keeps one. Once the frees of a close are over, the allocator's free pages go back to the system.
// Any thread.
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

// Hand-backs made so far.
quint64 HandBacks();

// Test hook: the settle time in milliseconds (negative: kSettleMs again).
void SetSettleMs(int ms);
} // namespace FreedMemory
