#include "ui/emap/MapDocument.h"

#include "app/PictureFile.h"
#include "core/ShownText.h"
#include "data/CDataCenter.h"
#include "data/LeftOutXml.h"
#include "data/XmlFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

Q_LOGGING_CATEGORY(lcEMap, "vistrel.emap")

namespace MapDocument
{
QString MapsFolder()
{
    return CDataCenter::GetInstance()->UserFolder() + QStringLiteral("/maps");
}

QString MapFilePath()
{
    return MapsFolder() + QStringLiteral("/map.info");
}

QString PicturePath(const QString& name)
{
    if (name.isEmpty())
    {
        return QString();
    }
    // Both separators count: the files are also edited by hand, and once were written on Windows.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    const bool refused = QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\')) ||
                         (name.size() > 1 && name.at(1) == QLatin1Char(':')) ||
                         parts.contains(QStringLiteral(".."));
    if (!refused)
    {
        return MapsFolder() + QLatin1Char('/') + name;
    }
    // Pages read map.info on the GUI thread only.
    static QSet<QString> logged;
    if (!logged.contains(name))
    {
        logged.insert(name);
        qCWarning(lcEMap).noquote() << "map picture refused, its name leaves the maps folder:"
                                    << ShownText::Value(name);
    }
    return QString();
}

QImage ReadPicture(const QString& name)
{
    const QString path = PicturePath(name);
    return path.isEmpty() ? QImage() : PictureFile::ReadWithin(path, MapsFolder());
}

void AddSkeleton(TiXmlDocument& doc)
{
    auto* root = new TiXmlElement("EMAPDATA");
    auto* global = new TiXmlElement("GlobalID");
    SetInt(global, "id", kFirstGlobalId);
    root->LinkEndChild(global);
    root->LinkEndChild(new TiXmlElement("IMGINFO"));
    root->LinkEndChild(new TiXmlElement("MAPINFO"));
    doc.LinkEndChild(root);
}

namespace
{
// The hot spots left off their maps, each told once with the file.
void NoteLeftOutSpots(TiXmlDocument& doc, const QByteArray& path)
{
    const TiXmlElement* maps = Section(doc, "MAPINFO");
    for (const TiXmlElement* scene = maps ? maps->FirstChildElement("SCENE") : nullptr; scene;
         scene = scene->NextSiblingElement("SCENE"))
    {
        for (const TiXmlElement* spot = scene->FirstChildElement(); spot; spot = spot->NextSiblingElement())
        {
            if (const QString fault = SpotFault(spot); !fault.isEmpty())
            {
                LeftOutXml::LeaveOut(path.constData(), spot, fault);
            }
        }
    }
}
} // namespace

bool Load(TiXmlDocument& doc, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    if (XmlFile::Load(doc, utf8.constData(), kFileBounds) == XmlFile::kOk && doc.RootElement())
    {
        // They stay in the document, so that a save writes them back as they were.
        NoteLeftOutSpots(doc, utf8);
        return true;
    }
    doc.Clear();
    AddSkeleton(doc);
    return false;
}

bool Save(const TiXmlDocument& doc, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return XmlFile::Save(doc, utf8.constData()) == XmlFile::kOk;
}

TiXmlElement* Section(TiXmlDocument& doc, const char* name)
{
    TiXmlElement* root = doc.RootElement();
    return root ? root->FirstChildElement(name) : nullptr;
}

QString Text(const TiXmlElement* e, const char* name)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

bool HasAttribute(const TiXmlElement* e, const char* name)
{
    return e && e->Attribute(name) != nullptr;
}

int Int(const TiXmlElement* e, const char* name, int fallback)
{
    const char* v = e ? e->Attribute(name) : nullptr;
    if (!v)
    {
        return fallback;
    }
    // Held within int: a hand-edited number past its range must not wrap into another id.
    const long long value = std::strtoll(v, nullptr, 10);
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void SetText(TiXmlElement* e, const char* name, const QString& value)
{
    e->SetAttribute(name, value.toUtf8().toStdString());
}

void SetInt(TiXmlElement* e, const char* name, int value)
{
    e->SetAttribute(name, std::to_string(value));
}

bool IsNamed(const TiXmlElement* e, const char* name)
{
    return e && e->ValueStr() == name;
}

qint64 ShownChannel(const TiXmlElement* e)
{
    return qint64(Int(e, "channel")) + (HasAttribute(e, "channel") ? 1 : 0);
}

int Key(int id, int channelType, int channel)
{
    // Computed unsigned so that an out-of-range value wraps instead of overflowing; KeyFits
    // keeps such elements away from the tables.
    return static_cast<int>(static_cast<quint32>(id) * 1024u + static_cast<quint32>(channelType) * 512u +
                            static_cast<quint32>(channel));
}

int KeyOf(const TiXmlElement* e)
{
    return Key(Int(e, "id"), Int(e, "channelType"), Int(e, "channel"));
}

bool KeyFits(const TiXmlElement* e)
{
    const int id = Int(e, "id");
    const int channel = Int(e, "channel");
    const int type = Int(e, "channelType");
    if (id < 0 || id >= kKeyIdLimit || channel < 0 || channel >= kKeyChannelLimit || type < 0 || type > 1)
    {
        qCWarning(lcEMap) << "hot spot refused: id" << id << "channel" << channel << "channelType" << type
                          << "do not fit a key";
        return false;
    }
    return true;
}

QString SpotFault(const TiXmlElement* e)
{
    const bool device = IsNamed(e, "IDEV");
    if (!device && !IsNamed(e, "IIMG"))
    {
        return QString();
    }
    if (QString fault = LeftOutXml::FirstOutside(
            e, {{"id", 0, kKeyIdLimit - 1}, {"channel", 0, kKeyChannelLimit - 1}, {"channelType", 0, 1}});
        !fault.isEmpty())
    {
        return fault;
    }
    if (!device || !HasAttribute(e, "channel"))
    {
        return QString();
    }
    // A video channel (type 1) or an alarm input (type 0) of its device; the spot of a device the
    // list no longer holds is drawn as before, without a device to open.
    DEVICE_INFO* dev = CDataCenter::GetInstance()->GetDevice(Int(e, "id"));
    if (!dev)
    {
        return QString();
    }
    const int count = qMax(0, Int(e, "channelType", 1) != 0 ? dev->TotalChannel : dev->AlarmChannel);
    dev->Release();
    return LeftOutXml::ChannelReason(e, "id", "channel", [count](qint32) { return count; });
}
} // namespace MapDocument
