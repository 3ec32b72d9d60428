// What the store's parser reads of a file's values, held against Qt's XML reader: for a text the
// store's parse takes (the parse every reader of a stored file goes through), every element's name and
// attributes, in document order, must be what an XML reader reads of the same text once each '&' that
// begins none of XML's own references is written as one to itself. A parser that drops a byte, reads a
// reference as something else or stops inside a value would read another name than the file holds,
// and a save would write that name back. Texts Qt's reader refuses even so (no XML, a document type,
// which the store never expands, an encoding other than UTF-8) are not compared.
#include "FuzzSupport.h"

#include "XmlFile.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

namespace
{
constexpr XmlFile::Bounds kAnyKind{qint64(1) << 30, qint64(1) << 30};

// XML's end-of-line and attribute-value rules: each line end and tab of a value reads as one blank.
QString Normalized(QString value)
{
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    value.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return value;
}

// UTF-8 as it stands: a mark at the start of a value is a character of it, as Qt's reader has it.
QString FromUtf8(const char* bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes));
}

// Every element as "name a=\"v\" ..." in document order, as the parser built them.
void Walk(const TiXmlNode* parent, QStringList& out)
{
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
    {
        QString line = FromUtf8(e->Value());
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
            line += QLatin1Char(' ') + FromUtf8(a->Name()) + QStringLiteral("=\"") +
                    Normalized(FromUtf8(a->Value())) + QLatin1Char('"');
        out.append(line);
        Walk(e, out);
    }
}

// The same of Qt's reader; false when it refuses the text or would read it otherwise than as UTF-8.
bool Read(const QByteArray& text, QStringList& out)
{
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd())
    {
        switch (reader.readNext())
        {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentEncoding().isEmpty() &&
                reader.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return false;
            break;
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
        {
            QString line = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                line += QLatin1Char(' ') + a.qualifiedName().toString() + QStringLiteral("=\"") +
                        Normalized(a.value().toString()) + QLatin1Char('"');
            out.append(line);
            break;
        }
        default:
            break;
        }
    }
    return !reader.hasError();
}

// Each '&' that begins none of XML's own references, wherever it stands, written as one to itself.
QByteArray Escaped(const QByteArray& text)
{
    static const QRegularExpression own(QStringLiteral("^(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);"));
    QByteArray escaped;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        escaped.append(text[i]);
        if (text[i] == '&' && !own.match(QString::fromLatin1(text.mid(i + 1, 16))).hasMatch())
            escaped.append("amp;");
    }
    return escaped;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TiXmlDocument doc;
    // A mark of UTF-16 has Qt's reader decode what the parser reads as bytes; a control character,
    // which is no character of XML, Qt's reader takes in places the parser takes it for white space.
    const bool control = std::any_of(
        text.cbegin(), text.cend(),
        [](char c) { return (c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; });
    if (control || text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF") ||
        !XmlFile::Parse(doc, text, kAnyKind))
        return 0;
    QStringList expected;
    if (!Read(Escaped(text), expected))
        return 0;
    QStringList built;
    Walk(&doc, built);
    if (built == expected)
        return 0;
    for (qsizetype i = 0; i < qMax(built.size(), expected.size()); ++i)
    {
        if (built.value(i) != expected.value(i))
        {
            std::fprintf(stderr, "element %lld: the parser read\n  %s\nwhere the file holds\n  %s\n",
                         static_cast<long long>(i), built.value(i).toUtf8().constData(),
                         expected.value(i).toUtf8().constData());
            break;
        }
    }
    std::abort();
}
