/*
 * Keeps UTF-16 text in a SharedBuffer whose size is the text plus one terminating zero unit.
 * Copies share the buffer by taking a reference, and a change first asks the buffer for a private
 * block through edit or editResize, then stores the new data pointer in mString. Empty strings
 * normally share one static buffer, which is counted like any other. The length is derived from
 * the buffer's size, so each path that changes the length resizes the buffer and writes the
 * terminator again.
 */
#include "String16.h"

#include "Log.h"
#include "String8.h"

#include <cstdlib>
#include <cstring>

namespace tarvik
{

namespace
{
struct EmptyString16
{
    EmptyString16()
    {
        buffer = SharedBuffer::alloc(sizeof(char16_t));
        if (buffer)
            static_cast<char16_t*>(buffer->data())[0] = 0;
    }
    // Drops just the reference held by the static object; strings that still use the buffer keep
    // it alive with their own.
    ~EmptyString16()
    {
        if (buffer)
            buffer->release();
    }
    SharedBuffer* buffer;
};

// An empty text in a buffer of its own with count 1, independent of the shared static one.
char16_t* freshEmpty()
{
    SharedBuffer* buf = SharedBuffer::alloc(sizeof(char16_t));
    if (buf == nullptr)
        return nullptr;
    char16_t* str = static_cast<char16_t*>(buf->data());
    *str = 0;
    return str;
}

char16_t* getEmptyString()
{
    static EmptyString16 empty;
    if (empty.buffer == nullptr)
        return freshEmpty();
    // Each caller gets its own reference, so a string can release the empty text like any other
    // buffer. The static object's reference keeps the count from reaching 1 here, so edits always
    // copy and the shared text stays empty.
    empty.buffer->acquire();
    return static_cast<char16_t*>(empty.buffer->data());
}

bool unitsFit(size_t len)
{
    // Keeps (len + 1) * sizeof(char16_t) from wrapping. With a 32-bit size_t the largest len
    // accepted is 2147483645, which needs 4294967292 bytes.
    return len < (SIZE_MAX / sizeof(char16_t)) - 1;
}

// A buffer of len units and the terminator, copied from u16; null when the heap refuses.
char16_t* allocFromUTF16(const char16_t* u16, size_t len)
{
    if (!unitsFit(len))
        return nullptr;
    SharedBuffer* buf = SharedBuffer::alloc((len + 1) * sizeof(char16_t));
    if (buf == nullptr)
        return nullptr;
    char16_t* str = static_cast<char16_t*>(buf->data());
    if (len)
        std::memcpy(str, u16, len * sizeof(char16_t));
    str[len] = 0;
    return str;
}

// The converted text; the empty string for an empty or undecodable source or a refused allocation.
char16_t* allocFromUTF8(const char* u8, size_t u8len)
{
    if (u8 == nullptr || u8len == 0)
        return getEmptyString();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(u8);
    const ssize_t u16len = utf8_to_utf16_length(bytes, u8len);
    // A failed measurement and a length of zero both give the shared empty text, so the caller
    // can't tell bad input from empty input.
    if (u16len <= 0 || !unitsFit(size_t(u16len)))
        return getEmptyString();
    SharedBuffer* buf = SharedBuffer::alloc((size_t(u16len) + 1) * sizeof(char16_t));
    if (buf == nullptr)
        return getEmptyString();
    char16_t* str = static_cast<char16_t*>(buf->data());
    utf8_to_utf16(bytes, u8len, str);
    return str;
}

const char16_t* copyOrEmpty(const char16_t* u16, size_t len)
{
    if (char16_t* str = allocFromUTF16(u16, len))
        return str;
    __android_log_assert(nullptr, nullptr, "Unable to allocate shared buffer");
    return getEmptyString();
}
} // namespace

String16::String16() : mString(getEmptyString())
{
}

String16::String16(StaticLinkage) : mString(freshEmpty())
{
}

String16::String16(const String16& o) : mString(o.mString)
{
    SharedBuffer::bufferFromData(mString)->acquire();
}

// Starts from the empty text because setTo releases or resizes the buffer that mString already
// points to.
String16::String16(const String16& o, size_t len, size_t begin) : mString(getEmptyString())
{
    setTo(o, len, begin);
}

String16::String16(const char16_t* o) : mString(copyOrEmpty(o, o ? strlen16(o) : 0))
{
}

String16::String16(const char16_t* o, size_t len) : mString(copyOrEmpty(o, o ? len : 0))
{
}

String16::String16(const String8& o) : mString(allocFromUTF8(o.string(), o.size()))
{
}

String16::String16(const char* o) : mString(allocFromUTF8(o, o ? strlen(o) : 0))
{
}

String16::String16(const char* o, size_t len) : mString(allocFromUTF8(o, len))
{
}

String16::~String16()
{
    SharedBuffer::bufferFromData(mString)->release();
}

void String16::setTo(const String16& other)
{
    // The new reference is taken before the old one is dropped: when a string is assigned to
    // itself, the count would otherwise reach 0 and the text would be freed.
    SharedBuffer::bufferFromData(other.mString)->acquire();
    SharedBuffer::bufferFromData(mString)->release();
    mString = other.mString;
}

status_t String16::setTo(const String16& other, size_t len, size_t begin)
{
    const size_t N = other.size();
    if (begin >= N)
    {
        SharedBuffer::bufferFromData(mString)->release();
        mString = getEmptyString();
        return NO_ERROR;
    }
    // Clips the range without adding begin and len, which could wrap. With 5 units, begin 3 and
    // len 9, len becomes 2.
    if (len > N - begin)
        len = N - begin;
    // The whole text is wanted, so the buffer is shared and nothing is copied.
    if (begin == 0 && len == N)
    {
        setTo(other);
        return NO_ERROR;
    }
    // A part of this very string is copied from its own buffer: the copy below keeps it apart.
    return setTo(other.string() + begin, len);
}

status_t String16::setTo(const char16_t* other)
{
    return setTo(other, other ? strlen16(other) : 0);
}

status_t String16::setTo(const char16_t* other, size_t len)
{
    if (!unitsFit(len))
        return NO_MEMORY;
    // other may lie within this string's own buffer, which a resize would shrink or move (and a
    // shared one is not ours to edit): that text goes to a new buffer before the old one is let go.
    const char16_t* own = mString;
    // The end of the range is included, so a pointer to the terminator counts as own text too.
    if (other >= own && other <= own + size())
    {
        char16_t* str = allocFromUTF16(other, len);
        if (str == nullptr)
            return NO_MEMORY;
        SharedBuffer::bufferFromData(mString)->release();
        mString = str;
        return NO_ERROR;
    }
    // A null result leaves the old buffer and mString as they were, so the string keeps its text
    // on NO_MEMORY.
    SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize((len + 1) * sizeof(char16_t));
    if (buf == nullptr)
        return NO_MEMORY;
    char16_t* str = static_cast<char16_t*>(buf->data());
    if (len)
        std::memcpy(str, other, len * sizeof(char16_t));
    str[len] = 0;
    mString = str;
    return NO_ERROR;
}

status_t String16::append(const String16& other)
{
    const size_t myLen = size();
    const size_t otherLen = other.size();
    if (myLen == 0)
    {
        // Appending to an empty string just shares the other buffer, with no allocation.
        setTo(other);
        return NO_ERROR;
    }
    if (otherLen == 0)
        return NO_ERROR;
    return append(other.string(), otherLen);
}

status_t String16::append(const char16_t* chrs, size_t otherLen)
{
    const size_t myLen = size();
    if (myLen == 0)
        return setTo(chrs, otherLen);
    if (otherLen == 0)
        return NO_ERROR;
    // The sum could wrap for a huge otherLen and then pass unitsFit; the second test catches that
    // case.
    if (!unitsFit(myLen + otherLen) || otherLen > SIZE_MAX / 4)
        return NO_MEMORY;
    const char16_t* own = mString;
    const bool inside = chrs >= own && chrs <= own + myLen;
    // The offset is remembered because editResize may move the text and leave chrs pointing at the
    // old place. Appending 2 units from offset 1 of "abc" reads them at str + 1 after the resize
    // and gives "abcbc".
    const size_t offset = inside ? size_t(chrs - own) : 0;
    SharedBuffer* buf =
        SharedBuffer::bufferFromData(mString)->editResize((myLen + otherLen + 1) * sizeof(char16_t));
    if (buf == nullptr)
        return NO_MEMORY;
    char16_t* str = static_cast<char16_t*>(buf->data());
    if (inside)
        chrs = str + offset;
    std::memmove(str + myLen, chrs, otherLen * sizeof(char16_t));
    str[myLen + otherLen] = 0;
    mString = str;
    return NO_ERROR;
}

status_t String16::insert(size_t pos, const char16_t* chrs)
{
    return insert(pos, chrs, chrs ? strlen16(chrs) : 0);
}

status_t String16::insert(size_t pos, const char16_t* chrs, size_t len)
{
    const size_t myLen = size();
    if (myLen == 0)
        return setTo(chrs, len);
    if (len == 0)
        return NO_ERROR;
    // A position beyond the end means append.
    if (pos > myLen)
        pos = myLen;
    if (!unitsFit(myLen + len) || len > SIZE_MAX / 4)
        return NO_MEMORY;
    const char16_t* own = mString;
    const bool inside = chrs >= own && chrs <= own + myLen;
    // Text from inside this string is copied out first: the move below would shift it.
    char16_t* copy = nullptr;
    if (inside)
    {
        copy = static_cast<char16_t*>(std::malloc(len * sizeof(char16_t)));
        if (copy == nullptr)
            return NO_MEMORY;
        std::memcpy(copy, chrs, len * sizeof(char16_t));
        chrs = copy;
    }
    SharedBuffer* buf =
        SharedBuffer::bufferFromData(mString)->editResize((myLen + len + 1) * sizeof(char16_t));
    if (buf == nullptr)
    {
        std::free(copy);
        return NO_MEMORY;
    }
    char16_t* str = static_cast<char16_t*>(buf->data());
    // Opens the gap before it is filled. Inserting 2 units at 1 into 4 units moves the last 3 from
    // index 1 to index 3, fills 1 and 2, and puts the terminator at 6. The ranges can overlap,
    // hence memmove.
    if (pos < myLen)
        std::memmove(str + pos + len, str + pos, (myLen - pos) * sizeof(char16_t));
    std::memcpy(str + pos, chrs, len * sizeof(char16_t));
    str[myLen + len] = 0;
    mString = str;
    std::free(copy);
    return NO_ERROR;
}

ssize_t String16::findFirst(char16_t c) const
{
    const size_t n = size();
    for (size_t i = 0; i < n; ++i)
        if (mString[i] == c)
            return ssize_t(i);
    return -1;
}

ssize_t String16::findLast(char16_t c) const
{
    // Counts from one past the index, since an unsigned i could never fall below 0 to end the
    // loop.
    for (size_t i = size(); i > 0; --i)
        if (mString[i - 1] == c)
            return ssize_t(i - 1);
    return -1;
}

bool String16::startsWith(const String16& prefix) const
{
    const size_t ps = prefix.size();
    if (ps > size())
        return false;
    // The length test above comes first, so the comparison stays within this string's units.
    return strzcmp16(mString, ps, prefix.string(), ps) == 0;
}

bool String16::startsWith(const char16_t* prefix) const
{
    const size_t ps = strlen16(prefix);
    if (ps > size())
        return false;
    return strncmp16(mString, prefix, ps) == 0;
}

namespace
{
// Changes each unit through f, making the buffer private at the first change.
template <typename F> status_t editUnits(const char16_t*& mString, size_t len, F f)
{
    // Stays null until a unit really changes, so a text that needs no change keeps sharing its
    // buffer.
    char16_t* edit = nullptr;
    for (size_t i = 0; i < len; ++i)
    {
        const char16_t v = mString[i];
        const char16_t changed = f(v);
        if (changed == v)
            continue;
        if (edit == nullptr)
        {
            SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->edit();
            // This can happen only at the first change, before anything is written, so the text is
            // still whole.
            if (buf == nullptr)
                return NO_MEMORY;
            edit = static_cast<char16_t*>(buf->data());
            // The caller's pointer must follow at once, because edit() may have given up the
            // reference to the old buffer. The loop then reads from the private copy, which holds
            // the same units.
            mString = edit;
        }
        edit[i] = changed;
    }
    return NO_ERROR;
}
} // namespace

status_t String16::makeLower()
{
    // Only A to Z are changed; accented and other letters stay as they are.
    return editUnits(mString, size(),
                     [](char16_t v) { return v >= 'A' && v <= 'Z' ? char16_t(v + 'a' - 'A') : v; });
}

status_t String16::replaceAll(char16_t replaceThis, char16_t withThis)
{
    return editUnits(mString, size(), [&](char16_t v) { return v == replaceThis ? withThis : v; });
}

// With "hello", begin 1 and len 3, the tail "ello" and its terminator move to the front, then the
// buffer is cut to 4 units, which leaves "ell". A begin at or past the end gives the empty string.
status_t String16::remove(size_t len, size_t begin)
{
    const size_t N = size();
    if (begin >= N)
    {
        SharedBuffer::bufferFromData(mString)->release();
        mString = getEmptyString();
        return NO_ERROR;
    }
    if (len > N - begin)
        len = N - begin;
    if (begin == 0 && len == N)
        return NO_ERROR;
    if (begin > 0)
    {
        // The size is unchanged here; the call serves to get a private buffer before the text is
        // shifted.
        SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize((N + 1) * sizeof(char16_t));
        if (buf == nullptr)
            return NO_MEMORY;
        char16_t* str = static_cast<char16_t*>(buf->data());
        std::memmove(str, str + begin, (N - begin + 1) * sizeof(char16_t));
        // The second resize below starts from mString, so it has to point to the private buffer by
        // now.
        mString = str;
    }
    SharedBuffer* buf = SharedBuffer::bufferFromData(mString)->editResize((len + 1) * sizeof(char16_t));
    if (buf == nullptr)
        return NO_MEMORY;
    char16_t* str = static_cast<char16_t*>(buf->data());
    str[len] = 0;
    mString = str;
    return NO_ERROR;
}

} // namespace tarvik
