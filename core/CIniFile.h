// A small read-only reader of INI-style text files: the whole file is loaded once and
// looked up by "Section/key". Used for the window title and for the language files.
#pragma once

#include <QMap>
#include <QString>

class CIniFile
{
public:
    explicit CIniFile(const QString& path);
    ~CIniFile();

    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // The stored value of "Section/key", or the empty text when absent (case-sensitive).
    QString value(const QString& key) const;
    // Stores or replaces a value in memory only; nothing is ever written back to the file.
    void setValue(const QString& key, const QString& value);

private:
    void load();

    QString m_path;
    QMap<QString, QString> m_values;
};
