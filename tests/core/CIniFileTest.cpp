/*
 * Checks how an INI reader finds values by "section/key" and what it gives when the file is
 * absent, odd or too large. Ordinary lookups build the reader directly on a fixture or a temporary
 * file and compare the returned text. Files that could block or never end are first put in place
 * by a helper, then read in a child process with a time limit, so a hang fails one case instead of
 * stopping the whole run. The size limit is tested on both sides: a file a little over it reads as
 * empty, one exactly at it reads normally.
 */
#include "CIniFile.h"
#include "OutsideFile.h"
#include "tests/common/BoundedChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>

namespace
{
const QString kFixture = QStringLiteral(VISTREL_TEST_FIXTURES "/core/edge-cases.ini");

struct IniCase
{
    const char* key;
    // A missing key and a key with an empty value both compare equal to "", because a null and an
    // empty QString are equal; these cases cannot tell the two apart.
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
    // The carriage returns are part of the check: were one left at the line end, Name would not
    // compare equal. In Title=A=B the text from the second "=" on is dropped, which leaves "A".
    f.write("[Basic]\r\nTitle=A=B\r\nName=\xc3\xa9t\xc3\xa9\r\n");
    f.close();
    const CIniFile ini(f.fileName());
    EXPECT_EQ(ini.value(QStringLiteral("Basic/Title")), QStringLiteral("A"));
    EXPECT_EQ(ini.value(QStringLiteral("Basic/Name")), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
}

TEST(CIniFile, MissingFileAndEmptyPathGiveEmptyReader)
{
    CIniFile missing(QStringLiteral("/nonexistent/folder/x.ini"));
    // Braces are needed here: with parentheses the line would declare a function named empty, not
    // an object.
    CIniFile empty{QString()};
    EXPECT_TRUE(missing.value(QStringLiteral("Basic/Title")).isEmpty());
    EXPECT_TRUE(empty.value(QStringLiteral("Basic/Title")).isEmpty());
    empty.setValue(QStringLiteral("Basic/Title"), QStringLiteral("set"));
    EXPECT_EQ(empty.value(QStringLiteral("Basic/Title")), QStringLiteral("set"));
}

// What can stand in the place of a settings or language file. None may hang the start-up (a FIFO
// blocks an open for reading, /dev/zero never ends) or be read past the bound.
enum class Unusable
{
    Fifo,
    Folder,
    LinkToDevZero,
    PastTheBound,
    TwoGiB,
};

struct UnusableCase
{
    const char* name;
    Unusable kind;
};

class CIniFileUnusable : public ::testing::TestWithParam<UnusableCase>
{
};

// GoogleTest finds this by the argument's namespace and prints the case name in failures, not the
// raw bytes of the struct.
void PrintTo(const UnusableCase& c, std::ostream* out)
{
    *out << c.name;
}

bool MakeUnusable(const QString& path, Unusable kind)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind)
    {
    case Unusable::Fifo:
        return mkfifo(name.constData(), 0600) == 0;
    case Unusable::Folder:
        return QDir().mkpath(path);
    case Unusable::LinkToDevZero:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Unusable::PastTheBound:
    case Unusable::TwoGiB:
        break;
    }
    QFile f(path);
    // A readable title stands at the front, so a reader that took only the first part of an
    // oversized file would return "Site" and fail the test.
    if (!f.open(QIODevice::WriteOnly) || f.write("[Basic]\nTitle=Site\n") <= 0)
        return false;
    if (kind == Unusable::TwoGiB)
        return f.resize(qint64(2) << 30); // sparse
    const QByteArray lines(64 * 1024, '\n');
    // Grows in 64 KiB steps and stops at the first size above the bound, so the file ends at most
    // 64 KiB past it.
    while (f.size() <= OutsideFile::kTextBytes)
    {
        if (f.write(lines) != lines.size())
            return false;
    }
    return f.flush();
}

// Read in a copy of the test process that must answer within the bound; the reader is empty.
TEST_P(CIniFileUnusable, GivesAnEmptyReaderWithoutWaitingOrReadingPastTheBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    ASSERT_TRUE(MakeUnusable(path, GetParam().kind));
    const std::optional<std::string> title = BoundedChild::Run(
        [&path] { return CIniFile(path).value(QStringLiteral("Basic/Title")).toStdString(); }, 60000);
    ASSERT_TRUE(title.has_value()) << "the reader did not return";
    EXPECT_EQ(*title, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, CIniFileUnusable,
                         ::testing::Values(UnusableCase{"Fifo", Unusable::Fifo},
                                           UnusableCase{"Folder", Unusable::Folder},
                                           UnusableCase{"LinkToDevZero", Unusable::LinkToDevZero},
                                           UnusableCase{"PastTheBound", Unusable::PastTheBound},
                                           UnusableCase{"TwoGiB", Unusable::TwoGiB}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CIniFile, FileAtTheBoundIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("t.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.write("[Basic]\nTitle=Site\n") > 0);
    // The section line and the title take 19 bytes, so kTextBytes - 19 newlines bring the file to
    // exactly the bound.
    ASSERT_TRUE(f.write(QByteArray(OutsideFile::kTextBytes - f.size(), '\n')) > 0);
    f.close();
    ASSERT_EQ(f.size(), OutsideFile::kTextBytes);
    EXPECT_EQ(CIniFile(f.fileName()).value(QStringLiteral("Basic/Title")), QStringLiteral("Site"));
}
} // namespace
