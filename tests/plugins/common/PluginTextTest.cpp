#include "PluginText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace
{

// GBK bytes of the text "通道一" (channel one) and its UTF-8 form.
const char kGbkChannelOne[] = "\xCD\xA8\xB5\xC0\xD2\xBB";
const char kUtf8ChannelOne[] = "\xE9\x80\x9A\xE9\x81\x93\xE4\xB8\x80";

struct AnsiCase
{
    const char* name;
    std::string ansi;
    std::string utf8;
};

class AnsiToUtf8Test : public ::testing::TestWithParam<AnsiCase>
{
};

TEST_P(AnsiToUtf8Test, ConvertsAndStopsAtTheEnd)
{
    const AnsiCase& c = GetParam();
    char out[64];
    memset(out, 'x', sizeof out);
    const size_t n = PluginText::AnsiToUtf8(c.ansi.data(), c.ansi.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.utf8);
    EXPECT_EQ(out[n], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiToUtf8Test,
    ::testing::Values(AnsiCase{"Ascii", "Camera 01", "Camera 01"},
                      AnsiCase{"Chinese", kGbkChannelOne, kUtf8ChannelOne},
                      AnsiCase{"Mixed", std::string("CH") + kGbkChannelOne,
                               std::string("CH") + kUtf8ChannelOne},
                      // A lead byte whose second byte is missing at the end is dropped, not read past.
                      AnsiCase{"TruncatedDoubleByte", std::string("AB\xCD", 3), "AB"},
                      // The Yen-like two-byte U+00B7 (middle dot, GBK A1A4) encodes in two UTF-8 bytes.
                      AnsiCase{"TwoByteUtf8", "\xA1\xA4", "\xC2\xB7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PluginText, AnsiToUtf8NeverOverrunsAFixedFieldWithoutTerminator)
{
    // A 4-byte device field with no terminator followed by bytes that must not be read.
    const char field[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    char out[16];
    EXPECT_EQ(PluginText::AnsiToUtf8(field, 4, out, sizeof out), 4u);
    EXPECT_STREQ(out, "ABCD");
}

TEST(PluginText, AnsiToUtf8KeepsCharactersWholeWhenTheOutputIsShort)
{
    char out[5]; // room for one 3-byte character and the terminator, not two
    const size_t n = PluginText::AnsiToUtf8(kGbkChannelOne, strlen(kGbkChannelOne), out, sizeof out);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(out), std::string(kUtf8ChannelOne, 3));
}

struct Utf8Case
{
    const char* name;
    std::string utf8;
    std::string ansi;
};

class Utf8ToAnsiTest : public ::testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8ToAnsiTest, Converts)
{
    const Utf8Case& c = GetParam();
    char out[64];
    const size_t n = PluginText::Utf8ToAnsi(c.utf8.data(), c.utf8.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.ansi);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToAnsiTest,
                         ::testing::Values(Utf8Case{"Ascii", "Gate", "Gate"},
                                           Utf8Case{"Chinese", kUtf8ChannelOne, kGbkChannelOne},
                                           Utf8Case{"StrayContinuationDropped",
                                                    "A\x80"
                                                    "B",
                                                    "AB"},
                                           // A sequence cut off by the end of the text ends the walk.
                                           Utf8Case{"CutSequence", std::string("Z\xE9\x80", 3), "Z?"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PluginText, Utf8DecodeAndEncodeFollowTheSequenceRules)
{
    uint16_t unit = 0;
    const unsigned char invalid[] = {0xBF, 0x41, 0};
    EXPECT_EQ(PluginText::Utf8Decode(invalid, 2, &unit), 8);
    EXPECT_EQ(PluginText::Utf8Decode(nullptr, 0, &unit), -1);
    const unsigned char euro[] = {0xE2, 0x82, 0xAC, 0};
    EXPECT_EQ(PluginText::Utf8Decode(euro, 3, &unit), 3);
    EXPECT_EQ(unit, 0x20AC);
    unsigned char out[3];
    EXPECT_EQ(PluginText::Utf8Encode(0, out), -1);
    EXPECT_EQ(PluginText::Utf8Encode(0x41, out), 1);
    EXPECT_EQ(PluginText::Utf8Encode(0x7FF, out), 2);
    EXPECT_EQ(PluginText::Utf8Encode(0x800, out), 3);
    EXPECT_EQ(out[0], 0xE0);
}

TEST(PluginText, Utf8ToUnicodeThrowsOnInvalidInputAndUnicodeToAnsiRoundTrips)
{
    EXPECT_THROW(PluginText::Utf8ToUnicode("bad\xFF"), std::runtime_error);
    const std::u16string wide = PluginText::Utf8ToUnicode(kUtf8ChannelOne);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(PluginText::UnicodeToAnsi(wide), kGbkChannelOne);
    // Characters the code page lacks become '?', the rest is kept.
    EXPECT_EQ(PluginText::UnicodeToAnsi(u"A\u0E01B"), "A?B");
}

TEST(PluginText, CopyTextBoundsAndNeverSplitsACharacter)
{
    char field[5];
    PluginText::CopyText(field, sizeof field, "ab\xE9\x80\x9A"); // "ab" + one 3-byte character: 5 bytes
    EXPECT_STREQ(field, "ab");
    PluginText::CopyText(field, sizeof field, "abcdefgh");
    EXPECT_STREQ(field, "abcd");
    PluginText::CopyText(field, sizeof field, nullptr);
    EXPECT_STREQ(field, "");
}

struct IpCase
{
    const char* text;
    unsigned char bytes[4];
};

class IpParserTest : public ::testing::TestWithParam<IpCase>
{
};

TEST_P(IpParserTest, ParsesIntoMemoryOrder)
{
    const uint32_t v = PluginText::IpStringToUint(GetParam().text);
    unsigned char b[4];
    memcpy(b, &v, 4);
    EXPECT_EQ(memcmp(b, GetParam().bytes, 4), 0) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, IpParserTest,
                         ::testing::Values(IpCase{"192.168.1.20", {192, 168, 1, 20}},
                                           IpCase{"10.0.0", {0, 0, 0, 0}}, IpCase{"1.2", {0, 0, 0, 0}},
                                           IpCase{"", {0, 0, 0, 0}},
                                           // Only three digits of a part are read; the low byte is kept.
                                           IpCase{"1234.300.5.6", {123, 44, 5, 6}}));

TEST(PluginText, IpUintToStringIsTheInverse)
{
    EXPECT_EQ(PluginText::IpUintToString(PluginText::IpStringToUint("172.16.254.1")), "172.16.254.1");
}

} // namespace
