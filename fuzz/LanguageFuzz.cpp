// A language file, as the program lists and loads it and as the pane-grid library reads its texts.
#include "FuzzSupport.h"

#include "CInitLanguage.h"
#include "CLanguageTable.h"
#include "TesselLog.h"

#include <QSettings>

// The table is built in on its own, without the rest of the pane-grid library that defines its category.
Q_LOGGING_CATEGORY(lcTessel, "vistrel.tessel")

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = Fuzz::Scratch();
    const QString file = Fuzz::WriteInput(root, QStringLiteral("Language/Fuzz.ini"), data, size);
    QDir(root).mkpath(QStringLiteral("bin"));
    CInitLanguage* language = CInitLanguage::GetInstance();
    language->Init(root + QStringLiteral("/bin"));
    if (language->LanguageCount() > 0)
    {
        // The settings name the language the file says it holds, so that it is the one loaded.
        const QString settings = root + QStringLiteral("/Config.ini");
        {
            QSettings ini(settings, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Basic/Language"), language->LanguageName(0));
        }
        language->LoadLanguage(settings);
        language->GetText(QStringLiteral("Sys.OK"));
        language->GetLocale();
    }
    CInitLanguage::ReleaseInstance();

    const CLanguageTable table(file);
    table.Text(QStringLiteral("String/Sys.OK"));
    return 0;
}
