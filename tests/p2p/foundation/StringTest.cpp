/*
 * Exercises the reference-counted buffer, the 8-bit and 16-bit strings built on shared storage,
 * and the UTF conversion functions beneath them. Many checks compare string pointers: equal
 * pointers mean two strings share a buffer, and a change to one must first give it a private copy.
 * The rest pin down edge results, such as ranges past the end, empty needles, cut sequences and
 * lone surrogates. Text is compared through String8 where a 16-bit result needs checking.
 */
#include "p2p/foundation/SharedBuffer.h"
#include "p2p/foundation/String16.h"
#include "p2p/foundation/String8.h"
#include "p2p/foundation/Unicode.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <string>
#include <vector>

using namespace tarvik;

namespace
{
TEST(SharedBuffer, DeallocRefusesAHeldBlockAndEditResizeKeepsAnUnsharedOne)
{
    SharedBuffer* buf = SharedBuffer::alloc(10);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buf->data()) % 8, 0u);
    // A new block already carries one reference, and dealloc refuses with -1 while one is held.
    EXPECT_EQ(SharedBuffer::dealloc(buf), -1);
    EXPECT_EQ(buf->editResize(10), buf);
    EXPECT_EQ(buf->attemptEdit(), buf);

    buf->acquire();
    // With two holders an edit in place would change the other's bytes, so attemptEdit returns
    // null and leaves copying to edit.
    EXPECT_EQ(buf->attemptEdit(), nullptr);
    std::memcpy(buf->data(), "abcdefghij", 10);
    SharedBuffer* copy = buf->edit(); // shared: a private copy, one reference dropped
    ASSERT_NE(copy, buf);
    EXPECT_EQ(std::memcmp(copy->data(), "abcdefghij", 10), 0);
    EXPECT_EQ(buf->refCount(), 1);
    // release returns the count from before the drop, so 1 means the last reference has just gone.
    EXPECT_EQ(copy->release(), 1);

    // Dropping the last reference with eKeepStorage leaves the memory allocated at count zero, the
    // one state in which dealloc succeeds. A plain release here would free the block, and the next
    // line would touch freed memory.
    EXPECT_EQ(buf->release(SharedBuffer::eKeepStorage), 1);
    EXPECT_EQ(SharedBuffer::dealloc(buf), 0);
}

TEST(SharedBuffer, ResizingASharedBlockCopiesTheCommonBytes)
{
    SharedBuffer* buf = SharedBuffer::alloc(4);
    std::memcpy(buf->data(), "wxyz", 4);
    buf->acquire();
    // The block has two holders, so growing from 4 to 6 bytes makes a new one, copies the 4 common
    // bytes and gives up one reference to the old block. That is why the later release of buf
    // returns 1.
    SharedBuffer* grown = buf->editResize(6);
    ASSERT_NE(grown, buf);
    EXPECT_EQ(grown->size(), 6u);
    EXPECT_EQ(std::memcmp(grown->data(), "wxyz", 4), 0);
    EXPECT_EQ(buf->release(), 1);
    // The reference to grown is handed over here; afterwards the test uses and releases only the
    // returned block.
    SharedBuffer* fresh = grown->reset(2);
    EXPECT_EQ(fresh->size(), 2u);
    fresh->release();
}

TEST(String8, CopiesShareUntilOneChanges)
{
    String8 first("abc");
    String8 second(first);
    EXPECT_EQ(first.string(), second.string());
    EXPECT_EQ(first.sharedBuffer()->refCount(), 2);
    ASSERT_EQ(second.append("def"), NO_ERROR);
    EXPECT_STREQ(first.string(), "abc");
    EXPECT_STREQ(second.string(), "abcdef");
    // The append moved second to its own buffer and dropped its share of the old one.
    EXPECT_EQ(first.sharedBuffer()->refCount(), 1);
    EXPECT_EQ(second.length(), 6u);
}

