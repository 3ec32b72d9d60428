#include "XmlFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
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

static void KeepAside(const QString& name)
{
    const QString aside = name + QStringLiteral(".broken-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    if (QFile::rename(name, aside))
        qCWarning(lcData) << "kept unreadable file aside as" << aside;
    else
        qCWarning(lcData) << "could not keep unreadable file aside:" << name;
}

int Load(TiXmlDocument& doc, const char* path)
{
    doc.Clear();
    if (!path)
        return kBadArgument;
    const QString name = QString::fromUtf8(path);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return kFileError;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return kFileError;
    doc.Parse(bytes.constData(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
    {
        qCWarning(lcData) << "file does not parse:" << name << doc.ErrorDesc();
        doc.Clear();
        KeepAside(name);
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
