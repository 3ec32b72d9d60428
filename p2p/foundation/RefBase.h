// Reference counting for every object of libzelkio that is shared between threads: a strong count
// decides when the object goes, a weak count when its reference record goes. sp holds a strong
// reference, wp a weak one that can be promoted while the object lives. An object is destroyed on
// whichever thread drops its last strong reference.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstddef>
#include <cstdint>

namespace tarvik
{

// The strong count of an object that was never strongly held.
constexpr int32_t INITIAL_STRONG_VALUE = 1 << 28;

class ZELKIO_EXPORT RefBase
{
public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    void forceIncStrong(const void* id) const;
    // The raw strong count (INITIAL_STRONG_VALUE before the first strong reference).
    int32_t getStrongCount() const;

    class ZELKIO_EXPORT weakref_type
    {
    public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        bool attemptIncStrong(const void* id);
        bool attemptIncWeak(const void* id);
        int32_t getWeakCount() const;
        // Holders are not recorded: these do nothing.
        void printRefs() const {}
        void trackMe(bool, bool) {}
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

    // Holders are not recorded: these do nothing.
    void printRefs() const {}
    void trackMe(bool, bool) {}
    void renameRefs(size_t, const void*) {}
    void renameRefId(weakref_type*, const void*, const void*) {}
    void renameRefId(RefBase*, const void*, const void*) {}

protected:
    RefBase();
    virtual ~RefBase();

    enum
    {
        OBJECT_LIFETIME_WEAK = 0x0001,
        OBJECT_LIFETIME_FOREVER = 0x0003
    };
    void extendObjectLifetime(int32_t mode);

    enum
    {
        FIRST_INC_STRONG = 0x0001
    };
    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);
    virtual bool onIncStrongAttempted(uint32_t flags, const void* id);
    virtual void onLastWeakRef(const void* id);

private:
    friend class weakref_type;
    class weakref_impl;

    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    weakref_impl* mRefs;
};

template <typename T> class wp;

// A strong reference; null allowed.
template <typename T> class sp
{
public:
    sp() : m_ptr(nullptr) {}
    sp(T* other) : m_ptr(other)
    {
        if (other)
            other->incStrong(this);
    }
    sp(const sp<T>& other) : m_ptr(other.m_ptr)
    {
        if (m_ptr)
            m_ptr->incStrong(this);
    }
    template <typename U> sp(U* other) : m_ptr(other)
    {
        if (other)
            static_cast<T*>(other)->incStrong(this);
    }
    template <typename U> sp(const sp<U>& other) : m_ptr(other.m_ptr)
    {
        if (m_ptr)
            m_ptr->incStrong(this);
    }
    ~sp()
    {
        if (m_ptr)
            m_ptr->decStrong(this);
    }

    // The new object is referenced before the old one is released, so self-assignment is safe.
    sp& operator=(T* other)
    {
        if (other)
            other->incStrong(this);
        if (m_ptr)
            m_ptr->decStrong(this);
        m_ptr = other;
        return *this;
    }
    sp& operator=(const sp<T>& other) { return *this = other.m_ptr; }
    template <typename U> sp& operator=(const sp<U>& other) { return *this = static_cast<T*>(other.m_ptr); }
    template <typename U> sp& operator=(U* other) { return *this = static_cast<T*>(other); }

    void clear()
    {
        if (m_ptr)
        {
            m_ptr->decStrong(this);
            m_ptr = nullptr;
        }
    }

    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    template <typename U> bool operator==(const sp<U>& o) const { return m_ptr == o.m_ptr; }
    template <typename U> bool operator==(const U* o) const { return m_ptr == o; }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    template <typename U> bool operator<(const sp<U>& o) const { return m_ptr < o.m_ptr; }
    template <typename U> bool operator==(const wp<U>& o) const { return m_ptr == o.unsafe_get(); }

private:
    template <typename Y> friend class sp;
    template <typename Y> friend class wp;
    // Takes over a strong reference that was already added (promotion of a weak reference).
    void adopt(T* ptr) { m_ptr = ptr; }

    T* m_ptr;
};

// A weak reference: keeps the reference record, not the object.
template <typename T> class wp
{
public:
    using weakref_type = RefBase::weakref_type;

    wp() : m_ptr(nullptr), m_refs(nullptr) {}
    wp(T* other) : m_ptr(other), m_refs(other ? other->createWeak(this) : nullptr) {}
    wp(const wp<T>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs)
    {
        if (m_ptr)
            m_refs->incWeak(this);
    }
    template <typename U> wp(const sp<U>& other) : m_ptr(other.m_ptr), m_refs(nullptr)
    {
        if (m_ptr)
            m_refs = m_ptr->createWeak(this);
    }
    template <typename U> wp(const wp<U>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs)
    {
        if (m_ptr)
            m_refs->incWeak(this);
    }
    wp(const sp<T>& other) : m_ptr(other.m_ptr), m_refs(m_ptr ? m_ptr->createWeak(this) : nullptr) {}
    ~wp()
    {
        if (m_ptr)
            m_refs->decWeak(this);
    }

    wp& operator=(T* other)
    {
        weakref_type* newRefs = other ? other->createWeak(this) : nullptr;
        if (m_ptr)
            m_refs->decWeak(this);
        m_ptr = other;
        m_refs = newRefs;
        return *this;
    }
    wp& operator=(const wp<T>& other)
    {
        weakref_type* otherRefs = other.m_refs;
        T* otherPtr = other.m_ptr;
        if (otherPtr)
            otherRefs->incWeak(this);
        if (m_ptr)
            m_refs->decWeak(this);
        m_ptr = otherPtr;
        m_refs = otherRefs;
        return *this;
    }
    wp& operator=(const sp<T>& other) { return *this = other.get(); }

    void clear()
    {
        if (m_ptr)
        {
            m_refs->decWeak(this);
            m_ptr = nullptr;
        }
    }

    // A strong reference, or null when the object is gone (or never was).
    sp<T> promote() const
    {
        sp<T> result;
        if (m_ptr && m_refs->attemptIncStrong(&result))
            result.adopt(m_ptr);
        return result;
    }

    weakref_type* get_refs() const { return m_refs; }
    T* unsafe_get() const { return m_ptr; }

    template <typename U> bool operator==(const wp<U>& o) const { return m_ptr == o.m_ptr; }
    template <typename U> bool operator==(const sp<U>& o) const { return m_ptr == o.get(); }
    bool operator==(const T* o) const { return m_ptr == o; }
    template <typename U> bool operator<(const wp<U>& o) const { return m_ptr < o.m_ptr; }

private:
    template <typename Y> friend class wp;
    template <typename Y> friend class sp;

    T* m_ptr;
    weakref_type* m_refs;
};

} // namespace tarvik
