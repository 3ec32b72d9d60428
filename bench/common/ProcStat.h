// What /proc tells of a process the bench started: its CPU time and a line of its status file.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace ProcStat
{
// User and system time of a stat file of /proc in nanoseconds (it counts in clock ticks); -1 when
// it does not read.
inline qint64 StatCpuNs(const QString& path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, start past its ')'.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return (f.at(11).toLongLong() + f.at(12).toLongLong()) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// The whole process, exited threads included.
inline qint64 ProcessCpuNs(qint64 pid)
{
    return StatCpuNs(QStringLiteral("/proc/%1/stat").arg(pid));
}

// The number at the start of a field of /proc/<pid>/status ("Threads", "VmRSS" in kB, "VmHWM"); -1
// when it does not read.
inline qint64 StatusField(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = name + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace ProcStat
