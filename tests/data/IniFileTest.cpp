// Saving the INI settings files: changes reach the file in one step, laid over what another save
// wrote meanwhile, and nothing but the file itself is ever written beside it.
#include "data/IniFile.h"
#include "tests/common/ScopedVariable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

namespace
{
QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A settings file naming the administrator as the last user.
bool WriteUserSettings(const QString& path)
{
    QFile file(path);
    const QByteArray text("[Login]\nUser=admin\n");
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

TEST(IniFileSave, ChangesAreLaidOverAnotherSaveMadeSinceTheOpen)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    ASSERT_TRUE(WriteUserSettings(path));
    const QFileDevice::Permissions mode = QFile::permissions(path);
    auto first = IniFile::Open(path);
    auto second = IniFile::Open(path);
    EXPECT_EQ(first->value(QStringLiteral("Login/User")).toString(), QStringLiteral("admin"));
    second->setValue(QStringLiteral("Basic/Language"), QStringLiteral("English"));
    ASSERT_TRUE(IniFile::Finish(*second, false));
    first->setValue(QStringLiteral("Login/AutoLogin"), 1);
    first->remove(QStringLiteral("Login/User"));
    ASSERT_TRUE(IniFile::Finish(*first, true));
    first.reset();
    second.reset();

    auto saved = IniFile::Open(path);
    EXPECT_EQ(saved->value(QStringLiteral("Basic/Language")).toString(), QStringLiteral("English"));
    EXPECT_EQ(saved->value(QStringLiteral("Login/AutoLogin")).toInt(), 1);
    EXPECT_FALSE(saved->contains(QStringLiteral("Login/User")));
    EXPECT_EQ(QFile::permissions(path), mode);
    // No temporary of QSettings' naming ever lands beside the file.
    EXPECT_EQ(EntriesOf(dir.path()), QStringList{QStringLiteral("Config.ini")});
}
// A settings file that holds passwords keeps the permissions it had, whether a save changes its text
// or finds nothing to change; one a save makes is readable by its owner only.
TEST(IniFileSave, AFileKeepsItsPermissionsAndOneASaveMakesIsPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    ASSERT_TRUE(WriteUserSettings(path));
    const QFileDevice::Permissions usual = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, usual));
    for (const bool change : {true, false})
    {
        auto ini = IniFile::Open(path);
        if (change)
            ini->setValue(QStringLiteral("Login/AutoLogin"), 0);
        ASSERT_TRUE(IniFile::Finish(*ini, true));
        EXPECT_EQ(QFile::permissions(path), usual) << (change ? "changed" : "unchanged");
    }

    const QString made = dir.path() + QStringLiteral("/Made.ini");
    auto ini = IniFile::Open(made);
    ini->setValue(QStringLiteral("Login/PW"), QStringLiteral("A1B2C3D4"));
    ASSERT_TRUE(IniFile::Finish(*ini, true));
    EXPECT_EQ(QFile::permissions(made), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// A private copy that cannot be written (its disk full) leaves the settings read from the file itself,
// so that no save writes the defaults over them.
TEST(IniFileSave, SettingsAreReadWhenNoPrivateCopyCanBeWritten)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    ASSERT_TRUE(WriteUserSettings(path));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    tiny.rlim_cur = 4; // bytes: every file written meanwhile stops there
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    auto ini = IniFile::Open(path);
    const QString user = ini->value(QStringLiteral("Login/User")).toString();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(user, QStringLiteral("admin"));
}

// Every entry below folder, as paths from it in one line.
std::string TreeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries.join(QStringLiteral(" ")).toStdString();
}

// The current folder of the process for the life of the object.
class CurrentFolder
{
public:
    explicit CurrentFolder(const QString& folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

struct TemporaryFolderCase
{
    const char* name;   // TMPDIR, taken in the current folder when not absolute
    bool absolute;      // TMPDIR is the current folder's path joined to name
    bool ownerMayWrite; // false: a folder without write permission, which only a user but root sees
};

class IniFileUnusableTemporaryFolder : public ::testing::TestWithParam<TemporaryFolderCase>
{
};

// A TMPDIR that names no folder the program may write in, or a relative one that Qt takes in the
// current folder: the file itself is edited, and no private copy lands in the current folder.
TEST_P(IniFileUnusableTemporaryFolder, SettingsAreSavedWithoutACopyInTheCurrentFolder)
{
    const TemporaryFolderCase& c = GetParam();
    if (!c.ownerMayWrite && geteuid() == 0)
        GTEST_SKIP() << "root writes in any folder";
    QTemporaryDir dir;
    QTemporaryDir current;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    ASSERT_TRUE(WriteUserSettings(path));
    ASSERT_TRUE(QDir(current.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QDir(current.path()).mkdir(QStringLiteral("locked")));
    ASSERT_TRUE(QFile::setPermissions(current.path() + QStringLiteral("/locked"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(WriteUserSettings(current.path() + QStringLiteral("/file")));
    const std::string before = TreeOf(current.path());
    const QFileDevice::Permissions mode = QFile::permissions(path);

    std::string during;
    bool saved = false;
    QString user;
    QString language;
    {
        CurrentFolder inCurrent(current.path());
        const QString tmpdir = c.absolute ? current.path() + QLatin1Char('/') + QLatin1String(c.name)
                                          : QString::fromLatin1(c.name);
        ScopedVariable variable("TMPDIR", QFile::encodeName(tmpdir));
        auto ini = IniFile::Open(path);
        during = TreeOf(current.path());
        ini->setValue(QStringLiteral("Basic/Language"), QStringLiteral("English"));
        saved = IniFile::Finish(*ini, true);
        ini.reset();
        auto again = IniFile::Open(path);
        user = again->value(QStringLiteral("Login/User")).toString();
        language = again->value(QStringLiteral("Basic/Language")).toString();
    }
    EXPECT_EQ(during, before);
    EXPECT_EQ(TreeOf(current.path()), before);
    EXPECT_TRUE(saved);
    EXPECT_EQ(user, QStringLiteral("admin"));
    EXPECT_EQ(language, QStringLiteral("English"));
    EXPECT_EQ(EntriesOf(dir.path()), QStringList{QStringLiteral("Config.ini")});
    // Saved by QSettings itself, the file keeps its permissions too.
    EXPECT_EQ(QFile::permissions(path), mode);
}

INSTANTIATE_TEST_SUITE_P(Tmpdir, IniFileUnusableTemporaryFolder,
                         ::testing::Values(TemporaryFolderCase{"no-such-folder", true, true},
                                           TemporaryFolderCase{"file", true, true},
                                           TemporaryFolderCase{"locked", true, false},
                                           TemporaryFolderCase{"no-such-folder", false, true},
                                           TemporaryFolderCase{"folder", false, true}),
                         [](const ::testing::TestParamInfo<TemporaryFolderCase>& info)
                         {
                             std::string name = std::string(info.param.absolute ? "Absolute_" : "Relative_") +
                                                info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
} // namespace
