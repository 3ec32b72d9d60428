// Start-up helpers: base folder, restart argument, application style sheet, instance lock, and
// the DDNS settings read at start-up.
#include "app/Startup.h"
#include "app/CInstanceLock.h"
#include "app/QuitSignals.h"
#include "core/AtomicSave.h"
#include "core/CIniFile.h"
#include "core/CInitLanguage.h"
#include "core/CUserTreeLock.h"
#include "core/PasswordCipher.h"
#include "data/IniFile.h"
#include "data/XmlFile.h"
#include "device/bus/CDdnsClient.h"
#include "tests/common/BoundedChild.h"
#include "tests/common/ScopedVariable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPalette>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The clean-up at start removes what ended processes left in the temporary folder: the tests keep to
// one of their own, away from the saves of other programs on the machine.
class OwnTemporaryFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_folder->isValid());
        m_variable = std::make_unique<ScopedVariable>("TMPDIR", QFile::encodeName(m_folder->path()));
    }
    void TearDown() override
    {
        m_variable.reset();
        m_folder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScopedVariable> m_variable;
};
[[maybe_unused]] ::testing::Environment* const g_ownTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new OwnTemporaryFolder);

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct FolderCase
{
    const char* program;
    const char* base;
};

class BaseFolderTest : public ::testing::TestWithParam<FolderCase>
{
};

struct ArgumentsCase
{
    QStringList arguments;
    bool autoRestart;
};

class AutoRestartTest : public ::testing::TestWithParam<ArgumentsCase>
{
};
} // namespace

TEST_P(BaseFolderTest, CutAtLastSlash)
{
    EXPECT_EQ(BaseFolderOf(QString::fromUtf8(GetParam().program)), QString::fromUtf8(GetParam().base));
}

INSTANTIATE_TEST_SUITE_P(Paths, BaseFolderTest,
                         ::testing::Values(FolderCase{"/opt/vistrel/bin/Vistrel", "/opt/vistrel/bin"},
                                           FolderCase{"Vistrel", "Vistrel"}, FolderCase{"./Vistrel", "."},
                                           FolderCase{"/Vistrel", ""},
                                           FolderCase{"/a b/ü/Vistrel", "/a b/ü"}));

TEST_P(AutoRestartTest, OnlyExactFirstArgument)
{
    EXPECT_EQ(IsAutoRestart(GetParam().arguments), GetParam().autoRestart)
        << GetParam().arguments.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, AutoRestartTest,
    ::testing::Values(ArgumentsCase{{"Vistrel"}, false}, ArgumentsCase{{"Vistrel", "-Auto"}, true},
                      ArgumentsCase{{"Vistrel", "-auto"}, false}, ArgumentsCase{{"Vistrel", "-AUTO"}, false},
                      ArgumentsCase{{"Vistrel", "-Auto "}, false},
                      ArgumentsCase{{"Vistrel", "x", "-Auto"}, false},
                      ArgumentsCase{{"Vistrel", "-Auto", "x"}, true}, ArgumentsCase{{}, false}));

TEST(StartupTest, ProgramPathIsTheRunningExecutable)
{
    const QString path = ProgramPath("ignored");
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
    EXPECT_TRUE(QFileInfo(path).isExecutable());
}

TEST(StartupTest, DebugLinesAreOffByDefaultWarningsStay)
{
    QLoggingCategory media("vistrel.media");
    QLoggingCategory tessel("vistrel.tessel");
    ApplyDefaultLogRules();
    EXPECT_FALSE(media.isDebugEnabled());
    EXPECT_FALSE(tessel.isDebugEnabled());
    EXPECT_TRUE(media.isInfoEnabled());
    EXPECT_TRUE(media.isWarningEnabled());
    QLoggingCategory::setFilterRules(QString());
}

