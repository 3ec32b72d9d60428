#include "TextField.h"
#include "UserName.h"

#include <QString>

#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace
{
struct CopyCase
{
    const char* text;
    size_t size;
    const char* expected;
};

class CopyTextFieldTest : public ::testing::TestWithParam<CopyCase>
{
};

TEST_P(CopyTextFieldTest, BoundedTerminatedAndWholeCharacters)
{
    const CopyCase& c = GetParam();
    char field[16];
    std::memset(field, 0x7F, sizeof(field));
    const size_t n = CopyTextField(field, c.size, QByteArray(c.text));
    EXPECT_EQ(n, std::strlen(c.expected));
    EXPECT_STREQ(field, c.expected);
    for (size_t i = n; i < c.size; ++i)
        EXPECT_EQ(field[i], '\0') << i; // the rest of the field is zero-filled
    for (size_t i = c.size; i < sizeof(field); ++i)
        EXPECT_EQ(field[i], 0x7F) << i; // nothing past the field is touched
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyTextFieldTest,
                         ::testing::Values(CopyCase{"abc", 8, "abc"},
                                           CopyCase{"abcdefg", 8, "abcdefg"},          // exactly fits
                                           CopyCase{"abcdefgh", 8, "abcdefg"},         // cut, terminated
                                           CopyCase{"abcdef\xc3\xa9", 8, "abcdef"},    // 2-byte char at limit
                                           CopyCase{"abcde\xe2\x82\xac", 8, "abcde"},  // 3-byte char cut
                                           CopyCase{"ab\xf0\x9f\x98\x80xyz", 6, "ab"}, // 4-byte char cut
                                           CopyCase{"ab\xf0\x9f\x98\x80xyz", 7, "ab\xf0\x9f\x98\x80"}, //
                                           CopyCase{"abc", 1, ""}, CopyCase{"", 4, ""}));

TEST(CopyTextField, NullAndZeroSizeAreHarmless)
{
    char one = 'x';
    EXPECT_EQ(CopyTextField(&one, 0, QStringLiteral("abc")), 0u);
    EXPECT_EQ(one, 'x');
    EXPECT_EQ(CopyTextField(nullptr, 5, QStringLiteral("abc")), 0u);
    char field[4];
    EXPECT_EQ(CopyTextField(field, sizeof(field), static_cast<const char*>(nullptr)), 0u);
    EXPECT_STREQ(field, "");
    char arr[5];
    EXPECT_EQ(CopyTextField(arr, QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9")), 4u);
    EXPECT_EQ(TextOfField(arr, sizeof(arr)), QString::fromUtf8("\xc3\xa9\xc3\xa9"));
    const char full[3] = {'a', 'b', 'c'}; // no terminator: read up to the size
    EXPECT_EQ(TextOfField(full, sizeof(full)), QStringLiteral("abc"));
}

TEST(CutUtf8, NeverSplitsACharacter)
{
    const QByteArray text("a\xe2\x82\xac"
                          "b"); // a, euro sign, b
    EXPECT_EQ(CutUtf8(text, 10), text);
    EXPECT_EQ(CutUtf8(text, 4), QByteArray("a\xe2\x82\xac"));
    EXPECT_EQ(CutUtf8(text, 3), QByteArray("a"));
    EXPECT_EQ(CutUtf8(text, 1), QByteArray("a"));
    EXPECT_EQ(CutUtf8(text, 0), QByteArray());
}

// A name in a field of 16 bytes (15 of text): the field takes what fits; a view shows a name that did
// not fit up to its last whole letter, then an ellipsis, so that two names that part past the field
// never read as one and a cut among a letter's marks never shows another letter.
struct NameFieldCase
{
    const char* label;
    QByteArray name;
    quint16 cut;      // what CopyNameField returns
    QByteArray shown; // UTF-8
};

void PrintTo(const NameFieldCase& c, std::ostream* out)
{
    *out << c.label;
}

const QByteArray kAcute = "\xcc\x81"; // a combining mark of two bytes

class NameFieldTest : public ::testing::TestWithParam<NameFieldCase>
{
};

TEST_P(NameFieldTest, ShowsACutNameEndingInAnEllipsisAfterAWholeLetter)
{
    const NameFieldCase& c = GetParam();
    char field[16];
    EXPECT_EQ(CopyNameField(field, sizeof field, c.name), c.cut);
    // The field holds what CopyTextField gives it.
    char plain[16];
    CopyTextField(plain, sizeof plain, c.name);
    EXPECT_EQ(QByteArray(field, sizeof field), QByteArray(plain, sizeof plain));
    EXPECT_EQ(ShownNameOfField(field, sizeof field, c.cut), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameFieldTest,
    ::testing::Values(
        NameFieldCase{"Short", "Gate", 0, "Gate"},
        NameFieldCase{"FillsTheField", "abcdefghijklmno", 0, "abcdefghijklmno"},
        NameFieldCase{"OneBytePast", "abcdefghijklmnop", 15, "abcdefghijklmno\xe2\x80\xa6"},
        NameFieldCase{"PartsPastTheField", "abcdefghijklmnoX", 15, "abcdefghijklmno\xe2\x80\xa6"},
        NameFieldCase{"CutAfterAWholeLetter", "abcdefghijklm\xc3\xa9xyz", 15,
                      "abcdefghijklm\xc3\xa9\xe2\x80\xa6"},
        NameFieldCase{"CutBeforeTheLettersMark", "abcdefghijklmne" + kAcute, 14,
                      "abcdefghijklmn\xe2\x80\xa6"},
        NameFieldCase{"CutAmongTheLettersMarks", "abcdefghijkle" + kAcute.repeated(5), 12,
                      "abcdefghijkl\xe2\x80\xa6"},
        NameFieldCase{"CutInsideAnEmojiSequence", "abcdefghij\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x92\xbb",
                      10, "abcdefghij\xe2\x80\xa6"},
        // Not even the first letter fits: what fits of it, then the ellipsis.
        NameFieldCase{"NoWholeLetterFits", "e" + kAcute.repeated(20), 15,
                      "e" + kAcute.repeated(7) + "\xe2\x80\xa6"},
        NameFieldCase{"BytesThatAreNoUtf8", "abcdefghijklmn\xff\xfe", 15,
                      QString::fromUtf8("abcdefghijklmn\xff").append(QChar(0x2026)).toUtf8()}),
    [](const ::testing::TestParamInfo<NameFieldCase>& info) { return std::string(info.param.label); });

// A count that no cut of the field's text gives (a name written into the field since) shows the
// text whole.
TEST(NameField, ACountThatIsNotTheFieldsShowsItWhole)
{
    char field[16];
    CopyTextField(field, sizeof field, QByteArray("Gate"));
    EXPECT_EQ(ShownNameOfField(field, sizeof field, 3), QStringLiteral("Gate"));
    CopyTextField(field, sizeof field, QByteArray("abcdefghijklm"));
    EXPECT_EQ(ShownNameOfField(field, sizeof field, 14), QStringLiteral("abcdefghijklm"));
    EXPECT_EQ(ShownNameOfField(nullptr, 16, 3), QString());
}

struct NameCase
{
    const char* name;
    bool valid;
};

class UserNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(UserNameTest, Validates)
{
    EXPECT_EQ(IsValidUserName(QString::fromUtf8(GetParam().name)), GetParam().valid) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, UserNameTest,
                         ::testing::Values(NameCase{"admin", true}, NameCase{"o'brien", true},
                                           NameCase{"\xe5\xbc\xa0\xe4\xb8\x89", true}, NameCase{"a.b", true},
                                           NameCase{"", false}, NameCase{"a/b", false},
                                           NameCase{"a\\b", false}, NameCase{"..", false},
                                           NameCase{".", false}, NameCase{".a", true},
                                           NameCase{"x..y", false}, NameCase{"tab\tname", false},
                                           NameCase{"nl\nname", false}, NameCase{"del\x7f", false}));

TEST(UserName, LengthCountsUtf8Bytes)
{
    EXPECT_TRUE(IsValidUserName(QString(255, QLatin1Char('a'))));
    EXPECT_FALSE(IsValidUserName(QString(256, QLatin1Char('a'))));
    EXPECT_TRUE(IsValidUserName(QString(127, QChar(0x00E9))));  // 254 bytes
    EXPECT_FALSE(IsValidUserName(QString(128, QChar(0x00E9)))); // 256 bytes
}
} // namespace
