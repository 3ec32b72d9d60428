// The INI readers: the plain one behind the window title and the language texts, and the settings
// files' opener that keeps an unreadable file aside. A save of one key then writes a file that
// QSettings reads as every key it read before, with the one changed (or as it reads the file it writes
// itself of those keys): the save writes the lines of the keys it changes into the file's own text,
// which must not make the file say anything else.
#include "FuzzSupport.h"

#include "CIniFile.h"
#include "IniFile.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

namespace
{
// A value as text: QSettings reads a list it wrote itself of texts that need escaping as a list of
// variants, which is the same list.
QString Text(const QVariant& value)
{
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return value.toString();
    QStringList items;
    for (const QVariant& item : value.toList())
        items << Text(item);
    return QStringLiteral("[") + items.join(QStringLiteral("|")) + QStringLiteral("]");
}

QMap<QString, QString> Values(const QSettings& ini)
{
    QMap<QString, QString> values;
    for (const QString& key : ini.allKeys())
        values.insert(key, Text(ini.value(key)));
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = Fuzz::Scratch();
    const QString path = Fuzz::WriteInput(root, QStringLiteral("Config.ini"), data, size);
    {
        CIniFile ini(path);
        ini.value(QStringLiteral("Info/Language"));
        ini.value(QStringLiteral("String/Sys.OK"));
    }
    auto settings = IniFile::Open(path);
    settings->setValue(QStringLiteral("Basic/Language"), QStringLiteral("Fuzz, \"quoted\"; here"));
    QMap<QString, QVariant> values;
    for (const QString& key : settings->allKeys())
        values.insert(key, settings->value(key));
    const QMap<QString, QString> expected = Values(*settings);
    if (!IniFile::Finish(*settings, false))
        return 0;
    settings.reset();
    // Read under a name of its own: QSettings keeps what it read of a file by the file's name.
    static int checks = 0;
    const QString check = root + QStringLiteral("/saved-%1.ini").arg(++checks);
    if (!QFile::copy(path, check))
        return 0;
    const QMap<QString, QString> saved = Values(QSettings(check, QSettings::IniFormat));
    if (saved == expected)
        return 0;
    // Or what QSettings' own file of those keys reads as: a few keys it cannot write back whole (a key
    // without a name) are not the save's to keep.
    const QString own = root + QStringLiteral("/own-%1.ini").arg(checks);
    {
        QSettings written(own, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            written.setValue(it.key(), it.value());
    }
    const QMap<QString, QString> kept = Values(QSettings(own, QSettings::IniFormat));
    if (saved == kept)
        return 0;
    const QMap<QString, QString>& wanted = kept;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
    {
        if (!saved.contains(it.key()))
            std::fprintf(stderr, "key %s is not in the save\n", it.key().toUtf8().constData());
        else if (saved.value(it.key()) != it.value())
            std::fprintf(stderr, "key %s read as %s, saved as %s\n", it.key().toUtf8().constData(),
                         it.value().toUtf8().constData(), saved.value(it.key()).toUtf8().constData());
    }
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
    {
        if (!wanted.contains(it.key()))
            std::fprintf(stderr, "key %s is new in the save\n", it.key().toUtf8().constData());
    }
    std::abort();
}
