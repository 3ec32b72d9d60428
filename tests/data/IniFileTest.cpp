// Saving the INI settings files: changes reach the file in one step, laid over what another save
// wrote meanwhile, and nothing but the file itself is ever written beside it.
#include "data/IniFile.h"
#include "tests/common/ScopedVariable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ostream>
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
// A settings file as a person keeps it, and what one save of it changes.
struct TextCase
{
    const char* name;
    QByteArray before;
    const char* key;
    const char* value; // null: the key is removed
    QByteArray after;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniFileSaveText : public ::testing::TestWithParam<TextCase>
{
};

// A save writes the lines of the keys it changes and no other: comments, blank lines, spellings, keys
// and sections the client does not know, a mark before the text and the file's line ends stay as they
// were. What QSettings reads of the file is what the save set.
TEST_P(IniFileSaveText, ChangesOnlyTheLinesOfTheKeysItChanges)
{
    const TextCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.before), c.before.size());
    }
    auto ini = IniFile::Open(path);
    QMap<QString, QVariant> expected;
    for (const QString& key : ini->allKeys())
        expected.insert(key, ini->value(key));
    if (c.value)
    {
        ini->setValue(QLatin1String(c.key), QLatin1String(c.value));
        expected.insert(QLatin1String(c.key), QLatin1String(c.value));
    }
    else
    {
        ini->remove(QLatin1String(c.key));
        expected.remove(QLatin1String(c.key));
    }
    ASSERT_TRUE(IniFile::Finish(*ini, false));
    ini.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.after);
    QSettings saved(path, QSettings::IniFormat);
    QMap<QString, QVariant> read;
    for (const QString& key : saved.allKeys())
        read.insert(key, saved.value(key));
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IniFileSaveText,
    ::testing::Values(
        TextCase{
            "CommentsAndBlankLinesStay",
            "; the site's own\n\n[Login]\n; who logged in last\nUser=admin\n\n"
            "[Basic]\nLanguage=English\n",
            "Login/User", "guest",
            "; the site's own\n\n[Login]\n; who logged in last\nUser=guest\n\n[Basic]\nLanguage=English\n"},
        TextCase{"ASpellingOfAKeyThatKeepsItsValueStays", "[Login]\nUser = admin\nAutoLogin=1\n",
                 "Login/AutoLogin", "0", "[Login]\nUser = admin\nAutoLogin=0\n"},
        TextCase{"ACommentAfterAValueStays", "[Login]\nUser=admin ; the last one\n", "Login/User", "guest",
                 "[Login]\nUser=guest ; the last one\n"},
        TextCase{"ANewKeyFollowsTheLastOfItsSection", "[Login]\nUser=admin\n\n[Basic]\nLanguage=English\n",
                 "Login/AutoLogin", "1", "[Login]\nUser=admin\nAutoLogin=1\n\n[Basic]\nLanguage=English\n"},
        TextCase{"ANewSectionGoesAtTheEnd", "; top\n[Login]\nUser=admin\n", "Basic/Language", "English",
                 "; top\n[Login]\nUser=admin\n\n[Basic]\nLanguage=English\n"},
        TextCase{"ARemovedKeyGoesWithTheCommentOnItsLine",
                 "[Login]\nUser=admin\nPW=ABCD ; remembered\nAutoLogin=1\n", "Login/PW", nullptr,
                 "[Login]\nUser=admin\nAutoLogin=1\n"},
        TextCase{"LinesEndAsTheFilesDo", "[Login]\r\nUser=admin\r\n", "Login/AutoLogin", "1",
                 "[Login]\r\nUser=admin\r\nAutoLogin=1\r\n"},
        TextCase{"AByteOrderMarkStays", "\xEF\xBB\xBF; x\n[Login]\nUser=admin\n", "Login/User", "guest",
                 "\xEF\xBB\xBF; x\n[Login]\nUser=guest\n"},
        TextCase{"TheLastOfAKeyWrittenTwiceTakesTheChange", "[Login]\nUser=a\nUser=b\n", "Login/User", "c",
                 "[Login]\nUser=a\nUser=c\n"},
        TextCase{"SectionsAndKeysTheClientDoesNotKnowStay", "[Vendor]\nx=1\n[Login]\nUser=admin\n",
                 "Login/User", "guest", "[Vendor]\nx=1\n[Login]\nUser=guest\n"},
        TextCase{"AFileWithoutALineEndAtItsEnd", "[Login]\nUser=admin", "Login/AutoLogin", "1",
                 "[Login]\nUser=admin\nAutoLogin=1\n"},
        TextCase{"AKeyOutsideEverySection", "top=1\n[Login]\nUser=admin\n", "top", "2",
                 "top=2\n[Login]\nUser=admin\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A file that begins with a byte-order mark (as some editors write it) is written by every save, and
// keeps its mark: QSettings reads past the mark when it opens a file, but not when a save reads the
// file again, and took the text for one it cannot read.
TEST(IniFileSave, EverySaveOfAFileThatBeginsWithAByteOrderMarkIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Config.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF[Login]\nUser=admin\n");
    }
    for (int save = 1; save <= 3; ++save)
    {
        SCOPED_TRACE(save);
        auto ini = IniFile::Open(path);
        EXPECT_EQ(ini->value(QStringLiteral("Login/User")).toString(), QStringLiteral("admin"));
        ini->setValue(QStringLiteral("Basic/Language"), QStringLiteral("Language %1").arg(save));
        EXPECT_TRUE(IniFile::Finish(*ini, false));
        ini.reset();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF[Login]\nUser=admin\n")) << text.constData();
        EXPECT_TRUE(text.contains("Language=Language " + QByteArray::number(save))) << text.constData();
        EXPECT_TRUE(IniFile::WriteKept());
    }
}
} // namespace
