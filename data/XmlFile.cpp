#include "XmlFile.h"

#include "core/OutsideFile.h"

#include <QSaveFile>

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

bool NestingWithin(const QByteArray& text, int maxDepth)
{
    int depth = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (StartsAt(text, i, "<!--"))
        {
            i = SkipPast(text, i + 4, "-->");
            continue;
        }
        if (StartsAt(text, i, "<![CDATA["))
        {
            i = SkipPast(text, i + 9, "]]>");
            continue;
        }
        const char next = i + 1 < n ? text[i + 1] : '\0';
        if (next == '?' || next == '!')
        {
            i = SkipPast(text, i + 2, ">");
            continue;
        }
        if (next == '/')
        {
            depth = qMax(0, depth - 1);
            i = SkipPast(text, i + 2, ">");
            continue;
        }
        // An opening tag: find its end outside quoted attribute values.
        char quote = '\0';
        qsizetype j = i + 1;
        for (; j < n; ++j)
        {
            const char c = text[j];
            if (quote)
            {
                if (c == quote)
                    quote = '\0';
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
        }
        const bool selfClosing = j < n && text[j - 1] == '/';
        if (!selfClosing && ++depth > maxDepth)
            return false;
        i = j + 1;
    }
    return true;
}

bool Parse(TiXmlDocument& doc, const QByteArray& text)
{
    doc.Clear();
    if (!NestingWithin(text))
    {
        qCWarning(lcData) << "XML text nests deeper than any file of the program can";
        return false;
    }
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

int LoadRoot(TiXmlDocument& doc, const char* path, const char* rootName, TiXmlElement*& root)
{
    root = nullptr;
    if (Load(doc, path) != kOk)
        return kFileError;
    root = doc.FirstChildElement(rootName);
    return root ? kOk : kNoRoot;
}

int Load(TiXmlDocument& doc, const char* path)
{
    doc.Clear();
    if (!path)
        return kBadArgument;
    const QString name = QString::fromUtf8(path);
    QByteArray bytes;
    if (OutsideFile::ReadOrKeepAside(name, kMaxFileBytes, bytes) != OutsideFile::Status::Ok ||
        bytes.isEmpty())
        return kFileError;
    if (!Parse(doc, bytes))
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