TEST(StartupTest, PaletteTakesTheSkinColoursAndKeepsTheRest)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    const QString appDir = dir.path() + "/bin";
    const QPalette qtOwn;
    EXPECT_EQ(ApplicationPalette(appDir), qtOwn); // no skin file
    WriteFile(dir.path() + "/Resources/OEMStyle.conf", "[PALETTE]\nWindow=26:31:36\nText=230:236:241\n"
                                                       "DisabledText=86:96:106\nNoSuchRole=1:2:3\n");
    const QPalette skin = ApplicationPalette(appDir);
    EXPECT_EQ(skin.color(QPalette::Active, QPalette::Window), QColor(26, 31, 36));
    EXPECT_EQ(skin.color(QPalette::Inactive, QPalette::Window), QColor(26, 31, 36));
    EXPECT_EQ(skin.color(QPalette::Disabled, QPalette::Window), QColor(26, 31, 36));
    EXPECT_EQ(skin.color(QPalette::Active, QPalette::Text), QColor(230, 236, 241));
    EXPECT_EQ(skin.color(QPalette::Disabled, QPalette::Text), QColor(86, 96, 106));
    EXPECT_EQ(skin.color(QPalette::Active, QPalette::Link), qtOwn.color(QPalette::Active, QPalette::Link));
}

TEST(StartupTest, StyleSheetNamesResourcesAbsolutely)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    const QString appDir = dir.path() + "/bin";
    EXPECT_EQ(ApplicationStyleSheet(appDir), QString()); // no file, no folder

    WriteFile(dir.path() + "/Resources/Style.conf",
              "QWidget{background-image:url(../Resources/back.png);}QLabel{image:url(../resources/x.png);}");
    const QString resources = QDir(dir.path() + "/Resources").absolutePath();
    EXPECT_EQ(ApplicationStyleSheet(appDir), QString("QWidget{background-image:url(%1/back.png);}"
                                                     "QLabel{image:url(../resources/x.png);}")
                                                 .arg(resources));
    // A writable installation keeps its settings beside the program folder.
    EXPECT_EQ(GlobalSettingsPath(appDir), QDir(dir.path()).absolutePath() + "/User/Config.ini");
    EXPECT_EQ(LoginStyleSheet("/opt/bin"),
              QString("QDialog#LoginDialog{background-image:url(/opt/bin/../Resources/loginDlg_back.png);}"));
}

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    QTemporaryDir dir;
    CInstanceLock first("/opt/a/Vistrel", dir.path());
    CInstanceLock second("/opt/a/Vistrel", dir.path());
    CInstanceLock otherProgram("/opt/b/Vistrel", dir.path());
    ASSERT_TRUE(first.TryLock());
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.IsLocked());
    EXPECT_TRUE(second.IsBusy());
    EXPECT_TRUE(otherProgram.TryLock()); // another installation is another program
    first.Unlock();
    EXPECT_TRUE(second.TryLock());
    EXPECT_FALSE(second.IsBusy());
    EXPECT_EQ(first.FilePath(), second.FilePath());
    EXPECT_NE(first.FilePath(), otherProgram.FilePath());
}

TEST(InstanceLockTest, UnusableLockFileIsNotAnotherInstance)
{
    QTemporaryDir dir;
    CInstanceLock lock("/opt/a/Vistrel", dir.path() + "/no/such/folder");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_FALSE(lock.IsBusy());
    EXPECT_FALSE(lock.WaitLock(20000)); // gives up at once: nobody will free it
}

TEST(InstanceLockTest, WaitEndsWhenTheHolderLetsGo)
{
    QTemporaryDir dir;
    CInstanceLock holder("/opt/a/Vistrel", dir.path());
    CInstanceLock waiter("/opt/a/Vistrel", dir.path());
    ASSERT_TRUE(holder.TryLock());
    EXPECT_FALSE(waiter.WaitLock(0));
    auto waiting = std::async(std::launch::async, [&] { return waiter.WaitLock(20000); });
    holder.Unlock();
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(waiter.IsLocked());
}

