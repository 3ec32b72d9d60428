// A plain, privately owned, growable byte string (never shared, grows in steps of 32 bytes): looper
// names, the string items of messages, the texts of checks and debug dumps.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace tarvik
{

class String8;

class ZELKIO_EXPORT AString
{
public:
    AString();
    AString(const char* s);
    AString(const char* s, size_t size);
    AString(const String8& from);
    AString(const AString& from);
    AString(const AString& from, size_t offset, size_t n);
    ~AString();

    AString& operator=(const AString& from);
    void setTo(const char* s);
    void setTo(const char* s, size_t size);
    void setTo(const AString& from, size_t offset, size_t n);

    size_t size() const { return mSize; }
    const char* c_str() const { return mData; }
    bool empty() const { return mSize == 0; }

    void clear();
    void trim();
    void erase(size_t start, size_t n);

    void append(char c) { append(&c, 1); }
    void append(const char* s);
    void append(const char* s, size_t size);
    void append(const AString& from);
    void append(const AString& from, size_t offset, size_t n);
    void append(int x);
    void append(unsigned x);
    void append(long x);
    void append(unsigned long x);
    void append(long long x);
    void append(unsigned long long x);
    void append(float x);
    void append(double x);
    void append(void* x);

    void insert(const AString& from, size_t insertionPos);
    void insert(const char* from, size_t size, size_t insertionPos);

    // Byte index of the first occurrence at or after start, or -1.
    ssize_t find(const char* substring, size_t start = 0) const;

    size_t hash() const;

    bool operator==(const AString& other) const;
    bool operator!=(const AString& other) const { return !operator==(other); }
    bool operator<(const AString& other) const;
    bool operator>(const AString& other) const;
    int compare(const AString& other) const;
    int compareIgnoreCase(const AString& other) const;
    bool equalsIgnoreCase(const AString& other) const;

    bool startsWith(const char* prefix) const;
    bool endsWith(const char* suffix) const;
    bool startsWithIgnoreCase(const char* prefix) const;
    bool endsWithIgnoreCase(const char* suffix) const;

    void tolower();

    // Bytes allocated for the text (1 in the empty state); growth is visible to tests through it.
    size_t allocSize() const { return mAllocSize; }

private:
    static const char* kEmptyString;

    void makeMutable();
    // Room for extra more bytes and the terminator; false (after the check line) when the heap refuses.
    bool reserveFor(size_t extra);

    char* mData;
    uint32_t mSize;
    uint32_t mAllocSize;
};

ZELKIO_EXPORT AString StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tarvik
