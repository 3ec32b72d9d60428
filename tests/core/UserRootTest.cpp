// The user folder: beside a writable installation, and in the user's data folder, copied once from
// the installed defaults, when the installation cannot be written.
#include "core/UserRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An installation <root>/bin with the default user tree <root>/User, and an empty data folder.
class UserRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_install.isValid() && m_home.isValid());
        ASSERT_TRUE(QDir(m_install.path()).mkpath(QStringLiteral("bin")));
        WriteFile(Installed() + "/Config.ini", "[Login]\nUser=admin\n");
        WriteFile(Installed() + "/admin/userinfo.xml", "<Userinfo UserName=\"admin\" />\n");
        QFile::setPermissions(Installed() + "/Config.ini",
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QString AppDir() const { return m_install.path() + "/bin"; }
    QString Installed() const { return QDir(m_install.path()).absolutePath() + "/User"; }
    QString Own() const { return QDir(m_home.path()).absolutePath() + "/Vistrel/User"; }

    QTemporaryDir m_install;
    QTemporaryDir m_home;
};

TEST_F(UserRootTest, WritableInstallationKeepsTheFolderBesideIt)
{
    EXPECT_TRUE(UserRoot::InstallWritable(AppDir()));
    EXPECT_EQ(UserRoot::Resolve(AppDir(), true, m_home.path()), Installed());
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Vistrel"));
}

TEST_F(UserRootTest, ReadOnlyInstallationCopiesTheDefaultsOnFirstStart)
{
    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_EQ(ReadFile(Own() + "/Config.ini"), "[Login]\nUser=admin\n");
    EXPECT_EQ(ReadFile(Own() + "/admin/userinfo.xml"), "<Userinfo UserName=\"admin\" />\n");
    // The copy is the user's own, writable even where the installed file was read-only.
    EXPECT_TRUE(QFileInfo(Own() + "/Config.ini").isWritable());
    EXPECT_EQ(QFileInfo(Own() + "/admin").permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QDir(m_home.path() + "/Vistrel").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"User"}); // no partial copy left beside it
}

TEST_F(UserRootTest, LaterStartsKeepWhatTheUserChanged)
{
    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    WriteFile(Own() + "/admin/userinfo.xml", "changed");
    QFile::remove(Own() + "/Config.ini");
    WriteFile(Installed() + "/admin/data.xml", "new default");

    EXPECT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_EQ(ReadFile(Own() + "/admin/userinfo.xml"), "changed");
    EXPECT_FALSE(QFileInfo::exists(Own() + "/Config.ini"));
    EXPECT_FALSE(QFileInfo::exists(Own() + "/admin/data.xml"));
}

TEST_F(UserRootTest, CopyThatCannotBeMadeLeavesNothingAndFallsBackToTheInstalledFolder)
{
    // The data folder's place is taken by a file: no folder can be made below it.
    const QString blocked = m_home.path() + "/blocked";
    WriteFile(blocked, "a file");
    EXPECT_EQ(UserRoot::Resolve(AppDir(), false, blocked), Installed());
    EXPECT_EQ(ReadFile(blocked), "a file");
}

TEST_F(UserRootTest, ReadOnlyInstallationWithoutDefaultsCreatesNothing)
{
    ASSERT_TRUE(QDir(Installed()).removeRecursively());
    EXPECT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Vistrel"));
}

TEST_F(UserRootTest, EmptyFolderInThePlaceOfTheCopyGetsIt)
{
    ASSERT_TRUE(QDir().mkpath(Own()));
    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_EQ(ReadFile(Own() + "/Config.ini"), "[Login]\nUser=admin\n");
    EXPECT_EQ(ReadFile(Own() + "/admin/userinfo.xml"), "<Userinfo UserName=\"admin\" />\n");
    EXPECT_EQ(QDir(m_home.path() + "/Vistrel").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"User"});
}

TEST_F(UserRootTest, UnfinishedCopiesOfEndedStartsAreRemoved)
{
    // A process that has ended: its id names nobody now.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const QString dead = Own() + ".part-" + QString::number(child);
    const QString running = Own() + ".part-" + QString::number(getppid());
    for (const QString& part : {dead, running})
        WriteFile(part + "/admin/userinfo.xml", "half");

    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_EQ(ReadFile(running + "/admin/userinfo.xml"), "half"); // a start still under way
    EXPECT_EQ(ReadFile(Own() + "/Config.ini"), "[Login]\nUser=admin\n");

    // Later starts clean up as well.
    WriteFile(dead + "/Config.ini", "half");
    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_FALSE(QFileInfo::exists(dead));
}

TEST(UserDataHome, OnlyAnAbsoluteXdgDataHomeCounts)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString fallback = QDir::cleanPath(home.path() + "/.local/share");
    const struct
    {
        const char* xdg;
        QString expected;
    } cases[] = {
        {"", fallback},
        {"data", fallback},
        {"./data/", fallback},
        {"/srv/data/", QStringLiteral("/srv/data")},
    };
    for (const auto& c : cases)
    {
        qputenv("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(UserRoot::DataHome(), c.expected) << c.xdg;
    }
    qputenv("HOME", oldHome);
    if (oldXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldXdg);
}

TEST_F(UserRootTest, InstalledFolderTheUserMayNotWriteIsReadOnly)
{
    // A "User" that is not a folder can hold no settings, whoever runs the program.
    ASSERT_TRUE(QDir(Installed()).removeRecursively());
    WriteFile(Installed(), "not a folder");
    EXPECT_FALSE(UserRoot::InstallWritable(AppDir()));
    ASSERT_TRUE(QFile::remove(Installed()));
    EXPECT_TRUE(UserRoot::InstallWritable(AppDir())); // absent: the installation folder decides

    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder: permission bits cannot make one read-only here";
    ASSERT_TRUE(QDir(m_install.path()).mkpath("User"));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(Installed(), readOnly));
    EXPECT_FALSE(UserRoot::InstallWritable(AppDir()));
    ASSERT_TRUE(QDir().rmdir(Installed()));
    ASSERT_TRUE(QFile::setPermissions(m_install.path(), readOnly));
    EXPECT_FALSE(UserRoot::InstallWritable(AppDir()));
    QFile::setPermissions(m_install.path(), readOnly | QFile::WriteOwner);
}
} // namespace
