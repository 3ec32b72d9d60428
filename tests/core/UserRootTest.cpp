// The user folder: beside a writable installation, and in the user's data folder, copied once from
// the installed defaults, when the installation cannot be written.
#include "core/UserRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Makes the parent folders first, because QFile creates the file but no folder above it. WriteOnly
// empties an existing file, so a second call replaces the content. The bytes are on disk at
// return, when the QFile closes. A failed ASSERT ends this helper alone: the calling test goes on.
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Gives a marker text for a file that cannot be opened, so that a comparison tells a missing file
// from an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An installation <root>/bin with the default user tree <root>/User, and an empty data folder.
class UserRootTest : public ::testing::Test
{
protected:
    // Both defaults go in through Installed(), one at the top of the tree and one in a user's
    // folder, so that a copy has to go down into folders to be complete.
    void SetUp() override
    {
        ASSERT_TRUE(m_install.isValid() && m_home.isValid());
        ASSERT_TRUE(QDir(m_install.path()).mkpath(QStringLiteral("bin")));
        WriteFile(Installed() + "/Config.ini", "[Login]\nUser=admin\n");
        WriteFile(Installed() + "/admin/userinfo.xml", "<Userinfo UserName=\"admin\" />\n");
        // The installed settings lose their write permission here. A copy that took the source's
        // permissions over, as QFile::copy does, would then fail the isWritable check of the
        // first-start test.
        QFile::setPermissions(Installed() + "/Config.ini",
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // The program's folder is what UserRoot is given. It has to find the user tree one level up
    // and beside it: <root>/bin leads to <root>/User.
    QString AppDir() const { return m_install.path() + "/bin"; }
    QString Installed() const { return QDir(m_install.path()).absolutePath() + "/User"; }
    // The tests pass m_home as the data folder, and the program's own part of the path is added
    // below it.
    QString Own() const { return QDir(m_home.path()).absolutePath() + "/Vistrel/User"; }

    QTemporaryDir m_install;
    QTemporaryDir m_home;
};

TEST_F(UserRootTest, WritableInstallationKeepsTheFolderBesideIt)
{
    // The probe itself is checked here, while the other Resolve calls are told the answer as their
    // second argument. This lets a read-only installation be played on a folder that can be
    // written, even by root.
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
    // The user's folder in the copy must be closed to other accounts, both for reading and for
    // writing, whatever the installed folder allowed.
    EXPECT_EQ(QFileInfo(Own() + "/admin").permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QDir(m_home.path() + "/Vistrel").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"User"}); // no partial copy left beside it
}

TEST_F(UserRootTest, LaterStartsKeepWhatTheUserChanged)
{
    // The first call makes the copy. The three steps after it change one file, delete another and
    // add a new default, and the second call must leave all three differences as they are.
    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    WriteFile(Own() + "/admin/userinfo.xml", "changed");
    // A file the user deleted must stay deleted: a later start that filled gaps from the defaults
    // would bring it back.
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
    // A failed copy gives the installed folder, although it was said not to be writable, so that
    // the program can at least read its defaults.
    EXPECT_EQ(UserRoot::Resolve(AppDir(), false, blocked), Installed());
    EXPECT_EQ(ReadFile(blocked), "a file");
}

TEST_F(UserRootTest, ReadOnlyInstallationWithoutDefaultsCreatesNothing)
{
    ASSERT_TRUE(QDir(Installed()).removeRecursively());
    // Unlike a failed copy, a lack of defaults still gives the path in the data folder. The path
    // is returned without being made, so a caller cannot take its existence for granted.
    EXPECT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Vistrel"));
}

TEST_F(UserRootTest, EmptyFolderInThePlaceOfTheCopyGetsIt)
{
    // A folder that merely exists does not count as a copy already made. An empty one is filled,
    // while one with files in it is left as the user has it.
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
    // The child must be waited for: until then it stays a zombie that still holds its id, and a
    // check for a living process would find it.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // An unfinished copy carries the id of the process making it after ".part-", which is how a
    // later start tells an abandoned copy from one in progress.
    const QString dead = Own() + ".part-" + QString::number(child);
    // The parent of the test process stands for another start that is still running, as it has a
    // different id and is alive.
    const QString running = Own() + ".part-" + QString::number(getppid());
    for (const QString& part : {dead, running})
        WriteFile(part + "/admin/userinfo.xml", "half");

    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_EQ(ReadFile(running + "/admin/userinfo.xml"), "half"); // a start still under way
    EXPECT_EQ(ReadFile(Own() + "/Config.ini"), "[Login]\nUser=admin\n");

    // Later starts clean up as well.
    WriteFile(dead + "/Config.ini", "half");
    // The finished copy exists by now, so this call has nothing to copy. The cleaning must not
    // depend on a copy being made.
    ASSERT_EQ(UserRoot::Resolve(AppDir(), false, m_home.path()), Own());
    EXPECT_FALSE(QFileInfo::exists(dead));
}

TEST(UserDataHome, OnlyAnAbsoluteXdgDataHomeCounts)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing. The end of the test uses this to unset the variable rather than leave it
    // empty.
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
    // An empty value and both relative ones lead to .local/share below HOME. The absolute one is
    // used, without its trailing slash: "/srv/data/" becomes "/srv/data".
    for (const auto& c : cases)
    {
        qputenv("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(UserRoot::DataHome(), c.expected) << c.xdg;
    }
    // The environment belongs to the whole process, so later tests would see the temporary home if
    // it were not put back.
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

    // The checks above hold for root too, so they run before the skip. Those below rest on
    // permission bits, which root passes over.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder: permission bits cannot make one read-only here";
    ASSERT_TRUE(QDir(m_install.path()).mkpath("User"));
    // The execute bit stays, so the folder can still be entered and the missing write permission
    // is what is judged.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(Installed(), readOnly));
    EXPECT_FALSE(UserRoot::InstallWritable(AppDir()));
    // This must come before the installation folder loses its write permission, since removing an
    // entry needs write access to the folder that holds it.
    ASSERT_TRUE(QDir().rmdir(Installed()));
    ASSERT_TRUE(QFile::setPermissions(m_install.path(), readOnly));
    EXPECT_FALSE(UserRoot::InstallWritable(AppDir()));
    // Gives the write permission back so that QTemporaryDir can delete what the folder holds when
    // the fixture ends.
    QFile::setPermissions(m_install.path(), readOnly | QFile::WriteOwner);
}

// What a save cut short by a kill leaves, and what merely looks like it, in a user tree with the
// global settings, a user "admin" with its settings and e-map, a folder of the user's own, and a
// folder beside the users' that no user owns.
enum class Entry
{
    File,
    Link,   // to a regular file outside the tree
    Folder, // holding a file
};

// One entry put into an otherwise ordinary tree, with the verdict expected for it.
struct LeftoverCase
{
    const char* name;
    const char* path; // in the tree
    Entry kind;
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* out)
{
    *out << c.path;
}

class SaveTemporaryTest : public ::testing::TestWithParam<LeftoverCase>
{
};

// Asks about the entry itself. QFileInfo::exists follows a link and would answer for its target
// instead.
bool ExistsNoFollow(const QString& path)
{
    struct stat st = {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Each case builds a fresh tree, adds its one entry, and checks both the returned count and the
// entry. The data files beside it must not raise the count.
TEST_P(SaveTemporaryTest, OnlyTemporariesOfTheProgramsOwnSavesAreRemoved)
{
    const LeftoverCase& c = GetParam();
    QTemporaryDir tree;
    QTemporaryDir outside;
    const QString root = tree.path() + "/User";
    WriteFile(root + "/Config.ini", "[Login]\nUser=admin\n");
    WriteFile(root + "/admin/Config.ini", "[Basic]\n");
    WriteFile(root + "/admin/userinfo.xml", "<Userinfo />\n");
    WriteFile(root + "/admin/notes.txt", "mine");
    WriteFile(root + "/admin/maps/map.info", "<map />\n");
    const QString path = root + '/' + QString::fromUtf8(c.path);
    const QString target = outside.path() + "/kept.txt";
    switch (c.kind)
    {
    case Entry::File:
        WriteFile(path, "half a save");
        break;
    case Entry::Link:
        WriteFile(target, "not the tree's");
        // QFile::link makes no folders, unlike WriteFile in the other two kinds.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(QFile::link(target, path));
        break;
    case Entry::Folder:
        // Writing a file below the path makes the path itself a folder, and one that is not empty.
        WriteFile(path + "/inside.txt", "a folder's file");
        break;
    }

    WriteFile(root + "/myfolder/data.xml", "<not a user's />\n");
    // Only "admin" is named as a user, so "myfolder" must be passed over although it looks like a
    // user's folder.
    EXPECT_EQ(UserRoot::RemoveStaleSaveTemporaries(root, {"admin"}), c.removed ? 1 : 0);
    EXPECT_EQ(ExistsNoFollow(path), !c.removed);
    if (c.kind == Entry::Link)
        EXPECT_EQ(ReadFile(target), "not the tree's");
    // The data files themselves are never touched.
    EXPECT_EQ(ReadFile(root + "/Config.ini"), "[Login]\nUser=admin\n");
    EXPECT_EQ(ReadFile(root + "/admin/userinfo.xml"), "<Userinfo />\n");
}

// A name is removed when it is a dot, the name of a data file that belongs in that folder,
// ".vistrel-save-" and six ASCII letters or digits. The data file need not exist: TVWall.xml is
// not in the tree. In the NonAsciiLetter row the two escaped bytes are one letter, so the suffix
// has six characters and fails by the kind of letter, not by the length.
const LeftoverCase kLeftovers[] = {
    {"GlobalSettings", ".Config.ini.vistrel-save-wxPWIS", Entry::File, true},
    {"UserSettings", "admin/.Config.ini.vistrel-save-QtMd3x", Entry::File, true},
    {"UserRecord", "admin/.userinfo.xml.vistrel-save-abcdef", Entry::File, true},
    {"DataFileNotSavedYet", "admin/.TVWall.xml.vistrel-save-ZZ9999", Entry::File, true},
    {"EMapDocument", "admin/maps/.map.info.vistrel-save-AbCdEf", Entry::File, true},
    {"QtLockOfASave", "Config.ini.lock", Entry::File, false},
    {"KeptAsideFile", "Config.ini.broken-20240102-030405-006", Entry::File, false},
    // Copies a person made, and temporaries of older saves, which look the same.
    {"PersonsCopyOfTheDeviceList", "admin/data.xml.backup", Entry::File, false},
    {"PersonsCopyOfTheSettings", "admin/Config.ini.before", Entry::File, false},
    {"PersonsCopyOfTheGlobalSettings", "Config.ini.mycopy", Entry::File, false},
    {"PersonsCopyOfTheUserRecord", "admin/userinfo.xml.oldone", Entry::File, false},
    {"OlderSavesTemporary", "admin/Config.ini.QtMdzx", Entry::File, false},
    {"MarkNotHidden", "admin/Config.ini.vistrel-save-AbCdEf", Entry::File, false},
    {"FiveChars", "admin/.Config.ini.vistrel-save-AbCdE", Entry::File, false},
    {"SevenChars", "admin/.Config.ini.vistrel-save-AbCdEfG", Entry::File, false},
    {"NoRandomChars", "admin/.Config.ini.vistrel-save-", Entry::File, false},
    {"PunctuationInTheSuffix", "admin/.Config.ini.vistrel-save-Ab-dEf", Entry::File, false},
    {"NonAsciiLetter",
     "admin/.Config.ini.vistrel-save-\xc3\x84"
     "bCdEf",
     Entry::File, false},
    {"UsersOwnFile", "admin/.notes.txt.vistrel-save-AbCdEf", Entry::File, false},
    {"SimilarName", "admin/.MyConfig.ini.vistrel-save-AbCdEf", Entry::File, false},
    {"DataFileOfAnotherFolder", ".userinfo.xml.vistrel-save-AbCdEf", Entry::File, false},
    {"FolderOfTheUsersOwn", "admin/photos/.Config.ini.vistrel-save-AbCdEf", Entry::File, false},
    {"Link", "admin/.Config.ini.vistrel-save-LnKfIl", Entry::Link, false},
    {"Folder", "admin/.userinfo.xml.vistrel-save-FoLdEr", Entry::Folder, false},
    {"FolderNoUserOwns", "myfolder/.data.xml.vistrel-save-abcdef", Entry::File, false},
    {"MapsOfAFolderNoUserOwns", "myfolder/maps/.map.info.vistrel-save-abcdef", Entry::File, false},
};
INSTANTIATE_TEST_SUITE_P(Leftovers, SaveTemporaryTest, ::testing::ValuesIn(kLeftovers),
                         [](const ::testing::TestParamInfo<LeftoverCase>& info) { return info.param.name; });

TEST(SaveTemporaries, NoUserFolderLeadsOutOfTheTree)
{
    QTemporaryDir tree;
    QTemporaryDir outside;
    const QString root = tree.path() + "/User";
    WriteFile(root + "/Config.ini", "[Login]\n");
    // The planted files all have names that would be removed in a user's folder. Each is what one
    // of the user names below would reach if it were joined to the root unchecked.
    WriteFile(root + "/.userinfo.xml.vistrel-save-AbCdEf", "not in a user's folder");
    WriteFile(tree.path() + "/.userinfo.xml.vistrel-save-AbCdEf", "above the tree");
    WriteFile(outside.path() + "/.Config.ini.vistrel-save-AbCdEf", "someone else's");
    ASSERT_TRUE(QFile::link(outside.path(), root + "/linked"));
    const QString up = QDir(root).relativeFilePath(outside.path()); // "../../..."
    // "linked" leads out through a link, ".." to the folder above, "." to the root itself, and the
    // last two reach the outside folder by a relative and an absolute path. A count of 0 shows
    // that none was followed.
    EXPECT_EQ(UserRoot::RemoveStaleSaveTemporaries(root, {"linked", "..", ".", up, outside.path()}), 0);
    EXPECT_EQ(ReadFile(outside.path() + "/.Config.ini.vistrel-save-AbCdEf"), "someone else's");
    EXPECT_EQ(ReadFile(tree.path() + "/.userinfo.xml.vistrel-save-AbCdEf"), "above the tree");
    EXPECT_EQ(ReadFile(root + "/.userinfo.xml.vistrel-save-AbCdEf"), "not in a user's folder");
}
} // namespace
