// Maps kept as sorted vectors of key/value pairs, ordered by key. DefaultKeyedVector answers a missing
// key with its default value.
#pragma once

#include "p2p/foundation/SortedVector.h"
#include "p2p/foundation/TypeHelpers.h"

namespace tarvik
{

template <typename KEY, typename VALUE> class KeyedVector
{
public:
    typedef KEY key_type;
    typedef VALUE value_type;

    KeyedVector() = default;

    void clear() { mVector.clear(); }
    size_t size() const { return mVector.size(); }
    bool isEmpty() const { return mVector.isEmpty(); }
    size_t capacity() const { return mVector.capacity(); }
    ssize_t setCapacity(size_t size) { return mVector.setCapacity(size); }

    // The value for the key; a default value (after the check line) when there is none.
    const VALUE& valueFor(const KEY& key) const
    {
        const ssize_t i = indexOfKey(key);
        if (i < 0)
            __android_log_assert("i < 0", "Vector", "%s: key not found", __PRETTY_FUNCTION__);
        return mVector.itemAt(size_t(i)).value;
    }
    // The index of the key, or -2.
    ssize_t indexOfKey(const KEY& key) const { return mVector.indexOf(key_value_pair_t<KEY, VALUE>(key)); }

    const VALUE& valueAt(size_t index) const { return mVector.itemAt(index).value; }
    const KEY& keyAt(size_t index) const { return mVector.itemAt(index).key; }
    VALUE& editValueAt(size_t index) { return mVector.editItemAt(index).value; }
    VALUE& editValueFor(const KEY& key)
    {
        const ssize_t i = indexOfKey(key);
        if (i < 0)
            __android_log_assert("i < 0", "Vector", "%s: key not found", __PRETTY_FUNCTION__);
        return mVector.editItemAt(size_t(i)).value;
    }

    // Inserts, or replaces the value of an existing key; returns the index.
    ssize_t add(const KEY& key, const VALUE& item)
    {
        return mVector.add(key_value_pair_t<KEY, VALUE>(key, item));
    }
    ssize_t replaceValueFor(const KEY& key, const VALUE& item) { return add(key, item); }
    ssize_t replaceValueAt(size_t index, const VALUE& item)
    {
        if (index < size())
        {
            mVector.editItemAt(index).value = item;
            return ssize_t(index);
        }
        return BAD_INDEX;
    }

    // The former index of the key, or -2.
    ssize_t removeItem(const KEY& key) { return mVector.remove(key_value_pair_t<KEY, VALUE>(key)); }
    ssize_t removeItemsAt(size_t index, size_t count = 1) { return mVector.removeItemsAt(index, count); }

private:
    SortedVector<key_value_pair_t<KEY, VALUE>> mVector;
};

template <typename KEY, typename VALUE> class DefaultKeyedVector : public KeyedVector<KEY, VALUE>
{
public:
    explicit DefaultKeyedVector(const VALUE& defValue = VALUE()) : mDefault(defValue) {}

    const VALUE& valueFor(const KEY& key) const
    {
        const ssize_t i = this->indexOfKey(key);
        return i >= 0 ? KeyedVector<KEY, VALUE>::valueAt(size_t(i)) : mDefault;
    }

private:
    VALUE mDefault;
};

} // namespace tarvik
