/*
 * Finds the skin folders next to the program and turns the INI files in them into plain values,
 * icon paths and button style sheets. The constructor resolves the three folders first, because
 * the two settings readers it then calls build their paths from them. Those values stay fixed for
 * the life of the instance, whereas ConfValue, PtzIconPath and PictureButtonStyle open their file
 * again on each call. A file must pass Readable before QSettings opens it; a refused one leaves
 * defaults or empty values.
 */
#include "CSkinReader.h"

#include "TesselLog.h"
#include "core/OutsideFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <optional>

Q_LOGGING_CATEGORY(lcTessel, "vistrel.tessel")

namespace
{
// Both owned by the GUI thread.
CSkinReader* g_pSkinReader = nullptr;
QString g_strAppDirOverride;

const QString kOemStyle = QStringLiteral("OEMStyle.conf");
} // namespace

CSkinReader* CSkinReader::GetInstance()
{
    if (!g_pSkinReader)
        g_pSkinReader = new CSkinReader;
    return g_pSkinReader;
}

// The getters return references into the instance, so neither those nor the pointer may be kept
// across this call.
void CSkinReader::ReleaseInstance()
{
    delete g_pSkinReader;
    g_pSkinReader = nullptr;
}

QString CSkinReader::ApplicationDir()
{
    return g_strAppDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : g_strAppDirOverride;
}

void CSkinReader::SetApplicationDir(const QString& dir)
{
    g_strAppDirOverride = dir;
}

// cleanPath folds the ".." and drops the closing slash: with /opt/app/bin as program folder,
// "../Resources/icons/" gives /opt/app/Resources/icons. Code that appends a file name therefore
// adds its own '/'. A missing folder gives an empty string.
QString CSkinReader::ExistingDir(const QString& relative)
{
    const QString path = QDir::cleanPath(ApplicationDir() + QLatin1Char('/') + relative);
    return QFileInfo(path).isDir() ? path : QString();
}

bool CSkinReader::Readable(const QString& path)
{
    const OutsideFile::Status status = OutsideFile::Check(path, OutsideFile::kTextBytes);
    // A missing file is normal and stays silent; every other refusal is logged.
    if (status != OutsideFile::Status::Ok && status != OutsideFile::Status::Missing)
        qCWarning(lcTessel) << "skin file" << path << "passed over as" << OutsideFile::Describe(status);
    return status == OutsideFile::Status::Ok;
}

QString CSkinReader::ButtonsDirOrAppDir()
{
    const QString dir = ExistingDir(QStringLiteral("../Resources/buttons/"));
    return dir.isEmpty() ? QDir::cleanPath(ApplicationDir()) : dir;
}

CSkinReader::CSkinReader() : m_flushColour(249, 249, 249)
{
    m_strIconsDir = ExistingDir(QStringLiteral("../Resources/icons/"));
    m_strResourcesDir = ExistingDir(QStringLiteral("../Resources/"));
    m_strButtonsDir = ExistingDir(QStringLiteral("../Resources/buttons/"));
    ReadBarSettings();
    ReadPaneSettings();
}

