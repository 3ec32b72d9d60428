// The clean-up of the private settings folders that ended processes left: only a folder that holds
// nothing but what a save leaves in one goes. A folder of someone's own under the same form of name,
// with files of theirs in it, stays as it is.
#include "data/CSettingsCopyFolder.h"
#include "tests/common/ScopedVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum class EntryKind
{
    File,
    Folder,
    Link,
};

// A bare name in the case table means a regular file, since kind falls back to File:
// {"Config.ini"} needs no second value.
struct Entry
{
    const char* name;
    EntryKind kind = EntryKind::File;
};

struct LeftFolderCase
{
    const char* label;
    std::vector<Entry> entries;
    // Also picks the expected count: true stands for one folder removed, false for none.
    bool removed;
};

class SettingsCopyFolderLeft : public ::testing::TestWithParam<LeftFolderCase>
{
};

TEST_P(SettingsCopyFolderLeft, OnlyAFolderHoldingWhatASaveLeavesIsRemoved)
{
    const LeftFolderCase& c = GetParam();
    QTemporaryDir temporary;
    // The place a link leads to. It is made before TMPDIR changes, so it does not lie inside the
    // folder being cleaned.
    QTemporaryDir outside;
    // Set before RemoveLeft runs, so that the search meets the folder made below and the count is
    // not raised by leftovers elsewhere.
    ScopedVariable tmpdir("TMPDIR", QFile::encodeName(temporary.path()));
    const QString folder = temporary.path() + QStringLiteral("/vistrel-settings-mydata");
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const Entry& entry : c.entries)
    {
        const QString path = folder + QLatin1Char('/') + QLatin1String(entry.name);
        switch (entry.kind)
        {
        case EntryKind::File:
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("mine\n");
            break;
        }
        case EntryKind::Folder:
            ASSERT_TRUE(QDir().mkdir(path));
            break;
        case EntryKind::Link:
            ASSERT_TRUE(QFile::link(outside.path(), path));
            break;
        }
    }
    // mkdir leaves the mode to the umask. Owner-only access set here makes it the same in each
    // case, so the contents alone decide the outcome.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));

    EXPECT_EQ(CSettingsCopyFolder::RemoveLeft(), c.removed ? 1 : 0);
    if (c.removed)
    {
        EXPECT_FALSE(QFileInfo::exists(folder));
        return;
    }
    for (const Entry& entry : c.entries)
    {
        const QString path = folder + QLatin1Char('/') + QLatin1String(entry.name);
        // exists() follows a link and answers for its target, so isSymLink() is asked first to see
        // the link itself.
        EXPECT_TRUE(QFileInfo(path).isSymLink() || QFileInfo::exists(path)) << entry.name;
        if (entry.kind == EntryKind::File)
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("mine\n")) << entry.name;
        }
    }
    // In the link case the entry and its target both have to survive; a removal that went through
    // the link would show here.
    EXPECT_TRUE(QDir(outside.path()).exists());
}

INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsCopyFolderLeft,
    ::testing::Values(LeftFolderCase{"Empty", {}, true}, LeftFolderCase{"TheCopy", {{"Config.ini"}}, true},
                      LeftFolderCase{"TheCopyAndItsLock", {{"Config.ini"}, {"Config.ini.lock"}}, true},
                      LeftFolderCase{"AFileOfTheirOwn", {{"notes.txt"}}, false},
                      LeftFolderCase{"TheCopyAndAFileOfTheirOwn", {{"Config.ini"}, {"notes.txt"}}, false},
                      LeftFolderCase{"ALockAndAFileOfTheirOwn", {{"Config.ini.lock"}, {"mydata.db"}}, false},
                      LeftFolderCase{"AnotherSpellingOfTheCopy", {{"config.ini"}}, false},
                      LeftFolderCase{"ACopyOfTheCopy", {{"Config.ini.backup"}}, false},
                      LeftFolderCase{"ALinkInTheCopysPlace", {{"Config.ini", EntryKind::Link}}, false},
                      LeftFolderCase{"AFolderInTheCopysPlace", {{"Config.ini", EntryKind::Folder}}, false}),
    [](const ::testing::TestParamInfo<LeftFolderCase>& info) { return std::string(info.param.label); });
} // namespace