TEST(String8, AppendOntoEmptySharesAndEmptyTextsShareOneBuffer)
{
    String8 text("xyz");
    String8 empty;
    // Appending to an empty string adopts the other string's buffer instead of copying the
    // characters.
    empty.append(text);
    EXPECT_EQ(empty.string(), text.string());
    String8 a, b("abc", 0);
    EXPECT_EQ(a.string(), b.string());
    EXPECT_TRUE(b.isEmpty());
    // This constructor gives an empty string with its own buffer, unlike the default and
    // zero-length forms, which point at the common one.
    String8 own(String8::kEmptyString);
    EXPECT_NE(own.string(), a.string());
    EXPECT_TRUE(own.isEmpty());
}

TEST(String8, CountedTextKeepsZeroBytes)
{
    // The explicit count carries the text past the zero byte; measuring to the terminator would
    // stop at 1.
    String8 s("a\0b", 3);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(s.string()[1], '\0');
    EXPECT_EQ(s.string()[2], 'b');
    String8 self("abc");
    // The source lies inside the buffer that has to grow. If the old buffer were released before
    // the copy, the pointer would dangle, so the bytes must survive until "bc" has been added.
    self.append(self.string() + 1, 2); // text from its own buffer
    EXPECT_STREQ(self.string(), "abcbc");
}

TEST(String8, FindAndRemoveAll)
{
    String8 s("abcabc");
    // A start offset past the 6 characters gives -1, not a read beyond the text.
    EXPECT_EQ(s.find("c", 10), -1);
    EXPECT_EQ(s.find("", 0), 0);
    EXPECT_EQ(s.find("ca"), 2);
    // The offset is where the search begins: the match at 1 is passed over and the one at 4 is
    // found.
    EXPECT_EQ(s.find("bc", 2), 4);
    // The result tells whether anything was removed. An empty needle matches everywhere, so it has
    // to be turned away before a removal loop could spin on it.
    EXPECT_FALSE(s.removeAll(""));
    EXPECT_FALSE(s.removeAll("zz"));
    EXPECT_TRUE(s.removeAll("b"));
    EXPECT_STREQ(s.string(), "acac");
    String8 repeated("aaaa");
    // Matches do not overlap: the pairs at 0 and 2 are taken out and nothing remains.
    EXPECT_TRUE(repeated.removeAll("aa"));
    EXPECT_TRUE(repeated.isEmpty());
    String8 shared("xyxy");
    String8 other(shared);
    EXPECT_TRUE(other.removeAll("y"));
    EXPECT_STREQ(shared.string(), "xyxy");
    EXPECT_STREQ(other.string(), "xx");
}

// Starts from "n=" so the result also shows that formatting appends to existing text. A variadic
// wrapper is needed because appendFormatV takes a va_list, and the status is kept so that va_end
// runs before the check.
String8 formatVia(const char* fmt, ...)
{
    String8 s("n=");
    va_list ap;
    va_start(ap, fmt);
    const status_t result = s.appendFormatV(fmt, ap);
    va_end(ap);
    EXPECT_EQ(result, NO_ERROR);
    return s;
}

TEST(String8, FormatsWithSixtyFourBitValues)
{
    // 1LL << 40 does not fit in 32 bits, so a value cut to that width would print differently.
    EXPECT_STREQ(String8::format("%s-%lld", "id", 1LL << 40).string(), "id-1099511627776");
    EXPECT_STREQ(formatVia("%d/%" PRId64, 7, int64_t(-5)).string(), "n=7/-5");
    String8 s("keep");
    const char* empty = "";
    EXPECT_EQ(s.appendFormat("%s", empty), NO_ERROR);
    EXPECT_STREQ(s.string(), "keep");
}

TEST(String8, FormatErrorLeavesTheStringAndReportsBadValue)
{
    String8 s("keep");
    // A wide character that the C locale cannot encode makes the formatter fail.
    const wchar_t wide[] = {wchar_t(0x20AC), 0};
    EXPECT_EQ(s.appendFormat("%ls", wide), BAD_VALUE);
    EXPECT_STREQ(s.string(), "keep");
}

