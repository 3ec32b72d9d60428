// Manages byte storage that is either allocated here or borrowed, with a valid range that starts
// out covering all of it. The metadata message is made on first request. The destructor frees
// owned storage first, then posts the farewell message, then releases the attached media buffer.
#define LOG_TAG "ABuffer"

#include "ABuffer.h"

#include "ADebug.h"
#include "AMessage.h"

#include <cstdlib>
#include <cstring>

namespace tarvik
{

ABuffer::ABuffer(size_t capacity)
    : mMediaBufferBase(nullptr), mData(std::malloc(capacity)), mCapacity(capacity), mRangeOffset(0),
      mRangeLength(capacity), mInt32Data(0), mOwnsData(true)
{
    if (mData == nullptr)
    {
        mCapacity = 0;
        mRangeLength = 0;
    }
}

ABuffer::ABuffer(void* data, size_t capacity)
    : mMediaBufferBase(nullptr), mData(data), mCapacity(capacity), mRangeOffset(0), mRangeLength(capacity),
      mInt32Data(0), mOwnsData(false)
{
}

sp<ABuffer> ABuffer::CreateAsCopy(const void* data, size_t capacity)
{
    sp<ABuffer> res = new ABuffer(capacity);
    // A failed allocation leaves capacity 0, so the copy is skipped and the caller gets an empty
    // buffer, not null.
    if (res->capacity() == capacity && capacity != 0)
        std::memcpy(res->data(), data, capacity);
    return res;
}

ABuffer::~ABuffer()
{
    if (mOwnsData)
    {
        std::free(mData);
        mData = nullptr;
    }
    if (mFarewell != nullptr)
        mFarewell->post();
    if (mMediaBufferBase != nullptr)
        mMediaBufferBase->release();
}

void ABuffer::setRange(size_t offset, size_t size)
{
    CHECK_LE(offset, mCapacity);
    CHECK_LE(offset + size, mCapacity);
    if (offset > mCapacity)
        offset = mCapacity;
    // The offset is cut first, so the subtraction cannot wrap: with capacity 100, (90, 20) becomes
    // (90, 10).
    if (size > mCapacity - offset)
        size = mCapacity - offset;
    mRangeOffset = offset;
    mRangeLength = size;
}

void ABuffer::setFarewellMessage(const sp<AMessage> msg)
{
    mFarewell = msg;
}

sp<AMessage> ABuffer::meta()
{
    if (mMeta == nullptr)
        mMeta = new AMessage;
    return mMeta;
}

MediaBufferBase* ABuffer::getMediaBufferBase()
{
    // The added reference is the caller's to release.
    if (mMediaBufferBase != nullptr)
        mMediaBufferBase->add_ref();
    return mMediaBufferBase;
}

void ABuffer::setMediaBufferBase(MediaBufferBase* mediaBuffer)
{
    if (mMediaBufferBase != nullptr)
        mMediaBufferBase->release();
    // No add_ref here: the buffer takes over the caller's reference and releases it on replacement
    // or destruction.
    mMediaBufferBase = mediaBuffer;
}

} // namespace tarvik
