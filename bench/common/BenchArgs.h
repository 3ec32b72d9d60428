// The command-line values the benchmark programs share.
#pragma once

#include <QByteArray>
#include <QList>

#include <sched.h>

#include <vector>

namespace BenchArgs
{
// A comma-separated list of counts ("0,1000,30000"); empty items are skipped.
inline std::vector<int> ParseCounts(const char* text)
{
    std::vector<int> counts;
    for (const QByteArray& part : QByteArray(text).split(','))
        if (!part.trimmed().isEmpty())
            counts.push_back(part.trimmed().toInt());
    return counts;
}

// The cores this process may run on (taskset), for the line that says where a bench ran; -1 when
// unknown.
inline int AllowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}
} // namespace BenchArgs