TEST(String8, CaseChangesStayInTheirRange)
{
    String8 s("abcdef");
    // Arguments are start and length; 100 characters from index 2 are clipped to the end of the
    // string.
    s.toUpper(2, 100);
    EXPECT_STREQ(s.string(), "abCDEF");
    s.toLower(4, 1);
    EXPECT_STREQ(s.string(), "abCDeF");
    // A start equal to the length is valid and covers no characters.
    s.toLower(6, 1);
    EXPECT_STREQ(s.string(), "abCDeF");
    s.toLower();
    EXPECT_STREQ(s.string(), "abcdef");
}

TEST(String8, LockedBufferIsPrivateAndTerminatedOnUnlock)
{
    String8 a("hello");
    String8 b(a);
    // Locking detaches b from the buffer it shares with a, so writes through the pointer cannot
    // reach a.
    char* buf = b.lockBuffer(8);
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, "goodbyes", 8);
    // The copy wrote 8 characters and no terminator; unlocking with a length sets the size and
    // adds the terminator.
    EXPECT_EQ(b.unlockBuffer(8), NO_ERROR);
    EXPECT_STREQ(b.string(), "goodbyes");
    EXPECT_STREQ(a.string(), "hello");
    buf = b.lockBuffer(b.length());
    buf[2] = '\0';
    // Without a length, unlocking measures up to the first zero, so the zero at index 2 shortens
    // "goodbyes" to "go".
    b.unlockBuffer();
    EXPECT_STREQ(b.string(), "go");
    EXPECT_EQ(b.length(), 2u);
}

struct PathCase
{
    const char* path;
    const char* leaf;
    const char* dir;
    // Keeps its dot, so base and extension joined give the path again.
    const char* extension;
    const char* base;
};
class String8Path : public ::testing::TestWithParam<PathCase>
{
};
TEST_P(String8Path, SplitsOnBackslashes)
{
    const String8 path(GetParam().path);
    EXPECT_STREQ(path.getPathLeaf().string(), GetParam().leaf);
    EXPECT_STREQ(path.getPathDir().string(), GetParam().dir);
    EXPECT_STREQ(path.getPathExtension().string(), GetParam().extension);
    EXPECT_STREQ(path.getBasePath().string(), GetParam().base);
}
// In "a.b\c" the dot belongs to the directory, so there is no extension and the base stays whole.
INSTANTIATE_TEST_SUITE_P(Paths, String8Path,
                         ::testing::Values(PathCase{"dir\\file.txt", "file.txt", "dir", ".txt", "dir\\file"},
                                           PathCase{"file", "file", "", "", "file"},
                                           PathCase{"a.b\\c", "c", "a.b", "", "a.b\\c"},
                                           PathCase{"", "", "", "", ""}));

TEST(String8, PathEditing)
{
    String8 dir("dir");
    EXPECT_STREQ(dir.appendPath("x").string(), "dir\\x");
    String8 dirSep("dir\\");
    EXPECT_STREQ(dirSep.appendPath("x").string(), "dir\\x");
    String8 replaced("dir");
    // A leading separator marks the argument as absolute, so it replaces the old path; its
    // trailing separator is trimmed.
    EXPECT_STREQ(replaced.appendPath("\\root\\").string(), "\\root");
    String8 empty;
    EXPECT_STREQ(empty.appendPath("x").string(), "x");
    // dir already holds "dir\x" from the first call, as appendPath edits in place. An empty
    // argument adds no separator.
    EXPECT_STREQ(dir.appendPath("").string(), "dir\\x");

    String8 rest;
    // A leading separator is skipped before the first component is split off, and rest receives
    // the remainder without its own leading separator.
    EXPECT_STREQ(String8("\\a\\b\\c").walkPath(&rest).string(), "a");
    EXPECT_STREQ(rest.string(), "b\\c");
    EXPECT_STREQ(String8("a").walkPath(&rest).string(), "a");
    EXPECT_STREQ(rest.string(), "");

    String8 named;
    named.setPathName("c:\\dir\\");
    EXPECT_STREQ(named.string(), "c:\\dir");
    EXPECT_STREQ(named.convertToResPath().string(), "c:/dir");
}

