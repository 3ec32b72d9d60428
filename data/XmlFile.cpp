#include "XmlFile.h"

#include "core/OutsideFile.h"

#include <QSaveFile>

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

namespace
{
// Index just past the first occurrence of `end` at or after from; size() when there is none.
qsizetype SkipPast(const QByteArray& text, qsizetype from, const char* end)
{
    const qsizetype at = text.indexOf(end, from);
    return at < 0 ? text.size() : at + qsizetype(std::strlen(end));
}

bool StartsAt(const QByteArray& text, qsizetype at, const char* what)
{
    const qsizetype len = qsizetype(std::strlen(what));
    return at + len <= text.size() && std::memcmp(text.constData() + at, what, size_t(len)) == 0;
}
} // namespace

Shape Measure(const QByteArray& text)
{
    Shape shape;
    int depth = 0;
    bool textSeen = false; // a run of text other than white space since the last markup
    const char* const at = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n)
    {
        const char c = at[i];
        if (c != '<')
        {
            if (!textSeen && !std::isspace(static_cast<unsigned char>(c)))
            {
                textSeen = true;
                ++shape.nodes;
            }
            ++i;
            continue;
        }
        textSeen = false;
        if (StartsAt(text, i, "<!--"))
        {
            ++shape.nodes;
            i = SkipPast(text, i + 4, "-->");
            continue;
        }
        if (StartsAt(text, i, "<![CDATA["))
        {
            ++shape.nodes;
            i = SkipPast(text, i + 9, "]]>");
            continue;
        }
        const unsigned char next = i + 1 < n ? static_cast<unsigned char>(at[i + 1]) : 0;
        if (next == '/')
        {
            depth = qMax(0, depth - 1);
            i = SkipPast(text, i + 2, ">");
            continue;
        }
        // The parser takes an element only where a name starts (a letter, '_' or any byte of a
        // multi-byte character); anything else it reads up to the next '>', quotes or not.
        if (!(std::isalpha(next) || next == '_' || next >= 127))
        {
            ++shape.nodes;
            i = SkipPast(text, i + 1, ">");
            continue;
        }
        // An opening tag: find its end outside quoted attribute values, counting its attributes.
        ++shape.nodes;
        int attributes = 0;
        char quote = '\0';
        qsizetype j = i + 1;
        for (; j < n; ++j)
        {
            const char t = at[j];
            if (quote)
            {
                if (t == quote)
                    quote = '\0';
            }
            else if (t == '"' || t == '\'')
            {
                quote = t;
            }
            else if (t == '=')
            {
                ++attributes;
            }
            else if (t == '>')
            {
                break;
            }
        }
        shape.nodes += attributes;
        shape.attributes = qMax(shape.attributes, attributes);
        const bool selfClosing = j < n && at[j - 1] == '/';
        if (!selfClosing)
            shape.depth = qMax(shape.depth, ++depth);
        i = j + 1;
    }
    return shape;
}

bool NestingWithin(const QByteArray& text, int maxDepth)
{
    return Measure(text).depth <= maxDepth;
}

bool Within(const QByteArray& text, const Bounds& bounds)
{
    if (text.size() > bounds.maxBytes)
    {
        qCWarning(lcData) << "XML text of" << text.size() << "bytes is larger than any file of its kind";
        return false;
    }
    const Shape shape = Measure(text);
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

bool Parse(TiXmlDocument& doc, const QByteArray& text, const Bounds& bounds)
{
    doc.Clear();
    if (!Within(text, bounds))
        return false;
    QByteArray padded(text.size() + kMaxUtf8SequenceBytes, '\0');
    std::memcpy(padded.data(), text.constData(), size_t(text.size()));
    doc.Parse(padded.constData(), nullptr, TIXML_ENCODING_UTF8);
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
    QSaveFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly))
        return kFileError;
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The write only fills Qt's buffer; a disk that fills up shows when it is flushed, and commit()
    // would then still put the cut-off file in place of the old one.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.flush())
    {
        file.cancelWriting();
        return kFileError;
    }
    return file.commit() ? kOk : kFileError;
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
