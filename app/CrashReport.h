// The crash dump the last run left, told once at the next start: the operator learns that the client
// ended by a failure (at the close too, where nobody watches it end) and where its report is, and a
// dump told once is not told again at every start. A later crash's dump is told anew.
#pragma once

#include <QDateTime>
#include <QString>

namespace CrashReport
{
struct Dump
{
    QString path;
    int signal = 0;    // the fatal signal it names, 0 when it names none
    QDateTime written; // when it was written
    qint64 bytes = 0;
};

// The dump at `path` when there is one that was not told yet.
bool FindUntold(const QString& path, Dump& dump);
// Notes beside the dump ("<dump>.told") that it was told. False when the note cannot be written: it is
// then told again at the next start.
bool MarkTold(const Dump& dump);
// The operator's text for it.
QString Text(const Dump& dump);
} // namespace CrashReport
