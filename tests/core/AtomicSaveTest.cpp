// A save puts the whole new text in place of the file in one step, under a temporary name of the
// program's own, and leaves nothing beside the file whether it succeeds or fails.
#include "core/AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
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

TEST_F(AtomicSaveTest, ReplacesTheFileKeepingItsPermissionsUnlessOwnerOnly)
{
    WriteFile(Path("data.xml"), "old text");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("data.xml")).constData(), 0640), 0);
    ASSERT_TRUE(AtomicSave::Write(Path("data.xml"), "new text", false));
    EXPECT_EQ(ReadFile(Path("data.xml")), "new text");
    EXPECT_EQ(ModeOf(Path("data.xml")), 0640u);
    EXPECT_EQ(EntriesOf(m_dir.path()), QStringList{"data.xml"});

    ASSERT_TRUE(AtomicSave::Write(Path("data.xml"), "private", true));
    EXPECT_EQ(ModeOf(Path("data.xml")), 0600u);
    ASSERT_TRUE(AtomicSave::Write(Path("userinfo.xml"), "new file", true));
    EXPECT_EQ(ModeOf(Path("userinfo.xml")), 0600u);
    EXPECT_EQ(EntriesOf(m_dir.path()), (QStringList{"data.xml", "userinfo.xml"}));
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
