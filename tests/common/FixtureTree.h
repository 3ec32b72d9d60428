// Copies a folder tree of test files into a temporary folder, the files owner-only as the data store
// keeps them. Every test environment that starts from a fixture folder uses this one copy.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace FixtureTree
{
inline bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
        {
            QDir().mkpath(target);
        }
        else if (!QFile::copy(path, target) ||
                 !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        {
            return false;
        }
    }
    return true;
}
} // namespace FixtureTree