TEST(InstanceLockTest, LockOfAnEndedProcessIsFree)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        CInstanceLock lock("/opt/a/Vistrel", folder);
        const char ok = lock.TryLock() ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        _exit(0); // ends without unlocking, as a crash would
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(ready[1]);
    CInstanceLock next("/opt/a/Vistrel", folder);
    EXPECT_TRUE(next.TryLock());
}

TEST(DdnsSettingsTest, ReadsTheGlobalFileWithoutDefaults)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("bin");
    const QString appDir = dir.path() + "/bin";
    CDdnsClient* client = CDdnsClient::GetInstance();
    EXPECT_EQ(client, CDdnsClient::GetInstance());
    EXPECT_EQ(client->LoadSettings(appDir), 0); // no ../User

    QDir(dir.path()).mkpath("User");
    WriteFile(dir.path() + "/User/Config.ini", "[DDNS]\nServerIP=ddns.example\nLoginName=op\n");
    EXPECT_EQ(client->LoadSettings(appDir), 1);
    EXPECT_EQ(client->ServerIP(), QString("ddns.example"));
    EXPECT_EQ(client->LoginName(), QString("op"));
    EXPECT_EQ(client->LoginPwd(), QString());
    EXPECT_EQ(client->ServerPort(), 0);

    // Texts are cut to their fields without splitting a character.
    const QString longName = QString(40, QChar(0x00E9)); // 80 bytes of UTF-8
    WriteFile(dir.path() + "/User/Config.ini", "[DDNS]\nServerIP=" + QByteArray(600, 'a') +
                                                   "\nLoginName=" + longName.toUtf8() +
                                                   "\nLoginPwd=secret\nServerPort=7070\n");
    EXPECT_EQ(client->LoadSettings(appDir), 1);
    EXPECT_EQ(client->ServerIP(), QString(CDdnsClient::kServerIpSize - 1, 'a'));
    EXPECT_EQ(client->LoginName(), QString(31, QChar(0x00E9)));
    EXPECT_EQ(client->LoginPwd(), QString("secret"));
    EXPECT_EQ(client->ServerPort(), 7070);
}

// Every file read before the login window shows, in the place of which a FIFO stands: the readers
// run in a copy of the test process that must answer within the bound, and each gives what a
// missing file gives.
TEST(StartupTest, StartUpReadersNeverWaitOnAFifo)
{
    for (const char* relative : {"User/Config.ini", "Resources/Style.conf", "Resources/OEMStyle.conf"})
    {
        SCOPED_TRACE(relative);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("bin");
        QDir(dir.path()).mkpath("User");
        QDir(dir.path()).mkpath("Resources");
        const QString appDir = dir.path() + "/bin";
        ASSERT_EQ(mkfifo(QFile::encodeName(dir.path() + '/' + relative).constData(), 0600), 0);
        const QString settings = GlobalSettingsPath(appDir);
        const std::optional<std::string> answer = BoundedChild::Run(
            [&]
            {
                CInitLanguage::GetInstance()->Init(appDir);
                CInitLanguage::GetInstance()->LoadLanguage(settings);
                const QString title = CIniFile(settings).value("Basic/Title");
                LoadPasswordKey(settings);
                CDdnsClient::GetInstance()->LoadSettings(appDir);
                const bool plain =
                    ApplicationPalette(appDir) == QPalette() && ApplicationStyleSheet(appDir).isEmpty();
                return title.toStdString() + (plain ? "plain" : "styled");
            },
            60000);
        ASSERT_TRUE(answer.has_value()) << "the start-up waited";
        EXPECT_EQ(*answer, "plain");
    }
}

