/*
 * Lists the language files beside the program, loads the one named in the settings and answers
 * text lookups from it through one shared instance. Init must come before LoadLanguage, which
 * picks only from the entries Init collected. Until a language is loaded, lookups hand back the
 * key itself. The entries and the loaded text file belong to the instance; m_current only points
 * at one of the entries.
 */
#include "CInitLanguage.h"

#include "CIniFile.h"
#include "CoreLog.h"
#include "OutsideFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace
{
CInitLanguage* g_language = nullptr;
}

CInitLanguage* CInitLanguage::GetInstance()
{
    // Created by main before any other thread exists; no lock on purpose.
    if (!g_language)
        g_language = new CInitLanguage();
    return g_language;
}

void CInitLanguage::ReleaseInstance()
{
    // Clearing the pointer lets a later GetInstance build a new instance, which starts without
    // entries or texts. Pointers obtained earlier are invalid from here on.
    delete g_language;
    g_language = nullptr;
}

QString CInitLanguage::FolderOfProgram(const QString& programPath)
{
    const qsizetype slash = programPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = programPath.lastIndexOf(QLatin1Char('\\'));
    // The later of the two separators ends the folder: "/opt/app/bin/prog" gives "/opt/app/bin",
    // "/prog" gives "/", and a bare "prog" gives the empty text.
    const qsizetype cut = qMax(slash, backslash);
    if (cut < 0)
        return QString();
    if (cut == 0)
        return programPath.left(1); // a program in the root folder
    return programPath.left(cut);
}

CInitLanguage::~CInitLanguage()
{
    qDeleteAll(m_entries);
    m_entries.clear();
    m_current = nullptr;
    delete m_textFile;
    m_textFile = nullptr;
}

bool CInitLanguage::Init(const QString& baseFolder)
{
    // A missing language folder is no failure: the list stays empty and Init still returns true.
    // Entries are appended without clearing the list, so call this once.
    m_baseFolder = baseFolder.isEmpty() ? QCoreApplication::applicationDirPath() : baseFolder;
    LoadLanguageList();
    return true;
}

void CInitLanguage::LoadLanguageList()
{
    QDir dir(m_baseFolder);
    if (!dir.cd(QStringLiteral("../Language")))
        return;
    // The files come unsorted, so an index into the list follows the folder's own order and should
    // not be stored as a lasting name for a language.
    const QStringList names = dir.entryList(QStringList() << QStringLiteral("*ini"),
                                            QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& name : names)
        AddLanguageFile(name);
}

void CInitLanguage::AddLanguageFile(const QString& fileName)
{
    const QString path = QDir::cleanPath(m_baseFolder + QStringLiteral("/../Language/%1").arg(fileName));
    // QSettings reads the whole file; one that is too large or not a regular file is passed over.
    const OutsideFile::Status status = OutsideFile::Check(path, OutsideFile::kTextBytes);
    if (status != OutsideFile::Status::Ok)
    {
        qCWarning(lcCore) << "language file" << path << "passed over as" << OutsideFile::Describe(status);
        return;
    }
    QSettings ini(path, QSettings::IniFormat);
    const QString language = ini.value(QStringLiteral("Info/Language")).toString();
    const QString author = ini.value(QStringLiteral("Info/Author")).toString();
    // The name is what LoadLanguage searches by, so a file without one is not listed.
    if (language.isEmpty())
        return;
    m_entries.append(new LanguageEntry{path, language, author});
}

bool CInitLanguage::LoadLanguage(const QString& settingsPath)
{
    QString path = settingsPath;
    if (path.isEmpty())
        path =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../User/Config.ini"));
    QString wanted;
    {
        CIniFile settings(path);
        // A missing settings file or key gives the empty text, which matches no entry because
        // unnamed files are never listed. CIniFile trims nothing, so "Language= Russian" looks for
        // a name with a leading blank and finds none.
        wanted = settings.value(QStringLiteral("Basic/Language"));
    }
    // A name that matches no file changes nothing: the name and the texts in use stay a pair.
    for (LanguageEntry* entry : std::as_const(m_entries))
    {
        if (entry->language == wanted)
        {
            m_current = entry;
            m_currentName = wanted;
            delete m_textFile;
            m_textFile = new CIniFile(entry->filePath);
            return true;
        }
    }
    qCWarning(lcCore) << "no language file for" << wanted;
    return false;
}

QString CInitLanguage::GetText(const QString& key) const
{
    if (!m_textFile)
        return key;
    const QString text = m_textFile->value(QStringLiteral("String/%1").arg(key));
    // An entry present but empty is treated like a missing one: the key is shown instead of a
    // blank.
    return text.isEmpty() ? key : text;
}

QString CInitLanguage::GetLanguageFile() const
{
    return m_current ? m_current->filePath : QString();
}

QString CInitLanguage::GetLanguageFileArg() const
{
    return GetLanguageFile();
}

QLocale CInitLanguage::GetLocale() const
{
    // These spellings must equal the Info/Language names exactly, case included. Any other name,
    // or none loaded yet, gets US English.
    const QString& n = m_currentName;
    if (n == QLatin1String("Chinese"))
        return QLocale(QLocale::Chinese, QLocale::China);
    if (n == QLatin1String("TradChinese"))
        return QLocale(QLocale::Chinese, QLocale::Taiwan);
    if (n == QLatin1String("FRANCAIS"))
        return QLocale(QLocale::French, QLocale::France);
    if (n == QLatin1String("Polan"))
        return QLocale(QLocale::Polish, QLocale::Poland);
    if (n == QLatin1String("Russian"))
        return QLocale(QLocale::Russian, QLocale::Russia);
    if (n == QLatin1String("Spanish"))
        return QLocale(QLocale::Spanish, QLocale::Spain);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

int CInitLanguage::CurrentLanguageIndex() const
{
    for (int i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries.at(i)->language == m_currentName)
            return i;
    }
    // Index 0 also stands for "no match", even when the list is empty; LanguageName then returns
    // the empty text for it.
    return 0;
}

QString CInitLanguage::LanguageName(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return QString();
    return m_entries.at(index)->language;
}

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->GetText(key);
}
