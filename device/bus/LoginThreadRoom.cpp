// What the system leaves for more login threads: the limits a thread counts against (the system's
// threads and process ids, the user's processes, the control group's tasks), the memory mappings
// a thread's stack takes and the memory available.
#include "device/bus/LoginSchedule.h"

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <limits>

namespace
{
// The lines of a file of the system's (whose size reads as 0 until it is read).
QList<QByteArray> LinesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

// The first number of a file, -1 when there is none (a missing file, or "max").
qint64 NumberIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 n = file.readLine(64).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// Tasks running on the system now: the second number of the fourth field of /proc/loadavg.
qint64 TasksNow()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readLine(256).split(' ');
    if (fields.size() < 4)
        return -1;
    const int slash = int(fields.at(3).indexOf('/'));
    bool ok = false;
    const qint64 n = fields.at(3).mid(slash + 1).toLongLong(&ok);
    return slash >= 0 && ok ? n : -1;
}

qint64 MemoryAvailableBytes()
{
    for (const QByteArray& line : LinesOf(QStringLiteral("/proc/meminfo")))
    {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        // A figure no system has is not read as one: its bytes would not fit.
        return ok && kb >= 0 && kb <= std::numeric_limits<qint64>::max() / 1024 ? kb * 1024 : -1;
    }
    return -1;
}

qint64 MappingsNow()
{
    const QList<QByteArray> lines = LinesOf(QStringLiteral("/proc/self/maps"));
    return lines.isEmpty() ? -1 : lines.size() - 1;
}

// The tasks the process's control group and the groups above it still allow.
qint64 ControlGroupRoom()
{
    qint64 room = -1;
    for (const QByteArray& read : LinesOf(QStringLiteral("/proc/self/cgroup")))
    {
        const QByteArray line = read.trimmed();
        if (!line.startsWith("0::"))
            continue;
        QString group = QString::fromUtf8(line.mid(3));
        while (true)
        {
            const QString folder = QStringLiteral("/sys/fs/cgroup") + group;
            const qint64 most = NumberIn(folder + QStringLiteral("/pids.max"));
            const qint64 now = NumberIn(folder + QStringLiteral("/pids.current"));
            if (most >= 0 && now >= 0)
                room = room < 0 ? std::max<qint64>(0, most - now)
                                : std::min(room, std::max<qint64>(0, most - now));
            if (group.isEmpty() || group == QLatin1String("/"))
                break;
            group.truncate(std::max<qsizetype>(0, group.lastIndexOf(QLatin1Char('/'))));
        }
    }
    return room;
}
} // namespace

LoginThreadRoom LoginThreadRoom::Now()
{
    LoginThreadRoom room;
    const qint64 tasks = TasksNow();
    const auto left = [&room, tasks](qint64 limit)
    {
        if (limit < 0 || tasks < 0)
            return;
        const qint64 n = std::max<qint64>(0, limit - tasks);
        room.threads = room.threads < 0 ? n : std::min(room.threads, n);
    };
    left(NumberIn(QStringLiteral("/proc/sys/kernel/threads-max")));
    left(NumberIn(QStringLiteral("/proc/sys/kernel/pid_max")));
    rlimit processes{};
    if (getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY)
        left(qint64(processes.rlim_cur)); // counts the user's, of which the system's tasks are the most
    if (const qint64 group = ControlGroupRoom(); group >= 0)
        room.threads = room.threads < 0 ? group : std::min(room.threads, group);
    const qint64 mappingsMost = NumberIn(QStringLiteral("/proc/sys/vm/max_map_count"));
    const qint64 mappings = MappingsNow();
    if (mappingsMost >= 0 && mappings >= 0)
        room.mappings = std::max<qint64>(0, mappingsMost - mappings);
    room.memoryBytes = MemoryAvailableBytes();
    return room;
}
