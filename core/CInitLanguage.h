// The process-wide translation of text keys ("Sys.OK", "Tip.Unknown error!"): finds the
// language files in ../Language, picks the configured one and answers lookups. Filled once
// on the user-interface thread before other threads start, read-only afterwards.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

class CIniFile;
class QWidget;

struct LanguageEntry
{
    QString filePath;
    QString language; // Info/Language, the value Basic/Language holds for this file
    QString author;
};

class CInitLanguage
{
public:
    static CInitLanguage* GetInstance();
    static void ReleaseInstance();

    // The folder part of a program path: up to its last "/" (or "\" for such a path).
    static QString FolderOfProgram(const QString& programPath);

    bool Init(const QString& baseFolder);
    void LoadLanguageList();
    void AddLanguageFile(const QString& fileName);
    bool LoadLanguage(const QString& settingsPath);

    QString GetText(const QString& key) const;
    QString GetLanguageFile() const;
    QString GetLanguageFileArg() const;
    QLocale GetLocale() const;
    int CurrentLanguageIndex() const;
    QString LanguageName(int index) const;
    int LanguageCount() const { return m_entries.size(); }
    QString CurrentLanguageName() const { return m_currentName; }

    // Defined in the widget part of the core (vistrel_core_gui).
    void TranslateWindowTitle(QWidget* widget) const;

    virtual ~CInitLanguage();

protected:
    CInitLanguage() = default;
    CInitLanguage(const CInitLanguage&) = delete;
    CInitLanguage& operator=(const CInitLanguage&) = delete;

private:
    QString m_baseFolder;
    QString m_currentName;
    QList<LanguageEntry*> m_entries;
    LanguageEntry* m_current = nullptr;
    CIniFile* m_textFile = nullptr;
};

// Shorthand for CInitLanguage::GetInstance()->GetText(key).
QString Tr(const QString& key);
