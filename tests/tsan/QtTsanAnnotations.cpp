// Makes Qt's own locks visible to ThreadSanitizer. Qt is not built with the sanitizer, so when a QMutex
// is contended its lock and unlock happen inside Qt, unseen, and every access the mutex orders is
// reported as a race. Preloaded into the engine tests of the thread-sanitizer build, this library stands
// in front of the out-of-line parts of QMutex, QRecursiveMutex and QWaitCondition, forwards each call to
// Qt and tells the sanitizer of the acquire or release it performs. The inline fast paths of QMutex are
// atomics on the mutex's own address, instrumented in our code, so the same address is annotated here.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

namespace
{
template <typename F> F Next(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
    {
        std::fprintf(stderr, "qt-tsan-annotations: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

struct QDeadlineTimerValue
{
    long long t1;
    unsigned t2;
    int type;
};
} // namespace

// The mangled names of Qt 6's QBasicMutex, QRecursiveMutex and QWaitCondition members; `self` is the
// object the member is called on.
extern "C"
{
    // void QBasicMutex::lockInternal()
    void _ZN11QBasicMutex12lockInternalEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN11QBasicMutex12lockInternalEv");
        real(self);
        __tsan_acquire(self);
    }

    // bool QBasicMutex::lockInternal(int timeout)
    bool _ZN11QBasicMutex12lockInternalEi(void* self, int timeout)
    {
        static auto real = Next<bool (*)(void*, int)>("_ZN11QBasicMutex12lockInternalEi");
        const bool locked = real(self, timeout);
        if (locked)
            __tsan_acquire(self);
        return locked;
    }

    // void QBasicMutex::unlockInternal()
    void _ZN11QBasicMutex14unlockInternalEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN11QBasicMutex14unlockInternalEv");
        __tsan_release(self);
        real(self);
    }

    // bool QRecursiveMutex::tryLock(int timeout)
    bool _ZN15QRecursiveMutex7tryLockEi(void* self, int timeout)
    {
        static auto real = Next<bool (*)(void*, int)>("_ZN15QRecursiveMutex7tryLockEi");
        const bool locked = real(self, timeout);
        if (locked)
            __tsan_acquire(self);
        return locked;
    }

    // void QRecursiveMutex::unlock()
    void _ZN15QRecursiveMutex6unlockEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN15QRecursiveMutex6unlockEv");
        __tsan_release(self);
        real(self);
    }

    // bool QWaitCondition::wait(QMutex*, QDeadlineTimer): the mutex is released while waiting and
    // taken again inside Qt before the call returns.
    bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void* self, void* mutex,
                                                           QDeadlineTimerValue deadline)
    {
        static auto real = Next<bool (*)(void*, void*, QDeadlineTimerValue)>(
            "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
        __tsan_release(mutex);
        const bool woken = real(self, mutex, deadline);
        __tsan_acquire(mutex);
        __tsan_acquire(self);
        return woken;
    }

    // bool QWaitCondition::wait(QMutex*, unsigned long)
    bool _ZN14QWaitCondition4waitEP6QMutexm(void* self, void* mutex, unsigned long ms)
    {
        static auto real = Next<bool (*)(void*, void*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
        __tsan_release(mutex);
        const bool woken = real(self, mutex, ms);
        __tsan_acquire(mutex);
        __tsan_acquire(self);
        return woken;
    }

    // void QWaitCondition::wakeOne() / wakeAll()
    void _ZN14QWaitCondition7wakeOneEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN14QWaitCondition7wakeOneEv");
        __tsan_release(self);
        real(self);
    }

    void _ZN14QWaitCondition7wakeAllEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN14QWaitCondition7wakeAllEv");
        __tsan_release(self);
        real(self);
    }
}
