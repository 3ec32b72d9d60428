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

int Number(const QSettings& ini, const QString& key, int min, int max, int fallback)
{
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < min || n > max)
    {
        if (!v.toString().isEmpty())
            qCWarning(lcData) << "setting out of range, default used:" << key;
        return fallback;
    }
    return int(n);
}

void MergeGroup(QSettings& ini, const QString& old, const QString& group)
{
    if (old == group || !ini.childGroups().contains(old))
        return;
    ini.beginGroup(old);
    const QStringList keys = ini.allKeys();
    QList<QVariant> values;
    for (const QString& key : keys)
        values.append(ini.value(key));
    ini.endGroup();
    ini.remove(old);
    for (qsizetype i = 0; i < keys.size(); ++i)
    {
        const QString key = group + QLatin1Char('/') + keys.at(i);
        if (!ini.contains(key))
            ini.setValue(key, values.at(i));
    }
}

bool Finish(QSettings& ini, bool ownerOnly)
{
    ini.sync();
    if (ownerOnly && QFile::exists(ini.fileName()))
        QFile::setPermissions(ini.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ini.status() == QSettings::NoError;
}
} // namespace IniFile
