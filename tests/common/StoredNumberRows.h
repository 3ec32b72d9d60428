// Rows of a table that tries every numeric attribute of a stored file with the numbers that break a
// reader trusting it: both ends of a 32-bit field, -1, 0 and one past the top of the attribute's
// domain. Each row logs in within a copy of the test process whose memory is watched (the login
// must finish, its thread must then wait for events, and it must stay under 1 GB), so that a row
// that crashes, hangs or exhausts memory fails alone.
#pragma once

#include "tests/common/MemoryBoundedChild.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace StoredNumberRows
{
struct Row
{
    const char* attribute = "";
    qint64 top = 0;   // the largest value of the attribute's domain
    qint64 value = 0; // what the row stores
    bool InDomain(qint64 bottom = 0) const { return value >= bottom && value <= top; }
};

inline void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.attribute << '=' << row.value;
}

// "TotalChannel_2147483647", "Port_minus1": a row's name for the test's output.
inline std::string RowName(const Row& row)
{
    const std::string value =
        row.value < 0 ? "minus" + std::to_string(-row.value) : std::to_string(row.value);
    return std::string(row.attribute) + '_' + value;
}

// Every attribute with every value.
inline std::vector<Row> Rows(std::initializer_list<std::pair<const char*, qint64>> attributes)
{
    std::vector<Row> rows;
    for (const auto& [attribute, top] : attributes)
    {
        for (const qint64 value : {qint64(std::numeric_limits<qint32>::min()), qint64(-1), qint64(0), top + 1,
                                   qint64(std::numeric_limits<qint32>::max())})
        {
            rows.push_back(Row{attribute, top, value});
        }
    }
    return rows;
}

// Sets the attribute in the first element whose text starts with `element` (such as
// `<Device ID="10"`); false when there is no such element or it lacks the attribute.
inline bool SetAttribute(QByteArray& xml, const QByteArray& element, const char* attribute, qint64 value)
{
    const qsizetype start = xml.indexOf(element);
    if (start < 0)
        return false;
    const qsizetype end = xml.indexOf('>', start);
    const QByteArray tag = xml.mid(start, end - start);
    const QRegularExpression pattern(QStringLiteral("\\b%1=\"[^\"]*\"").arg(QLatin1String(attribute)));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(tag));
    if (!match.hasMatch())
        return false;
    const QByteArray replaced = QByteArray(attribute) + "=\"" + QByteArray::number(value) + '"';
    xml.replace(start + match.capturedStart(), match.capturedLength(), replaced);
    return true;
}

// The attribute's text in the first element whose text starts with `element`; empty when absent.
inline QByteArray AttributeText(const QByteArray& xml, const QByteArray& element, const char* attribute)
{
    const qsizetype start = xml.indexOf(element);
    if (start < 0)
        return {};
    const QByteArray tag = xml.mid(start, xml.indexOf('>', start) - start);
    const QByteArray key = ' ' + QByteArray(attribute) + "=\"";
    const qsizetype at = tag.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    return tag.mid(from, tag.indexOf('"', from) - from);
}

// A row's login may grow the process by less than this.
constexpr long long kPeakKiB = 1024 * 1024;
// Bound of a row's login (a sanitizer build on shared cores); a hang is killed at it.
constexpr int kTimeoutMs = 120000;

// Runs the login in a copy whose memory is watched; the copy answers with what login returned.
inline MemoryBoundedChild::Result LogIn(const std::function<std::string()>& login)
{
    return MemoryBoundedChild::Run(login, kPeakKiB, kTimeoutMs);
}
} // namespace StoredNumberRows
