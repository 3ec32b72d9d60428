#include "LeftOutXml.h"

#include "XmlFile.h"
#include "core/LeftOutEntries.h"
#include "core/ShownText.h"

#include <cstdlib>
#include <cstring>
#include <limits>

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

long long Wide(const TiXmlElement* e, const char* name)
{
    long long v = 0;
    ReadWide(e, name, v);
    return v;
}

QString FirstOutside(const TiXmlElement* e, std::initializer_list<Domain> domains)
{
    for (const Domain& d : domains)
    {
        if (!Within(e, d.name, d.low, d.high))
            return OutsideReason(d.name, Wide(e, d.name), d.low, d.high);
    }
    return QString();
}

QString FirstPastField(const TiXmlElement* e, std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        long long v = 0;
        if (ReadWide(e, name, v) && !FitsField(v))
            return QStringLiteral("%1=\"%2\" does not fit in 32 bits")
                .arg(QLatin1String(name), ShownText::Value(e->Attribute(name)));
    }
    return QString();
}

QString Describe(const TiXmlElement* e)
{
    // Each value as a line shows outside text; the printer leaves the "&#x" of its escapes as they
    // stand and writes the rest as the file would.
    TiXmlElement bare(e->Value());
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        bare.SetAttribute(a->Name(), ShownText::Value(a->Value()).toUtf8().constData());
    return ShownText::Line(QString::fromUtf8(Keep(&bare)));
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
        // The element as it was printed: read whole, or not at all rather than in part.
        TiXmlDocument doc;
        const XmlFile::Bounds bounds{text.size(), std::numeric_limits<qint64>::max()};
        const TiXmlElement* e = XmlFile::Parse(doc, text, bounds) ? doc.RootElement() : nullptr;
        if (e && !e->NextSiblingElement())
            parent->LinkEndChild(e->Clone());
        else
            qCWarning(lcData) << "an entry kept out of use, of" << text.size()
                              << "bytes, could not be put back";
    }
}

namespace
{
bool Named(const char* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}
} // namespace

NotRead KeepNotRead(const TiXmlElement* e, std::initializer_list<const char*> attributes,
                    std::initializer_list<const char*> children, bool keepChildren)
{
    NotRead kept;
    if (!e)
        return kept;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        if (!Named(a->Name(), attributes))
            kept.attributes.append({QByteArray(a->Name()), QByteArray(a->Value())});
    if (keepChildren)
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            if (!Named(c->Value(), children))
                kept.children.append(Keep(c));
    return kept;
}

void PutBackNotRead(TiXmlElement* e, const NotRead& notRead)
{
    for (const auto& [name, value] : notRead.attributes)
        if (!e->Attribute(name.constData()))
            e->SetAttribute(name.constData(), value.constData());
    PutBack(e, notRead.children);
}

QByteArray LeaveOut(const char* path, const TiXmlElement* e, const QString& reason)
{
    // The element's own attributes name it; what it holds would only lengthen the line.
    LeftOutEntries::Note(QString::fromUtf8(path), Describe(e) + QStringLiteral(" - ") + reason);
    return Keep(e);
}

QString OutsideReason(const char* attribute, long long value, long long low, long long high)
{
    return QStringLiteral("%1=%2 is outside %3 to %4")
        .arg(QLatin1String(attribute))
        .arg(value)
        .arg(low)
        .arg(high);
}

QString ChannelReason(const TiXmlElement* e, const char* devAttribute, const char* channelAttribute,
                      const std::function<int(qint32)>& channelCount)
{
    constexpr long long kTop = std::numeric_limits<qint32>::max();
    long long devId = 0, channel = 0;
    ReadWide(e, devAttribute, devId);
    ReadWide(e, channelAttribute, channel);
    if (devId < 0 || devId > kTop)
        return OutsideReason(devAttribute, devId, 0, kTop);
    // A device the list no longer holds leaves its entries to the rules of their pages, which
    // drop them: only the channels of a device the list holds can be checked.
    const int count = channelCount ? channelCount(qint32(devId)) : -1;
    if (count < 0)
        return channel < 0 || channel > kTop ? OutsideReason(channelAttribute, channel, 0, kTop) : QString();
    if (channel < 0 || channel >= count)
        return QStringLiteral("%1=%2 is not one of the %3 channels of device %4")
            .arg(QLatin1String(channelAttribute))
            .arg(channel)
            .arg(count)
            .arg(devId);
    return QString();
}
} // namespace LeftOutXml
