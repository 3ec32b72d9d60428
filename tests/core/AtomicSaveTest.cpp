// A save puts the whole new text in place of the file in one step, under a temporary name of the
// program's own, and leaves nothing beside the file whether it succeeds or fails.
#include "core/AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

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
