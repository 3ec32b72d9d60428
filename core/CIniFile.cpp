#include "CIniFile.h"

#include "OutsideFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>
#include <QTextStream>

CIniFile::CIniFile(const QString& path) : m_path(path)
{
    load();
}

CIniFile::~CIniFile() = default;

QString CIniFile::value(const QString& key) const
{
    return m_values.value(key);
}

void CIniFile::setValue(const QString& key, const QString& value)
{
    m_values.insert(key, value);
}

void CIniFile::load()
{
    if (m_path.isEmpty())
        return;
    // Read through the bounded reader: a FIFO, a device or a huge file in the place of a settings or
    // language file gives an empty reader instead of a start-up that never ends.
    QByteArray bytes;
    if (OutsideFile::Read(m_path, OutsideFile::kTextBytes, bytes) != OutsideFile::Status::Ok)
        return;
    QBuffer file(&bytes);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    QString section;
    QString line;
    while (in.readLineInto(&line))
    {
        // Nothing is trimmed: blanks around brackets and "=" are part of names and values,
        // as the files written by hand have always been read.
        if (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']')))
        {
            section = line;
            section.remove(QLatin1Char('['));
            section.remove(QLatin1Char(']'));
            continue;
        }
        if (!line.contains(QLatin1Char('=')))
            continue;
        const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts);
        const QString value = parts.size() > 1 ? parts.at(1) : QString();
        m_values.insert(section + QLatin1Char('/') + parts.at(0), value);
    }
}