TEST(String8, ConvertsFromUtf16AndUtf32)
{
    // The pair 0xD83D, 0xDE00 joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in
    // UTF-8.
    const char16_t u16[] = {u'h', 0x00E9, 0xD83D, 0xDE00, 0xD800, u'!', 0};
    String8 fromU16(u16);
    EXPECT_STREQ(fromU16.string(), "h\xC3\xA9\xF0\x9F\x98\x80!"); // the lone surrogate is dropped
    // 0xDC00 is a surrogate and 0x110000 lies past the last code point 0x10FFFF; both are dropped,
    // which leaves a length of 3.
    const char32_t u32[] = {U'a', 0x20AC, 0x1F600, 0xDC00, 0x110000, 0};
    String8 fromU32(u32);
    EXPECT_STREQ(fromU32.string(), "a\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(fromU32.getUtf32Length(), 3u);
    size_t next = 0;
    // The index counts bytes, not characters: the three-byte sequence starts at 1, so the next one
    // starts at 4.
    EXPECT_EQ(fromU32.getUtf32At(1, &next), 0x20AC);
    EXPECT_EQ(next, 4u);
    // One extra element holds the terminator that getUtf32 writes.
    std::vector<char32_t> back(fromU32.getUtf32Length() + 1);
    fromU32.getUtf32(back.data());
    EXPECT_EQ(back[2], char32_t(0x1F600));
    EXPECT_EQ(back[3], char32_t(0));
}

TEST(String16, MirrorsString8OnUnits)
{
    String16 s("Hello");
    EXPECT_EQ(s.size(), 5u);
    String16 copy(s);
    EXPECT_EQ(copy.string(), s.string());
    copy.makeLower();
    EXPECT_EQ(String8(copy), String8("hello"));
    EXPECT_EQ(String8(s), String8("Hello"));
    EXPECT_EQ(s.findFirst(u'l'), 2);
    EXPECT_EQ(s.findLast(u'l'), 3);
    EXPECT_EQ(s.findFirst(u'z'), -1);
    EXPECT_TRUE(s.startsWith(u"He"));
    EXPECT_FALSE(s.startsWith(u"Hello!"));

    String16 edited(s);
    // A position past the end is clipped to it, so this appends.
    edited.insert(100, u"!", 1);
    edited.insert(0, u">");
    EXPECT_EQ(String8(edited), String8(">Hello!"));
    edited.replaceAll(u'l', u'L');
    EXPECT_EQ(String8(edited), String8(">HeLLo!"));
    // The arguments are the length and start of the part to keep, not to delete: 3 units from
    // index 2 of ">HeLLo!" leave "eLL".
    edited.remove(3, 2);
    EXPECT_EQ(String8(edited), String8("eLL"));
    edited.remove(5, 10);
    EXPECT_EQ(edited.size(), 0u);

    String16 part(s, 100, 1);
    EXPECT_EQ(String8(part), String8("ello"));
    // A range covering the whole string shares the source's buffer.
    String16 whole(s, 5, 0);
    EXPECT_EQ(whole.string(), s.string());
    String16 bad("\xF0\x9F", 2); // a sequence cut by the end
    EXPECT_EQ(bad.size(), 0u);
}

// A part taken from the string itself: the part may lie past the shorter buffer it ends in, and the
// buffer may be shared with a copy that must keep its text.
TEST(String16, TakesPartOfItself)
{
    String16 alone("abcdef");
    // The length comes before the start: 2 units from index 3 give "de".
    EXPECT_EQ(alone.setTo(alone, 2, 3), NO_ERROR);
    EXPECT_EQ(String8(alone), String8("de"));

    String16 shared("abcdef");
    const String16 keep(shared);
    EXPECT_EQ(shared.setTo(shared, 3, 1), NO_ERROR);
    EXPECT_EQ(String8(shared), String8("bcd"));
    EXPECT_EQ(String8(keep), String8("abcdef"));
}

TEST(Utf, LengthsOfInvalidAndEdgeInput)
{
    // Gives the length in bytes, or -1 for malformed text: a stray continuation byte, a sequence
    // cut by the terminator, a lead byte of 0xF8, or a value above 0x10FFFF. 0xF4 0x8F 0xBF 0xBF
    // is that last code point and passes.
    EXPECT_EQ(utf8_length("abc"), 3);
    EXPECT_EQ(utf8_length("\xC3\xA9"), 2);
    EXPECT_EQ(utf8_length("\x80"), -1);
    EXPECT_EQ(utf8_length("\xC3"), -1);
    EXPECT_EQ(utf8_length("\xF8\x80\x80\x80\x80"), -1);
    EXPECT_EQ(utf8_length("\xF4\x90\x80\x80"), -1);
    EXPECT_EQ(utf8_length("\xF4\x8F\xBF\xBF"), 4);

    EXPECT_EQ(utf32_to_utf8_length(nullptr, 1), -1);
    const char32_t one[] = {U'a'};
    EXPECT_EQ(utf32_to_utf8_length(one, 0), -1);
    // The values sit on both sides of each width boundary; the surrogate and the value past the
    // range count as zero bytes, for a total of 19.
    const char32_t widths[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, 0xD800, 0x110000};
    EXPECT_EQ(utf32_to_utf8_length(widths, 9), 1 + 2 + 2 + 3 + 3 + 4 + 4 + 0 + 0);
    // The first 0xDC00 completes a pair worth four bytes, while the second stands alone and adds
    // nothing.
    const char16_t units[] = {0x41, 0xD800, 0xDC00, 0xDC00, 0x7FF};
    EXPECT_EQ(utf16_to_utf8_length(units, 5), 1 + 4 + 0 + 2);

    const uint8_t cut[] = {'a', 0xE2, 0x82};
    EXPECT_EQ(utf8_to_utf16_length(cut, 3), -1);
    EXPECT_EQ(utf8_to_utf16_length(cut, 1), 1);
    const uint8_t astral[] = {0xF0, 0x9F, 0x98, 0x80, 'z'};
    EXPECT_EQ(utf8_to_utf16_length(astral, 5), 3);
    char16_t out[4] = {9, 9, 9, 9};
    // The result points just past the last unit written, so getting out back means nothing was
    // stored.
    EXPECT_EQ(utf8_to_utf16_n(astral, 5, out, 1), out); // the pair does not fit whole
    EXPECT_EQ(utf8_to_utf16_n(astral, 5, out, 4) - out, 3);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
    EXPECT_EQ(utf8_to_utf32_length("\xE2\x82", 2), 0u);
    // An index equal to the length is already out of range.
    EXPECT_EQ(utf32_from_utf8_at("ab", 2, 2, nullptr), -1);
}

TEST(Utf, SixteenBitTextFunctions)
{
    const char16_t a[] = u"abc";
    const char16_t b[] = u"abd";
    EXPECT_EQ(strlen16(a), 3u);
    EXPECT_EQ(strnlen16(a, 2), 2u);
    EXPECT_LT(strcmp16(a, b), 0);
    EXPECT_EQ(strncmp16(a, b, 2), 0);
    // When one text is a prefix of the other, the shorter sorts first.
    EXPECT_LT(strzcmp16(a, 2, a, 3), 0);
    EXPECT_GT(strzcmp16(a, 3, a, 2), 0);
    EXPECT_EQ(strzcmp16(a, 3, a, 3), 0);
    // These are 'a' and 'b' with their bytes swapped (0x0061 becomes 0x6100), the order the second
    // operand is expected in.
    const char16_t swapped[] = {0x6100, 0x6200};
    EXPECT_EQ(strzcmp16_h_n(a, 2, swapped, 2), 0);
    char16_t dst[5] = {1, 1, 1, 1, 1};
    // The terminator goes after the 2 copied units, so the target needs room for 3. The untouched
    // 1 at index 3 shows that the rest is not padded with zeros.
    strncpy16(dst, a, 2);
    EXPECT_EQ(dst[1], u'b');
    EXPECT_EQ(dst[2], 0);
    EXPECT_EQ(dst[3], 1);
    strcpy16(dst, b);
    EXPECT_EQ(strcmp16(dst, b), 0);
    const char32_t w[] = U"xy";
    EXPECT_EQ(strlen32(w), 2u);
    EXPECT_EQ(strnlen32(w, 1), 1u);
}
} // namespace
