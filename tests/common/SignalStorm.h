// A storm of quit signals, as a session that repeats its SIGTERM while it logs out, or a script that
// sends it in a loop, makes: the signal every few milliseconds until the process has ended, never to
// a process that has gone (its number may be another's by then).
#pragma once

#include <QDeadlineTimer>
#include <QProcess>

#include <signal.h>

namespace SignalStorm
{
// True once the process ended within boundMs; the number of signals sent into `sent`.
inline bool UntilEnd(QProcess& process, int signalNumber, int boundMs, int* sent = nullptr)
{
    constexpr int kEveryMs = 3;
    const QDeadlineTimer bound(boundMs);
    int count = 0;
    // The process is reaped only by the wait below, so that it cannot go between the look at its
    // state and the signal.
    while (process.state() != QProcess::NotRunning && !bound.hasExpired())
    {
        count += ::kill(pid_t(process.processId()), signalNumber) == 0;
        process.waitForFinished(kEveryMs);
    }
    if (sent)
        *sent = count;
    return process.state() == QProcess::NotRunning;
}
} // namespace SignalStorm
