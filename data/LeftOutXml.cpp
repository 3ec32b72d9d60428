#include "LeftOutXml.h"

#include "core/LeftOutEntries.h"

#include <cstdlib>

#include <tinyxml.h>

namespace LeftOutXml
{
bool ReadWide(const TiXmlElement* e, const char* name, long long& out)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    if (!v)
        return false;
    out = std::strtoll(v, nullptr, 10);
    return true;
}

bool Within(const TiXmlElement* e, const char* name, long long low, long long high)
{
    long long v = 0;
    return !ReadWide(e, name, v) || (v >= low && v <= high);
}

QByteArray Keep(const TiXmlElement* e)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e->Accept(&printer);
    return QByteArray(printer.CStr(), qsizetype(printer.Size()));
}

void PutBack(TiXmlElement* parent, const QList<QByteArray>& kept)
{
    for (const QByteArray& text : kept)
    {
        TiXmlDocument doc;
        doc.Parse(text.constData(), nullptr, TIXML_ENCODING_UTF8);
        if (const TiXmlElement* e = doc.RootElement())
            parent->LinkEndChild(e->Clone());
    }
}

QByteArray LeaveOut(const char* path, const TiXmlElement* e, const QString& reason)
{
    QByteArray text = Keep(e);
    // The element's own attributes name it; what it holds would only lengthen the line.
    TiXmlElement bare(e->Value());
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        bare.SetAttribute(a->Name(), a->Value());
    LeftOutEntries::Note(QString::fromUtf8(path),
                         QString::fromUtf8(Keep(&bare)) + QStringLiteral(" - ") + reason);
    return text;
}

QString OutsideReason(const char* attribute, long long value, long long low, long long high)
{
    return QStringLiteral("%1=%2 is outside %3 to %4")
        .arg(QLatin1String(attribute))
        .arg(value)
        .arg(low)
        .arg(high);
}
} // namespace LeftOutXml
