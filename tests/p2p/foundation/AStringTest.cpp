/*
 * Exercises the string class, its printf and hexdump helpers, the CHECK macros and the slow-scope
 * logger. The fixture routes debug output into g_lines, so a test can assert both the resulting
 * text and the diagnostic that a bad argument writes. The failing checks here report and let
 * execution go on, which is why the tests continue with the same object afterwards. Several tests
 * need g_lines to be empty or to hold an exact number of lines, so the order of calls within them
 * matters.
 */
#include "p2p/foundation/AString.h"
#include "p2p/foundation/ADebug.h"
#include "p2p/foundation/String8.h"

#include "platform/p2pposix/P2pPosix.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <vector>

using namespace tarvik;

namespace
{
// Shared by the tests of this file because the hook is a plain function pointer and can carry no
// state; SetUp empties it.
std::vector<std::string> g_lines;
void captureDebug(const char* line)
{
    g_lines.emplace_back(line);
}

class AStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines.clear();
        p2pposix::setDebugOutputHook(captureDebug);
    }
    void TearDown() override { p2pposix::setDebugOutputHook(nullptr); }
    // Joins the captured lines so that a search does not depend on which line holds the message.
    std::string allLines() const
    {
        std::string all;
        for (const std::string& line : g_lines)
            all += line;
        return all;
    }
};

TEST_F(AStringTest, GrowsInStepsOf32Bytes)
{
    AString s;
    EXPECT_EQ(s.allocSize(), 1u);
    s.append("abcde");
    EXPECT_EQ(s.allocSize(), 32u);
    // 5 + 26 = 31 characters plus the terminator fill the 32 bytes exactly; the next character
    // needs 33 and moves the allocation to 64.
    s.append(std::string(26, 'x').c_str());
    EXPECT_EQ(s.size(), 31u);
    EXPECT_EQ(s.allocSize(), 32u);
    s.append("y");
    EXPECT_EQ(s.allocSize(), 64u);
    // The text doubles from 32 to 64 characters, which with the terminator no longer fits 64
    // bytes, so the source buffer is replaced while it is being appended.
    s.append(s); // its own text
    EXPECT_EQ(s.size(), 64u);
    EXPECT_EQ(std::string(s.c_str()).substr(32), std::string(s.c_str()).substr(0, 32));
}

TEST_F(AStringTest, TheSharedEmptyTextIsNeverWritten)
{
    // Two empty strings are needed: a write through a into shared storage would show up in b.
    AString a, b;
    a.trim();
    a.tolower();
    a.erase(0, 0);
    EXPECT_TRUE(b.empty());
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_TRUE(a.empty());
}

TEST_F(AStringTest, HashCompareAndAffixes)
{
    // The hash is multiplied by 31 per character: 97 * 31 + 98 = 3105.
    EXPECT_EQ(AString("ab").hash(), 3105u);
    EXPECT_FALSE(AString("ab").endsWith("xab"));
    EXPECT_TRUE(AString("ab").startsWith(""));
    EXPECT_TRUE(AString("Looper").startsWithIgnoreCase("LOOP"));
    EXPECT_TRUE(AString("Looper").endsWithIgnoreCase("ER"));
    // The explicit length keeps the bytes behind the zero. compare() stops at the zero and finds
    // the texts equal, while == also sees that b and c differ.
    const AString withZero1("a\0b", 3), withZero2("a\0c", 3);
    EXPECT_EQ(withZero1.compare(withZero2), 0);
    EXPECT_FALSE(withZero1 == withZero2);
    EXPECT_TRUE(AString("abc").equalsIgnoreCase(AString("ABC")));
    EXPECT_LT(AString("abc").compareIgnoreCase(AString("ABD")), 0);
    EXPECT_TRUE(AString("a") < AString("b"));
    EXPECT_TRUE(AString("b") > AString("a"));
}

