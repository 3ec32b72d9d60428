// What an XML file holds, read by Qt's own stream reader rather than by the parser the client reads
// and writes its files with: a save's loss cannot hide behind a fault the two share. Each element is
// one entry: the names of its ancestors and its own, its attributes sorted by name and its own text
// (trimmed), so that two elements alike are two entries and an attribute that changes its value, moves
// or goes is seen.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

namespace XmlOutline
{
struct Outline
{
    QStringList entries; // one an element, in document order
    QString error;       // empty when the reader read the text to its end
};

// Of a file whose top holds several elements (data.xml, map.info), which the reader takes only as
// the content of one element: each entry is named as without it.
enum class Top
{
    OneElement,
    SeveralElements,
};

inline Outline Read(const QByteArray& text, Top top = Top::OneElement)
{
    QByteArray bytes = text;
    constexpr char kHolder[] = "vistrel-outline-holder";
    if (top == Top::SeveralElements)
    {
        // The holder goes after a byte-order mark and the declaration, which only the text's start
        // may carry.
        qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (bytes.mid(start).startsWith("<?xml"))
        {
            const qsizetype end = bytes.indexOf("?>", start);
            start = end < 0 ? bytes.size() : end + 2;
        }
        bytes.insert(start, QByteArray("<") + kHolder + '>');
        bytes.append(QByteArray("</") + kHolder + '>');
    }
    Outline outline;
    QXmlStreamReader reader(bytes);
    QStringList path;
    QList<QString> heads; // each open element's entry without its text
    QList<QString> texts;
    while (!reader.atEnd())
    {
        switch (reader.readNext())
        {
        case QXmlStreamReader::StartElement:
        {
            path.append(reader.name().toString());
            QStringList attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.append(attribute.qualifiedName().toString() + "=\"" +
                                  attribute.value().toString() + '"');
            std::sort(attributes.begin(), attributes.end());
            heads.append(path.join('/') + (attributes.isEmpty() ? QString() : ' ' + attributes.join(' ')));
            texts.append(QString());
            break;
        }
        case QXmlStreamReader::Characters:
            if (!texts.isEmpty() && !reader.isWhitespace())
                texts.last() += reader.text();
            break;
        case QXmlStreamReader::EndElement:
        {
            const QString text = texts.takeLast().trimmed();
            outline.entries.append(heads.takeLast() +
                                   (text.isEmpty() ? QString() : " #text=\"" + text + '"'));
            path.removeLast();
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        outline.error = QString("line %1, column %2: %3")
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber())
                            .arg(reader.errorString());
    if (top == Top::SeveralElements)
    {
        const QString holder = QString(kHolder) + '/';
        outline.entries.removeIf([&](const QString& entry)
                                 { return entry == kHolder || entry.startsWith(QString(kHolder) + ' '); });
        for (QString& entry : outline.entries)
            if (entry.startsWith(holder))
                entry.remove(0, holder.size());
    }
    return outline;
}

// The entries of `original` that `saved` holds fewer times than `original` does: what a save lost.
inline QStringList Missing(const Outline& original, const Outline& saved)
{
    QMap<QString, int> left;
    for (const QString& entry : saved.entries)
        ++left[entry];
    QStringList missing;
    for (const QString& entry : original.entries)
    {
        int& count = left[entry];
        if (count > 0)
            --count;
        else
            missing.append(entry);
    }
    return missing;
}

// What a save that replaced the text `original` with `saved` lost, as Missing lists it, led by the
// reader's error of either text: a text the reader cannot read to its end shows nothing it lost.
inline QStringList Lost(const QByteArray& original, const QByteArray& saved, Top top = Top::OneElement)
{
    const Outline before = Read(original, top);
    const Outline after = Read(saved, top);
    QStringList lost;
    if (!before.error.isEmpty())
        lost.append("the original does not read: " + before.error);
    if (!after.error.isEmpty())
        lost.append("the saved file does not read: " + after.error);
    if (before.entries.isEmpty())
        lost.append("the original holds no element");
    return lost + Missing(before, after);
}
} // namespace XmlOutline
