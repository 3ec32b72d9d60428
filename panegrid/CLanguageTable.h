// Tessel's own text table, read from the host's language file. The library links no host library,
// so the host's INI reader (core/CIniFile) is compiled into it from the same source rather than
// copied. One table per process, loaded at most once.
#pragma once

#include "core/CIniFile.h"

#include <QString>

class CLanguageTable
{
public:
    explicit CLanguageTable(const QString& path);

    // The text of "section/key", empty when missing.
    QString Text(const QString& name) const;
    const QString& Path() const { return m_strPath; }

    // Loads the process-wide table from `path` unless one has been loaded before.
    static void Load(const QString& path);
    static const CLanguageTable* Instance();

private:
    QString m_strPath;
    CIniFile m_file;
};

// The text of `key` in the section "String"; the key itself when there is no table or no text.
QString GetLanguageText(const QString& key);