TEST_F(AStringTest, EditingWithinTheText)
{
    AString s("  Hello World \t");
    s.trim();
    EXPECT_STREQ(s.c_str(), "Hello World");
    // The arguments are text, length and position: four characters go in before the W at index 6.
    s.insert("big ", 4, 6);
    EXPECT_STREQ(s.c_str(), "Hello big World");
    s.insert(AString("!"), s.size());
    // Removes the four characters " big" from index 5, leaving the space before World.
    s.erase(5, 4);
    EXPECT_STREQ(s.c_str(), "Hello World!");
    s.tolower();
    EXPECT_STREQ(s.c_str(), "hello world!");
    EXPECT_EQ(s.find("o"), 4);
    EXPECT_EQ(s.find("o", 5), 7);
    EXPECT_EQ(s.find("zz"), -1);
    // A length beyond the end is cut: from index 6 six characters remain, and no check line is
    // written, as the last assertion confirms.
    AString part(s, 6, 100);
    EXPECT_STREQ(part.c_str(), "world!");
    AString fromString8(String8("s8"));
    EXPECT_STREQ(fromString8.c_str(), "s8");
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(AStringTest, OutOfRangeEditsReportAndTouchNothingOutside)
{
    AString s("abc");
    // 2 + 10 = 12 exceeds the size of 3, so the check reports and the erase is clipped to the one
    // character at index 2.
    s.erase(2, 10);
    EXPECT_STREQ(s.c_str(), "ab"); // only what lies inside is erased
    EXPECT_NE(allLines().find("CHECK_LE( start + n,mSize) failed: 12 vs. 3"), std::string::npos)
        << allLines();
    s.erase(5, 1);
    EXPECT_STREQ(s.c_str(), "ab");
    EXPECT_NE(allLines().find("CHECK_LT( start,mSize) failed: 5 vs. 2"), std::string::npos);
    // Position 9 lies behind the text of two characters, so nothing is inserted.
    s.insert("zz", 2, 9);
    EXPECT_STREQ(s.c_str(), "ab");
    EXPECT_NE(allLines().find("CHECK_LE( insertionPos,mSize) failed: 9 vs. 2"), std::string::npos);
    EXPECT_EQ(s.find("a", 3), -1);
    EXPECT_NE(allLines().find("CHECK_LE( start,size()) failed: 3 vs. 2"), std::string::npos);
    // Taking a part of itself is reported, yet the result is still the one character at index 1 of
    // "ab".
    s.setTo(s, 1, 1);
    EXPECT_STREQ(s.c_str(), "b");
    EXPECT_NE(allLines().find("CHECK(&from != this) failed."), std::string::npos);
}

struct NumberCase
{
    std::string text;
    std::string expected;
};
TEST_F(AStringTest, NumbersAppendAsText)
{
    AString s;
    s.append(int(-12));
    s.append(' ');
    s.append(unsigned(12));
    s.append(' ');
    // -1 times 2^40, a value that a 32-bit conversion would lose.
    s.append(long(-1) << 40);
    s.append(' ');
    // 2^63 does not fit a signed 64-bit number, so this shows that the unsigned overload prints it
    // without a sign.
    s.append(uint64_t(1) << 63);
    s.append(' ');
    s.append(int64_t(-5));
    s.append(' ');
    s.append(1.5);
    EXPECT_STREQ(s.c_str(), "-12 12 -1099511627776 9223372036854775808 -5 1.500000");
    EXPECT_TRUE(g_lines.empty());

    AString big;
    big.append(1e8); // "100000000.000000" does not fit 16 bytes: cut to 15 characters
    EXPECT_STREQ(big.c_str(), "100000000.00000");
    EXPECT_NE(allLines().find(":262 CHECK((result > 0) && ((size_t) result) < sizeof(s)) failed."),
              std::string::npos)
        << allLines();
}

TEST_F(AStringTest, StringPrintfFormats)
{
    EXPECT_STREQ(StringPrintf("%s=%" PRId64, "id", int64_t(1) << 40).c_str(), "id=1099511627776");
    EXPECT_STREQ(StringPrintf("%s", "").c_str(), "");
}

TEST_F(AStringTest, ComparisonChecksWriteOnlyWhenTheRelationFails)
{
    // Named variables, because the macro prints the expressions as written beside their values.
    const uint32_t offset = 8, capacity = 4;
    CHECK_LE(capacity, offset);
    CHECK_EQ(offset, offset);
    EXPECT_TRUE(g_lines.empty());
    CHECK_LE(offset, capacity);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("CHECK_LE( offset,capacity) failed: 8 vs. 4\n"), std::string::npos)
        << g_lines[0];
    EXPECT_NE(g_lines[0].find("AStringTest.cpp:"), std::string::npos);
    // Each failing macro adds one line, so the indexes 1 and 2 below follow the order of the
    // calls.
    CHECK(offset < capacity);
    EXPECT_NE(g_lines[1].find(" CHECK(offset < capacity) failed."), std::string::npos);
    TRESPASS();
    EXPECT_NE(g_lines[2].find(" Should not be here."), std::string::npos);
}

