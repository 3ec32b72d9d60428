#include "XmlFile.h"

#include "UnwrittenFiles.h"
#include "core/OutsideFile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcData, "vistrel.data", QtWarningMsg)

namespace XmlFile
{
bool PathFits(const char* path)
{
    return path && path[0] != '\0' && std::strlen(path) <= static_cast<size_t>(kMaxPathBytes);
}

bool Within(const QByteArray& text, const Bounds& bounds)
{
    if (text.size() > bounds.maxBytes)
    {
        qCWarning(lcData) << "XML text of" << text.size() << "bytes is larger than any file of its kind";
        return false;
    }
    // A text past its nodes is refused whatever follows: the scan stops there, not at the end of a
    // file of millions of tiny elements.
    const Shape shape = Measure(text, kMaxNesting, bounds.maxNodes);
    if (shape.depth > kMaxNesting)
    {
        qCWarning(lcData) << "XML text nests deeper than any file of the program can";
        return false;
    }
    if (shape.attributes > kMaxAttributes)
    {
        qCWarning(lcData) << "XML text has an element of" << shape.attributes
                          << "attributes, more than any element of the program has";
        return false;
    }
    if (shape.nodes > bounds.maxNodes)
    {
        qCWarning(lcData) << "XML text holds" << shape.nodes << "nodes, more than any file of its kind ("
                          << bounds.maxNodes << ")";
        return false;
    }
    return true;
}

void ParseWithoutBounds(TiXmlDocument& doc, const QByteArray& text)
{
    doc.Clear();
    const qsizetype length = TextLength(text);
    QByteArray padded(length + kMaxUtf8SequenceBytes, '\0');
    std::memcpy(padded.data(), text.constData(), size_t(length));
    doc.Parse(padded.constData(), nullptr, TIXML_ENCODING_UTF8);
}

bool Parse(TiXmlDocument& doc, const QByteArray& text, const Bounds& bounds)
{
    doc.Clear();
    if (!Within(text, bounds))
        return false;
    ParseWithoutBounds(doc, text);
    if (doc.Error())
    {
        qCWarning(lcData) << "XML text does not parse:" << doc.ErrorDesc();
        doc.Clear();
        return false;
    }
    return true;
}

int LoadRoot(TiXmlDocument& doc, const char* path, const char* rootName, TiXmlElement*& root,
             const Bounds& bounds)
{
    root = nullptr;
    if (Load(doc, path, bounds) != kOk)
        return kFileError;
    root = doc.FirstChildElement(rootName);
    return root ? kOk : kNoRoot;
}

int Load(TiXmlDocument& doc, const char* path, const Bounds& bounds)
{
    doc.Clear();
    if (!path)
        return kBadArgument;
    const QString name = QString::fromUtf8(path);
    QByteArray bytes;
    if (OutsideFile::ReadOrKeepAside(name, bounds.maxBytes, bytes) != OutsideFile::Status::Ok ||
        bytes.isEmpty())
        return kFileError;
    if (!Parse(doc, bytes, bounds))
    {
        OutsideFile::KeepAside(name);
        return kFileError;
    }
    return kOk;
}

std::string ToText(const TiXmlDocument& doc)
{
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

int Save(const TiXmlDocument& doc, const char* path, bool ownerOnly)
{
    if (!path || path[0] == '\0')
        return kBadArgument;
    const std::string text = ToText(doc);
    return UnwrittenFiles::Write(QString::fromUtf8(path), QByteArrayView(text.data(), qsizetype(text.size())),
                                 ownerOnly)
               ? kOk
               : kFileError;
}

bool ReadInt(const TiXmlElement* e, const char* name, qint32& out)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    if (!v)
        return false;
    out = static_cast<qint32>(static_cast<quint32>(std::strtoll(v, nullptr, 10)));
    return true;
}

qint32 ReadIntOrZero(const TiXmlElement* e, const char* name)
{
    qint32 v = 0;
    return ReadInt(e, name, v) ? v : 0;
}

void WriteInt(TiXmlElement* e, const char* name, qint32 value)
{
    e->SetAttribute(name, std::to_string(value));
}

void WriteUnsigned(TiXmlElement* e, const char* name, qint32 value)
{
    e->SetAttribute(name, std::to_string(static_cast<quint32>(value)));
}

void AddDeclaration(TiXmlDocument& doc)
{
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
}
} // namespace XmlFile
