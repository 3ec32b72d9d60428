// A vector kept in order by the items' own ordering; equal items replace each other.
#pragma once

#include "p2p/foundation/Log.h"
#include "p2p/foundation/TypedVectorImpl.h"

namespace tarvik
{

template <class TYPE> class Vector;

// The base is private, so callers see just the typed calls below and none that places an item at a
// chosen index: add and merge find the place through do_compare.
template <class TYPE> class SortedVector : private TypedVectorImpl<TYPE, SortedVectorImpl>
{
    friend class Vector<TYPE>;
    using Base = TypedVectorImpl<TYPE, SortedVectorImpl>;

public:
    typedef TYPE value_type;

    SortedVector() = default;
    SortedVector(const SortedVector<TYPE>& rhs) : Base(rhs) {}
    // finish_vector() has to run here, while the object is still a SortedVector: once the base
    // destructors start, virtual calls no longer reach this class's overrides.
    ~SortedVector() override { this->finish_vector(); }

    SortedVector<TYPE>& operator=(const SortedVector<TYPE>& rhs)
    {
        SortedVectorImpl::operator=(rhs);
        return *this;
    }

    void clear() { VectorImpl::clear(); }
    size_t size() const { return VectorImpl::size(); }
    bool isEmpty() const { return VectorImpl::isEmpty(); }
    size_t capacity() const { return VectorImpl::capacity(); }
    ssize_t setCapacity(size_t size) { return VectorImpl::setCapacity(size); }

    const TYPE* array() const { return static_cast<const TYPE*>(this->arrayImpl()); }
    // Writes through this pointer must leave the items in do_compare's order, since nothing here
    // sorts them again.
    TYPE* editArray() { return static_cast<TYPE*>(this->editArrayImpl()); }

    ssize_t indexOf(const TYPE& item) const { return SortedVectorImpl::indexOf(&item); }
    size_t orderOf(const TYPE& item) const { return SortedVectorImpl::orderOf(&item); }

    // Reading beyond the items gives a default item after the check line.
    const TYPE& operator[](size_t index) const { return itemAt(index); }
    const TYPE& itemAt(size_t index) const
    {
        if (index >= size())
        {
            __android_log_assert("index>=size()", "Vector", "%s: index=%u out of range (%u)",
                                 __PRETTY_FUNCTION__, unsigned(index), unsigned(size()));
            return this->outOfRange();
        }
        return array()[index];
    }
    // On an empty vector size() - 1 wraps to the largest size_t, which itemAt treats as out of
    // range.
    const TYPE& top() const { return itemAt(size() - 1); }
    // For the keyed vectors, which change values (never keys) in place.
    TYPE& editItemAt(size_t index)
    {
        // The location is null for a bad index and also when the base can't supply a writable
        // item; both take the fallback below.
        TYPE* item = index < size() ? static_cast<TYPE*>(this->editItemLocation(index)) : nullptr;
        if (item == nullptr)
        {
            __android_log_assert("index>=size()", "Vector", "%s: index=%u out of range (%u)",
                                 __PRETTY_FUNCTION__, unsigned(index), unsigned(size()));
            TYPE& scratch = this->outOfRange();
            // The fallback item is reset first, so a value written through an earlier out-of-range
            // reference doesn't show up here.
            scratch = TYPE();
            return scratch;
        }
        return *item;
    }

    ssize_t add(const TYPE& item) { return SortedVectorImpl::add(&item); }
    ssize_t merge(const Vector<TYPE>& vector)
    {
        // The cast picks the base overload for unsorted input; the one for a SortedVector below
        // picks the overload that takes a SortedVectorImpl.
        return SortedVectorImpl::merge(static_cast<const VectorImpl&>(vector));
    }
    ssize_t merge(const SortedVector<TYPE>& vector)
    {
        return SortedVectorImpl::merge(static_cast<const SortedVectorImpl&>(vector));
    }
    ssize_t remove(const TYPE& item) { return SortedVectorImpl::remove(&item); }
    ssize_t removeItemsAt(size_t index, size_t count = 1) { return VectorImpl::removeItemsAt(index, count); }
    ssize_t removeAt(size_t index) { return removeItemsAt(index); }

protected:
    // The one place where the order of the items is defined for the untyped base. Both pointers
    // must refer to live TYPE objects, and compare_type must stay consistent for as long as an
    // item is stored.
    int do_compare(const void* lhs, const void* rhs) const override
    {
        return compare_type(*reinterpret_cast<const TYPE*>(lhs), *reinterpret_cast<const TYPE*>(rhs));
    }
};

} // namespace tarvik
