#include "IniText.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace IniText
{
namespace
{
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The bytes QSettings stops at within a line.
bool IsSpecial(char c)
{
    return c == '=' || c == '\n' || c == '\r' || c == '\\' || c == '"' || c == ';';
}

// The next line of text from pos on as QSettings reads its lines: blank lines and comments (';' at the
// start of a line) are passed over, a quoted value and a '\' before a line end go on to the next line
// of the file, and a ';' outside quotes ends the line. False when none is left.
bool NextLine(QByteArrayView text, qsizetype& pos, qsizetype& start, qsizetype& length, qsizetype& equals)
{
    const qsizetype size = text.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < size && IsSpace(text[start]))
        ++start;
    qsizetype i = start;
    while (i < size)
    {
        char c = text[i];
        while (!IsSpecial(c))
        {
            if (++i == size)
                goto done;
            c = text[i];
        }
        ++i;
        if (c == '=')
        {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        }
        else if (c == '\n' || c == '\r')
        {
            if (i == start + 1)
                ++start;
            else if (!inQuotes)
            {
                --i;
                goto done;
            }
        }
        else if (c == '\\')
        {
            if (i < size)
            {
                const char escaped = text[i++];
                if (i < size)
                {
                    const char next = text[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        }
        else if (c == '"')
        {
            inQuotes = !inQuotes;
        }
        else // ';'
        {
            if (i == start + 1)
            {
                while (i < size && text[i] != '\n' && text[i] != '\r')
                    ++i;
                while (i < size && IsSpace(text[i]))
                    ++i;
                start = i;
            }
            else if (!inQuotes)
            {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    length = i - start;
    return length > 0;
}

QByteArrayView Trimmed(QByteArrayView bytes)
{
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from < to && IsSpace(bytes[from]))
        ++from;
    while (to > from && IsSpace(bytes[to - 1]))
        --to;
    return bytes.sliced(from, to - from);
}

// The section a header names, as QSettings takes it: General (in any case) is the top, "%General" a
// section of that name.
QString SectionName(QByteArrayView header)
{
    const qsizetype close = header.indexOf(']');
    const QByteArrayView inside = Trimmed(close < 0 ? header.sliced(1) : header.sliced(1, close - 1));
    const QString plain = QString::fromUtf8(inside);
    if (plain.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return QString();
    if (plain.compare(QLatin1String("%general"), Qt::CaseInsensitive) == 0)
        return plain.mid(1);
    return UnescapedKey(inside);
}

// Past the end of the file's line that holds byte at (its line end included).
qsizetype LineEnd(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && text[at] != '\n' && text[at] != '\r')
        ++at;
    if (at >= text.size())
        return at;
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// Where the file's line that holds byte at begins.
qsizetype LineStart(QByteArrayView text, qsizetype at)
{
    while (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r')
        --at;
    return at;
}

struct Edit
{
    qsizetype from;
    qsizetype to; // from for an insertion
    QByteArray text;
};

// Each key's value, the last of its lines: the one QSettings keeps.
QHash<QString, QByteArray> Values(const QList<Line>& lines)
{
    QHash<QString, QByteArray> values;
    for (const Line& line : lines)
    {
        if (!line.section)
            values.insert(line.name, line.value);
    }
    return values;
}

// The section of each line: its own name for a header, the header's before it for a key.
QStringList Sections(const QList<Line>& lines)
{
    QStringList sections;
    sections.reserve(lines.size());
    QString section;
    for (const Line& line : lines)
    {
        if (line.section)
            section = line.name;
        sections.append(section);
    }
    return sections;
}
} // namespace

QString UnescapedKey(QByteArrayView spelled)
{
    const QString decoded = QString::fromUtf8(spelled);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size)
    {
        const QChar c = decoded.at(i);
        if (c == QLatin1Char('\\'))
        {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == size - 1)
        {
            result += c;
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        if (decoded.at(i + 1) == QLatin1Char('U'))
        {
            ++first;
            digits = 4;
        }
        if (first + digits > size)
        {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = false;
        const ushort code = QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok)
        {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

QList<Line> Lines(const QByteArray& text)
{
    QList<Line> lines;
    const QByteArrayView view(text);
    qsizetype pos = view.startsWith(kByteOrderMark) ? 3 : 0;
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    QString section;
    while (NextLine(view, pos, start, length, equals))
    {
        const QByteArrayView line = view.sliced(start, length);
        qsizetype to = start + length;
        while (to > start && IsSpace(view[to - 1]))
            --to;
        if (line[0] == '[')
        {
            section = SectionName(line);
            lines.append(Line{true, section, start, to, {}});
            continue;
        }
        if (equals < 0)
            continue;
        qsizetype keyEnd = equals;
        while (keyEnd > start && (view[keyEnd - 1] == ' ' || view[keyEnd - 1] == '\t'))
            --keyEnd;
        const QString key = UnescapedKey(view.sliced(start, keyEnd - start));
        const QString name = section.isEmpty() ? key : section + QLatin1Char('/') + key;
        lines.append(
            Line{false, name, start, to, Trimmed(view.sliced(equals + 1, to - equals - 1)).toByteArray()});
    }
    return lines;
}

QByteArray Merge(const QByteArray& before, const QByteArray& after, const QSet<QString>& set,
                 const QSet<QString>& removed)
{
    const QList<Line> old = Lines(before);
    const QList<Line> now = Lines(after);
    const QStringList oldSections = Sections(old);
    const QStringList nowSections = Sections(now);
    const QHash<QString, QByteArray> nowValues = Values(now);
    // The last line of each key in `after` and the first header of each section.
    QHash<QString, qsizetype> nowLine;
    QHash<QString, qsizetype> nowHeader;
    for (qsizetype i = 0; i < now.size(); ++i)
    {
        if (now[i].section)
        {
            if (!nowHeader.contains(now[i].name))
                nowHeader.insert(now[i].name, i);
        }
        else
        {
            nowLine.insert(now[i].name, i);
        }
    }
    // A key set that `after` does not write as a line of its own cannot be laid into the text.
    for (const QString& key : set)
    {
        if (!nowLine.contains(key))
            return after;
    }
    const QByteArrayView text(before);
    const QByteArray eol = before.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const auto spelled = [&after](const Line& line) { return after.mid(line.from, line.to - line.from); };

    std::vector<Edit> edits;
    QHash<QString, qsizetype> lastOld; // the last line of each key in `before`
    QHash<QString, qsizetype> ends;    // of each section: past the file's line of its last key or header
    QSet<QString> keptSections;        // sections with a key that stays or is set
    for (qsizetype i = 0; i < old.size(); ++i)
    {
        ends.insert(oldSections[i], LineEnd(text, old[i].to));
        if (old[i].section)
            continue;
        lastOld.insert(old[i].name, i);
        if (!removed.contains(old[i].name))
            keptSections.insert(oldSections[i]);
    }
    for (qsizetype i = 0; i < old.size(); ++i)
    {
        const Line& line = old[i];
        if (line.section)
            continue;
        if (removed.contains(line.name) && !set.contains(line.name))
        {
            // Every line of a key removed goes, a comment on the same line with it.
            edits.push_back({LineStart(text, line.from), LineEnd(text, line.to), QByteArray()});
        }
        else if (set.contains(line.name) && lastOld.value(line.name) == i)
        {
            edits.push_back({line.from, line.to, spelled(now[nowLine.value(line.name)])});
        }
    }
    // New keys after the last line of their section, in the order `after` writes them; new sections
    // at the end, General at the top.
    QHash<QString, QByteArray> appended;
    QStringList newSections;
    for (qsizetype i = 0; i < now.size(); ++i)
    {
        if (now[i].section || !set.contains(now[i].name) || lastOld.contains(now[i].name) ||
            nowLine.value(now[i].name) != i)
            continue;
        const QString& section = nowSections[i];
        keptSections.insert(section);
        if (!ends.contains(section) && !appended.contains(section))
            newSections.append(section);
        appended[section] += spelled(now[i]) + eol;
    }
    // A section whose keys the save removed, every one, goes with its header (as QSettings leaves it
    // out); one that held no key stays as the file had it.
    QSet<QString> oldKeySections;
    for (qsizetype i = 0; i < old.size(); ++i)
    {
        if (!old[i].section)
            oldKeySections.insert(oldSections[i]);
    }
    for (const Line& line : old)
    {
        if (line.section && oldKeySections.contains(line.name) && !keptSections.contains(line.name))
            edits.push_back({LineStart(text, line.from), LineEnd(text, line.to), QByteArray()});
    }
    for (auto it = appended.cbegin(); it != appended.cend(); ++it)
    {
        const auto end = ends.constFind(it.key());
        if (end == ends.cend())
            continue;
        const bool lineEnded = *end > 0 && (text[*end - 1] == '\n' || text[*end - 1] == '\r');
        edits.push_back({*end, *end, (lineEnded ? QByteArray() : eol) + it.value()});
    }
    const bool blank = Trimmed(text).isEmpty();
    QByteArray tail;
    for (const QString& section : std::as_const(newSections))
    {
        const QByteArray header =
            nowHeader.contains(section) ? spelled(now[nowHeader.value(section)]) : QByteArray("[General]");
        if (section.isEmpty())
        {
            const qsizetype top = text.startsWith(kByteOrderMark) ? 3 : 0;
            edits.push_back(
                {top, top, header + eol + appended.value(section) + (blank ? QByteArray() : eol)});
            continue;
        }
        if (!blank || !tail.isEmpty())
            tail += eol;
        tail += header + eol + appended.value(section);
    }
    if (!tail.isEmpty())
    {
        const bool lineEnded = text.isEmpty() || text.endsWith('\n') || text.endsWith('\r');
        edits.push_back({text.size(), text.size(), (lineEnded ? QByteArray() : eol) + tail});
    }
    // From the end of the text back, so that each edit finds its bytes where they were; of two at one
    // place, the one reaching further first.
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.from != b.from ? a.from > b.from : a.to > b.to; });
    QByteArray merged = before;
    qsizetype limit = merged.size();
    for (const Edit& edit : edits)
    {
        // Two edits over one stretch cannot both be made: the save is written as QSettings wrote it.
        if (edit.to > limit)
            return after;
        merged.replace(edit.from, edit.to - edit.from, edit.text);
        limit = edit.from;
    }
    // What the text now says of the keys changed must be what QSettings wrote.
    const QHash<QString, QByteArray> mergedValues = Values(Lines(merged));
    for (const QString& key : set)
    {
        if (mergedValues.value(key) != nowValues.value(key) || !mergedValues.contains(key))
            return after;
    }
    for (const QString& key : removed)
    {
        if (!set.contains(key) && mergedValues.contains(key))
            return after;
    }
    return merged;
}
} // namespace IniText
