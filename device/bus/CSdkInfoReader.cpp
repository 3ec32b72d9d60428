/*
 * Turns the plugin list into two maps, one of device plugins and one of play libraries, both keyed
 * by fac. ReadFile empties the maps, reads the file within fixed bounds, parses it and walks the
 * entries of each section. An entry is checked for its attributes, for a path inside the library
 * folder and for the files it depends on; one that fails is skipped and clears m_allValid, while
 * the rest still load. Accepted device plugins are also reported through OnNetEntryAccepted during
 * the read, before the caller sees the finished tables.
 */
#include "device/bus/CSdkInfoReader.h"

#include "TextField.h"
#include "core/OutsideFile.h"
#include "core/UnreadFiles.h"
#include "data/XmlFile.h"
#include "device/bus/DeviceLog.h"

#include <QDir>
#include <QFileInfo>
#include <tinyxml.h>

namespace
{
// Bounds of SDKInfo.xml: a plugin is a few elements of a few attributes, and a client ships a
// handful of plugins; a thousand of them would fit.
constexpr XmlFile::Bounds kPluginList{qint64(1) << 20, 16'384};

// Reads a text attribute into a fixed field; false when it is absent.
bool ReadText(const TiXmlElement* e, const char* name, char (&field)[256])
{
    const char* value = e->Attribute(name);
    if (!value)
        return false;
    CopyTextField(field, sizeof(field), value);
    return true;
}

// Reads a decimal attribute; false when it is absent or not a whole number.
bool ReadInt(const TiXmlElement* e, const char* name, int& out)
{
    const char* value = e->Attribute(name);
    if (!value)
        return false;
    bool ok = false;
    const int v = QByteArray(value).trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    // Written only on success, so the caller's default survives a bad value: " 7 " gives 7, while
    // "7x" leaves out as it was.
    out = v;
    return true;
}
} // namespace

QString CSdkInfoReader::PlatformLibraryName(const QString& path)
{
    if (!path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return path;
    // Without a slash this is -1, so the folder becomes empty and the base is the whole name.
    // "a/Nauvo.dll" gives slash 1, folder "a/" and base "Nauvo.dll", and in the end
    // "a/libNauvo.so".
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const QString folder = path.left(slash + 1);
    QString base = path.mid(slash + 1);
    base.chop(4);
    // A name that already starts with "lib" is not given a second one: "libx.dll" becomes
    // "libx.so". The test is case-sensitive, unlike the one for the ending.
    if (!base.startsWith(QLatin1String("lib")))
        base.prepend(QLatin1String("lib"));
    return folder + base + QLatin1String(".so");
}

bool CSdkInfoReader::IsInsideSdkFolder(const QString& relative) const
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return false;
    const QString root = QDir::cleanPath(SdkFolder());
    // cleanPath resolves the ".." parts before the comparison, so "a/../b.dll" stays inside the
    // folder while "../b.dll" ends up outside it and is refused.
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + relative);
    // The added slash matters: without it a neighbouring folder such as "SDK2" would pass as being
    // inside "SDK".
    return full.startsWith(root + QLatin1Char('/'));
}

bool CSdkInfoReader::RequiredFilesExist(const void* entryElement, const QString& ownPath) const
{
    const auto* entry = static_cast<const TiXmlElement*>(entryElement);
    // The dependencies are only looked at when the library itself is there.
    if (!QFileInfo::exists(SdkFolder() + QLatin1Char('/') + PlatformLibraryName(ownPath)))
        return true;
    for (const TiXmlElement* f = entry->FirstChildElement("Filepath"); f;
         f = f->NextSiblingElement("Filepath"))
    {
        // A dependency without a path refuses the entry just as a missing file does.
        const char* path = f->Attribute("path");
        if (!path)
            return false;
        const QString rel = QString::fromUtf8(path);
        if (!IsInsideSdkFolder(rel) ||
            !QFileInfo::exists(SdkFolder() + QLatin1Char('/') + PlatformLibraryName(rel)))
            return false;
    }
    return true;
}

