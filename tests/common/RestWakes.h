// Watches workers that have nothing to do, through the wake counts they keep (core/WakeCount.h). A
// worker at rest wakes by time only for a duty of its own: with none, at most once in a short watch
// (at the bound of its rest), whatever the machine's load. The watch ends as soon as a worker wakes
// more often, so one that polls fails it at once; the window only bounds the watch, nothing in it is
// timed.
#pragma once

#include "core/WakeCount.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

struct RestWorker
{
    std::string name;
    std::function<WakeCount::Counts()> wakes;
};

struct RestVerdict
{
    std::string name;
    quint64 timedWakes = 0; // while watched
    quint64 allowed = 0;
};

// A watch that tells a worker that looks at its state every few milliseconds from one at rest.
constexpr int kShortRestWatchMs = 600;
// One that tells a worker that looks once a second: it wakes twice in it.
constexpr int kRestWatchMs = 2200;

// At most one timed wake, and one more for each four seconds watched.
inline quint64 AllowedTimedWakes(qint64 watchedMs)
{
    return 1 + quint64(watchedMs / 4000);
}

// Watches the workers for windowMs at most, looking at their counts every few milliseconds; a
// verdict per worker, in their order.
inline std::vector<RestVerdict> WatchAtRest(const std::vector<RestWorker>& workers, int windowMs)
{
    std::vector<quint64> start;
    for (const RestWorker& w : workers)
        start.push_back(w.wakes().timed);
    QElapsedTimer watched;
    watched.start();
    std::vector<RestVerdict> verdicts(workers.size());
    for (;;)
    {
        const qint64 ms = watched.elapsed();
        bool over = false;
        for (size_t i = 0; i < workers.size(); ++i)
        {
            verdicts[i] = {workers[i].name, workers[i].wakes().timed - start[i], AllowedTimedWakes(ms)};
            over = over || verdicts[i].timedWakes > verdicts[i].allowed;
        }
        if (over || ms >= windowMs)
            return verdicts;
        QThread::msleep(5);
    }
}

// A worker that was waiting took what was handed to it because the hand-over woke it, not because
// its wait ran out: one more call, and no more than the one timed wake a watch allows beside it.
inline bool WokenByCall(const WakeCount::Counts& before, const WakeCount::Counts& after)
{
    return after.called > before.called && after.timed <= before.timed + 1;
}