TEST_F(AStringTest, HexdumpLines)
{
    // 20 bytes give one full row of 16 and a row of 4, whose missing columns are padded so that
    // the text column stays aligned.
    uint8_t letters[20];
    for (int i = 0; i < 20; ++i)
        letters[i] = uint8_t('A' + i);
    AString out;
    hexdump(letters, sizeof letters, 0, &out);
    EXPECT_STREQ(out.c_str(),
                 "00000000:  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
                 "00000010:  51 52 53 54                                       QRST\n");
    AString indented;
    // 0x00 and 0x7f are not printable and appear as dots in the text column.
    const uint8_t control[] = {0x00, 0x7f, 'z'};
    hexdump(control, sizeof control, 2, &indented);
    EXPECT_STREQ(indented.c_str(), "  00000000:  00 7f 7a                                          ..z\n");
    AString none;
    hexdump(letters, 0, 0, &none);
    EXPECT_TRUE(none.empty());

    // An indent beyond the blank text is cut to it after the check line.
    AString deep;
    hexdump(letters, 1, 200, &deep);
    EXPECT_EQ(std::string(deep.c_str()).find("00000000:"), 80u);
    EXPECT_NE(allLines().find("[hexdump] "), std::string::npos);

    // Drops the check line of the oversized indent, so that the count below covers just the dump.
    g_lines.clear();
    ::testing::internal::CaptureStdout();
    // Without a target string the rows go to the log under the hexdump tag.
    hexdump(letters, 1);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_lines.size(), 1u);
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(g_lines[0].rfind("[hexdump] 00000000:  41 ", 0), 0u);
}

TEST_F(AStringTest, LogIfSlowLogsOnlyBeyondItsLimit)
{
    // With the clock frozen, elapsed time is exactly what advance() adds, so the limit can be
    // tested to the millisecond.
    p2pposix::ClockControl::freeze();
    {
        LogIfSlow quick("Timer", ANDROID_LOG_WARN, 50, "quick");
        // Exactly 50 ms is not beyond the limit, so leaving the scope logs nothing.
        p2pposix::ClockControl::advance(50 * 1000000LL);
    }
    EXPECT_TRUE(g_lines.empty());
    ::testing::internal::CaptureStdout();
    {
        LogIfSlow slow("Timer", ANDROID_LOG_WARN, 50, "slow");
        // 51.5 ms is over the limit and is printed as whole milliseconds, cut to 51.
        p2pposix::ClockControl::advance(51 * 1000000LL + 500000);
    }
    ::testing::internal::GetCapturedStdout();
    // The frozen clock is global state and has to be released before later tests run.
    p2pposix::ClockControl::release();
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "[Timer] slow: 51ms\n");
}
} // namespace
