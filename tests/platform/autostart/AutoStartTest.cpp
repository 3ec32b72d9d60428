// The autostart entry: written where the session looks for it, read back, removed, and a
// folder that cannot be written is reported.
#include "AutoStart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Gives each test its own temporary config folder through XDG_CONFIG_HOME, so that AutoStart
// writes there and not into the session's real autostart folder. The variable belongs to the whole
// process, so SetUp takes its old value before replacing it. The tests write through SetValue and
// then check either the raw file through ReadEntry or the value AutoStart reads back.
class AutoStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override
    {
        // A test may leave the folder read-only, even by failing halfway, and its contents can be
        // deleted with the temporary folder only once it is writable again. Where no autostart
        // folder was made, the call just returns false.
        QFile::setPermissions(m_dir.path() + QStringLiteral("/autostart"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_CONFIG_HOME", m_old);
    }
    static QByteArray ReadEntry(const QString& name)
    {
        QFile file(AutoStart::EntryPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QByteArray m_old;
};

TEST_F(AutoStartTest, EntryLivesInTheConfigFolderOfTheSession)
{
    EXPECT_EQ(AutoStart::EntryPath(QStringLiteral("QorvanClient")),
              m_dir.path() + QStringLiteral("/autostart/QorvanClient.desktop"));
    // A relative value counts as no value: it gives the same default below the home folder as the
    // unset variable does. Only paths are compared here, nothing is written.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(AutoStart::Folder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutoStart::Folder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
}

TEST_F(AutoStartTest, WrittenEntryStartsTheProgramByItsQuotedPath)
{
    const QString program = QStringLiteral("/opt/vistrel/bin/Vistrel");
    ASSERT_TRUE(AutoStart::SetValue(QStringLiteral("QorvanClient"), program));
    const QByteArray entry = ReadEntry(QStringLiteral("QorvanClient"));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/vistrel/bin/Vistrel\"\n"));
    EXPECT_FALSE(entry.contains('\\'));
    EXPECT_EQ(AutoStart::Value(QStringLiteral("QorvanClient")), program);
}

class AutoStartPathTest : public AutoStartTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AutoStartPathTest, AwkwardProgramPathsReadBackUnchanged)
{
    const QString program = QString::fromUtf8(GetParam());
    ASSERT_TRUE(AutoStart::SetValue(QStringLiteral("QorvanClient"), program));
    EXPECT_EQ(AutoStart::Value(QStringLiteral("QorvanClient")), program);
}

// Apart from the last, the paths hold characters with a meaning in an Exec line: blanks, quotes,
// dollar signs, backticks, backslashes or percent signs. %f would stand for a file name there and
// must come back as plain text. The last has a letter outside ASCII, hence fromUtf8.
INSTANTIATE_TEST_SUITE_P(Paths, AutoStartPathTest,
                         ::testing::Values("/home/op/My Programs/Vistrel", "/opt/a\"b/Vistrel",
                                           "/opt/$HOME/`x`", "/opt/back\\slash/Vistrel",
                                           "/opt/100%/Vistrel %f", "/opt/Überwachung/Vistrel"));

TEST_F(AutoStartTest, RemovingTakesTheEntryAwayAndToleratesNone)
{
    ASSERT_TRUE(AutoStart::SetValue(QStringLiteral("QorvanClient"), QStringLiteral("/opt/Vistrel")));
    EXPECT_TRUE(AutoStart::RemoveValue(QStringLiteral("QorvanClient")));
    EXPECT_FALSE(QFile::exists(AutoStart::EntryPath(QStringLiteral("QorvanClient"))));
    EXPECT_TRUE(AutoStart::Value(QStringLiteral("QorvanClient")).isEmpty());
    EXPECT_TRUE(AutoStart::RemoveValue(QStringLiteral("QorvanClient")));
}

TEST_F(AutoStartTest, RefusesNamesAndProgramsThatLeadElsewhere)
{
    // The first name would climb out of the autostart folder; the second program is relative and
    // would depend on the working directory.
    EXPECT_FALSE(AutoStart::SetValue(QStringLiteral("../QorvanClient"), QStringLiteral("/opt/Vistrel")));
    EXPECT_FALSE(AutoStart::SetValue(QStringLiteral("QorvanClient"), QStringLiteral("bin/Vistrel")));
    EXPECT_FALSE(QFile::exists(AutoStart::EntryPath(QStringLiteral("QorvanClient"))));
}

TEST_F(AutoStartTest, UnwritableFolderIsReportedAndKeepsTheOldEntry)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    ASSERT_TRUE(AutoStart::SetValue(QStringLiteral("QorvanClient"), QStringLiteral("/opt/old/Vistrel")));
    // Without write permission on the folder, its entries can still be read, but none can be
    // created, renamed or deleted.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path() + QStringLiteral("/autostart"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(AutoStart::SetValue(QStringLiteral("QorvanClient"), QStringLiteral("/opt/new/Vistrel")));
    EXPECT_FALSE(AutoStart::RemoveValue(QStringLiteral("QorvanClient")));
    EXPECT_EQ(AutoStart::Value(QStringLiteral("QorvanClient")), QStringLiteral("/opt/old/Vistrel"));
}

TEST_F(AutoStartTest, ConfigFolderThatCannotBeCreatedIsReported)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    // Unlike the test above, no entry was written first, so the autostart folder does not exist
    // yet and has to be created in a read-only parent.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(AutoStart::SetValue(QStringLiteral("QorvanClient"), QStringLiteral("/opt/Vistrel")));
    // EXPECT lets the test go on after a failure, so this line is reached either way. It is needed
    // because TearDown restores only the autostart folder inside.
    QFile::setPermissions(m_dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace
