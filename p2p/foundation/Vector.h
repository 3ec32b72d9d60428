// A typed vector over the copy-on-write engine. Writing access makes the storage private first.
#pragma once

#include "p2p/foundation/Log.h"
#include "p2p/foundation/TypedVectorImpl.h"

namespace tarvik
{

// Gives the untyped vector engine a typed face: calls are passed on to VectorImpl, which keeps the
// count and the storage and takes items as plain pointers. Copies share one reference-counted
// buffer, and editing items in place first gives the vector a buffer of its own, so pointers taken
// before a change can go stale. Reads go through itemAt() and single-item writes through
// editItemAt(), both of which check the index against size(). Sorting packs the typed comparison
// into a small record that passes through the engine as its state pointer.
template <class TYPE> class SortedVector;

template <class TYPE> class Vector : private TypedVectorImpl<TYPE, VectorImpl>
{
    // Private inheritance hides the untyped base from other classes, so SortedVector needs
    // friendship to reach it.
    friend class SortedVector<TYPE>;
    using Base = TypedVectorImpl<TYPE, VectorImpl>;

public:
    typedef TYPE value_type;

    Vector() = default;
    Vector(const Vector<TYPE>& rhs) : Base(rhs) {}
    // Shares the sorted vector's buffer. The items start out in sorted order, but nothing here
    // keeps them so after a change.
    explicit Vector(const SortedVector<TYPE>& rhs) : Base(static_cast<const VectorImpl&>(rhs)) {}
    // The storage has to be given up here, while the typed part of the object still exists to
    // destroy the items; ~VectorImpl only warns.
    ~Vector() override { this->finish_vector(); }

    const Vector<TYPE>& operator=(const Vector<TYPE>& rhs) const
    {
        VectorImpl::operator=(rhs);
        return *this;
    }
    Vector<TYPE>& operator=(const Vector<TYPE>& rhs)
    {
        VectorImpl::operator=(rhs);
        return *this;
    }

    void clear() { VectorImpl::clear(); }
    size_t size() const { return VectorImpl::size(); }
    bool isEmpty() const { return VectorImpl::isEmpty(); }
    size_t capacity() const { return VectorImpl::capacity(); }
    ssize_t setCapacity(size_t size) { return VectorImpl::setCapacity(size); }
    ssize_t resize(size_t size) { return VectorImpl::resize(size); }

    const TYPE* array() const { return static_cast<const TYPE*>(this->arrayImpl()); }
    // Copies shared storage first, so a pointer from an earlier array() or begin() may still show
    // the old buffer. Null when there is no storage or the copy fails.
    TYPE* editArray() { return static_cast<TYPE*>(this->editArrayImpl()); }

    // Reading beyond the items gives a default item (after the check line), never memory outside them.
    const TYPE& operator[](size_t index) const { return itemAt(index); }
    const TYPE& itemAt(size_t index) const
    {
        if (index >= size())
        {
            __android_log_assert("index >= size()", "Vector", "%s: index=%u out of range (%u)",
                                 __PRETTY_FUNCTION__, unsigned(index), unsigned(size()));
            return this->outOfRange();
        }
        return array()[index];
    }
    // On an empty vector size() - 1 wraps to the largest size_t, which itemAt() handles as out of
    // range.
    const TYPE& top() const { return itemAt(size() - 1); }
    // Writing beyond the items, or when no private storage can be had, goes to a scratch item that no
    // vector holds.
    TYPE& editItemAt(size_t index)
    {
        TYPE* item = index < size() ? static_cast<TYPE*>(this->editItemLocation(index)) : nullptr;
        if (item == nullptr)
        {
            __android_log_assert("item == NULL", "Vector", "%s: index=%u (%u items)", __PRETTY_FUNCTION__,
                                 unsigned(index), unsigned(size()));
            TYPE& scratch = this->outOfRange();
            // The scratch item is reset on each use, so a value written by an earlier stray call
            // does not show up in this one.
            scratch = TYPE();
            return scratch;
        }
        return *item;
    }
    TYPE& editTop() { return editItemAt(size() - 1); }
    // On a non-const vector even a read such as v[i] lands here and unshares the storage; use
    // itemAt() to read without a copy. Do not hold the reference while the vector is copied: the
    // copy shares the buffer, so a later write through it would change both.
    TYPE& operator[](size_t index) { return editItemAt(index); }

    ssize_t insertVectorAt(const Vector<TYPE>& vector, size_t index)
    {
        return VectorImpl::insertVectorAt(vector, index);
    }
    ssize_t appendVector(const Vector<TYPE>& vector) { return VectorImpl::appendVector(vector); }
    ssize_t insertArrayAt(const TYPE* array, size_t index, size_t length)
    {
        return VectorImpl::insertArrayAt(array, index, length);
    }
    ssize_t appendArray(const TYPE* array, size_t length) { return VectorImpl::appendArray(array, length); }
    ssize_t insertAt(const TYPE& item, size_t index, size_t numItems = 1)
    {
        return VectorImpl::insertAt(&item, index, numItems);
    }
    ssize_t insertAt(size_t index, size_t numItems = 1) { return VectorImpl::insertAt(index, numItems); }
    void pop() { VectorImpl::pop(); }
    void push() { VectorImpl::push(); }
    void push(const TYPE& item) { VectorImpl::push(&item); }
    ssize_t add() { return VectorImpl::add(); }
    ssize_t add(const TYPE& item) { return VectorImpl::add(&item); }
    ssize_t push_back(const TYPE& item) { return add(item); }
    ssize_t replaceAt(size_t index) { return VectorImpl::replaceAt(index); }
    ssize_t replaceAt(const TYPE& item, size_t index) { return VectorImpl::replaceAt(&item, index); }
    ssize_t removeItemsAt(size_t index, size_t count = 1) { return VectorImpl::removeItemsAt(index, count); }
    ssize_t removeAt(size_t index) { return removeItemsAt(index); }

    typedef int (*compar_t)(const TYPE* lhs, const TYPE* rhs);
    typedef int (*compar_r_t)(const TYPE* lhs, const TYPE* rhs, void* state);
    // The typed comparison is called through a trampoline of the untyped signature: calling it through
    // a pointer of another function type would be undefined.
    status_t sort(compar_t cmp)
    {
        // The record can live on the stack because the engine uses it only until sort() returns.
        Typed typed{cmp, nullptr, nullptr};
        return VectorImpl::sort(&Typed::compare, &typed);
    }
    status_t sort(compar_r_t cmp, void* state)
    {
        Typed typed{nullptr, cmp, state};
        return VectorImpl::sort(&Typed::compare, &typed);
    }

    const TYPE* begin() const { return array(); }
    const TYPE* end() const { return array() + size(); }

private:
    struct Typed
    {
        compar_t cmp;
        compar_r_t cmpWithState;
        void* state;
        static int compare(const void* lhs, const void* rhs, void* typed)
        {
            const Typed& t = *static_cast<const Typed*>(typed);
            const TYPE* l = static_cast<const TYPE*>(lhs);
            const TYPE* r = static_cast<const TYPE*>(rhs);
            return t.cmp ? t.cmp(l, r) : t.cmpWithState(l, r, t.state);
        }
    };
};

} // namespace tarvik
