// A save puts the whole new text in place of the file in one step, under a temporary name of the
// program's own, and leaves nothing beside the file whether it succeeds or fails.
#include "core/AtomicSave.h"
#include "core/OutsideFile.h"
#include "core/UnreadFiles.h"
#include "tests/common/OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

mode_t ModeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class AtomicSaveTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.path() + '/' + name; }
    QTemporaryDir m_dir;
};

struct ModeCase
{
    const char* name;
    mode_t before; // 0: no file yet
    bool ownerOnly;
    mode_t after; // under the umask 022
};

class AtomicSaveMode : public AtomicSaveTest, public ::testing::WithParamInterface<ModeCase>
{
};

// A file replaced keeps the permissions it had, whoever set them and whatever it holds; a new one is
// readable by its owner only when it holds passwords, else it gets the usual ones.
TEST_P(AtomicSaveMode, AFileKeepsItsPermissionsAndANewOneGetsTheUsualOnes)
{
    const ModeCase& c = GetParam();
    if (c.before != 0)
    {
        WriteFile(Path("data.xml"), "old text");
        ASSERT_EQ(::chmod(QFile::encodeName(Path("data.xml")).constData(), c.before), 0);
    }
    const mode_t umaskBefore = ::umask(022);
    const bool saved = AtomicSave::Write(Path("data.xml"), "new text", c.ownerOnly);
    ::umask(umaskBefore);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadFile(Path("data.xml")), "new text");
    EXPECT_EQ(ModeOf(Path("data.xml")), c.after);
    EXPECT_EQ(EntriesOf(m_dir.path()), QStringList{"data.xml"});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AtomicSaveMode,
    ::testing::Values(ModeCase{"Usual", 0644, false, 0644},
                      ModeCase{"UsualHoldingPasswords", 0644, true, 0644},
                      ModeCase{"GroupMayRead", 0640, true, 0640}, ModeCase{"OwnerOnly", 0600, false, 0600},
                      ModeCase{"New", 0, false, 0644}, ModeCase{"NewHoldingPasswords", 0, true, 0600}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

struct OwnershipCase
{
    const char* name;
    bool saverIsRoot;  // root saves the file, else an ordinary user that owns it
    bool saverInGroup; // the saver is a member of the file's group
    mode_t before;
    bool groupKept; // else the file goes to the saver's own group
    mode_t after;
};

void PrintTo(const OwnershipCase& c, std::ostream* os)
{
    *os << c.name;
}

class AtomicSaveOwnership : public AtomicSaveTest, public ::testing::WithParamInterface<OwnershipCase>
{
};

// A group that root gives the ordinary user as a supplementary one, and one it does not.
constexpr gid_t kSharedGroup = 4242;
constexpr gid_t kForeignGroup = 4243;

// A file shared with a group (settings of mode 0640 whose group holds the other operators) stays
// theirs after a save: its group and its mode stay, and so does its owner where the saver may give
// it (root). A group the saver does not belong to cannot be kept: its rights then go to nobody
// beyond what others had, never to the saver's own group.
TEST_P(AtomicSaveOwnership, AReplacedFileKeepsItsGroupAndOwner)
{
    const OwnershipCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if ((c.saverIsRoot || !c.saverInGroup) && !root)
        GTEST_SKIP() << "only root can give a file another owner or a group it is no member of";
    const QString path = Path("Config.ini");
    WriteFile(path, "old text");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chmod(name.constData(), c.before), 0);
    uid_t owner = ::geteuid();
    if (root)
    {
        owner = OrdinaryUser::kUid;
        ASSERT_TRUE(OrdinaryUser::Own(m_dir.path()));
        ASSERT_EQ(::chown(name.constData(), owner, c.saverInGroup ? kSharedGroup : kForeignGroup), 0);
    }
    std::optional<OrdinaryUser> user;
    if (!c.saverIsRoot)
        user.emplace(std::vector<gid_t>{kSharedGroup});
    ASSERT_TRUE(!user || user->IsReady());
    gid_t group = 0;
    if (!root)
    {
        // A group of the user besides its own, as an operator who shares the settings with others.
        std::vector<gid_t> groups(size_t(::getgroups(0, nullptr)));
        groups.resize(size_t(::getgroups(int(groups.size()), groups.data())));
        for (const gid_t g : groups)
        {
            if (g != ::getegid())
                group = g;
        }
        if (group == 0)
            GTEST_SKIP() << "the user belongs to no group besides its own";
        ASSERT_EQ(::chown(name.constData(), uid_t(-1), group), 0);
    }
    else
    {
        group = c.saverInGroup ? kSharedGroup : kForeignGroup;
    }
    const gid_t saverGroup = ::getegid();

    const mode_t umaskBefore = ::umask(077);
    int error = 0;
    const bool saved = AtomicSave::Write(path, "new text", true, &error);
    ::umask(umaskBefore);
    user.reset();
    ASSERT_TRUE(saved) << qPrintable(qt_error_string(error));
    struct stat st = {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(ReadFile(path), "new text");
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, c.groupKept ? group : saverGroup);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_EQ(EntriesOf(m_dir.path()), QStringList{"Config.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Owners, AtomicSaveOwnership,
    ::testing::Values(OwnershipCase{"SharedGroupOfTheOwner", false, true, 0640, true, 0640},
                      OwnershipCase{"AnotherUsersFileSavedByRoot", true, true, 0640, true, 0640},
                      OwnershipCase{"GroupTheOwnerLeft", false, false, 0664, false, 0644}),
    [](const ::testing::TestParamInfo<OwnershipCase>& info) { return std::string(info.param.name); });

TEST_F(AtomicSaveTest, AFailedSaveTellsWhyThroughItsErrno)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("data.xml/inside"));
    int error = 0;
    EXPECT_FALSE(AtomicSave::Write(Path("data.xml"), "new text", false, &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(AtomicSave::Write(Path("missing/data.xml"), "new text", false, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(AtomicSaveTest, ALinkInThePlaceOfTheFileStaysAndTheFileItNamesIsReplaced)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("elsewhere"));
    WriteFile(Path("elsewhere/data.xml"), "old text");
    ASSERT_TRUE(QFile::link(Path("elsewhere/data.xml"), Path("data.xml")));
    ASSERT_TRUE(AtomicSave::Write(Path("data.xml"), "new text", false));
    EXPECT_TRUE(QFileInfo(Path("data.xml")).isSymLink());
    EXPECT_EQ(ReadFile(Path("elsewhere/data.xml")), "new text");
    EXPECT_EQ(EntriesOf(Path("elsewhere")), QStringList{"data.xml"});
}

TEST_F(AtomicSaveTest, AFailedSaveLeavesWhatWasThereAndNoTemporary)
{
    // A folder in the file's place cannot be replaced by a file.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("data.xml/inside"));
    EXPECT_FALSE(AtomicSave::Write(Path("data.xml"), "new text", false));
    EXPECT_TRUE(QFileInfo(Path("data.xml/inside")).isDir());
    EXPECT_EQ(EntriesOf(m_dir.path()), QStringList{"data.xml"});
    EXPECT_FALSE(AtomicSave::Write(Path("missing/data.xml"), "new text", false));
    EXPECT_FALSE(AtomicSave::Write(QString(), "new text", false));
}

struct KeptAsideCase
{
    const char* name;
    bool folder; // a folder in the file's place, else a file that did not parse
    mode_t before;
    bool ownerOnly;
    mode_t after;
};

class AtomicSaveInThePlaceOfAFileKeptAside : public AtomicSaveTest,
                                             public ::testing::WithParamInterface<KeptAsideCase>
{
};

// What a save puts in the place of a file the run kept aside has that file's permissions, whatever a
// new file of its kind would get (a device tree holds passwords, and is made private where it is new):
// the people who shared the file keep it. Of a folder, the permissions to read and write.
TEST_P(AtomicSaveInThePlaceOfAFileKeptAside, HasThePermissionsOfTheFileKeptAside)
{
    const KeptAsideCase& c = GetParam();
    const QString path = Path("data.xml");
    if (c.folder)
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("data.xml"));
    else
        WriteFile(path, "<Device");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
    ASSERT_TRUE(OutsideFile::KeepAside(path));
    const mode_t umaskBefore = ::umask(022);
    const bool saved = AtomicSave::Write(path, "new text", c.ownerOnly);
    ::umask(umaskBefore);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ModeOf(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicSaveInThePlaceOfAFileKeptAside,
                         ::testing::Values(KeptAsideCase{"SharedHoldingPasswords", false, 0644, true, 0644},
                                           KeptAsideCase{"GroupMayRead", false, 0640, true, 0640},
                                           KeptAsideCase{"OwnerOnly", false, 0600, false, 0600},
                                           KeptAsideCase{"Folder", true, 0750, true, 0640}),
                         [](const ::testing::TestParamInfo<KeptAsideCase>& info)
                         { return std::string(info.param.name); });

// A file the run could not read is never replaced, though the folder and the file would let the save
// through: what the run holds of it is nothing. The save fails with the read's reason.
TEST_F(AtomicSaveTest, AFileTheRunCouldNotReadIsNeverReplaced)
{
    const QString path = Path("data.xml");
    WriteFile(path, "old text");
    UnreadFiles::Note(path, EIO);
    int error = 0;
    EXPECT_FALSE(AtomicSave::Write(path, "new text", false, &error));
    EXPECT_EQ(error, EIO);
    // Nor through a link that names it.
    ASSERT_TRUE(QFile::link(path, Path("link.xml")));
    EXPECT_FALSE(AtomicSave::Write(Path("link.xml"), "new text", false, &error));
    EXPECT_EQ(ReadFile(path), "old text");
    EXPECT_EQ(EntriesOf(m_dir.path()), (QStringList{"data.xml", "link.xml"}));
}

TEST(AtomicSaveName, TheTemporaryIsHiddenAndMarkedAsTheProgramsOwn)
{
    const QString name = AtomicSave::TemporaryName("Config.ini", "Ab3dEf");
    EXPECT_EQ(name, ".Config.ini.vistrel-save-Ab3dEf");
    EXPECT_TRUE(AtomicSave::IsTemporaryOf(name, "Config.ini"));
    for (const char* other : {"Config.ini.Ab3dEf", "Config.ini.vistrel-save-Ab3dEf",
                              ".Config.ini.vistrel-save-Ab3dE", ".Config.ini.vistrel-save-Ab3dEf0",
                              ".Config.ini.vistrel-save-Ab.dEf", ".data.xml.vistrel-save-Ab3dEf"})
        EXPECT_FALSE(AtomicSave::IsTemporaryOf(QString::fromLatin1(other), "Config.ini")) << other;
}
} // namespace