// On a refused file the numbers keep the zeros of their member initialisers, which is also what
// toInt gives for a key that is absent or not a number.
void CSkinReader::ReadBarSettings()
{
    const QString path = m_strResourcesDir + QLatin1Char('/') + kOemStyle;
    if (!Readable(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Tessel_MonitoBar"));
    m_nBarPlace = ini.value(QStringLiteral("BarPlace")).toInt();
    m_nBarHeight = ini.value(QStringLiteral("BarHeight")).toInt();
    m_nContentSpace = ini.value(QStringLiteral("ContentSpace")).toInt();
    m_nStopBtnMinWidth = ini.value(QStringLiteral("stopbtnMinWidth")).toInt();
    m_nStopBtnMaxWidth = ini.value(QStringLiteral("stopbtnMaxWidth")).toInt();
    m_nStopBtnHeight = ini.value(QStringLiteral("stopbtnHeight")).toInt();
    m_nOneScreenBtnWidth = ini.value(QStringLiteral("OneScreenbtnWidth")).toInt();
    m_nOneScreenBtnHeight = ini.value(QStringLiteral("OneScreenbtnHeight")).toInt();
    // A style containing ',' comes back from the INI reader as a list.
    const QVariant style = ini.value(QStringLiteral("style"));
    m_strBarStyle =
        style.canConvert<QStringList>() ? style.toStringList().join(QLatin1Char(',')) : style.toString();
}

void CSkinReader::ReadPaneSettings()
{
    const QString path = m_strResourcesDir + QLatin1Char('/') + kOemStyle;
    if (!Readable(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Tessel_Widget"));
    auto text = [&ini](const char* key)
    {
        const QVariant v = ini.value(QLatin1String(key));
        return v.canConvert<QStringList>() ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    };
    // Without a usable ':' in the text, the 249, 249, 249 set by the constructor stays.
    ParseColour(text("flushColor"), m_flushColour);
    m_strTitleStyle = text("titleStyle");
    m_strPaneStyle = text("style");
}

// "300:-5:7" gives 255, 0, 7. "10:20" gives 10, 20, 20, since a missing third part repeats the
// second. ":5:6" changes nothing, and "1:2:3:4" leaves "3:4" for blue, which toInt reads as 0.
void CSkinReader::ParseColour(const QString& text, QColor& colour)
{
    const int first = text.indexOf(QLatin1Char(':'));
    if (first < 1)
        return;
    const int red = text.left(first).toInt();
    const QString rest = text.mid(first + 1);
    const int second = rest.indexOf(QLatin1Char(':'));
    int green = 0;
    int blue = 0;
    if (second < 0)
    {
        green = blue = rest.toInt();
    }
    else
    {
        green = rest.left(second).toInt();
        blue = rest.mid(second + 1).toInt();
    }
    // Out-of-range parts would make QColor invalid; keep them in the channel range.
    colour.setRgb(qBound(0, red, 255), qBound(0, green, 255), qBound(0, blue, 255), colour.alpha());
}

QString CSkinReader::ConfValue(const QString& file, const QString& key) const
{
    const QString path = m_strResourcesDir + QLatin1Char('/') + file;
    if (!Readable(path))
        return QString();
    QSettings ini(path, QSettings::IniFormat);
    const QVariant v = ini.value(key);
    return v.canConvert<QStringList>() ? v.toStringList().join(QLatin1Char(',')) : v.toString();
}

// An empty name gives the folder without a closing slash; a refused file or an unknown name gives
// it with one.
QString CSkinReader::PtzIconPath(const QString& name) const
{
    if (name.isEmpty())
        return m_strIconsDir;
    const QString path = m_strIconsDir + QStringLiteral("/IconSetting.Conf");
    if (!Readable(path))
        return m_strIconsDir + QLatin1Char('/');
    QSettings ini(path, QSettings::IniFormat);
    return m_strIconsDir + QLatin1Char('/') + ini.value(QStringLiteral("PTZ/") + name).toString();
}

QString CSkinReader::PictureButtonStyle(const QString& section, bool hideMenuIndicator,
                                        const QString& file) const
{
    const QString settingsPath = m_strButtonsDir + QLatin1Char('/') + file;
    // QSettings cannot be copied or assigned, so emplace builds it in place, and only once the
    // file has passed.
    std::optional<QSettings> ini;
    if (Readable(settingsPath))
        ini.emplace(settingsPath, QSettings::IniFormat);
    auto path = [&](const char* key)
    {
        return m_strButtonsDir + QLatin1Char('/') +
               (ini ? ini->value(section + QLatin1Char('/') + QLatin1String(key)).toString() : QString());
    };
    // The four-argument arg() fills all places in one pass, so a path that itself contains "%1" is
    // not expanded again. A missing key leaves the folder plus '/' as the url.
    QString style =
        QStringLiteral("QToolButton{background-image:url(%1);}QToolButton:hover{background-image:url(%2);}"
                       "QToolButton:checked{background-image:url(%3);}QToolButton:disabled{background-"
                       "image:url(%4);}")
            .arg(path("Normal"), path("Hover"), path("Check"), path("Disable"));
    if (hideMenuIndicator)
        style += QStringLiteral("QToolButton::menu-indicator {image: None;}");
    return style;
}
