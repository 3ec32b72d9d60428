/*
 * Keeps 8-bit text in a counted SharedBuffer, converts it from UTF-16 and UTF-32, and adds
 * formatting, searching, case changes and path handling. The allocFrom helpers build a new
 * terminated buffer, which constructors pass through orEmpty and setTo passes through replaceText.
 * Changes in place go through lockBuffer, which makes the buffer private and sizes it, and
 * unlockBuffer, which sets the final length and the terminator. Appending resizes the buffer
 * directly. Pointers into the text go stale whenever one of these steps replaces the buffer.
 */
#include "String8.h"

#include "Log.h"
#include "String16.h"
#include "Unicode.h"

#include <cctype>
#include <cstdio>

namespace tarvik
{

namespace
{
// The path functions below split at the backslash only; a forward slash is an ordinary character
// to them.
const char kPathSeparator = '\\';

// The shared empty text, from first use until the process ends; every empty string holds a reference.
struct EmptyString8
{
    EmptyString8()
    {
        buffer = SharedBuffer::alloc(1);
        if (buffer)
            static_cast<char*>(buffer->data())[0] = '\0';
    }
    ~EmptyString8()
    {
        if (buffer)
            buffer->release();
    }
    SharedBuffer* buffer;
};

char* freshEmpty()
{
    SharedBuffer* buf = SharedBuffer::alloc(1);
    if (buf == nullptr)
        return nullptr;
    char* str = static_cast<char*>(buf->data());
    *str = '\0';
    return str;
}

char* getEmptyString()
{
    static EmptyString8 empty;
    if (empty.buffer == nullptr)
        return freshEmpty();
    // One reference per caller, so the destructor can release an empty string like any other. The
    // static object's own reference keeps the count above 1, which makes edits copy instead of
    // writing into the shared text.
    empty.buffer->acquire();
    return static_cast<char*>(empty.buffer->data());
}

void reportAllocationFailure()
{
    __android_log_assert(nullptr, nullptr, "Unable to allocate shared buffer");
}

// A new buffer holding the bytes and a terminator; the shared empty text for none; null when the
// heap refuses.
char* allocFromUTF8(const char* in, size_t len)
{
    // Returns before in is read, so a null pointer is fine with a length of 0.
    if (len == 0)
        return getEmptyString();
    if (len == SIZE_MAX)
        return nullptr;
    SharedBuffer* buf = SharedBuffer::alloc(len + 1);
    if (buf == nullptr)
        return nullptr;
    char* str = static_cast<char*>(buf->data());
    std::memcpy(str, in, len);
    str[len] = '\0';
    return str;
}

char* allocFromUTF16(const char16_t* in, size_t len)
{
    if (len == 0)
        return getEmptyString();
    const ssize_t bytes = utf16_to_utf8_length(in, len);
    // Text that can't be measured becomes the empty string, not null, so the callers treat it as
    // success.
    if (bytes < 0)
        return getEmptyString();
    SharedBuffer* buf = SharedBuffer::alloc(size_t(bytes) + 1);
    if (buf == nullptr)
        return nullptr;
    char* str = static_cast<char*>(buf->data());
    utf16_to_utf8(in, len, str);
    str[bytes] = '\0';
    return str;
}

char* allocFromUTF32(const char32_t* in, size_t len)
{
    if (len == 0)
        return getEmptyString();
    const ssize_t bytes = utf32_to_utf8_length(in, len);
    // As with UTF-16, a failed measurement gives the empty text and not the null of a refused
    // allocation.
    if (bytes < 0)
        return getEmptyString();
    SharedBuffer* buf = SharedBuffer::alloc(size_t(bytes) + 1);
    if (buf == nullptr)
        return nullptr;
    char* str = static_cast<char*>(buf->data());
    utf32_to_utf8(in, len, str);
    str[bytes] = '\0';
    return str;
}

// A constructor's text: the empty string (after the check line) when the heap refused.
const char* orEmpty(char* str)
{
    if (str)
        return str;
    reportAllocationFailure();
    return getEmptyString();
}
} // namespace

String8::String8() : mString(getEmptyString())
{
}

String8::String8(StaticLinkage) : mString(freshEmpty())
{
}

String8::String8(const String8& o) : mString(o.mString)
{
    SharedBuffer::bufferFromData(mString)->acquire();
}

// A null pointer is given length 0 and so becomes the empty string.
String8::String8(const char* o) : mString(orEmpty(allocFromUTF8(o, o ? strlen(o) : 0)))
{
}

String8::String8(const char* o, size_t len) : mString(orEmpty(allocFromUTF8(o, o ? len : 0)))
{
}

String8::String8(const String16& o) : mString(orEmpty(allocFromUTF16(o.string(), o.size())))
{
}

String8::String8(const char16_t* o) : mString(orEmpty(allocFromUTF16(o, o ? strlen16(o) : 0)))
{
}

String8::String8(const char16_t* o, size_t len) : mString(orEmpty(allocFromUTF16(o, o ? len : 0)))
{
}

String8::String8(const char32_t* o) : mString(orEmpty(allocFromUTF32(o, o ? strlen32(o) : 0)))
{
}

String8::String8(const char32_t* o, size_t len) : mString(orEmpty(allocFromUTF32(o, o ? len : 0)))
{
}

String8::~String8()
{
    SharedBuffer::bufferFromData(mString)->release();
}

String8 String8::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    String8 result(formatV(fmt, args));
    va_end(args);
    return result;
}