TEST(RestartTest, OnlyExitCode773StartsACopyWithAuto)
{
    QTemporaryDir dir;
    const QString script = dir.path() + "/fake-vistrel";
    // The stand-in program records its process group and session and its arguments, then renames
    // the record so that the test never reads it half-written.
    WriteFile(script, "#!/bin/sh\nd=$(dirname \"$0\")\ncut -d' ' -f5,6 /proc/$$/stat > \"$d/ids\"\n"
                      "printf '%s|' \"$@\" > \"$d/args.part\"\nmv \"$d/args.part\" \"$d/args\"\n");
    QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    for (int code : {0, 1, 772, 774, -773})
    {
        EXPECT_FALSE(RestartIfAsked(code, script)) << code;
    }
    ASSERT_TRUE(RestartIfAsked(773, script));
    const QString record = dir.path() + "/args";
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(record) && !deadline.hasExpired())
    {
        QThread::msleep(20);
    }
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("-Auto|"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/args.part"));
    // The copy stays where the terminal that started the client reaches it, to stop it.
    QFile ids(dir.path() + "/ids");
    ASSERT_TRUE(ids.open(QIODevice::ReadOnly));
    EXPECT_EQ(ids.readAll().trimmed(), QByteArray::number(getpgrp()) + ' ' + QByteArray::number(getsid(0)));
}

// A log-out's close that a quit signal meets (a desktop log-out, a shut-down, Ctrl+C) ends the
// client with status 0 and starts no copy. In a copy of the test process: the signals' handlers stay
// until the process ends.
TEST(RestartTest, AQuitSignalWhileClosingDropsTheRestart)
{
    QTemporaryDir dir;
    const QString script = dir.path() + "/fake-vistrel";
    WriteFile(script, "#!/bin/sh\n: > \"$(dirname \"$0\")/started\"\n");
    QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::optional<std::string> answer = BoundedChild::Run(
        [&script]
        {
            if (!QuitSignals::Install())
                return std::string("no handlers");
            std::raise(SIGTERM); // handled before raise returns
            return std::to_string(EndOfRun(773, script)) + ' ' + (RestartIfAsked(773, script) ? "1" : "0") +
                   ' ' + std::to_string(EndOfRun(1, script));
        },
        60000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "0 0 1");
}

TEST(StartupTest, CrashDumpGoesToTheUserTreeInUse)
{
    EXPECT_EQ(CrashDumpPath(QStringLiteral("/opt/vistrel/User")),
              QStringLiteral("/opt/vistrel/User/Test.dmp"));
    EXPECT_EQ(CrashDumpPath(QStringLiteral("/home/op/.local/share/Vistrel/User/")),
              QStringLiteral("/home/op/.local/share/Vistrel/User/Test.dmp"));
}

namespace
{
// The temporaries a save of file leaves in folder: ".<file>.vistrel-save-" and six letters or digits.
QStringList SaveTemporariesIn(const QString& folder, const QString& file = QStringLiteral("Config.ini"))
{
    const QRegularExpression temporary(
        QStringLiteral("^\\.%1\\.vistrel-save-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(file)));
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(temporary);
}

// In a forked copy: the kernel kills the copy at the first rename made through a folder's descriptor,
// the moment a save has written its temporary in full and would put it in the place of the file
// (renames by path, as of the temporaries Qt makes outside the tree, go through). 0 when the save
// finished all the same, 3 when the kill cannot be arranged here; else how the copy ended.
int SaveKilledBeforeItsRename(const std::function<void()>& save)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        // The low word of the first argument, the folder's descriptor.
        constexpr std::uint32_t kFirstArgLow =
            offsetof(seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_renameat
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 1, 0),
#else
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
#endif
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 2),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgLow),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(AT_FDCWD), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        };
        sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(3);
        save();
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int SettingsSaveKilledBeforeItsRename(const QString& settingsPath, const QByteArray& value)
{
    return SaveKilledBeforeItsRename(
        [&]
        {
            auto ini = IniFile::Open(settingsPath);
            ini->setValue(QStringLiteral("Big/Value"), QString::fromLatin1(value));
            IniFile::Finish(*ini, true);
        });
}
} // namespace

