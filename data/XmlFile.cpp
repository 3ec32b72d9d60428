#include "XmlFile.h"

#include "UnwrittenFiles.h"
#include "core/OutsideFile.h"

#include <QUtf8StringView>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    if (shape.markupInCharacter)
    {
        qCWarning(lcData)
            << "XML text has a byte of a longer character before markup, which would be read as "
               "part of that character";
        return false;
    }
    if (shape.rewrittenDeclaration)
    {
        qCWarning(lcData) << "XML text has a declaration value with a reference or a quote in it";
        return false;
    }
    if (shape.endsInsideAnElement)
    {
        qCWarning(lcData) << "XML text ends inside an element";
        return false;
    }
    if (shape.markPastTheStart)
    {
        qCWarning(lcData)
            << "XML text has a byte-order mark past its start, which would be read as white space";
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

namespace
{
// The parser's run over `length` bytes of text followed by kMaxUtf8SequenceBytes NULs or more.
bool ParsePadded(TiXmlDocument& doc, const char* padded, qsizetype length)
{
    const char* stop = doc.Parse(padded, nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error() && stop == padded + length;
}
} // namespace

bool ParseWithoutBounds(TiXmlDocument& doc, const QByteArray& text)
{
    doc.Clear();
    const qsizetype length = TextLength(text);
    QByteArray padded(length + kMaxUtf8SequenceBytes, '\0');
    std::memcpy(padded.data(), text.constData(), size_t(length));
    return ParsePadded(doc, padded.constData(), length);
}

namespace
{
// A crash may leave a file's tail as zeros: nothing is lost when only zeros follow the text.
bool OnlyNulsPast(const QByteArray& text, qsizetype length)
{
    return std::all_of(text.cbegin() + length, text.cend(), [](char c) { return c == '\0'; });
}

// What stands at the top of a document beside its one element, rootName, or in its place; null
// when nothing does.
const char* StrayTopNode(const TiXmlDocument& doc, const char* rootName)
{
    int elements = 0;
    for (const TiXmlNode* node = doc.FirstChild(); node; node = node->NextSibling())
    {
        switch (node->Type())
        {
        case TiXmlNode::TINYXML_DECLARATION:
        case TiXmlNode::TINYXML_COMMENT:
            break;
        case TiXmlNode::TINYXML_ELEMENT:
            if (++elements > 1)
                return "a second element";
            if (node->ValueStr() != rootName)
                return "an element of another name";
            break;
        case TiXmlNode::TINYXML_TEXT:
            return "text";
        default:
            return "markup that is no element";
        }
    }
    return elements == 0 ? "no element" : nullptr;
}
} // namespace

namespace
{
// The tree as a save writes it reads again as the same tree. Bytes that are no UTF-8 can read
// otherwise once written (a byte of a longer character at the end of a value the file left without
// quotes takes the quote a save writes around it into the character), and what such a file holds
// would be changed or lost by any save of it.
bool ReadsBackTheSame(const TiXmlDocument& doc)
{
    TiXmlPrinter printer;
    doc.Accept(&printer);
    const QByteArray printed(printer.CStr(), qsizetype(printer.Size()));
    TiXmlDocument again;
    if (!ParseWithoutBounds(again, printed + ' '))
        return false;
    TiXmlPrinter second;
    again.Accept(&second);
    return printed == QByteArray(second.CStr(), qsizetype(second.Size()));
}
} // namespace

bool Parse(TiXmlDocument& doc, const QByteArray& text, const Bounds& bounds)
{
    doc.Clear();
    const qsizetype length = TextLength(text);
    if (!OnlyNulsPast(text, length))
    {
        qCWarning(lcData) << "XML text goes on past a NUL at byte" << length;
        return false;
    }
    // What the scan and the parser read: the text with one blank after it, as the parser hands back
    // where it stopped only past white space (at the very end, as where a node gives up in silence,
    // it hands back nothing), then the NULs it may step into.
    QByteArray padded(length + 1 + kMaxUtf8SequenceBytes, '\0');
    std::memcpy(padded.data(), text.constData(), size_t(length));
    padded[length] = ' ';
    if (!BlankDeclarations(padded))
    {
        qCWarning(lcData) << "XML text holds a document type declaration or instruction without an end";
        return false;
    }
    // The blank is no byte of the file's: the bound on its bytes is the file's.
    const QByteArray handed = QByteArray::fromRawData(padded.constData(), length + 1);
    if (!Within(handed, {bounds.maxBytes + 1, bounds.maxNodes}))
        return false;
    // A '&' the parser would drop is handed over as a reference to itself.
    const std::vector<qsizetype> ampersands = LoneAmpersands(handed);
    qsizetype parsedLength = length + 1;
    if (!ampersands.empty())
    {
        const QByteArray escaped = EscapeLoneAmpersands(handed, ampersands);
        parsedLength = escaped.size();
        padded = QByteArray(parsedLength + kMaxUtf8SequenceBytes, '\0');
        std::memcpy(padded.data(), escaped.constData(), size_t(parsedLength));
    }
    const bool whole = ParsePadded(doc, padded.constData(), parsedLength);
    if (doc.Error())
    {
        qCWarning(lcData) << "XML text does not parse:" << doc.ErrorDesc();
        doc.Clear();
        return false;
    }
    if (!whole)
    {
        qCWarning(lcData) << "XML text is not read to its end: the parser stops in silence at text outside "
                             "every element or at markup without its end";
        doc.Clear();
        return false;
    }
    // A text of UTF-8 alone, as every file the client writes, reads the same once written.
    if (!QUtf8StringView(text.constData(), length).isValidUtf8() && !ReadsBackTheSame(doc))
    {
        qCWarning(lcData) << "XML text holds bytes that are no UTF-8 where a save of it would read otherwise";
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
    if (const char* stray = StrayTopNode(doc, rootName))
    {
        qCWarning(lcData) << path << "holds" << stray << "at its top, where only its" << rootName
                          << "element may be";
        const int rc = doc.FirstChildElement(rootName) ? kFileError : kNoRoot;
        doc.Clear();
        OutsideFile::KeepAside(QString::fromUtf8(path));
        return rc;
    }
    root = doc.FirstChildElement(rootName);
    return kOk;
}

int KeepAsideUnlessRead(const char* path, int rc)
{
    if (rc != kOk && path)
    {
        qCWarning(lcData) << path << "was read only up to an entry it cannot be read past (" << rc << ")";
        OutsideFile::KeepAside(QString::fromUtf8(path));
    }
    return rc;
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
