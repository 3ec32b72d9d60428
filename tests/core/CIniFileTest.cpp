#include "CIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
const QString kFixture = QStringLiteral(VISTREL_TEST_FIXTURES "/core/edge-cases.ini");

struct IniCase
{
    const char* key;
    const char* expected;
};

class CIniFileLookup : public ::testing::TestWithParam<IniCase>
{
};

TEST_P(CIniFileLookup, ReadsKeysVerbatim)
{
    const CIniFile ini(kFixture);
    EXPECT_EQ(ini.value(QString::fromUtf8(GetParam().key)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CIniFileLookup,
    ::testing::Values(IniCase{"/Orphan", "before any section"},    // no section yet: empty section name
                      IniCase{"Basic/Title", "Replaced"},          // a later line replaces the value
                      IniCase{"Basic/Empty", ""},                  //
                      IniCase{"Basic/Spaced ", " padded "},        // blanks around "=" are kept
                      IniCase{"Basic/Spaced", ""},                 //
                      IniCase{"Basic/; Comment", "not a comment"}, // ";" does not start a comment
                      IniCase{"Broken/Key", ""},                   // "[" alone is not a section line
                      IniCase{"Odd=name/Key", "in odd section"},   // brackets win over "="
                      IniCase{"basic/title", ""}));                // case-sensitive

TEST(CIniFile, ValueStopsAtSecondEquals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("t.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Basic]\r\nTitle=A=B\r\nName=\xc3\xa9t\xc3\xa9\r\n");
    f.close();
    const CIniFile ini(f.fileName());
    EXPECT_EQ(ini.value(QStringLiteral("Basic/Title")), QStringLiteral("A"));
    EXPECT_EQ(ini.value(QStringLiteral("Basic/Name")), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
}

TEST(CIniFile, MissingFileAndEmptyPathGiveEmptyReader)
{
    CIniFile missing(QStringLiteral("/nonexistent/folder/x.ini"));
    CIniFile empty{QString()};
    EXPECT_TRUE(missing.value(QStringLiteral("Basic/Title")).isEmpty());
    EXPECT_TRUE(empty.value(QStringLiteral("Basic/Title")).isEmpty());
    empty.setValue(QStringLiteral("Basic/Title"), QStringLiteral("set"));
    EXPECT_EQ(empty.value(QStringLiteral("Basic/Title")), QStringLiteral("set"));
}
} // namespace
