// Copies a folder tree of test files into a temporary folder, the files owner-only as the data store
// keeps them, and reads or writes one such file whole. Every test environment that starts from a
// fixture folder uses these.
#pragma once

#include <QByteArray>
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

// The whole of a file (empty when it cannot be read), and a file written anew.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
} // namespace FixtureTree
