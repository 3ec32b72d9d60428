// Tessel's own text table, read from the host's language file so that the library needs nothing
// of the host's readers. One table per process, loaded at most once.
#pragma once

#include <QMap>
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
    void Parse(const QString& content);

    QString m_strPath;
    QMap<QString, QString> m_mapText;
};

// The text of `key` in the section "String"; the key itself when there is no table or no text.
QString GetLanguageText(const QString& key);
