/*
 * Implements the byte string on one buffer that is either the shared constant empty text or a heap
 * block owned by this object alone. The text is always followed by a zero byte, and a stored size
 * lets it hold zero bytes of its own. Constructors and assignments go through setTo, which clears
 * and then appends; growth happens in reserveFor, and the in-place editors call makeMutable before
 * they write. Number and printf-style formatting build their text in a separate buffer and then
 * copy it in.
 */
#include "AString.h"

#include "ADebug.h"
#include "String8.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

namespace tarvik
{

// Never written and never freed: every writer first replaces it with a heap copy.
static const char kEmptyText[1] = {'\0'};
const char* AString::kEmptyString = kEmptyText;

AString::AString() : mData(const_cast<char*>(kEmptyString)), mSize(0), mAllocSize(1)
{
}

// Delegating to the default constructor first matters: setTo begins with clear, which would
// otherwise free an uninitialised pointer.
AString::AString(const char* s) : AString()
{
    setTo(s);
}

AString::AString(const char* s, size_t size) : AString()
{
    setTo(s, size);
}

AString::AString(const String8& from) : AString()
{
    setTo(from.string(), from.length());
}

AString::AString(const AString& from) : AString()
{
    setTo(from.c_str(), from.size());
}

AString::AString(const AString& from, size_t offset, size_t n) : AString()
{
    setTo(from, offset, n);
}

AString::~AString()
{
    clear();
}

AString& AString::operator=(const AString& from)
{
    // Self-assignment must be skipped because setTo frees the buffer before it copies from it.
    if (&from != this)
        setTo(from.mData, from.mSize);
    return *this;
}

void AString::setTo(const char* s)
{
    clear();
    append(s);
}

void AString::setTo(const char* s, size_t size)
{
    clear();
    append(s, size);
}

void AString::setTo(const AString& from, size_t offset, size_t n)
{
    CHECK(&from != this);
    if (&from == this)
    {
        // Taken from a copy, so that clearing does not free the source.
        AString copy(from);
        // The copy is a different object, so this second call takes the ordinary path below.
        setTo(copy, offset, n);
        return;
    }
    clear();
    append(from, offset, n);
}

// Gives the heap block back rather than keeping it for reuse, so allocSize returns to 1 and the
// next append allocates again.
void AString::clear()
{
    if (mData && mData != kEmptyString)
    {
        std::free(mData);
        mData = nullptr;
    }
    mData = const_cast<char*>(kEmptyString);
    mSize = 0;
    mAllocSize = 1;
}

// Computes h = h * 31 + byte, so "ab" gives 97 * 31 + 98 = 3105. Bytes count as signed whatever
// the platform's char is, and the cut to 32 bits gives the same value for 32-bit and 64-bit
// size_t.
size_t AString::hash() const
{
    size_t x = 0;
    for (size_t i = 0; i < mSize; ++i)
        x = (x * 31) + static_cast<signed char>(mData[i]);
    return uint32_t(x);
}

// Compares by size and raw bytes, so zero bytes inside the text count. compare stops at the first
// zero byte, so it can return 0 for strings that are unequal here.
bool AString::operator==(const AString& other) const
{
    return mSize == other.mSize && !std::memcmp(mData, other.mData, mSize);
}

// For "  ab " i ends at 2 and j at 4, so two bytes move to the front. A text of blanks only leaves
// i and j equal and becomes empty. The allocation keeps its size.
void AString::trim()
{
    makeMutable();
    size_t i = 0;
    while (i < mSize && std::isspace(static_cast<unsigned char>(mData[i])))
        ++i;
    size_t j = mSize;
    while (j > i && std::isspace(static_cast<unsigned char>(mData[j - 1])))
        --j;
    std::memmove(mData, &mData[i], j - i);
    mSize = uint32_t(j - i);
    mData[mSize] = '\0';
}

void AString::erase(size_t start, size_t n)
{
    CHECK_LT(start, mSize);
    CHECK_LE(start + n, mSize);
    // Out-of-range parts are not erased: what lies inside the text is, nothing beyond it.
    if (start >= mSize)
        return;
    // Subtracting cannot wrap since start is below mSize here, so a huge n simply erases to the
    // end. Erasing 3 bytes at 1 from "hello" leaves "ho".
    if (n > mSize - start)
        n = mSize - start;
    makeMutable();
    std::memmove(&mData[start], &mData[start + n], mSize - start - n);
    mSize -= uint32_t(n);
    mData[mSize] = '\0';
}

// The duplicate is a single byte, which is what mAllocSize already says in the empty state. If the
// heap refuses, mData still points to the constant, and reserveFor tests for exactly that.
void AString::makeMutable()
{
    if (mData == kEmptyString)
    {
        char* copy = strdup(kEmptyString);
        CHECK(copy != nullptr);
        if (copy)
            mData = copy;
    }
}

bool AString::reserveFor(size_t extra)
{
    makeMutable();
    if (mData == kEmptyString)
        return false;
    // Sizes are kept in 32 bits; the limit is tested by subtraction so that the sum itself cannot
    // overflow.
    if (extra > std::numeric_limits<uint32_t>::max() - 64 - mSize)
    {
        CHECK(mData != NULL);
        return false;
    }
    if (mAllocSize < mSize + extra + 1)
    {
        // Rounds up to a multiple of 32, counted from the current allocation: 5 bytes added to an
        // empty string give (1 + 5 + 31) & ~31 = 32. As mAllocSize already covers the terminator,
        // no further byte is added.
        const uint32_t newAlloc = uint32_t((mAllocSize + extra + 31) & ~size_t(31));
        char* grown = static_cast<char*>(std::realloc(mData, newAlloc));
        // The old text stays when the heap refuses.
        CHECK(grown != NULL);
        if (grown == nullptr)
            return false;
        mData = grown;
        mAllocSize = newAlloc;
    }
    return true;
}

void AString::append(const char* s)
{
    append(s, s ? std::strlen(s) : 0);
}

// Sizes are explicit, so zero bytes in s are kept. A size of 0 returns before s is looked at,
// which is how a null text from the overload above ends up harmless.
void AString::append(const char* s, size_t size)
{
    if (size == 0)
        return;
    // s may lie within this string's own text, which the growth may move.
    const bool inside = s >= mData && s < mData + mSize;
    const size_t offset = inside ? size_t(s - mData) : 0;
    if (!reserveFor(size))
        return;
    // Rebased after growth, as realloc may have moved the text; this is what makes appending a
    // string to itself work.
    if (inside)
        s = mData + offset;
    std::memmove(&mData[mSize], s, size);
    mSize += uint32_t(size);
    mData[mSize] = '\0';
}

void AString::append(const AString& from)
{
    append(from.c_str(), from.size());
}

void AString::append(const AString& from, size_t offset, size_t n)
{
    // Only the part that lies within the source is taken.
    if (offset >= from.size())
        return;
    if (n > from.size() - offset)
        n = from.size() - offset;
    append(from.c_str() + offset, n);
}

namespace
{
// The number's text, cut to its buffer when it does not fit, with the check line naming the place the
// conversion has always been reported from.
template <size_t N, typename T> void appendNumber(AString& s, const char* format, T x, int line)
{
    char buffer[N];
    const int result = std::snprintf(buffer, sizeof buffer, format, x);
    // snprintf returns the length the whole text needs, so a result of N or more means it was cut.
    // With N of 16, "%f" of 1e10 needs 18 characters where 15 fit.
    if (!(result > 0 && size_t(result) < sizeof buffer))
    {
        char message[256];
        std::snprintf(message, sizeof message,
                      "%s:%d CHECK((result > 0) && ((size_t) result) < sizeof(s)) failed.", __FILE__, line);
        __android_log_assert("!((result > 0) && ((size_t) result) < sizeof(s))", LOG_TAG, "%s", message);
    }
    s.append(buffer);
}
} // namespace

void AString::append(int x)
{
    appendNumber<16>(*this, "%d", x, 213);
}

void AString::append(unsigned x)
{
    appendNumber<16>(*this, "%u", x, 220);
}

void AString::append(long x)
{
    appendNumber<32>(*this, "%ld", x, 227);
}

void AString::append(unsigned long x)
{
    appendNumber<32>(*this, "%lu", x, 234);
}

void AString::append(long long x)
{
    appendNumber<32>(*this, "%lld", x, 241);
}

void AString::append(unsigned long long x)
{
    appendNumber<32>(*this, "%llu", x, 248);
}

void AString::append(float x)
{
    appendNumber<16>(*this, "%f", double(x), 255);
}

void AString::append(double x)
{
    appendNumber<16>(*this, "%f", x, 262);
}

void AString::append(void* x)
{
    appendNumber<32>(*this, "%p", x, 269);
}

void AString::insert(const AString& from, size_t insertionPos)
{
    if (&from == this)
    {
        // Inserting shifts and may reallocate the very bytes being read, so a string inserted into
        // itself is read from a copy.
        const AString copy(from);
        insert(copy.c_str(), copy.size(), insertionPos);
        return;
    }
    insert(from.c_str(), from.size(), insertionPos);
}

void AString::insert(const char* from, size_t size, size_t insertionPos)
{
    CHECK_LE(insertionPos, mSize);
    // Nothing is written beyond the text.
    if (insertionPos > mSize || size == 0)
        return;
    if (!reserveFor(size))
        return;
    // The extra byte moves the terminator along with the tail, so none has to be written
    // afterwards.
    std::memmove(&mData[insertionPos + size], &mData[insertionPos], mSize - insertionPos + 1);
    std::memcpy(&mData[insertionPos], from, size);
    mSize += uint32_t(size);
}

// The index counts from the beginning of the text, not from start: "bc" in "abcabc" from 2 gives
// 4. The search ends at the first zero byte after start.
ssize_t AString::find(const char* substring, size_t start) const
{
    CHECK_LE(start, size());
    if (start > size() || substring == nullptr)
        return -1;
    const char* match = std::strstr(mData + start, substring);
    return match ? ssize_t(match - mData) : -1;
}

bool AString::operator<(const AString& other) const
{
    return compare(other) < 0;
}

bool AString::operator>(const AString& other) const
{
    return compare(other) > 0;
}

int AString::compare(const AString& other) const
{
    return std::strcmp(mData, other.mData);
}

int AString::compareIgnoreCase(const AString& other) const
{
    return strcasecmp(mData, other.mData);
}

bool AString::equalsIgnoreCase(const AString& other) const
{
    return compareIgnoreCase(other) == 0;
}

void AString::tolower()
{
    makeMutable();
    // The cast keeps bytes above 0x7f from reaching the C function as negative values, and the ::
    // is needed because the member of the same name hides it.
    for (size_t i = 0; i < mSize; ++i)
        mData[i] = char(::tolower(static_cast<unsigned char>(mData[i])));
}

bool AString::startsWith(const char* prefix) const
{
    // No length test is needed: a text shorter than the prefix differs at its terminator. An empty
    // prefix matches.
    return std::strncmp(mData, prefix, std::strlen(prefix)) == 0;
}

bool AString::endsWith(const char* suffix) const
{
    const size_t suffixLen = std::strlen(suffix);
    // Without this test the subtraction below would wrap and point outside the text.
    if (mSize < suffixLen)
        return false;
    return std::strcmp(mData + mSize - suffixLen, suffix) == 0;
}

bool AString::startsWithIgnoreCase(const char* prefix) const
{
    return strncasecmp(mData, prefix, std::strlen(prefix)) == 0;
}

bool AString::endsWithIgnoreCase(const char* suffix) const
{
    const size_t suffixLen = std::strlen(suffix);
    if (mSize < suffixLen)
        return false;
    return strcasecmp(mData + mSize - suffixLen, suffix) == 0;
}

namespace
{
// Formats into a heap buffer of exactly the needed size; -1 and no buffer when formatting fails.
int zelkVasprintf(char** out, const char* format, va_list ap)
{
    *out = nullptr;
    // A va_list can be walked only once, so measuring and writing each use their own copy, and ap
    // stays for the caller to end. The caller frees the buffer.
    va_list measure;
    va_copy(measure, ap);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0)
        return -1;
    char* buffer = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (buffer == nullptr)
        return -1;
    va_list format2;
    va_copy(format2, ap);
    std::vsnprintf(buffer, size_t(n) + 1, format, format2);
    va_end(format2);
    buffer[n] = '\0';
    *out = buffer;
    return n;
}
} // namespace

AString StringPrintf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char* buffer = nullptr;
    const int n = zelkVasprintf(&buffer, format, ap);
    va_end(ap);
    if (n < 0)
        return AString();
    // Passing the length keeps a zero byte produced by %c, which a strlen would cut at.
    AString result(buffer, size_t(n));
    std::free(buffer);
    return result;
}

} // namespace tarvik
