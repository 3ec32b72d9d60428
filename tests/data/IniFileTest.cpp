// Saving the INI settings files: changes reach the file in one step, laid over what another save
// wrote meanwhile, and nothing but the file itself is ever written beside it.
#include "data/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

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
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
    // No temporary of QSettings' naming ever lands beside the file.
    EXPECT_EQ(EntriesOf(dir.path()), QStringList{QStringLiteral("Config.ini")});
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
} // namespace