TEST(StartupTest, ASettingsSaveKilledBeforeItsRenameLeavesNothingAfterTheNextStart)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/User";
    const QString settings = root + "/Config.ini";
    const QByteArray before(1 << 20, 'a'); // large settings: a save takes a while to write
    WriteFile(settings, "[Big]\nValue=" + before + "\n");

    const int ended = SettingsSaveKilledBeforeItsRename(settings, QByteArray(1 << 20, 'b'));
    if (ended == 3)
        GTEST_SKIP() << "no system call filter here to stop the save at its rename";
    ASSERT_EQ(ended, 128 + SIGSYS);
    ASSERT_EQ(SaveTemporariesIn(root).size(), 1) << "the kill left no temporary to clean up";

    CUserTreeLock tree(root);
    EXPECT_EQ(CleanUserTreeAtStart(tree), 1);
    EXPECT_EQ(SaveTemporariesIn(root), QStringList());
    // The file is the one before the save, and the next save goes through.
    auto ini = IniFile::Open(settings);
    EXPECT_EQ(ini->value("Big/Value").toString().toLatin1(), before);
    ini->setValue("Basic/Title", "after");
    EXPECT_TRUE(IniFile::Finish(*ini, true));
    EXPECT_EQ(SaveTemporariesIn(root), QStringList());
}

// Copies a person keeps beside the files, whatever their names, are the person's: a start removes
// only what a save of the program left, here a save of the device list killed before its rename.
TEST(StartupTest, APersonsCopiesSurviveTheStartThatRemovesAKilledSavesTemporary)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/User";
    const QByteArray devices = "<?xml version=\"1.0\" ?>\n<Organization />\n";
    WriteFile(root + "/admin/data.xml", devices);
    const QStringList copies = {"admin/data.xml.backup", "admin/Config.ini.before", "Config.ini.mycopy",
                                "admin/userinfo.xml.oldone", "admin/data.xml.QtMdzx"};
    for (const QString& name : copies)
        WriteFile(root + '/' + name, "a copy of " + name.toUtf8());

    const int ended = SaveKilledBeforeItsRename(
        [&]
        {
            TiXmlDocument doc;
            doc.Parse("<Organization><Group ID=\"1\" /></Organization>");
            XmlFile::Save(doc, QFile::encodeName(root + "/admin/data.xml").constData());
        });
    if (ended == 3)
        GTEST_SKIP() << "no system call filter here to stop the save at its rename";
    ASSERT_EQ(ended, 128 + SIGSYS);
    ASSERT_EQ(SaveTemporariesIn(root + "/admin", "data.xml").size(), 1) << "the kill left no temporary";

    CUserTreeLock tree(root);
    EXPECT_EQ(CleanUserTreeAtStart(tree), 1);
    EXPECT_EQ(SaveTemporariesIn(root + "/admin", "data.xml"), QStringList());
    EXPECT_EQ(ReadFile(root + "/admin/data.xml"), devices);
    for (const QString& name : copies)
        EXPECT_EQ(ReadFile(root + '/' + name), "a copy of " + name.toUtf8()) << name.toStdString();
}

