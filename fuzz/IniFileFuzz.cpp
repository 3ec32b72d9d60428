// The INI readers: the plain one behind the window title and the language texts, and the settings
// files' opener that keeps an unreadable file aside.
#include "FuzzSupport.h"

#include "CIniFile.h"
#include "IniFile.h"

#include <QSettings>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = Fuzz::WriteInput(Fuzz::Scratch(), QStringLiteral("Config.ini"), data, size);
    {
        CIniFile ini(path);
        ini.value(QStringLiteral("Info/Language"));
        ini.value(QStringLiteral("String/Sys.OK"));
    }
    auto settings = IniFile::Open(path);
    for (const QString& key : settings->allKeys())
        settings->value(key);
    return 0;
}
