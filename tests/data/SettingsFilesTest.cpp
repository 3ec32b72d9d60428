// The settings files as the store saves them, on a site whose files hold every section and key they
// may have, comments, keys of other programs and values out of range: a save writes what the
// operator changed and nothing else; every other line stays as it was, and QSettings reads every key
// of the files as before but the one changed.
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "KeptSettings.h"
#include "SystemSettings.h"
#include "UnwrittenFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace DataTest;

namespace
{
struct SettingsCase
{
    const char* name;
    std::function<void(SystemSettings&)> change;
    const char* file; // below the root: the one file the change is written to
    QByteArray line;  // its line as the site wrote it
    QByteArray saved; // the line the save writes in its place
    const char* key;  // the key QSettings reads changed
    const char* value;
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

QMap<QString, QVariant> Read(const QString& path)
{
    QSettings ini(path, QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : ini.allKeys())
        values.insert(key, ini.value(key));
    return values;
}

class SettingsFilesSave : public ::testing::TestWithParam<SettingsCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override { CDataCenter::ReleaseInstance(); }
    QString Root() const { return m_dir.path() + QStringLiteral("/users"); }
    QTemporaryDir m_dir;
};

// What the load leaves out of a settings file (comments, blank lines, sections and keys of other
// programs, keys only read, values out of range, an empty folder, the spelling of a value) is written
// back as it was, by a save with no change and by one of another setting.
TEST_P(SettingsFilesSave, WritesTheChangeAndLeavesEveryOtherLineAsItWas)
{
    const SettingsCase& c = GetParam();
    ASSERT_TRUE(StoreFixture::Load(Fixture(QStringLiteral("settings-every-key")), Root()));
    CDataCenter* data = CDataCenter::GetInstance();
    const QStringList files = {QStringLiteral("Config.ini"), QStringLiteral("admin/Config.ini")};
    QMap<QString, QByteArray> texts;
    QMap<QString, QMap<QString, QVariant>> values;
    for (const QString& file : files)
    {
        texts.insert(file, ReadFile(Root() + QLatin1Char('/') + file));
        values.insert(file, Read(Root() + QLatin1Char('/') + file));
    }
    if (c.change)
    {
        data->ApplySettings(c.change);
        ASSERT_TRUE(texts[QLatin1String(c.file)].contains(c.line + '\n'));
        texts[QLatin1String(c.file)].replace(c.line + '\n', c.saved + '\n');
        values[QLatin1String(c.file)].insert(QLatin1String(c.key), QLatin1String(c.value));
    }
    ASSERT_TRUE(data->SaveConfig());
    for (const QString& file : files)
    {
        SCOPED_TRACE(file.toStdString());
        const QString path = Root() + QLatin1Char('/') + file;
        EXPECT_EQ(ReadFile(path), texts[file]);
        EXPECT_EQ(Read(path), values[file]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SettingsFilesSave,
    ::testing::Values(SettingsCase{"NothingChanged", {}, nullptr, {}, {}, nullptr, nullptr},
                      SettingsCase{"AnotherSettingOfTheUser", [](SystemSettings& s) { s.Alarm.Sound = true; },
                                   "admin/Config.ini", "Sound=false", "Sound=true", "Alarm/Sound", "true"},
                      SettingsCase{"AnotherSettingOfTheSite",
                                   [](SystemSettings& s) { s.Basic.AutoLogin = true; }, "Config.ini",
                                   "AutoLogin=0", "AutoLogin=1", "Login/AutoLogin", "1"},
                      SettingsCase{"AValueOutOfRangeTheOperatorSets",
                                   [](SystemSettings& s) { s.Storage.HandlePackInterval = 45; },
                                   "admin/Config.ini", "HandlePackInterval=99999", "HandlePackInterval=45",
                                   "Storage/HandlePackInterval", "45"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });
struct UnreadCase
{
    const char* name;
    std::function<void(SystemSettings&)> change; // none: the save writes what the load gave
    bool kept;
};

void PrintTo(const UnreadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsFileNotRead : public ::testing::TestWithParam<UnreadCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        CDataCenter::ReleaseInstance();
        for (const QString& path : KeptSettings::Files())
            KeptSettings::Written(path);
        for (const UnwrittenFiles::Notice& notice : UnwrittenFiles::Kept())
            UnwrittenFiles::Written(notice.path);
    }
    QTemporaryDir m_dir;
};

// The user's own settings file refuses its read (a read of the process's own memory at its start
// fails with EIO): a save that changes nothing the load gave (a log-out) keeps nothing and asks nothing
// at the close; a change is kept, not written over the file.
TEST_P(SettingsFileNotRead, KeepsOnlyWhatChangedSinceTheLoad)
{
    const UnreadCase& c = GetParam();
    const QString root = m_dir.path() + QStringLiteral("/users");
    ASSERT_TRUE(CopyTree(Fixture(QStringLiteral("settings-every-key")), root));
    const QString own = root + QStringLiteral("/admin/Config.ini");
    ASSERT_TRUE(QFile::remove(own));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), own));
    ASSERT_TRUE(StoreFixture::LogIn(root));
    CDataCenter* data = CDataCenter::GetInstance();
    if (c.change)
        data->ApplySettings(c.change);
    data->ApplySettings([](SystemSettings& s) { s.Basic.AutoLogin = false; }); // as a log-out does
    data->SaveConfig();
    const QList<UnwrittenFiles::Notice> kept = UnwrittenFiles::Kept();
    const bool ownKept =
        std::any_of(kept.cbegin(), kept.cend(),
                    [&own](const UnwrittenFiles::Notice& n) { return n.path == own && n.unread; });
    EXPECT_EQ(ownKept, c.kept);
    EXPECT_TRUE(QFileInfo(own).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(Saves, SettingsFileNotRead,
                         ::testing::Values(UnreadCase{"NothingChanged", {}, false},
                                           UnreadCase{"ASettingChanged",
                                                      [](SystemSettings& s) { s.Alarm.Sound = true; }, true}),
                         [](const ::testing::TestParamInfo<UnreadCase>& info)
                         { return std::string(info.param.name); });
} // namespace
