// A SQLite connection that lives exactly as long as this object, on the thread that made it.
// Worker threads use one each, since a Qt connection must stay on the thread that opened it.
#pragma once

#include <QSqlDatabase>
#include <QString>

class CSqlConnection
{
public:
    // Adds a uniquely named "QSQLITE" connection to filePath and opens it. An empty path is
    // refused (it would open a private temporary database).
    CSqlConnection(const QString& baseName, const QString& filePath);
    ~CSqlConnection();

    CSqlConnection(const CSqlConnection&) = delete;
    CSqlConnection& operator=(const CSqlConnection&) = delete;

    bool IsOpen() const { return m_open; }
    QString Name() const { return m_name; }

    // Opens an added connection to filePath under name; false for an empty path.
    static bool OpenNamed(const QString& name, const QString& filePath);
    // Closes and removes a connection by name (no query of it may still exist).
    static void CloseNamed(const QString& name);

private:
    QString m_name;
    bool m_open = false;
};
