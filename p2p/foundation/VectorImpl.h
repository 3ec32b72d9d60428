// The untyped engine under every collection of libzelkio: items of one size in a copy-on-write
// SharedBuffer, constructed, copied, moved and destroyed through virtual element operations that the
// typed templates supply. Copies share storage until one side writes.
#pragma once

#include "p2p/foundation/Errors.h"
#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace tarvik
{

class StoragePin;

class ZELKIO_EXPORT VectorImpl
{
public:
    enum
    {
        HAS_TRIVIAL_CTOR = 0x00000001,
        HAS_TRIVIAL_DTOR = 0x00000002,
        HAS_TRIVIAL_COPY = 0x00000004,
    };

    VectorImpl(size_t itemSize, uint32_t flags);
    VectorImpl(const VectorImpl& rhs);
    virtual ~VectorImpl();

    // Typed destructors call this first: it releases the storage (destroying the items when it held the
    // last reference).
    void finish_vector();

    VectorImpl& operator=(const VectorImpl& rhs);

    const void* arrayImpl() const { return mStorage; }
    // The storage, made private first; null when a private copy cannot be had.
    void* editArrayImpl();

    size_t size() const { return mCount; }
    bool isEmpty() const { return mCount == 0; }
    size_t capacity() const;
    ssize_t setCapacity(size_t size);
    // The new count, or an error.
    ssize_t resize(size_t size);

    ssize_t insertVectorAt(const VectorImpl& vector, size_t index);
    ssize_t appendVector(const VectorImpl& vector);
    ssize_t insertArrayAt(const void* array, size_t index, size_t length);
    ssize_t appendArray(const void* array, size_t length);

    ssize_t insertAt(size_t where, size_t numItems = 1);
    ssize_t insertAt(const void* item, size_t where, size_t numItems = 1);
    void pop();
    void push();
    void push(const void* item);
    ssize_t add();
    ssize_t add(const void* item);
    ssize_t replaceAt(size_t index);
    ssize_t replaceAt(const void* item, size_t index);

    // -22 (after the check line) when the range goes beyond the items.
    ssize_t removeItemsAt(size_t index, size_t count = 1);
    void clear();

    // Null (after the check line) when the index is not below the capacity.
    const void* itemLocation(size_t index) const;
    void* editItemLocation(size_t index);

    typedef int (*compar_t)(const void* lhs, const void* rhs);
    typedef int (*compar_r_t)(const void* lhs, const void* rhs, void* state);
    status_t sort(compar_t cmp);
    status_t sort(compar_r_t cmp, void* state);

protected:
    size_t itemSize() const { return mItemSize; }
    void release_storage();

    virtual void do_construct(void* storage, size_t num) const = 0;
    virtual void do_destroy(void* storage, size_t num) const = 0;
    virtual void do_copy(void* dest, const void* from, size_t num) const = 0;
    virtual void do_splat(void* dest, const void* item, size_t num) const = 0;
    virtual void do_move_forward(void* dest, const void* from, size_t num) const = 0;
    virtual void do_move_backward(void* dest, const void* from, size_t num) const = 0;

private:
    friend class StoragePin;

    void* _grow(size_t where, size_t amount);
    bool _shrink(size_t where, size_t amount);

    void copyItems(void* dest, const void* from, size_t num) const;
    void destroyItems(void* storage, size_t num) const;

    void* mStorage;
    size_t mCount;
    const uint32_t mFlags;
    const size_t mItemSize;
};

class ZELKIO_EXPORT SortedVectorImpl : public VectorImpl
{
public:
    SortedVectorImpl(size_t itemSize, uint32_t flags);
    SortedVectorImpl(const VectorImpl& rhs);
    SortedVectorImpl(const SortedVectorImpl& rhs) : VectorImpl(rhs) {}
    ~SortedVectorImpl() override;

    SortedVectorImpl& operator=(const SortedVectorImpl& rhs);

    // The index of an equal item, or -2.
    ssize_t indexOf(const void* item) const;
    // Where the item is or would be inserted.
    size_t orderOf(const void* item) const;
    // Replaces an equal item or inserts at its order; returns the index.
    ssize_t add(const void* item);
    ssize_t merge(const VectorImpl& vector);
    ssize_t merge(const SortedVectorImpl& vector);
    // The former index of the equal item, or -2.
    ssize_t remove(const void* item);

protected:
    virtual int do_compare(const void* lhs, const void* rhs) const = 0;

private:
    ssize_t _indexOrderOf(const void* item, size_t* order = nullptr) const;

    // Hidden: a sorted vector is changed only by its ordering operations.
    ssize_t add();
    void pop();
    void push();
    void push(const void* item);
    ssize_t insertVectorAt(const VectorImpl& vector, size_t index);
    ssize_t appendVector(const VectorImpl& vector);
    ssize_t insertArrayAt(const void* array, size_t index, size_t length);
    ssize_t appendArray(const void* array, size_t length);
    ssize_t insertAt(size_t where, size_t numItems = 1);
    ssize_t insertAt(const void* item, size_t where, size_t numItems = 1);
    ssize_t replaceAt(size_t index);
    ssize_t replaceAt(const void* item, size_t index);
};

} // namespace tarvik