String8 String8::formatV(const char* fmt, va_list args)
{
    String8 result;
    // The status is dropped here: when the format can't be measured or memory runs out, the caller
    // gets an empty string.
    result.appendFormatV(fmt, args);
    return result;
}

void String8::clear()
{
    SharedBuffer::bufferFromData(mString)->release();
    mString = getEmptyString();
}

void String8::setTo(const String8& other)
{
    // Taken before the release so that assigning a string to itself can't free the text in
    // between.
    SharedBuffer::bufferFromData(other.mString)->acquire();
    SharedBuffer::bufferFromData(mString)->release();
    mString = other.mString;
}

status_t String8::setTo(const char* other)
{
    return setTo(other, other ? strlen(other) : 0);
}

namespace
{
// Takes over the reference that comes with newString. On null the old text is gone all the same
// and the string is empty, unlike append, which keeps the text when it returns NO_MEMORY.
status_t replaceText(const char*& mString, char* newString)
{
    SharedBuffer::bufferFromData(mString)->release();
    if (newString)
    {
        mString = newString;
        return NO_ERROR;
    }
    mString = getEmptyString();
    return NO_MEMORY;
}
} // namespace

status_t String8::setTo(const char* other, size_t len)
{
    // Built before the old text goes, since other may point into it.
    return replaceText(mString, allocFromUTF8(other, other ? len : 0));
}

status_t String8::setTo(const char16_t* other, size_t len)
{
    return replaceText(mString, allocFromUTF16(other, other ? len : 0));
}

status_t String8::setTo(const char32_t* other, size_t len)
{
    return replaceText(mString, allocFromUTF32(other, other ? len : 0));
}

status_t String8::append(const String8& other)
{
    const size_t otherLen = other.bytes();
    if (bytes() == 0)
    {
        // An empty string takes a reference to the other text instead of copying it.
        setTo(other);
        return NO_ERROR;
    }
    if (otherLen == 0)
        return NO_ERROR;
    return real_append(other.string(), otherLen);
}

status_t String8::append(const char* other)
{
    return append(other, other ? strlen(other) : 0);
}

status_t String8::append(const char* other, size_t otherLen)
{
    if (bytes() == 0)
        return setTo(other, otherLen);
    if (otherLen == 0)
        return NO_ERROR;
    return real_append(other, otherLen);
}

status_t String8::real_append(const char* other, size_t otherLen)
{
    const size_t myLen = bytes();
    // Keeps myLen + otherLen + 1 from wrapping; editResize applies its own 32-bit limit on top.
    if (otherLen > SIZE_MAX - myLen - 1)
        return NO_MEMORY;
    // other may lie within this string's own buffer, which the resize may move.
    const char* ownStart = mString;
    const bool inside = other >= ownStart && other < ownStart + myLen + 1;
    const size_t insideOffset = inside ? size_t(other - ownStart) : 0;
    SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize(myLen + otherLen + 1);
    if (buf == nullptr)
        return NO_MEMORY;
    char* str = static_cast<char*>(buf->data());
    mString = str;
    // The text has its old contents at the same offsets in the resized buffer, so the source is
    // found again by its offset.
    if (inside)
        other = str + insideOffset;
    // The source may include the old terminator, which is where the copy starts writing, so the
    // ranges can overlap.
    std::memmove(str + myLen, other, otherLen);
    str[myLen + otherLen] = '\0';
    return NO_ERROR;
}

status_t String8::appendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const status_t result = appendFormatV(fmt, args);
    va_end(args);
    return result;
}

