// Implements a copy-on-write array of items known only by size and type flags, and a sorted
// variant on top of it. A vector is a pointer into a reference-counted SharedBuffer plus a count;
// copying takes another reference, and editArrayImpl() makes the storage private before a write.
// Insertions go through _grow(), which opens a gap of raw slots that the caller must fill, and
// removals through _shrink(), which closes one. Both change mCount last, because release_storage()
// destroys mCount items of the old buffer. The sorted variant finds its positions by binary search
// and then uses the same insert and replace calls.
#define LOG_TAG "Vector"

#include "VectorImpl.h"

#include "Log.h"
#include "SharedBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace tarvik
{

namespace
{
// Smallest capacity that _grow() and _shrink() choose, so the first few insertions do not each
// reallocate.
constexpr size_t kMinCapacity = 4;

// Bytes for n items, or false when the product does not fit.
bool bytesFor(size_t n, size_t itemSize, size_t* bytes)
{
    // Dividing instead of multiplying keeps the test itself from overflowing. With 8-byte items
    // the largest accepted n is 536870911; one more would need 4294967296 bytes, beyond the 32-bit
    // limit.
    if (itemSize != 0 && n > std::numeric_limits<uint32_t>::max() / itemSize)
        return false;
    *bytes = n * itemSize;
    return true;
}
} // namespace

// Keeps the storage's current buffer alive (and unchanged) while an item taken from it is copied into
// the same vector: the growth or private copy then builds a new buffer instead of moving the items
// under the caller's pointer.
class StoragePin
{
public:
    // Takes the extra reference only if pointer lies inside the storage; a null or foreign pointer
    // pins nothing. The count is saved now because mCount may have changed by the time the pin is
    // released, while the old buffer still holds the old number of items.
    StoragePin(VectorImpl& vector, const void* storage, size_t count, const void* pointer)
        : mVector(vector), mCount(count)
    {
        const char* begin = static_cast<const char*>(storage);
        const char* p = static_cast<const char*>(pointer);
        if (storage && p >= begin && p < begin + SharedBuffer::sizeFromData(storage))
        {
            mBuffer = SharedBuffer::bufferFromData(storage);
            mBuffer->acquire();
        }
    }
    ~StoragePin();
    StoragePin(const StoragePin&) = delete;
    StoragePin& operator=(const StoragePin&) = delete;

private:
    VectorImpl& mVector;
    size_t mCount;
    const SharedBuffer* mBuffer = nullptr;
};

VectorImpl::VectorImpl(size_t itemSize, uint32_t flags)
    : mStorage(nullptr), mCount(0), mFlags(flags), mItemSize(itemSize)
{
}

// Shares the buffer even when rhs has no items, so reserved capacity is shared as well.
VectorImpl::VectorImpl(const VectorImpl& rhs)
    : mStorage(rhs.mStorage), mCount(rhs.mCount), mFlags(rhs.mFlags), mItemSize(rhs.mItemSize)
{
    if (mStorage)
        SharedBuffer::bufferFromData(mStorage)->acquire();
}

VectorImpl::~VectorImpl()
{
    if (mCount != 0)
        __android_log_print(
            ANDROID_LOG_WARN, "Vector",
            "[%p] subclasses of VectorImpl must call finish_vector() in their destructor. Leaking "
            "%d bytes.",
            this, int(mCount * mItemSize));
}

// Takes a reference to the buffer of rhs instead of copying items. An empty rhs leaves this vector
// without storage, so any capacity either side had reserved is not kept.
VectorImpl& VectorImpl::operator=(const VectorImpl& rhs)
{
    if (mItemSize != rhs.mItemSize)
    {
        __android_log_assert("mItemSize != rhs.mItemSize", "Vector",
                             "Vector<> have different types (this=%p, rhs=%p)", this, &rhs);
        return *this; // items of another size cannot be taken over
    }
    // Without this test, self-assignment could free the only buffer and then read from it.
    if (this != &rhs)
    {
        release_storage();
        if (rhs.mCount)
        {
            mStorage = rhs.mStorage;
            mCount = rhs.mCount;
            SharedBuffer::bufferFromData(mStorage)->acquire();
        }
        else
        {
            mStorage = nullptr;
            mCount = 0;
        }
    }
    return *this;
}

// Clearing the fields means that a repeated call, or the check in ~VectorImpl, finds nothing left.
void VectorImpl::finish_vector()
{
    release_storage();
    mStorage = nullptr;
    mCount = 0;
}

// Leaves mStorage pointing at the old buffer, so callers must set it right afterwards. mCount must
// still be the number of items in that buffer.
void VectorImpl::release_storage()
{
    if (mStorage)
    {
        const SharedBuffer* sb = SharedBuffer::bufferFromData(mStorage);
        // release() gives the count before the decrement, so 1 means that this was the last owner.
        // Keeping the storage at that point allows the items to be destroyed before the memory
        // goes.
        if (sb->release(SharedBuffer::eKeepStorage) == 1)
        {
            destroyItems(mStorage, mCount);
            SharedBuffer::dealloc(sb);
        }
    }
}

StoragePin::~StoragePin()
{
    // Usually the vector has moved to a new buffer by now, leaving the pin as the old one's last
    // owner; the old items are then destroyed here.
    if (mBuffer && mBuffer->release(SharedBuffer::eKeepStorage) == 1)
    {
        mVector.destroyItems(const_cast<void*>(mBuffer->data()), mCount);
        SharedBuffer::dealloc(mBuffer);
    }
}

size_t VectorImpl::capacity() const
{
    return mStorage ? SharedBuffer::sizeFromData(mStorage) / mItemSize : 0;
}

// Returns private storage of unchanged capacity, or null when there is no storage yet or the copy
// could not be allocated. On failure the vector still holds the shared buffer.
void* VectorImpl::editArrayImpl()
{
    if (mStorage)
    {
        SharedBuffer* sb = SharedBuffer::bufferFromData(mStorage)->attemptEdit();
        if (sb == nullptr)
        {
            // Writing into shared storage would change the other owners' items: no storage instead.
            SharedBuffer* editable = SharedBuffer::alloc(capacity() * mItemSize);
            if (editable == nullptr)
                return nullptr;
            copyItems(editable->data(), mStorage, mCount);
            release_storage();
            mStorage = editable->data();
        }
    }
    return mStorage;
}

ssize_t VectorImpl::insertVectorAt(const VectorImpl& vector, size_t index)
{
    return insertArrayAt(vector.arrayImpl(), index, vector.size());
}

ssize_t VectorImpl::appendVector(const VectorImpl& vector)
{
    return insertVectorAt(vector, size());
}

ssize_t VectorImpl::insertArrayAt(const void* array, size_t index, size_t length)
{
    if (index > size())
        return BAD_INDEX;
    if (length == 0)
        return ssize_t(index);
    // The source may be this very vector, as in v.appendVector(v). The pin must exist before
    // _grow(), which would otherwise move or free the items that copyItems() is about to read.
    StoragePin pin(*this, mStorage, mCount, array);
    void* where = _grow(index, length);
    if (where == nullptr)
        return NO_MEMORY;
    copyItems(where, array, length);
    return ssize_t(index);
}

ssize_t VectorImpl::appendArray(const void* array, size_t length)
{
    return insertArrayAt(array, size(), length);
}

ssize_t VectorImpl::insertAt(size_t index, size_t numItems)
{
    return insertAt(nullptr, index, numItems);
}

ssize_t VectorImpl::insertAt(const void* item, size_t index, size_t numItems)
{
    if (index > size())
        return BAD_INDEX;
    StoragePin pin(*this, mStorage, mCount, item);
    void* where = _grow(index, numItems);
    if (where == nullptr)
        return NO_MEMORY;
    // The gap from _grow() is raw memory already counted in mCount, so it must be filled at once.
    // With a null item, types flagged as trivially constructible get no constructor call and hold
    // whatever bytes the buffer has.
    if (item)
        do_splat(where, item, numItems);
    else if ((mFlags & HAS_TRIVIAL_CTOR) == 0)
        do_construct(where, numItems);
    return ssize_t(index);
}

// Lets a two-argument comparison serve the three-argument sort: the function pointer itself
// travels as the state.
static int sortProxy(const void* lhs, const void* rhs, void* func)
{
    return (*reinterpret_cast<VectorImpl::compar_t>(func))(lhs, rhs);
}

status_t VectorImpl::sort(compar_t cmp)
{
    return sort(sortProxy, reinterpret_cast<void*>(cmp));
}

status_t VectorImpl::sort(compar_r_t cmp, void* state)
{
    // An insertion sort: equal items keep their order.
    ssize_t n = ssize_t(mCount);
    if (n <= 1)
        return NO_ERROR;
    // The scan starts on the possibly shared storage. Only the first pair found out of order makes
    // it private, so sorting an already sorted vector copies nothing.
    void* array = const_cast<void*>(arrayImpl());
    void* temp = nullptr;
    ssize_t i = 1;
    while (i < n)
    {
        void* curr = static_cast<char*>(array) + mItemSize * size_t(i);
        void* prev = static_cast<char*>(curr) - mItemSize;
        if (cmp(prev, curr, state) > 0)
        {
            if (temp == nullptr)
            {
                // Both allocations come before any item moves, so NO_MEMORY leaves the order as it
                // was.
                array = editArrayImpl();
                if (array == nullptr)
                    return NO_MEMORY;
                temp = std::malloc(mItemSize);
                if (temp == nullptr)
                    return NO_MEMORY;
                // editArrayImpl() may have switched to another buffer, so the pointers into the
                // old one are worked out again.
                curr = static_cast<char*>(array) + mItemSize * size_t(i);
                prev = static_cast<char*>(curr) - mItemSize;
            }
            else
            {
                // temp still holds the item from an earlier round, which must be destroyed before
                // do_copy() constructs a new one over it.
                do_destroy(temp, 1);
            }
            do_copy(temp, curr, 1);
            ssize_t j = i - 1;
            void* next = static_cast<char*>(array) + mItemSize * size_t(i);
            // Shifts larger items up one slot until the place for temp is found. For {3, 1, 2},
            // the first round saves 1, moves 3 up and stops at the front: {1, 3, 2}. The second
            // saves 2, moves 3 up, stops because 1 is not greater, and gives {1, 2, 3}.
            do
            {
                do_destroy(next, 1);
                do_copy(next, prev, 1);
                next = prev;
                --j;
                // The saved item belongs at the front; stepping prev back once more would leave
                // the array.
                if (j < 0)
                    break;
                prev = static_cast<char*>(prev) - mItemSize;
            } while (cmp(prev, temp, state) > 0);
            // next was copied upwards but still holds a live object, so it is destroyed before
            // temp takes its slot.
            do_destroy(next, 1);
            do_copy(next, temp, 1);
        }
        ++i;
    }
    if (temp)
    {
        do_destroy(temp, 1);
        std::free(temp);
    }
    return NO_ERROR;
}

void VectorImpl::pop()
{
    if (size())
        removeItemsAt(size() - 1, 1);
}

void VectorImpl::push()
{
    push(nullptr);
}

void VectorImpl::push(const void* item)
{
    // The result of insertAt() is dropped here; a caller that must know whether the item went in
    // should use add().
    insertAt(item, size());
}

ssize_t VectorImpl::add()
{
    return add(nullptr);
}

ssize_t VectorImpl::add(const void* item)
{
    return insertAt(item, size());
}

ssize_t VectorImpl::replaceAt(size_t index)
{
    return replaceAt(nullptr, index);
}

ssize_t VectorImpl::replaceAt(const void* prototype, size_t index)
{
    if (index >= size())
    {
        __android_log_assert("index >= size()", "Vector", "[%p] replace: index=%d, size=%d", this, int(index),
                             int(size()));
        return BAD_INDEX;
    }
    // Replacing an item with itself must stop here, since the code below destroys the old item
    // before copying the prototype.
    if (prototype && prototype == itemLocation(index))
        return ssize_t(index);
    // When the prototype is another item of this vector, the pin counts as a second owner, so the
    // edit below works on a fresh copy and the prototype stays readable in the old buffer.
    StoragePin pin(*this, mStorage, mCount, prototype);
    void* item = editItemLocation(index);
    if (item == nullptr)
        return NO_MEMORY;
    destroyItems(item, 1);
    if (prototype == nullptr)
    {
        if ((mFlags & HAS_TRIVIAL_CTOR) == 0)
            do_construct(item, 1);
    }
    else
    {
        copyItems(item, prototype, 1);
    }
    return ssize_t(index);
}

ssize_t VectorImpl::removeItemsAt(size_t index, size_t count)
{
    // Written as a subtraction so that a huge count cannot wrap: with 5 items, index 3 and the
    // largest size_t as count, index + count would come to 2 and pass.
    if (index > size() || count > size() - index)
    {
        __android_log_assert("(index + count) > size()", "Vector", "[%p] remove: index=%d, count=%d, size=%d",
                             this, int(index), int(count), int(size()));
        return BAD_VALUE;
    }
    if (count == 0)
        return ssize_t(index);
    if (!_shrink(index, count))
        return NO_MEMORY;
    return ssize_t(index);
}

void VectorImpl::clear()
{
    // A small buffer stays behind, with room for kMinCapacity items.
    if (mCount)
        _shrink(0, mCount);
}

const void* VectorImpl::itemLocation(size_t index) const
{
    // The limit is the capacity, not the count, so slots beyond the last item are accepted;
    // callers that need a live item check size() themselves.
    if (index >= capacity())
    {
        __android_log_assert("index >= capacity()", "Vector",
                             "[%p] itemLocation: index=%d, capacity=%d, count=%d", this, int(index),
                             int(capacity()), int(mCount));
        return nullptr;
    }
    return static_cast<const char*>(mStorage) + index * mItemSize;
}

void* VectorImpl::editItemLocation(size_t index)
{
    if (index >= capacity())
    {
        __android_log_assert("index >= capacity()", "Vector",
                             "[%p] editItemLocation: index=%d, capacity=%d, count=%d", this, int(index),
                             int(capacity()), int(mCount));
        return nullptr;
    }
    void* buffer = editArrayImpl();
    if (buffer == nullptr)
        return nullptr;
    return static_cast<char*>(buffer) + index * mItemSize;
}

ssize_t VectorImpl::setCapacity(size_t newCapacity)
{
    const size_t current = capacity();
    // Never drops items: a request not above size() changes nothing and returns the current
    // capacity. With 5 items and capacity 12, asking for 8 reallocates to 8, while asking for 5
    // returns 12.
    if (newCapacity <= size())
        return ssize_t(current);
    size_t bytes = 0;
    if (!bytesFor(newCapacity, mItemSize, &bytes))
        return NO_MEMORY;
    SharedBuffer* sb = SharedBuffer::alloc(bytes);
    if (sb == nullptr)
        return NO_MEMORY;
    copyItems(sb->data(), mStorage, size());
    release_storage();
    mStorage = sb->data();
    return ssize_t(newCapacity);
}

ssize_t VectorImpl::resize(size_t newSize)
{
    ssize_t result = NO_ERROR;
    if (newSize > mCount)
        result = insertAt(mCount, newSize - mCount);
    else if (newSize < mCount)
        result = removeItemsAt(newSize, mCount - newSize);
    return result < 0 ? result : ssize_t(newSize);
}

// Opens a gap of amount slots at where and returns its address, or null with the count unchanged.
// The slots are raw memory, yet mCount already includes them.
void* VectorImpl::_grow(size_t where, size_t amount)
{
    if (where > mCount)
        where = mCount;
    if (amount > std::numeric_limits<uint32_t>::max() - mCount)
        return nullptr;
    const size_t newSize = mCount + amount;
    if (capacity() < newSize)
    {
        // Leaves about half as much again as spare room: 5 items give (15 + 1) / 2 = 8, while 1
        // item gives 2, raised to 4.
        size_t newCapacity = (3 * newSize + 1) / 2;
        if (newCapacity < kMinCapacity)
            newCapacity = kMinCapacity;
        size_t bytes = 0;
        if (!bytesFor(newCapacity, mItemSize, &bytes))
            return nullptr;
        // Resizing moves plain bytes without running constructors or destructors, so it is limited
        // to types flagged trivial for both, and to appends, where no tail has to shift.
        if (mStorage && mCount == where && (mFlags & HAS_TRIVIAL_COPY) && (mFlags & HAS_TRIVIAL_DTOR))
        {
            SharedBuffer* sb = SharedBuffer::bufferFromData(mStorage)->editResize(bytes);
            if (sb == nullptr)
                return nullptr;
            mStorage = sb->data();
        }
        else
        {
            SharedBuffer* sb = SharedBuffer::alloc(bytes);
            if (sb == nullptr)
                return nullptr;
            char* array = static_cast<char*>(sb->data());
            // The copy leaves the gap open. Inserting 1 item at index 2 of 4 puts items 0 and 1 in
            // place and items 2 and 3 at slots 3 and 4. Only then is the old buffer released, with
            // mCount still 4.
            if (where != 0)
                copyItems(array, mStorage, where);
            if (where != mCount)
                copyItems(array + (where + amount) * mItemSize,
                          static_cast<const char*>(mStorage) + where * mItemSize, mCount - where);
            release_storage();
            mStorage = array;
        }
    }
    else
    {
        char* array = static_cast<char*>(editArrayImpl());
        if (array == nullptr)
            return nullptr;
        if (where != mCount)
            do_move_forward(array + (where + amount) * mItemSize, array + where * mItemSize, mCount - where);
    }
    mCount = newSize;
    return static_cast<char*>(mStorage) + where * mItemSize;
}

bool VectorImpl::_shrink(size_t where, size_t amount)
{
    if (!mStorage)
        return true;
    const size_t newSize = mCount - amount;
    // Reallocates only when less than a third of the capacity stays in use, and then keeps twice
    // the items: with capacity 16, going down to 5 items (15 < 16) gives 10, while 6 items stay
    // where they are. The distance between the two figures avoids reallocating on each small
    // change.
    if (newSize * 3 < capacity())
    {
        size_t newCapacity = newSize * 2;
        if (newCapacity < kMinCapacity)
            newCapacity = kMinCapacity;
        const size_t bytes = newCapacity * mItemSize;
        if (where == newSize && (mFlags & HAS_TRIVIAL_COPY) && (mFlags & HAS_TRIVIAL_DTOR))
        {
            SharedBuffer* sb = SharedBuffer::bufferFromData(mStorage)->editResize(bytes);
            if (sb == nullptr)
                return false;
            mStorage = sb->data();
        }
        else
        {
            SharedBuffer* sb = SharedBuffer::alloc(bytes);
            if (sb == nullptr)
                return false;
            char* array = static_cast<char*>(sb->data());
            if (where != 0)
                copyItems(array, mStorage, where);
            if (where != newSize)
                copyItems(array + where * mItemSize,
                          static_cast<const char*>(mStorage) + (where + amount) * mItemSize, newSize - where);
            release_storage();
            mStorage = array;
        }
    }
    else
    {
        char* array = static_cast<char*>(editArrayImpl());
        if (array == nullptr)
            return false;
        char* to = array + where * mItemSize;
        // The removed items are destroyed first, because the tail is then moved down into their
        // slots.
        destroyItems(to, amount);
        if (where != newSize)
            do_move_backward(to, to + amount * mItemSize, newSize - where);
    }
    mCount = newSize;
    return true;
}

void VectorImpl::copyItems(void* dest, const void* from, size_t num) const
{
    // An empty vector may have null storage, and memcpy() must not be given a null pointer even
    // for zero bytes.
    if (num == 0)
        return;
    if (mFlags & HAS_TRIVIAL_COPY)
        std::memcpy(dest, from, num * mItemSize);
    else
        do_copy(dest, from, num);
}

void VectorImpl::destroyItems(void* storage, size_t num) const
{
    if (num && (mFlags & HAS_TRIVIAL_DTOR) == 0)
        do_destroy(storage, num);
}

// ---- SortedVectorImpl ---------------------------------------------------------------------------------

SortedVectorImpl::SortedVectorImpl(size_t itemSize, uint32_t flags) : VectorImpl(itemSize, flags)
{
}

// Takes the items as they are without sorting them; rhs must already be in do_compare() order, or
// the binary search will miss items.
SortedVectorImpl::SortedVectorImpl(const VectorImpl& rhs) : VectorImpl(rhs)
{
}

SortedVectorImpl::~SortedVectorImpl() = default;

SortedVectorImpl& SortedVectorImpl::operator=(const SortedVectorImpl& rhs)
{
    VectorImpl::operator=(rhs);
    return *this;
}

ssize_t SortedVectorImpl::indexOf(const void* item) const
{
    return _indexOrderOf(item);
}

// For an item that is present this is its index, otherwise the index at which inserting it keeps
// the order.
size_t SortedVectorImpl::orderOf(const void* item) const
{
    size_t o = 0;
    _indexOrderOf(item, &o);
    return o;
}

// Binary search with signed bounds, since h is -1 for an empty vector. Looking for 25 in {10, 20,
// 30, 40}: mid 1 holds 20, so l becomes 2; mid 2 holds 30, so h becomes 1. The loop ends with
// NAME_NOT_FOUND and order 2, the slot before 30.
ssize_t SortedVectorImpl::_indexOrderOf(const void* item, size_t* order) const
{
    ssize_t err = NAME_NOT_FOUND;
    ssize_t l = 0;
    ssize_t h = ssize_t(size()) - 1;
    ssize_t mid;
    const char* a = static_cast<const char*>(arrayImpl());
    const size_t s = itemSize();
    while (l <= h)
    {
        mid = l + (h - l) / 2;
        const void* const curr = a + size_t(mid) * s;
        const int c = do_compare(curr, item);
        if (c == 0)
        {
            err = l = mid;
            break;
        }
        if (c < 0)
            l = mid + 1;
        else
            h = mid - 1;
    }
    if (order)
        *order = size_t(l);
    return err;
}

// An item that compares equal to an existing one replaces it, so the newer one stays and the count
// does not change.
ssize_t SortedVectorImpl::add(const void* item)
{
    size_t order = 0;
    const ssize_t index = _indexOrderOf(item, &order);
    if (index < 0)
        return VectorImpl::insertAt(item, order, 1);
    return VectorImpl::replaceAt(item, size_t(index));
}

ssize_t SortedVectorImpl::merge(const VectorImpl& vector)
{
    // Merging a vector into itself changes nothing: each item is already there.
    if (&vector == this || vector.isEmpty())
        return NO_ERROR;
    const char* buffer = static_cast<const char*>(vector.arrayImpl());
    const size_t is = itemSize();
    const size_t s = vector.size();
    // Items added before a failure remain. The source buffer stays valid even if both vectors
    // share it, because the other vector holds its own reference.
    for (size_t i = 0; i < s; ++i)
    {
        const ssize_t err = add(buffer + i * is);
        if (err < 0)
            return err;
    }
    return NO_ERROR;
}

// Tries to place the other vector as one block and otherwise merges item by item. The cast in that
// last case selects the VectorImpl overload; without it the method would call itself.
ssize_t SortedVectorImpl::merge(const SortedVectorImpl& vector)
{
    if (&vector == this || vector.isEmpty())
        return NO_ERROR;
    // With nothing here to compare against, the other vector's order can be taken over as it is.
    if (isEmpty())
        return VectorImpl::appendVector(vector) < 0 ? ssize_t(NO_MEMORY) : ssize_t(NO_ERROR);
    ssize_t err;
    const void* firstOfThis = itemLocation(0);
    const void* lastOfThis = itemLocation(size() - 1);
    const void* firstOfOther = vector.itemLocation(0);
    const void* lastOfOther = vector.itemLocation(vector.size() - 1);
    if (do_compare(lastOfOther, firstOfThis) <= 0)
        err = VectorImpl::insertVectorAt(vector, 0);
    else if (do_compare(firstOfOther, lastOfThis) >= 0)
        err = VectorImpl::appendVector(vector);
    else
        err = merge(static_cast<const VectorImpl&>(vector));
    // The insert calls return an index on success, which is turned into NO_ERROR here.
    return err < 0 ? err : ssize_t(NO_ERROR);
}

// Returns the index at which the item was found, or NAME_NOT_FOUND when there is no equal item.
ssize_t SortedVectorImpl::remove(const void* item)
{
    const ssize_t i = indexOf(item);
    if (i >= 0)
        VectorImpl::removeItemsAt(size_t(i), 1);
    return i;
}

} // namespace tarvik
