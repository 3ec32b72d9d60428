// A list of folder paths with a small XML file of its own ("DrivesInfo").
#pragma once

#include <QString>
#include <QStringList>

class XMLDrivesInfo
{
public:
    int Load(const char* path);
    int Save(const char* path) const;
    bool AddDrive(const QString& path);
    bool HasDrive(const QString& path) const { return m_paths.contains(path); }
    void RemoveDrive(const QString& path) { m_paths.removeOne(path); }
    int FirstDrive(QString& out);
    int NextDrive(QString& out);
    void Clear()
    {
        m_paths.clear();
        m_cursor = -1;
    }
    int Count() const { return m_paths.size(); }

private:
    QStringList m_paths;
    int m_cursor = -1;
};
