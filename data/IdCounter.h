// The id counters of the program's files (devices and groups, users, map pictures): ids are handed
// out from a counter that starts above every id already stored, whatever the file's own counter says
// (it may be missing, lower, negative or edited by hand), and that refuses once it reaches its end
// instead of wrapping into ids that exist or are negative.
#pragma once

#include <QtGlobal>

#include <limits>

namespace IdCounter
{
// The counters' end: ids run from 1 (or a counter's own first id) to kIdsExhausted - 1.
constexpr qint32 kIdsExhausted = std::numeric_limits<qint32>::max();

// The id after `id`, held at kIdsExhausted.
constexpr qint32 After(qint32 id)
{
    return id < kIdsExhausted ? id + 1 : kIdsExhausted;
}

// The next id to hand out: the stored counter (the next id it would give), raised above the highest
// stored id and to at least firstId.
constexpr qint32 FirstFree(qint32 storedNext, qint32 highestStored, qint32 firstId = 1)
{
    const qint32 above = After(highestStored);
    const qint32 next = storedNext > above ? storedNext : above;
    return next > firstId ? next : firstId;
}

// Hands out `next` as id and advances it; false, with nothing changed, when the counter has run out
// (or was never valid).
constexpr bool Take(qint32& next, qint32& id)
{
    if (next < 1 || next >= kIdsExhausted)
        return false;
    id = next++;
    return true;
}
} // namespace IdCounter
