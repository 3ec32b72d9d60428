/*
 * Serves interface texts from one process-wide table and falls back to the key when no text is
 * found. Load must run before the first lookup that is to find a text.
 */
#include "CLanguageTable.h"

#include "TesselLog.h"

#include <QFileInfo>

namespace
{
// Owned by the GUI thread; never freed, so texts taken from it stay valid for the process.
CLanguageTable* g_pLanguageTable = nullptr;
QString g_strLanguagePath;
} // namespace

CLanguageTable::CLanguageTable(const QString& path) : m_strPath(path), m_file(path)
{
    if (!QFileInfo(path).isReadable())
        qCWarning(lcTessel) << "language file not readable:" << path;
}

QString CLanguageTable::Text(const QString& name) const
{
    return m_file.value(name);
}

void CLanguageTable::Load(const QString& path)
{
    // The first non-empty path wins, and it counts as loaded even when the constructor found the
    // file unreadable, so a later call cannot replace it.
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
    // The key Tessel.Stop is looked up as String/Tessel.Stop.
    const QString text = table->Text(QStringLiteral("String/%1").arg(key));
    return text.isEmpty() ? key : text;
}
