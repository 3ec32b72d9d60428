// The library's byte string (UTF-8 by convention): copies share one copy-on-write buffer, and every
// change first makes the buffer private. The key type of the service's keyed tables. Paths use the
// backslash as separator.
#pragma once

#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"
#include "p2p/foundation/SharedBuffer.h"

#include <cstdarg>
#include <cstring>

namespace tarvik
{

class String16;

class ZELKIO_EXPORT String8
{
public:
    // For strings built before the library's shared empty buffer exists: each takes a fresh one.
    enum StaticLinkage
    {
        kEmptyString
    };

    String8();
    explicit String8(StaticLinkage);
    String8(const String8& o);
    explicit String8(const char* o);
    String8(const char* o, size_t numChars);
    explicit String8(const String16& o);
    explicit String8(const char16_t* o);
    String8(const char16_t* o, size_t numChars);
    explicit String8(const char32_t* o);
    String8(const char32_t* o, size_t numChars);
    ~String8();

    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static String8 formatV(const char* fmt, va_list args);

    const char* c_str() const { return mString; }
    const char* string() const { return mString; }
    size_t size() const { return SharedBuffer::sizeFromData(mString) - 1; }
    size_t length() const { return size(); }
    size_t bytes() const { return size(); }
    bool isEmpty() const { return length() == 0; }
    const SharedBuffer* sharedBuffer() const { return SharedBuffer::bufferFromData(mString); }

    void clear();
    void setTo(const String8& other);
    // 0, or -12 (the string is then empty).
    status_t setTo(const char* other);
    status_t setTo(const char* other, size_t numChars);
    status_t setTo(const char16_t* other, size_t numChars);
    status_t setTo(const char32_t* other, size_t numChars);

    // 0, or -12 (the string unchanged).
    status_t append(const String8& other);
    status_t append(const char* other);
    status_t append(const char* other, size_t numChars);
    status_t appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // -22 when the format cannot be formatted (the string unchanged).
    status_t appendFormatV(const char* fmt, va_list args);

    String8& operator=(const String8& other)
    {
        setTo(other);
        return *this;
    }
    String8& operator=(const char* other)
    {
        setTo(other);
        return *this;
    }
    String8& operator+=(const String8& other)
    {
        append(other);
        return *this;
    }
    String8& operator+=(const char* other)
    {
        append(other);
        return *this;
    }
    String8 operator+(const String8& other) const
    {
        String8 tmp(*this);
        tmp += other;
        return tmp;
    }

    int compare(const String8& other) const { return strcmp(mString, other.mString); }
    bool operator<(const String8& other) const { return compare(other) < 0; }
    bool operator<=(const String8& other) const { return compare(other) <= 0; }
    bool operator==(const String8& other) const { return compare(other) == 0; }
    bool operator!=(const String8& other) const { return compare(other) != 0; }
    bool operator>=(const String8& other) const { return compare(other) >= 0; }
    bool operator>(const String8& other) const { return compare(other) > 0; }
    bool operator<(const char* other) const { return strcmp(mString, other) < 0; }
    bool operator==(const char* other) const { return strcmp(mString, other) == 0; }
    bool operator!=(const char* other) const { return strcmp(mString, other) != 0; }
    operator const char*() const { return mString; }

    // A private, writable buffer for size characters (and the terminator); null on failure.
    char* lockBuffer(size_t size);
    // Ends the writing: the length becomes the strlen of the text, or the given size.
    void unlockBuffer();
    status_t unlockBuffer(size_t size);

    // Byte index of the first occurrence at or after start, or -1.
    ssize_t find(const char* other, size_t start = 0) const;
    // Removes every occurrence, left to right; false when there is none (or other is empty).
    bool removeAll(const char* other);

    void toLower();
    void toLower(size_t start, size_t numChars);
    void toUpper();
    void toUpper(size_t start, size_t numChars);

    size_t getUtf32Length() const;
    int32_t getUtf32At(size_t index, size_t* next_index) const;
    // dst holds getUtf32Length() + 1 units.
    void getUtf32(char32_t* dst) const;

    void setPathName(const char* name);
    void setPathName(const char* name, size_t numChars);
    String8 getPathLeaf() const;
    String8 getPathDir() const;
    String8 walkPath(String8* outRemains = nullptr) const;
    String8 getPathExtension() const;
    String8 getBasePath() const;
    String8& appendPath(const char* leaf);
    String8& appendPath(const String8& leaf) { return appendPath(leaf.string()); }
    String8& convertToResPath();

private:
    status_t real_append(const char* other, size_t numChars);
    char* find_extension() const;

    const char* mString;
};

inline int compare_type(const String8& lhs, const String8& rhs)
{
    return lhs.compare(rhs);
}
inline int strictly_order_type(const String8& lhs, const String8& rhs)
{
    return compare_type(lhs, rhs) < 0;
}

} // namespace tarvik