TEST(StartupTest, AnotherInstallationsSaveInProgressIsLeftAlone)
{
    // Two installations share one user tree; their instance locks differ, and both run.
    QTemporaryDir dir;
    const QString root = dir.path() + "/User";
    WriteFile(root + "/Config.ini", "[Basic]\nTitle=before\n");
    CUserTreeLock first(root);
    ASSERT_EQ(CleanUserTreeAtStart(first), 0);
    // The first one saves its settings: the temporary is written, not yet renamed.
    const QString temporary = root + "/" + AtomicSave::TemporaryName("Config.ini", "QtMdzx");
    QFile save(temporary);
    ASSERT_TRUE(save.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    ASSERT_EQ(save.write("[Basic]\n"), 8);
    ASSERT_TRUE(save.flush());

    CUserTreeLock second(root);
    EXPECT_EQ(CleanUserTreeAtStart(second), -1);
    EXPECT_TRUE(second.IsHeld()) << "a later start must see this one too";
    ASSERT_EQ(save.write("Title=after\n"), 12);
    save.close();
    EXPECT_EQ(::rename(QFile::encodeName(temporary).constData(),
                       QFile::encodeName(root + "/Config.ini").constData()),
              0);
    EXPECT_EQ(ReadFile(root + "/Config.ini"), "[Basic]\nTitle=after\n");

    // Once both have ended, what a killed save of theirs left is stale.
    WriteFile(root + "/" + AtomicSave::TemporaryName("Config.ini", "AbCd3f"), "[Basic]\nTitle=half\n");
    CUserTreeLock third(root);
    EXPECT_EQ(CleanUserTreeAtStart(third), -1);
    first.Unlock();
    second.Unlock();
    EXPECT_EQ(CleanUserTreeAtStart(third), 1);
    EXPECT_EQ(SaveTemporariesIn(root), QStringList());
}

TEST(StartupTest, OnlyTheFoldersOfListedUsersAreCleaned)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/User";
    WriteFile(root + "/admin/userlist.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                            "<Userinfo><GlobalID ID=\"5\" />"
                                            "<User UserID=\"1\" UserName=\"admin\" />"
                                            "<User UserID=\"2\" UserName=\"Bob\" />"
                                            "<User UserID=\"3\" UserName=\"../escape\" />"
                                            "<User UserID=\"4\" UserName=\".\" /></Userinfo>\n");
    const QStringList removed = {"admin/.Config.ini.vistrel-save-AbCdEf", "bob/.data.xml.vistrel-save-AbCdEf",
                                 "bob/maps/.map.info.vistrel-save-AbCdEf"};
    // A folder of the user's own beside the users' ("myfolder"), a user's folder not (yet) listed,
    // and folders that names of the list would reach outside the users' folders.
    const QStringList kept = {"myfolder/.data.xml.vistrel-save-AbCdEf",
                              "carol/.Config.ini.vistrel-save-AbCdEf",
                              "carol/maps/.map.info.vistrel-save-AbCdEf", ".userinfo.xml.vistrel-save-AbCdEf",
                              "../escape/.Config.ini.vistrel-save-AbCdEf"};
    for (const QString& name : removed + kept)
        WriteFile(root + '/' + name, "half a save");

    CUserTreeLock tree(root);
    EXPECT_EQ(CleanUserTreeAtStart(tree), removed.size());
    for (const QString& name : removed)
        EXPECT_FALSE(QFile::exists(root + '/' + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_EQ(ReadFile(root + '/' + name), "half a save") << name.toStdString();
}

namespace
{
// The private settings folders in folder, by name.
QStringList CopyFoldersIn(const QString& folder)
{
    const QRegularExpression form(QStringLiteral("^vistrel-settings-[A-Za-z0-9]{6}$"));
    return QDir(folder)
        .entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)
        .filter(form);
}

const QByteArray kKeptSettings = "[DDNS]\nLoginPwd=kept\n";

// A folder with settings in it, readable by its owner only, and by whom more names.
bool MakeFolderWithSettings(const QString& folder, QFileDevice::Permissions more = {})
{
    WriteFile(folder + "/Config.ini", kKeptSettings);
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | more);
}

// A child process that opens a settings file and holds its private folder until the test lets it go
// (or ends): a Vistrel running beside the one that starts.
class RunningSave
{
public:
    explicit RunningSave(const QString& settings)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_release) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            close(ready[0]);
            close(m_release[1]);
            auto ini = IniFile::Open(settings);
            char c = 1;
            (void)!write(ready[1], &c, 1);
            (void)!read(m_release[0], &c, 1); // a byte, or the end of the test process
            ini.reset();
            _exit(0);
        }
        close(ready[1]);
        close(m_release[0]);
        char c = 0;
        m_ready = m_pid > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~RunningSave() { End(); }
    bool IsReady() const { return m_ready; }
    // Lets the child remove its folder and end; true when it ended normally.
    bool End()
    {
        if (m_pid <= 0)
            return false;
        close(m_release[1]);
        int status = 0;
        const bool ended =
            waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        m_pid = -1;
        return ended;
    }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_ready = false;
};
} // namespace

