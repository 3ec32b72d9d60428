#include "core/UserRoot.h"

#include "core/AtomicSave.h"
#include "core/CoreLog.h"
#include "core/UserName.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <mutex>

#include <cerrno>
#include <climits>
#include <cstddef>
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

// The files saved atomically in the tree, by folder, as joined to it: the global settings in the root;
// each user's settings, records and layouts in the user's folder; the e-map document in its "maps"
// folder.
const char* const kRootFiles[] = {"/Config.ini"};
const char* const kUserFiles[] = {
    "/Config.ini",        "/userinfo.xml", "/userlist.xml",     "/data.xml",   "/alarmlink.xml",
    "/MonitorScheme.xml", "/backup.xml",   "/backupPeriod.xml", "/TVWall.xml", "/preview.xml"};
const char* const kMapsFiles[] = {"/map.info"};
const char kMapsFolder[] = "maps";

template <std::size_t N> int RemoveTemporariesIn(const QString& folder, const char* const (&dataFiles)[N])
{
    int removed = 0;
    // Regular files only (the temporaries are hidden); removing one unlinks the name, so even an entry
    // turned into a link since the listing takes nothing else with it.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
    {
        const QString name = entry.fileName();
        for (const char* dataFile : dataFiles)
        {
            if (!AtomicSave::IsTemporaryOf(name, QLatin1String(dataFile + 1))) // the name past its "/"
                continue;
            if (QFile::remove(entry.filePath()))
            {
                ++removed;
                qCInfo(lcCore) << "removed the temporary of a save that did not finish:" << entry.filePath();
            }
            break;
        }
    }
    return removed;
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

int RemoveStaleSaveTemporaries(const QString& root, const QStringList& userFolders)
{
    const QFileInfo rootInfo(root);
    if (rootInfo.isSymLink() || !rootInfo.isDir())
        return 0;
    int removed = RemoveTemporariesIn(root, kRootFiles);
    QSet<QString> done;
    for (const QString& folder : userFolders)
    {
        // The names come from a file: one that is no plain folder name never leads out of the root.
        if (!IsValidUserName(folder) || done.contains(folder))
            continue;
        done.insert(folder);
        const QFileInfo user(root + QLatin1Char('/') + folder);
        if (!user.isDir() || user.isSymLink())
            continue;
        removed += RemoveTemporariesIn(user.filePath(), kUserFiles);
        const QFileInfo maps(user.filePath() + QLatin1Char('/') + QLatin1String(kMapsFolder));
        if (maps.isDir() && !maps.isSymLink())
            removed += RemoveTemporariesIn(maps.filePath(), kMapsFiles);
    }
    return removed;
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
