// Helpers of the data store tests: fixture trees copied into temporary folders.
#pragma once

#include "tests/common/FixtureTree.h"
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

using FixtureTree::CopyTree;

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