int CSdkInfoReader::ReadFile(const QString& path)
{
    m_filePath = path;
    m_netTable.clear();
    m_playTable.clear();
    // Stays true when the read fails before any entry is looked at, so callers have to check the
    // return value as well, as CSdkManager does.
    m_allValid = true;
    if (path.isEmpty())
        return -101;

    TiXmlDocument doc;
    QByteArray text;
    int error = 0;
    const OutsideFile::Status status = OutsideFile::Read(path, kPluginList.maxBytes, text, &error);
    // The operator learns why no plugin loads from a list that is there and refuses its read.
    if (status == OutsideFile::Status::Unreadable)
        UnreadFiles::Note(path, error);
    else if (status == OutsideFile::Status::NotRegular || status == OutsideFile::Status::TooLarge)
        UnreadFiles::Note(path, QString::fromLatin1(OutsideFile::Describe(status)));
    if (status != OutsideFile::Status::Ok || !XmlFile::Parse(doc, text, kPluginList))
    {
        qCWarning(lcDevice) << "plugin list" << path << "cannot be read";
        return -102;
    }
    // Both sections are looked up directly under the document, so they must be top-level elements
    // and not children of a common root.
    const TiXmlElement* net = doc.FirstChildElement("NetSDK");
    const TiXmlElement* play = doc.FirstChildElement("PlaySDK");
    if (!net || !play)
    {
        qCWarning(lcDevice) << "plugin list" << path << "lacks its NetSDK or PlaySDK section";
        return -201;
    }

    // A section without Total, or without a readable Number, yields no entries, yet ReadFile still
    // returns 0.
    if (const TiXmlElement* total = net->FirstChildElement("Total"))
    {
        int number = 0;
        if (ReadInt(total, "Number", number))
        {
            int seen = 0;
            // Number caps the elements looked at, not those accepted, because a refused one is
            // counted too. With Number 2 and three elements of which the first is refused, only
            // the second is loaded.
            for (const TiXmlElement* e = total->FirstChildElement("NetSDKName"); e && seen < number;
                 e = e->NextSiblingElement("NetSDKName"), ++seen)
            {
                NetSdkRecord rec;
                const bool hasPath = ReadText(e, "path", rec.path);
                const bool hasFac = ReadInt(e, "fac", rec.fac);
                // Dirpath and Info are optional for a device plugin; when absent, the fields stay
                // empty strings.
                ReadText(e, "Dirpath", rec.Dirpath);
                ReadText(e, "Info", rec.Info);
                const bool hasDecode = ReadInt(e, "decode", rec.decode);
                // An entry without a library or key, or whose key cannot index the decode
                // table, would silently stand in for another plugin: it is refused.
                bool ok = hasPath && hasFac && hasDecode && rec.fac >= 0 && rec.fac < kMaxFac &&
                          IsInsideSdkFolder(QString::fromUtf8(rec.path));
                // Comes after the folder check, so the file system is asked only about paths that
                // have already passed it.
                ok = ok && RequiredFilesExist(e, QString::fromUtf8(rec.path));
                if (!ok)
                {
                    qCWarning(lcDevice) << "plugin entry" << seen << "of" << path << "refused";
                    m_allValid = false;
                    continue;
                }
                // When two accepted entries share a fac, the later one replaces the earlier in the
                // table, but OnNetEntryAccepted has been called for both.
                m_netTable[rec.fac] = rec;
                OnNetEntryAccepted(rec);
            }
        }
    }

    if (const TiXmlElement* total = play->FirstChildElement("Total"))
    {
        int number = 0;
        if (ReadInt(total, "Number", number))
        {
            int seen = 0;
            for (const TiXmlElement* e = total->FirstChildElement("PlaySDKName"); e && seen < number;
                 e = e->NextSiblingElement("PlaySDKName"), ++seen)
            {
                PlaySdkRecord rec;
                const bool hasPath = ReadText(e, "path", rec.path);
                const bool hasFac = ReadInt(e, "fac", rec.fac);
                const bool hasDir = ReadText(e, "Dirpath", rec.Dirpath);
                // Differs from the device plugins: Dirpath is required, and fac has no range check
                // because it serves only as a map key and never as an array index.
                bool ok = hasPath && hasFac && hasDir && IsInsideSdkFolder(QString::fromUtf8(rec.path));
                ok = ok && RequiredFilesExist(e, QString::fromUtf8(rec.path));
                if (!ok)
                {
                    qCWarning(lcDevice) << "play library entry" << seen << "of" << path << "refused";
                    m_allValid = false;
                    continue;
                }
                // Here too, the later of two entries with the same fac wins.
                m_playTable[rec.fac] = rec;
            }
        }
    }
    return 0;
}
