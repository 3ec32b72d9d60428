// String8's design over 16-bit units: copies share one copy-on-write buffer.
#pragma once

#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/SharedBuffer.h"
#include "p2p/foundation/Unicode.h"

namespace tarvik
{

class String8;

class ZELKIO_EXPORT String16
{
public:
    enum StaticLinkage
    {
        // Selects the constructor that allocates an empty buffer of its own instead of taking a
        // reference to the shared one.
        kEmptyString
    };

    String16();
    explicit String16(StaticLinkage);
    String16(const String16& o);
    // The range [begin, begin + len) of o.
    String16(const String16& o, size_t len, size_t begin = 0);
    explicit String16(const char16_t* o);
    String16(const char16_t* o, size_t len);
    explicit String16(const String8& o);
    explicit String16(const char* o);
    String16(const char* o, size_t len);
    ~String16();

    const char16_t* string() const { return mString; }
    // Derived from the buffer's byte size, not by looking for a zero: 12 bytes are 6 units, which
    // gives 5 without the terminator. A buffer must therefore be exactly one unit longer than its
    // text.
    size_t size() const { return SharedBuffer::sizeFromData(mString) / sizeof(char16_t) - 1; }
    // No reference is taken for the caller; use acquire() to keep the buffer beyond this string's
    // next change.
    const SharedBuffer* sharedBuffer() const { return SharedBuffer::bufferFromData(mString); }

    void setTo(const String16& other);
    status_t setTo(const char16_t* other);
    status_t setTo(const char16_t* other, size_t len);
    status_t setTo(const String16& other, size_t len, size_t begin = 0);

    status_t append(const String16& other);
    status_t append(const char16_t* other, size_t len);

    status_t insert(size_t pos, const char16_t* chrs);
    status_t insert(size_t pos, const char16_t* chrs, size_t len);

    ssize_t findFirst(char16_t c) const;
    ssize_t findLast(char16_t c) const;
    bool startsWith(const String16& prefix) const;
    bool startsWith(const char16_t* prefix) const;

    status_t makeLower();
    status_t replaceAll(char16_t replaceThis, char16_t withThis);
    // Keeps len units from begin.
    status_t remove(size_t len, size_t begin = 0);

    String16& operator=(const String16& other)
    {
        setTo(other);
        return *this;
    }
    int compare(const String16& other) const
    {
        // Both lengths are passed, so the comparison doesn't depend on the terminators.
        return strzcmp16(mString, size(), other.mString, other.size());
    }
    bool operator<(const String16& other) const { return compare(other) < 0; }
    bool operator==(const String16& other) const { return compare(other) == 0; }
    bool operator!=(const String16& other) const { return compare(other) != 0; }
    // The pointer is valid only until this string is changed or destroyed.
    operator const char16_t*() const { return mString; }

private:
    // Points to the data part of a SharedBuffer, just behind its header, and owns one reference to
    // it. Memory from elsewhere must not be stored here, since the header is found by stepping
    // back from this pointer.
    const char16_t* mString;
};

} // namespace tarvik
