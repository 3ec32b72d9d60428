#include "CSqlConnection.h"

#include "SqlHelpers.h"

#include <QSqlError>

CSqlConnection::CSqlConnection(const QString& baseName, const QString& filePath)
    : m_name(UniqueConnectionName(baseName))
{
    m_open = OpenNamed(m_name, filePath);
}

CSqlConnection::~CSqlConnection()
{
    CloseNamed(m_name);
}

bool CSqlConnection::OpenNamed(const QString& name, const QString& filePath)
{
    QSqlDatabase db = QSqlDatabase::contains(name)
                          ? QSqlDatabase::database(name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (db.isOpen())
        db.close(); // opened again (a later login): start from the given file
    if (filePath.isEmpty())
        return false;
    db.setDatabaseName(filePath);
    // Another thread may be writing to the same file: wait for its lock instead of failing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
    {
        qCWarning(lcSqlite) << "cannot open database" << filePath << db.lastError().text();
        return false;
    }
    return true;
}

void CSqlConnection::CloseNamed(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
