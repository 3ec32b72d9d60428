#include "CLanguageTable.h"

#include "TesselLog.h"

#include <QFile>

namespace
{
// Owned by the GUI thread; never freed, so texts taken from it stay valid for the process.
CLanguageTable* g_pLanguageTable = nullptr;
QString g_strLanguagePath;
} // namespace

CLanguageTable::CLanguageTable(const QString& path) : m_strPath(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        qCWarning(lcTessel) << "language file not readable:" << path;
        return;
    }
    Parse(QString::fromUtf8(file.readAll()));
}

void CLanguageTable::Parse(const QString& content)
{
    QString section;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (QString line : lines)
    {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']')))
        {
            section = line;
            section.remove(QLatin1Char('['));
            section.remove(QLatin1Char(']'));
            continue;
        }
        if (!line.contains(QLatin1Char('=')))
            continue;
        const QStringList parts = line.split(QLatin1Char('='));
        m_mapText.insert(section + QLatin1Char('/') + parts.value(0), parts.value(1));
    }
}

QString CLanguageTable::Text(const QString& name) const
{
    return m_mapText.value(name);
}

void CLanguageTable::Load(const QString& path)
{
    if (!g_strLanguagePath.isEmpty() || path.isEmpty())
        return;
    g_strLanguagePath = path;
    g_pLanguageTable = new CLanguageTable(path);
}

const CLanguageTable* CLanguageTable::Instance()
{
    return g_pLanguageTable;
}

QString GetLanguageText(const QString& key)
{
    const CLanguageTable* table = CLanguageTable::Instance();
    if (!table)
        return key;
    const QString text = table->Text(QStringLiteral("String/%1").arg(key));
    return text.isEmpty() ? key : text;
}
