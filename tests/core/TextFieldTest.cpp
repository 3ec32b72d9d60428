#include "TextField.h"
#include "UserName.h"

#include <cstring>
#include <gtest/gtest.h>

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
