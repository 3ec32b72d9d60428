#include "IniFile.h"

#include "XmlFile.h"

#include <QDateTime>
#include <QFile>

namespace IniFile
{
std::unique_ptr<QSettings> Open(const QString& path)
{
    auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (ini->status() == QSettings::FormatError)
    {
        ini.reset();
        const QString aside = path + QStringLiteral(".broken-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
        if (QFile::rename(path, aside))
            qCWarning(lcData) << "kept unreadable settings file aside as" << aside;
        ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    ini->setAtomicSyncRequired(true);
    return ini;
}

bool Finish(QSettings& ini, bool ownerOnly)
{
    ini.sync();
    if (ownerOnly && QFile::exists(ini.fileName()))
        QFile::setPermissions(ini.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ini.status() == QSettings::NoError;
}
} // namespace IniFile
