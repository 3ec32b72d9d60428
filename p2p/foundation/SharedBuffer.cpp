/*
 * Allocates, resizes and frees a block made of a header and the data right behind it, with a
 * reference count that decides who may write. At a count of 1 the edit calls can work on the block
 * itself; at a higher count they copy into a new block and drop one reference on the old one.
 * Callers must go on with the returned pointer, and on null they still hold their reference to the
 * old block.
 */
#include "SharedBuffer.h"

#include "atomic.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvik
{

SharedBuffer* SharedBuffer::alloc(size_t size)
{
    // The size is stored in 32 bits, and the second test keeps the sum with the header from
    // wrapping where size_t is itself 32 bits wide.
    if (size > std::numeric_limits<uint32_t>::max() || size > SIZE_MAX - sizeof(SharedBuffer))
        return nullptr;
    SharedBuffer* sb = static_cast<SharedBuffer*>(std::malloc(sizeof(SharedBuffer) + size));
    if (sb)
    {
        sb->mRefs = 1;
        sb->mSize = uint32_t(size);
        sb->mReserved[0] = sb->mReserved[1] = 0;
    }
    return sb;
}

ssize_t SharedBuffer::dealloc(const SharedBuffer* released)
{
    if (released == nullptr || android_atomic_acquire_load(&released->mRefs) != 0)
        return -1;
    std::free(const_cast<SharedBuffer*>(released));
    return 0;
}

SharedBuffer* SharedBuffer::attemptEdit() const
{
    if (onlyOwner())
        return const_cast<SharedBuffer*>(this);
    return nullptr;
}

SharedBuffer* SharedBuffer::edit() const
{
    if (onlyOwner())
        return const_cast<SharedBuffer*>(this);
    SharedBuffer* sb = alloc(mSize);
    if (sb)
    {
        std::memcpy(sb->data(), data(), mSize);
        release();
    }
    return sb;
}

SharedBuffer* SharedBuffer::editResize(size_t newSize) const
{
    if (onlyOwner())
    {
        SharedBuffer* buf = const_cast<SharedBuffer*>(this);
        if (buf->mSize == newSize)
            return buf;
        if (newSize <= std::numeric_limits<uint32_t>::max() && newSize <= SIZE_MAX - sizeof(SharedBuffer))
        {
            buf = static_cast<SharedBuffer*>(
                std::realloc(static_cast<void*>(buf), sizeof(SharedBuffer) + newSize));
            if (buf != nullptr)
            {
                buf->mSize = uint32_t(newSize);
                return buf;
            }
        }
    }
    // Reached when the block is shared, when realloc failed (the old block is then still valid) or
    // when newSize is over the limit, which alloc refuses as well.
    SharedBuffer* sb = alloc(newSize);
    if (sb)
    {
        const size_t mySize = mSize;
        std::memcpy(sb->data(), data(), newSize < mySize ? newSize : mySize);
        release();
    }
    return sb;
}

SharedBuffer* SharedBuffer::reset(size_t newSize) const
{
    SharedBuffer* sb = alloc(newSize);
    if (sb)
        release();
    return sb;
}

void SharedBuffer::acquire() const
{
    android_atomic_inc(&mRefs);
}

int32_t SharedBuffer::release(uint32_t flags) const
{
    int32_t prev = 1;
    // A sole owner skips the atomic decrement. Otherwise the holder whose decrement saw 1 frees
    // the block, so two racing releases free it once.
    if (onlyOwner() || ((prev = android_atomic_dec(&mRefs)) == 1))
    {
        // With eKeepStorage the block stays allocated at count 0, the state dealloc requires
        // before it frees.
        android_atomic_release_store(0, &mRefs);
        if ((flags & eKeepStorage) == 0)
            std::free(const_cast<SharedBuffer*>(this));
    }
    return prev;
}

bool SharedBuffer::onlyOwner() const
{
    return android_atomic_acquire_load(&mRefs) == 1;
}

int32_t SharedBuffer::refCount() const
{
    return android_atomic_acquire_load(&mRefs);
}

} // namespace tarvik