// Formats twice: once to measure, once into the resized buffer. Appending "%d" with 42 to "id="
// measures 2, locks 5 characters plus a terminator, writes at offset 3 and ends with a zero at 5.
// The format and its arguments must not point into this string, since the resize may move the text
// between the passes.
status_t String8::appendFormatV(const char* fmt, va_list args)
{
    va_list measure;
    // vsnprintf uses up the list it is given, so each pass works on its own copy and args stays
    // with the caller, who ends it.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (n < 0)
        return BAD_VALUE;
    if (n == 0)
        return NO_ERROR;
    const size_t oldLength = length();
    char* buf = lockBuffer(oldLength + size_t(n));
    if (buf == nullptr)
        return NO_MEMORY;
    va_list format;
    va_copy(format, args);
    // The size passed counts the terminator, which n does not.
    std::vsnprintf(buf + oldLength, size_t(n) + 1, fmt, format);
    va_end(format);
    buf[oldLength + size_t(n)] = '\0';
    return NO_ERROR;
}

// Returns a private buffer of size characters plus one, with the old text kept as far as it fits.
// Bytes added by growing are uninitialised, and no terminator is written here, so a call must be
// followed by unlockBuffer or by writing the terminator, as appendFormatV does. On null the string
// is unchanged.
char* String8::lockBuffer(size_t size)
{
    if (size == SIZE_MAX)
        return nullptr;
    SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize(size + 1);
    if (buf == nullptr)
        return nullptr;
    char* str = static_cast<char*>(buf->data());
    mString = str;
    return str;
}

void String8::unlockBuffer()
{
    // Takes the length from the first zero, so the writer must have put one inside the buffer.
    unlockBuffer(strlen(mString));
}

status_t String8::unlockBuffer(size_t size)
{
    SharedBuffer* buf;
    // The terminator is always written, into a private buffer.
    if (size != length())
        buf = SharedBuffer::bufferFromData(mString)->editResize(size + 1);
    else
        buf = SharedBuffer::bufferFromData(mString)->edit();
    if (buf == nullptr)
        return NO_MEMORY;
    char* str = static_cast<char*>(buf->data());
    str[size] = '\0';
    mString = str;
    return NO_ERROR;
}

ssize_t String8::find(const char* other, size_t start) const
{
    const size_t len = size();
    // A start at or past the end finds nothing, so an empty string has no match for any text.
    if (start >= len || other == nullptr)
        return -1;
    const char* s = mString + start;
    const char* p = strstr(s, other);
    // The index counts from the start of the string, not from start.
    return p ? ssize_t(p - mString) : -1;
}

// Closes the gaps in one pass over the text. Removing "aa" from "xaayaaz" finds 1 and 4, moves "y"
// to 1 and "z" to 2, and cuts the length to 3, giving "xyz". False means that nothing was removed,
// be it for lack of a match or of memory.
bool String8::removeAll(const char* other)
{
    if (other == nullptr || *other == '\0')
        return false;
    ssize_t index = find(other);
    if (index < 0)
        return false;
    const size_t len = size();
    // The size is unchanged, so the private buffer still holds the terminator that the searches
    // below rely on.
    char* buf = lockBuffer(len);
    if (buf == nullptr)
        return false;
    const size_t skip = strlen(other);
    size_t tail = size_t(index);
    while (size_t(index) < len)
    {
        // The search runs over the buffer being changed. That works because the moves write only
        // below index + skip, where this search starts.
        ssize_t next = find(other, size_t(index) + skip);
        // After the last match, the rest of the text counts as the piece to keep.
        if (next < 0)
            next = ssize_t(len);
        const size_t keep = size_t(next) - size_t(index) - skip;
        std::memmove(buf + tail, buf + index + skip, keep);
        tail += keep;
        index = next;
    }
    unlockBuffer(tail);
    return true;
}

namespace
{
template <int (*Convert)(int)> void convertRange(String8& s, size_t start, size_t length)
{
    const size_t len = s.length();
    if (start >= len)
        return;
    // Compares with the space left instead of adding first, since start + length could wrap. For 5
    // characters and start 2, any length above 3 ends at 5.
    const size_t end = length > len - start ? len : start + length;
    char* buf = s.lockBuffer(len);
    if (buf == nullptr)
        return;
    for (size_t i = start; i < end; ++i)
        buf[i] = char(Convert(static_cast<unsigned char>(buf[i])));
    s.unlockBuffer(len);
}
} // namespace

