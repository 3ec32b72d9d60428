// The reference-counted, copy-on-write block under String8, String16 and the vectors. The header sits
// right before the data; it is 16 bytes, so that the data stays 8-byte aligned for any item type.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace tarvik
{

class ZELKIO_EXPORT SharedBuffer
{
public:
    enum
    {
        eKeepStorage = 0x00000001
    };

    // A new block with count 1 and the given size (data uninitialised); null when the heap refuses.
    static SharedBuffer* alloc(size_t size);
    // Frees the block only when its count is 0: 0; otherwise -1 and nothing is freed.
    static ssize_t dealloc(const SharedBuffer* released);

    const void* data() const { return this + 1; }
    void* data() { return this + 1; }
    size_t size() const { return mSize; }
    static SharedBuffer* bufferFromData(void* data)
    {
        return data ? static_cast<SharedBuffer*>(data) - 1 : nullptr;
    }
    static const SharedBuffer* bufferFromData(const void* data)
    {
        return data ? static_cast<const SharedBuffer*>(data) - 1 : nullptr;
    }
    static size_t sizeFromData(const void* data) { return data ? bufferFromData(data)->mSize : 0; }

    // This buffer when it is not shared, else null.
    SharedBuffer* attemptEdit() const;
    // This buffer when not shared; else a private copy (and this one released); null when no copy could
    // be had (this buffer untouched).
    SharedBuffer* edit() const;
    // As edit, resized to newSize (the common bytes kept).
    SharedBuffer* editResize(size_t newSize) const;
    // A new block of newSize; this one is released only when the new one exists.
    SharedBuffer* reset(size_t newSize) const;

    void acquire() const;
    // 1 when this was the last reference (the block is freed unless eKeepStorage), else the count
    // before the release.
    int32_t release(uint32_t flags = 0) const;
    bool onlyOwner() const;
    int32_t refCount() const;

private:
    SharedBuffer() = delete;
    ~SharedBuffer() = delete;
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;

    mutable int32_t mRefs;
    uint32_t mSize;
    uint32_t mReserved[2];
};

static_assert(sizeof(SharedBuffer) == 16, "the data follows a 16-byte header");

} // namespace tarvik