// A settings save killed while its private copy exists leaves the copy, with the passwords of the
// settings, in a folder of its own: the next start removes it. A folder that a running process holds
// stays, as does every entry that is not a private folder of this user: another form, a link, another
// mode or another owner.
TEST(StartupTest, APrivateSettingsCopyThatAKilledSaveLeftIsRemovedByTheNextStart)
{
    QTemporaryDir dir;
    QTemporaryDir temporary;
    QTemporaryDir outside;
    ScopedVariable tmpdir("TMPDIR", QFile::encodeName(temporary.path()));
    const QString root = dir.path() + "/User";
    const QString settings = root + "/Config.ini";
    WriteFile(settings, "[DDNS]\nLoginName=op\nLoginPwd=secret\n");

    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0)
    {
        auto ini = IniFile::Open(settings);
        ini->setValue("DDNS/LoginPwd", "changed");
        ini->sync(); // the copy holds the settings, as between the steps of a save
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QStringList left = CopyFoldersIn(temporary.path());
    ASSERT_EQ(left.size(), 1);
    ASSERT_TRUE(ReadFile(temporary.path() + '/' + left.first() + "/Config.ini").contains("LoginPwd=changed"));

    RunningSave running(settings);
    ASSERT_TRUE(running.IsReady());
    QStringList held = CopyFoldersIn(temporary.path());
    held.removeOne(left.first());
    ASSERT_EQ(held.size(), 1);

    // Entries of other forms, each a folder with a file in it, but the one file and the link.
    const QString t = temporary.path() + '/';
    const QStringList others = {"vistrel-settings-AbCdE",      "vistrel-settings-AbCdEf1",
                                "vistrel-settings-AbC-Ef",     "Vistrel-settings-AbCdEf",
                                "vistrel-settings-AbCdEf.old", "vistrel-settings-Open01"};
    for (const QString& name : others)
        ASSERT_TRUE(MakeFolderWithSettings(t + name));
    ASSERT_TRUE(MakeFolderWithSettings(t + "vistrel-settings-Open01",
                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    WriteFile(t + "vistrel-settings-FiLe01", kKeptSettings);
    const QString linked = outside.path() + "/vistrel-settings-Linked";
    ASSERT_TRUE(MakeFolderWithSettings(linked));
    ASSERT_TRUE(QFile::link(linked, t + "vistrel-settings-LiNk01"));
    QStringList kept = others + QStringList{"vistrel-settings-FiLe01", "vistrel-settings-LiNk01"};
    // Another user's folder can be made only by root.
    if (geteuid() == 0)
    {
        ASSERT_TRUE(MakeFolderWithSettings(t + "vistrel-settings-Other1"));
        ASSERT_EQ(chown(QFile::encodeName(t + "vistrel-settings-Other1").constData(), 65534, 65534), 0);
        kept << "vistrel-settings-Other1";
    }

    CUserTreeLock tree(root);
    EXPECT_EQ(CleanUserTreeAtStart(tree), 0);
    EXPECT_FALSE(QFileInfo::exists(t + left.first()));
    EXPECT_TRUE(QFileInfo(t + held.first()).isDir()) << "a running process's folder was taken";
    for (const QString& name : kept)
    {
        const QString file = name.endsWith("FiLe01") ? t + name : t + name + "/Config.ini";
        EXPECT_EQ(ReadFile(file), kKeptSettings) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(t + "vistrel-settings-LiNk01").isSymLink());

    // The running one removes its own folder as it ends.
    EXPECT_TRUE(running.End());
    EXPECT_FALSE(QFileInfo::exists(t + held.first()));
    // The settings file was never touched.
    EXPECT_EQ(ReadFile(settings), "[DDNS]\nLoginName=op\nLoginPwd=secret\n");
}
