// Helpers of the data store tests: fixture trees copied into temporary folders.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace DataTest
{
inline QString Fixture(const QString& relative)
{
    return QStringLiteral(VISTREL_TEST_FIXTURES) + QStringLiteral("/data/") + relative;
}

// Copies the fixture folder (recursively) into target.
inline bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(to + QLatin1Char('/') + rel);
        else if (!QFile::copy(path, to + QLatin1Char('/') + rel) ||
                 !QFile::setPermissions(to + QLatin1Char('/') + rel,
                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
    }
    return true;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace DataTest
