// How the typed collections construct, copy, move and destroy their items, and the key/value pair of
// the keyed vectors. Items that may be moved bitwise (plain data, String8, String16, sp, wp) are moved
// with memmove; others (AString) are copied to their new place and destroyed at the old one.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

namespace tarvik
{

class String8;
class String16;
template <typename T> class sp;
template <typename T> class wp;

template <typename T> struct trait_trivial_ctor : std::is_trivially_default_constructible<T>
{
};
template <typename T> struct trait_trivial_dtor : std::is_trivially_destructible<T>
{
};
template <typename T> struct trait_trivial_copy : std::is_trivially_copyable<T>
{
};
template <typename T> struct trait_trivial_move : std::is_trivially_copyable<T>
{
};
template <> struct trait_trivial_move<String8> : std::true_type
{
};
template <> struct trait_trivial_move<String16> : std::true_type
{
};
template <typename T> struct trait_trivial_move<sp<T>> : std::true_type
{
};
template <typename T> struct trait_trivial_move<wp<T>> : std::true_type
{
};

template <typename T> inline void construct_type(T* p, size_t n)
{
    if (!trait_trivial_ctor<T>::value)
        while (n--)
            new (p++) T;
}

template <typename T> inline void destroy_type(T* p, size_t n)
{
    if (!trait_trivial_dtor<T>::value)
        while (n--)
        {
            p->~T();
            ++p;
        }
}

template <typename T> inline void copy_type(T* d, const T* s, size_t n)
{
    if (trait_trivial_copy<T>::value)
        std::memcpy(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(T));
    else
        while (n--)
            new (d++) T(*s++);
}

template <typename T> inline void splat_type(T* where, const T* what, size_t n)
{
    while (n--)
        new (where++) T(*what);
}

// Towards higher addresses (d above s): from the last item down.
template <typename T> inline void move_forward_type(T* d, const T* s, size_t n = 1)
{
    if (trait_trivial_move<T>::value)
    {
        std::memmove(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(T));
        return;
    }
    d += n;
    s += n;
    while (n--)
    {
        --d;
        --s;
        new (d) T(*s);
        s->~T();
    }
}

// Towards lower addresses (d below s): from the first item up.
template <typename T> inline void move_backward_type(T* d, const T* s, size_t n = 1)
{
    if (trait_trivial_move<T>::value)
    {
        std::memmove(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(T));
        return;
    }
    while (n--)
    {
        new (d) T(*s);
        s->~T();
        ++d;
        ++s;
    }
}

template <typename T> inline int strictly_order_type(const T& lhs, const T& rhs)
{
    return (lhs < rhs) ? 1 : 0;
}

template <typename T> inline int compare_type(const T& lhs, const T& rhs)
{
    return strictly_order_type(rhs, lhs) - strictly_order_type(lhs, rhs);
}

// An item of the keyed vectors: key, then value; ordered by key alone.
template <typename KEY, typename VALUE> struct key_value_pair_t
{
    typedef KEY key_t;
    typedef VALUE value_t;

    KEY key;
    VALUE value;
    key_value_pair_t() {}
    key_value_pair_t(const key_value_pair_t& o) : key(o.key), value(o.value) {}
    key_value_pair_t& operator=(const key_value_pair_t& o)
    {
        key = o.key;
        value = o.value;
        return *this;
    }
    key_value_pair_t(const KEY& k, const VALUE& v) : key(k), value(v) {}
    explicit key_value_pair_t(const KEY& k) : key(k) {}
    bool operator<(const key_value_pair_t& o) const { return strictly_order_type(key, o.key); }
    const KEY& getKey() const { return key; }
    const VALUE& getValue() const { return value; }
};

template <typename K, typename V>
struct trait_trivial_ctor<key_value_pair_t<K, V>>
    : std::integral_constant<bool, trait_trivial_ctor<K>::value && trait_trivial_ctor<V>::value>
{
};
template <typename K, typename V>
struct trait_trivial_dtor<key_value_pair_t<K, V>>
    : std::integral_constant<bool, trait_trivial_dtor<K>::value && trait_trivial_dtor<V>::value>
{
};
template <typename K, typename V>
struct trait_trivial_copy<key_value_pair_t<K, V>>
    : std::integral_constant<bool, trait_trivial_copy<K>::value && trait_trivial_copy<V>::value>
{
};
template <typename K, typename V>
struct trait_trivial_move<key_value_pair_t<K, V>>
    : std::integral_constant<bool, trait_trivial_move<K>::value && trait_trivial_move<V>::value>
{
};

} // namespace tarvik
