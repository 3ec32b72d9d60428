#include "core/UserRoot.h"

#include "core/CoreLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#include <cerrno>
#include <climits>
#include <signal.h>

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

bool IsEmptyFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() &&
           QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool ProcessExists(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A start killed while copying leaves "<own>.part-<pid>"; nobody finishes it once that process is
// gone. Copies of starts still running are theirs.
void RemoveStaleCopies(const QString& own)
{
    const QFileInfo info(own);
    const QString prefix = info.fileName() + QStringLiteral(".part-");
    const QFileInfoList entries =
        info.dir().entryInfoList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                 QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
    {
        bool ok = false;
        const qint64 pid = entry.fileName().mid(prefix.size()).toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid() || ProcessExists(pid))
            continue;
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (removed)
            qCInfo(lcCore) << "removed the unfinished copy" << entry.filePath() << "of an ended start";
    }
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

QString DataHome()
{
    // Only an absolute XDG_DATA_HOME counts; a relative one would depend on the working folder.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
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
    RemoveStaleCopies(own);
    // An empty folder in its place (made by hand, or by a tool) holds no settings: the copy goes there.
    const bool emptyOwn = IsEmptyFolder(own);
    if ((QFileInfo::exists(own) && !emptyOwn) || !QFileInfo(installed).isDir())
        return own;

    // Copied under a name of this process's own first: only a whole copy becomes the user's folder,
    // and two first starts at once (the single-instance lock is taken later) do not mix their copies.
    const QString part = own + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
    QDir(part).removeRecursively();
    bool copied = CopyTree(installed, part);
    if (copied && emptyOwn)
        QDir().rmdir(own); // only while still empty
    copied = copied && QDir().rename(part, own);
    if (!copied)
    {
        QDir(part).removeRecursively();
        if (QFileInfo(own).isDir() && !IsEmptyFolder(own))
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
        UserRoot::Resolve(appDir, UserRoot::InstallWritable(appDir), UserRoot::DataHome());
    g_resolved.insert(appDir, folder);
    return folder;
}

void SetUserRootFor(const QString& appDir, const QString& folder)
{
    std::lock_guard<std::mutex> lock(g_resolvedMutex);
    g_resolved.insert(appDir, QDir::cleanPath(QDir(folder).absolutePath()));
}
