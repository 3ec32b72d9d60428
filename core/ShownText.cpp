#include "ShownText.h"

#include <QStringList>

#include <algorithm>

namespace
{
// "&#x0A;" for a line feed, as TinyXML writes a control character of an attribute.
QString Escaped(char16_t c)
{
    const QString hex =
        QString::number(uint(c), 16).toUpper().rightJustified(c < 0x100 ? 2 : 4, QLatin1Char('0'));
    return QStringLiteral("&#x") + hex + QLatin1Char(';');
}

// Most text has nothing to escape and fits: it is shown as it is.
bool ShownAsItIs(QStringView text, qsizetype maxChars)
{
    return (maxChars < 0 || text.size() <= maxChars) &&
           std::none_of(text.begin(), text.end(), [](QChar c) { return ShownText::IsControl(c.unicode()); });
}

// The text escaped, stopping before the output would pass maxChars (no bound when negative); a cut
// never falls inside an escape or between the halves of a surrogate pair.
QString Shown(QStringView text, qsizetype maxChars)
{
    if (ShownAsItIs(text, maxChars))
        return text.toString();
    QString out;
    out.reserve(maxChars < 0 ? text.size() : qMin(text.size(), maxChars));
    qsizetype i = 0;
    while (i < text.size())
    {
        const char16_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString escaped = ShownText::IsControl(c) ? Escaped(c) : QString();
        const QStringView piece = escaped.isEmpty() ? text.mid(i, pair ? 2 : 1) : QStringView(escaped);
        if (maxChars >= 0 && out.size() + piece.size() > maxChars)
            break;
        out += piece;
        i += pair ? 2 : 1;
    }
    if (i < text.size())
        out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}
} // namespace

namespace ShownText
{
bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF;
}

QString Value(QStringView value)
{
    return Shown(value, kValueChars);
}

QString Value(const char* utf8)
{
    return Value(QString::fromUtf8(utf8 ? utf8 : ""));
}

QString Line(QStringView line)
{
    return Shown(line, -1);
}

QString Line(const QString& line)
{
    return ShownAsItIs(line, -1) ? line : Shown(line, -1);
}

QString Lines(QStringView text)
{
    QStringList lines;
    for (QStringView line : text.split(QLatin1Char('\n')))
        lines << Shown(line, -1);
    return lines.join(QLatin1Char('\n'));
}
} // namespace ShownText
