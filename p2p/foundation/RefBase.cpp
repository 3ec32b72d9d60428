/*
 * Counts strong and weak references in a weakref_impl record kept apart from the object. A strong
 * reference also takes a weak one, so the record outlasts the strong holders. By default decStrong
 * deletes the object when the last strong reference goes, and decWeak frees the record after the
 * last weak one. With OBJECT_LIFETIME_WEAK set, the object stays until the last weak reference
 * goes, and its destructor frees the record. The atomic increments and decrements return the
 * previous value, so the tests look at the count before the change.
 */
#include "RefBase.h"

#include "Log.h"
#include "atomic.h"

namespace tarvik
{

namespace
{
const char kTag[] = "RefBase";
}

// The reference record: outlives the object while weak references remain (strong lifetime).
class RefBase::weakref_impl : public RefBase::weakref_type
{
public:
    // mStrong starts at a large offset, not 0, so that "not yet held" differs from "held and
    // released".
    explicit weakref_impl(RefBase* base) : mStrong(INITIAL_STRONG_VALUE), mWeak(0), mBase(base), mFlags(0) {}

    volatile int32_t mStrong;
    volatile int32_t mWeak;
    RefBase* const mBase;
    volatile int32_t mFlags;
};

RefBase::RefBase() : mRefs(new weakref_impl(this))
{
}

RefBase::~RefBase()
{
    // At the initial value no strong reference was ever taken, and the destructor frees the record
    // itself. After a normal last decStrong neither test holds, and the record is left to decWeak.
    if (android_atomic_acquire_load(&mRefs->mStrong) == INITIAL_STRONG_VALUE)
    {
        delete mRefs;
    }
    else if ((android_atomic_acquire_load(&mRefs->mFlags) & OBJECT_LIFETIME_WEAK) &&
             android_atomic_acquire_load(&mRefs->mWeak) == 0)
    {
        delete mRefs;
    }
    mRefs = nullptr;
}

void RefBase::incStrong(const void* id) const
{
    weakref_impl* const refs = mRefs;
    // Taken before the strong count, so the record cannot be freed while the strong reference
    // lasts.
    refs->incWeak(id);
    const int32_t c = android_atomic_inc(&refs->mStrong);
    if (c <= 0)
    {
        __android_log_assert("c <= 0", kTag, "incStrong() called on %p after last strong ref", refs);
        return;
    }
    if (c != INITIAL_STRONG_VALUE)
        return;
    // On the first reference the count went from 268435456 to 268435457; the subtraction leaves 1.
    android_atomic_add(-INITIAL_STRONG_VALUE, &refs->mStrong);
    const_cast<RefBase*>(this)->onFirstRef();
}

// Also accepts a count that has dropped to 0, which needs an object kept alive by
// OBJECT_LIFETIME_WEAK, and then calls onFirstRef again.
void RefBase::forceIncStrong(const void* id) const
{
    weakref_impl* const refs = mRefs;
    refs->incWeak(id);
    const int32_t c = android_atomic_inc(&refs->mStrong);
    if (c < 0)
        __android_log_assert("c < 0", kTag, "forceIncStrong called on %p after ref count underflow", refs);
    if (c == INITIAL_STRONG_VALUE)
    {
        android_atomic_add(-INITIAL_STRONG_VALUE, &refs->mStrong);
        const_cast<RefBase*>(this)->onFirstRef();
    }
    else if (c == 0)
    {
        const_cast<RefBase*>(this)->onFirstRef();
    }
}

void RefBase::decStrong(const void* id) const
{
    // Kept in a local because the object may be deleted before the final decWeak, when mRefs can
    // no longer be read.
    weakref_impl* const refs = mRefs;
    const int32_t c = android_atomic_dec(&refs->mStrong);
    if (c <= 0)
        __android_log_assert("c <= 0", kTag, "decStrong() called on %p too many times", refs);
    if (c == 1)
    {
        const_cast<RefBase*>(this)->onLastStrongRef(id);
        if ((android_atomic_acquire_load(&refs->mFlags) & OBJECT_LIFETIME_WEAK) != OBJECT_LIFETIME_WEAK)
            delete this;
    }
    refs->decWeak(id);
}

int32_t RefBase::getStrongCount() const
{
    return android_atomic_acquire_load(&mRefs->mStrong);
}

RefBase::weakref_type* RefBase::createWeak(const void* id) const
{
    mRefs->incWeak(id);
    return mRefs;
}

RefBase::weakref_type* RefBase::getWeakRefs() const
{
    return mRefs;
}

void RefBase::extendObjectLifetime(int32_t mode)
{
    android_atomic_or(mode, &mRefs->mFlags);
}

void RefBase::onFirstRef()
{
}

void RefBase::onLastStrongRef(const void*)
{
}

bool RefBase::onIncStrongAttempted(uint32_t flags, const void*)
{
    return (flags & FIRST_INC_STRONG) != 0;
}

void RefBase::onLastWeakRef(const void*)
{
}

RefBase* RefBase::weakref_type::refBase() const
{
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefBase::weakref_type::incWeak(const void*)
{
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    const int32_t c = android_atomic_inc(&impl->mWeak);
    if (c < 0)
        __android_log_assert("c < 0", kTag, "incWeak called on %p after last weak ref", this);
}

void RefBase::weakref_type::decWeak(const void* id)
{
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    const int32_t c = android_atomic_dec(&impl->mWeak);
    if (c <= 0)
    {
        __android_log_assert("c <= 0", kTag, "decWeak called on %p too many times", this);
        return;
    }
    if (c != 1)
        return;

    if ((android_atomic_acquire_load(&impl->mFlags) & OBJECT_LIFETIME_WEAK) != OBJECT_LIFETIME_WEAK)
    {
        if (android_atomic_acquire_load(&impl->mStrong) == INITIAL_STRONG_VALUE)
        {
            // Never strongly held: the object goes now, and its destructor frees this record.
            if (impl->mBase)
                delete impl->mBase;
        }
        else
        {
            // A strong count that left its initial value means decStrong has already dealt with
            // the object, so only the record remains.
            delete impl;
        }
    }
    else
    {
        // Weak lifetime: deleting mBase also frees this record, because ~RefBase finds the flag
        // set and mWeak at 0.
        impl->mBase->onLastWeakRef(id);
        if ((android_atomic_acquire_load(&impl->mFlags) & OBJECT_LIFETIME_WEAK) == OBJECT_LIFETIME_WEAK)
            delete impl->mBase;
    }
}

bool RefBase::weakref_type::attemptIncStrong(const void* id)
{
    // Holds the record during the attempt. On success this weak reference stays as the partner of
    // the strong one; on failure decWeak returns it.
    incWeak(id);
    weakref_impl* const impl = static_cast<weakref_impl*>(this);

    int32_t curCount = android_atomic_acquire_load(&impl->mStrong);
    if (curCount < 0)
        __android_log_assert("curCount < 0", kTag, "attemptIncStrong called on %p after underflow", this);

    // The plain case, an object already held. The swap succeeds only if the count is unchanged, so
    // a count that drops to 0 meanwhile is not raised again here.
    while (curCount > 0 && curCount != INITIAL_STRONG_VALUE)
    {
        if (android_atomic_cas(curCount, curCount + 1, &impl->mStrong) == 0)
            break;
        curCount = android_atomic_acquire_load(&impl->mStrong);
    }

    if (curCount <= 0 || curCount == INITIAL_STRONG_VALUE)
    {
        bool allow;
        if ((android_atomic_acquire_load(&impl->mFlags) & OBJECT_LIFETIME_WEAK) == OBJECT_LIFETIME_WEAK)
        {
            allow = impl->mBase->onIncStrongAttempted(FIRST_INC_STRONG, id);
            if (!allow)
            {
                decWeak(id);
                return false;
            }
            curCount = android_atomic_inc(&impl->mStrong);
        }
        else
        {
            // Strong lifetime: at 0 the object is gone or going, so promotion fails; a count still
            // at its initial value may go on.
            if (curCount <= 0)
            {
                decWeak(id);
                return false;
            }
            while (true)
            {
                if (android_atomic_cas(curCount, curCount + 1, &impl->mStrong) == 0)
                    break;
                curCount = android_atomic_acquire_load(&impl->mStrong);
                if (curCount <= 0)
                {
                    decWeak(id);
                    return false;
                }
            }
        }
        // Someone else took a strong reference in the meantime.
        if (curCount > 0 && curCount < INITIAL_STRONG_VALUE)
            impl->mBase->onLastStrongRef(id);
    }

    // An object promoted before its first strong reference still carries the initial offset.
    curCount = android_atomic_acquire_load(&impl->mStrong);
    while (curCount >= INITIAL_STRONG_VALUE)
    {
        if (curCount == INITIAL_STRONG_VALUE)
            __android_log_assert("curCount == INITIAL_STRONG_VALUE", kTag,
                                 "attemptIncStrong in %p underflowed to INITIAL_STRONG_VALUE", this);
        // 268435457 becomes 1, so that the last decStrong sees 1 and releases the object.
        if (android_atomic_cas(curCount, curCount - INITIAL_STRONG_VALUE, &impl->mStrong) == 0)
            break;
        curCount = android_atomic_acquire_load(&impl->mStrong);
    }
    return true;
}

bool RefBase::weakref_type::attemptIncWeak(const void* id)
{
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    int32_t curCount = android_atomic_acquire_load(&impl->mWeak);
    if (curCount < 0)
        __android_log_assert("curCount < 0", kTag, "attemptIncWeak called on %p after underflow", this);
    // A count of 0 is not raised, since release has already begun by then; the swap is retried
    // when another thread changed the count.
    while (curCount > 0)
    {
        if (android_atomic_cas(curCount, curCount + 1, &impl->mWeak) == 0)
            break;
        curCount = android_atomic_acquire_load(&impl->mWeak);
    }
    return curCount > 0;
}

int32_t RefBase::weakref_type::getWeakCount() const
{
    return android_atomic_acquire_load(&static_cast<const weakref_impl*>(this)->mWeak);
}

} // namespace tarvik
