// The reference-counted byte buffer in which requests are built and received units are kept: a valid
// range inside the storage (always within it), a spare 32-bit value, an optional metadata message and
// an optional farewell message posted when the buffer goes.
#pragma once

#include "p2p/foundation/Export.h"
#include "p2p/foundation/RefBase.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{

class AMessage;

// An outside media buffer that may be attached: the first operation drops a reference, the second adds
// one. The library defines none.
class MediaBufferBase
{
public:
    virtual void release() = 0;
    virtual void add_ref() = 0;

protected:
    virtual ~MediaBufferBase() = default;
};

class ZELKIO_EXPORT ABuffer : public RefBase
{
public:
    // Owns storage of the given size (none when the heap refuses: capacity 0).
    explicit ABuffer(size_t capacity);
    // Wraps the caller's storage without owning it.
    ABuffer(void* data, size_t capacity);

    static sp<ABuffer> CreateAsCopy(const void* data, size_t capacity);

    void setFarewellMessage(const sp<AMessage> msg);

    uint8_t* base() { return static_cast<uint8_t*>(mData); }
    uint8_t* data() { return static_cast<uint8_t*>(mData) + mRangeOffset; }
    const uint8_t* data() const { return static_cast<const uint8_t*>(mData) + mRangeOffset; }
    size_t capacity() const { return mCapacity; }
    size_t size() const { return mRangeLength; }
    size_t offset() const { return mRangeOffset; }

    // A range outside the storage is reported and cut to the storage.
    void setRange(size_t offset, size_t size);

    void setInt32Data(int32_t data) { mInt32Data = data; }
    int32_t int32Data() const { return mInt32Data; }

    sp<AMessage> meta();

    MediaBufferBase* getMediaBufferBase();
    void setMediaBufferBase(MediaBufferBase* mediaBuffer);

protected:
    ~ABuffer() override;

private:
    sp<AMessage> mFarewell;
    sp<AMessage> mMeta;
    MediaBufferBase* mMediaBufferBase;
    void* mData;
    size_t mCapacity;
    size_t mRangeOffset;
    size_t mRangeLength;
    int32_t mInt32Data;
    bool mOwnsData;

    ABuffer(const ABuffer&) = delete;
    ABuffer& operator=(const ABuffer&) = delete;
};

} // namespace tarvik
