#include "app/Startup.h"

#include "app/AppLog.h"
#include "app/CrashDump.h"
#include "app/QuitSignals.h"
#include "app/VistrelVersion.h"
#include "core/CUserTreeLock.h"
#include "core/LeftThreads.h"
#include "core/OutsideFile.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "core/UserRoot.h"
#include "core/Utility.h"
#include "data/CSettingsCopyFolder.h"
#include "data/CUserListXml.h"
#include "data/SystemSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <QMetaEnum>
#include <QProcess>
#include <QSettings>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>

const char kAutoArgument[] = "-Auto";
const char kStyleSheetFile[] = "../Resources/Style.conf";

QString VistrelVersion()
{
    return QStringLiteral(VISTREL_VERSION_TEXT);
}

QString ProgramPath(const char* argv0)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!self.isEmpty())
    {
        return self;
    }
    return argv0 ? QString::fromLocal8Bit(argv0) : QString();
}

QString BaseFolderOf(const QString& programPath)
{
    const qsizetype slash = programPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? programPath : programPath.left(slash);
}

void ApplyDefaultLogRules()
{
    // Rules from the environment are applied after these, so they can switch debug lines on.
    QLoggingCategory::setFilterRules(QStringLiteral("vistrel.*.debug=false"));
}

QString GlobalSettingsPath(const QString& baseFolder)
{
    return UserRootFor(baseFolder) + QStringLiteral("/Config.ini");
}

QString ShownTitle(const QString& title)
{
    return ShownText::Line(title);
}

bool IsAutoRestart(const QStringList& arguments)
{
    return arguments.size() >= 2 && arguments.at(1) == QLatin1String(kAutoArgument);
}

QString ApplicationStyleSheet(const QString& appDir)
{
    QByteArray bytes;
    OutsideFile::Read(QDir(appDir).filePath(QLatin1String(kStyleSheetFile)), OutsideFile::kTextBytes, bytes);
    QString style = QString::fromUtf8(bytes);
    QString resources;
    QDir dir(appDir);
    if (dir.cd(QStringLiteral("../Resources/")))
    {
        resources = dir.absolutePath();
    }
    style.replace(QStringLiteral("../Resources"), resources, Qt::CaseSensitive);
    return style;
}

QString LoginStyleSheet(const QString& appDir)
{
    return QStringLiteral("QDialog#LoginDialog{background-image:url(%1/../Resources/loginDlg_back.png);}")
        .arg(appDir);
}

QPalette ApplicationPalette(const QString& appDir)
{
    QPalette palette;
    const QString file = QDir(appDir).filePath(QStringLiteral("../Resources/OEMStyle.conf"));
    // QSettings reads the whole file: a missing one, or one too large or not a regular file, keeps
    // the default palette.
    if (OutsideFile::Check(file, OutsideFile::kTextBytes) != OutsideFile::Status::Ok)
    {
        return palette;
    }
    QSettings skin(file, QSettings::IniFormat);
    skin.beginGroup(QStringLiteral("PALETTE"));
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const QLatin1String disabled("Disabled");
    // Every state first, then the disabled one, which keys sort before the rest.
    for (const bool onlyDisabled : {false, true})
    {
        for (const QString& key : skin.allKeys())
        {
            if (key.startsWith(disabled) != onlyDisabled)
            {
                continue;
            }
            const QByteArray name = (onlyDisabled ? key.mid(disabled.size()) : key).toLatin1();
            bool known = false;
            const int role = roles.keyToValue(name.constData(), &known);
            if (!known)
            {
                continue;
            }
            const QColor color = QColor::fromRgb(ParseColorTriple(skin.value(key).toString()));
            if (onlyDisabled)
            {
                palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), color);
            }
            else
            {
                palette.setColor(QPalette::ColorRole(role), color);
            }
        }
    }
    return palette;
}

bool RestartIfAsked(int exitCode, const QString& program)
{
    if (exitCode != kRestartExitCode || QuitSignals::AskedSignal() != 0)
    {
        return false;
    }
    // Not waited for (this process ends right after), but kept in this process's session and
    // process group: the terminal or script that started the client still reaches the copy, and
    // Ctrl+C there stops it as it stopped the first.
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(kAutoArgument), nullptr};
    pid_t pid = 0;
    return !path.isEmpty() && ::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) == 0;
}

int EndOfRun(int exitCode, const QString& program)
{
    if (exitCode != kRestartExitCode)
    {
        return exitCode;
    }
    if (const int asked = QuitSignals::AskedSignal())
    {
        qCInfo(lcApp) << "no restart: quit asked by signal" << asked << "while closing";
        return 0;
    }
    const bool started = RestartIfAsked(exitCode, program);
    qCInfo(lcApp) << "restart" << program << (started ? "started" : "failed");
    return exitCode;
}

int EndProcess(int status)
{
    if (!LeftThreads::Any())
    {
        return status;
    }
    qCInfo(lcApp).noquote() << QStringLiteral(
                                   "threads were left waiting (%1 by a stop, %2 calls inside plugins "
                                   "at their close): the process ends with status %3 without its "
                                   "static clean-up")
                                   .arg(LeftThreads::Noted())
                                   .arg(LeftThreads::InsidePlugins())
                                   .arg(status);
    std::fflush(nullptr);
    ::_exit(status);
}

QString CrashDumpPath(const QString& userRoot)
{
    return QDir::cleanPath(userRoot + QLatin1Char('/') + QLatin1String(kCrashDumpFile));
}

namespace
{
// The folders of the users the tree holds: the administrator's, and those of the users of the
// administrator's list, which the user page keeps, as the login names them. A list that does not
// read names only the users read before the fault.
QStringList ListedUserFolders(const QString& userRoot)
{
    const QString admin = QString::fromLatin1(kAdminUserName);
    QStringList folders{admin};
    CUserListXml list;
    list.LoadFile(
        (userRoot + QLatin1Char('/') + admin + QStringLiteral("/userlist.xml")).toUtf8().constData());
    UserListEntry entry;
    for (int rc = list.GetFirstUser(entry); rc == 0; rc = list.GetNextUser(entry))
        folders << TextOfField(entry.UserName, sizeof entry.UserName).toLower();
    return folders;
}
} // namespace

int CleanUserTreeAtStart(CUserTreeLock& tree)
{
    // Every private folder of a settings save is held by its process while it exists, whoever
    // shares the tree: those of ended processes go whatever the tree's other holders.
    CSettingsCopyFolder::RemoveLeft();
    int removed = -1;
    if (tree.TryLockAlone())
        removed = UserRoot::RemoveStaleSaveTemporaries(tree.Root(), ListedUserFolders(tree.Root()));
    else
        qCInfo(lcApp) << "the user tree is left as it is: another instance uses it";
    if (!tree.LockShared(kWaitUserTreeMs))
        qCWarning(lcApp) << "the user tree" << tree.Root()
                         << "is not held: a later start cannot see this instance";
    return removed;
}