void String8::toLower()
{
    toLower(0, size());
}

void String8::toLower(size_t start, size_t length)
{
    convertRange<::tolower>(*this, start, length);
}

void String8::toUpper()
{
    toUpper(0, size());
}

void String8::toUpper(size_t start, size_t length)
{
    convertRange<::toupper>(*this, start, length);
}

size_t String8::getUtf32Length() const
{
    return utf8_to_utf32_length(mString, length());
}

int32_t String8::getUtf32At(size_t index, size_t* next_index) const
{
    // The index is a byte offset into the UTF-8 text, not a count of characters.
    return utf32_from_utf8_at(mString, length(), index, next_index);
}

void String8::getUtf32(char32_t* dst) const
{
    if (length() == 0)
    {
        // Even for empty text one unit is written, so a dst that isn't null needs room for it.
        if (dst)
            *dst = 0;
        return;
    }
    utf8_to_utf32(mString, length(), dst);
}

void String8::setPathName(const char* name)
{
    setPathName(name, name ? strlen(name) : 0);
}

void String8::setPathName(const char* name, size_t len)
{
    // Removes one trailing separator at most: "a\b\" becomes "a\b", and a lone "\" becomes the
    // empty string.
    if (len > 0 && name[len - 1] == kPathSeparator)
        --len;
    setTo(name, len);
}

String8 String8::getPathLeaf() const
{
    const char* cp = strrchr(mString, kPathSeparator);
    // A path that ends with a separator has an empty leaf; one without a separator is its own
    // leaf.
    return cp ? String8(cp + 1) : String8(*this);
}

String8 String8::getPathDir() const
{
    const char* cp = strrchr(mString, kPathSeparator);
    // The separator is left out: "a\b\c" gives "a\b". Both "a" and "\a" give the empty string.
    return cp ? String8(mString, size_t(cp - mString)) : String8("");
}

// Takes off the first component: "\a\b\c" returns "a" and leaves "b\c" in outRemains. One leading
// separator is skipped, and the last component leaves outRemains empty.
String8 String8::walkPath(String8* outRemains) const
{
    const char* start = mString;
    if (*start == kPathSeparator)
        ++start;
    const char* sep = strchr(start, kPathSeparator);
    if (sep == nullptr)
    {
        if (outRemains)
            outRemains->setTo("");
        return String8(start);
    }
    String8 component(start, size_t(sep - start));
    if (outRemains)
        outRemains->setTo(sep + 1);
    return component;
}

char* String8::find_extension() const
{
    const char* lastSlash = strrchr(mString, kPathSeparator);
    // The search is limited to the last component, so the dot in "a.d\x" isn't taken for an
    // extension.
    const char* leaf = lastSlash ? lastSlash + 1 : mString;
    // Points to the dot inside this string's own, possibly shared, buffer: use it for reading, and
    // only until the string changes.
    return const_cast<char*>(strrchr(leaf, '.'));
}

String8 String8::getPathExtension() const
{
    const char* ext = find_extension();
    // The dot is part of the result, and only the last one counts: "x.tar.gz" gives ".gz".
    return ext ? String8(ext) : String8("");
}

String8 String8::getBasePath() const
{
    const char* ext = find_extension();
    // Cuts just before that dot, directories included: "a.d\x.gz" gives "a.d\x". For a name such
    // as ".cfg" nothing is left.
    return ext ? String8(mString, size_t(ext - mString)) : String8(*this);
}

String8& String8::appendPath(const char* name)
{
    if (name == nullptr || *name == '\0')
        return *this;
    // A name that starts with a separator is taken as a full path and replaces the current one.
    if (name[0] == kPathSeparator)
    {
        setPathName(name);
        return *this;
    }
    const size_t len = length();
    if (len == 0)
    {
        setPathName(name);
        return *this;
    }
    // Adds a separator only where none is present, so "a" and "a\" both give "a\b" for "b".
    if (mString[len - 1] != kPathSeparator)
        append(&kPathSeparator, 1);
    append(name);
    return *this;
}

String8& String8::convertToResPath()
{
    const size_t len = length();
    // Checked before locking, so a path without separators keeps sharing its buffer.
    if (strchr(mString, kPathSeparator) == nullptr)
        return *this;
    char* buf = lockBuffer(len);
    if (buf == nullptr)
        return *this;
    for (size_t i = 0; i < len; ++i)
        if (buf[i] == kPathSeparator)
            buf[i] = '/';
    unlockBuffer(len);
    return *this;
}

} // namespace tarvik
