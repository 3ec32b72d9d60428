#include "core/UserRoot.h"

#include "core/CoreLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

namespace
{
constexpr QFile::Permissions kOwnerFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions kOwnerFolder = kOwnerFile | QFile::ExeOwner | QFile::ExeUser;

bool CopyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to) || !QFile::setPermissions(to, kOwnerFolder))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext())
    {
        const QFileInfo entry(it.next());
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(entry.filePath());
        if (entry.isDir())
        {
            if (!QDir().mkpath(target) || !QFile::setPermissions(target, kOwnerFolder))
                return false;
        }
        else if (!QFile::copy(entry.filePath(), target) || !QFile::setPermissions(target, kOwnerFile))
        {
            return false;
        }
    }
    return true;
}

std::mutex g_resolvedMutex;
QHash<QString, QString> g_resolved; // program folder -> folder in use; under g_resolvedMutex
} // namespace

namespace UserRoot
{
QString Beside(const QString& appDir)
{
    return QDir::cleanPath(QDir(appDir).absoluteFilePath(QStringLiteral("../User")));
}

QString InDataHome(const QString& dataHome)
{
    return QDir::cleanPath(dataHome + QStringLiteral("/Vistrel/User"));
}

bool InstallWritable(const QString& appDir)
{
    const QFileInfo beside(Beside(appDir));
    if (beside.exists())
        return beside.isDir() && beside.isWritable();
    return QFileInfo(beside.absolutePath()).isWritable();
}

QString Resolve(const QString& appDir, bool installWritable, const QString& dataHome)
{
    const QString installed = Beside(appDir);
    if (installWritable)
        return installed;
    const QString own = InDataHome(dataHome);
    if (QFileInfo::exists(own) || !QFileInfo(installed).isDir())
        return own;

    // Copied under a name of this process's own first: only a whole copy becomes the user's folder,
    // and two first starts at once (the single-instance lock is taken later) do not mix their copies.
    const QString part = own + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
    QDir(part).removeRecursively();
    const bool copied = CopyTree(installed, part) && QDir().rename(part, own);
    if (!copied)
    {
        QDir(part).removeRecursively();
        if (QFileInfo(own).isDir())
            return own; // the other start's copy was first
        qCWarning(lcCore) << "cannot copy the installed user folder" << installed << "to" << own
                          << "; the installed one is used";
        return installed;
    }
    qCInfo(lcCore) << "the installation is read-only: user folder" << own << "copied from" << installed;
    return own;
}
} // namespace UserRoot

QString UserRootFor(const QString& appDir)
{
    std::lock_guard<std::mutex> lock(g_resolvedMutex);
    auto it = g_resolved.constFind(appDir);
    if (it != g_resolved.constEnd())
        return it.value();
    const QString folder =
        UserRoot::Resolve(appDir, UserRoot::InstallWritable(appDir),
                          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    g_resolved.insert(appDir, folder);
    return folder;
}
