// The command-line values the benchmark programs share.
#pragma once

#include <QByteArray>
#include <QList>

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
} // namespace BenchArgs
