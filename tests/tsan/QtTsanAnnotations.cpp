// Makes Qt's own locks visible to ThreadSanitizer. Qt is not built with the sanitizer: QMutex's inline
// lock and unlock announce themselves (Qt's headers annotate them when the including code is built with
// the sanitizer), but QRecursiveMutex locks inside Qt, and QWaitCondition::wait releases and retakes its
// QMutex inside Qt, unseen, so the sanitizer would report the accesses they order as races and the
// retaken QMutex as locked twice. Preloaded into the engine tests of the thread-sanitizer build, this
// library stands in front of those members, forwards each call to Qt and tells the sanitizer what the
// call did.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <sanitizer/tsan_interface.h>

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

// The library is preloaded into every process a test starts, a shell or the symbolizer too, which
// have no sanitizer runtime: it is built without the sanitizer, and tells it only where there is one.
#pragma weak __tsan_acquire
#pragma weak __tsan_release
#pragma weak __tsan_mutex_pre_lock
#pragma weak __tsan_mutex_post_lock
#pragma weak __tsan_mutex_pre_unlock
#pragma weak __tsan_mutex_post_unlock

bool Sanitized()
{
    return &__tsan_acquire != nullptr;
}

void Acquire(void* token)
{
    if (Sanitized())
        __tsan_acquire(token);
}

void Release(void* token)
{
    if (Sanitized())
        __tsan_release(token);
}

// The QMutex a wait releases, announced as QMutex::unlock announces it.
void ReleaseForWait(void* mutex)
{
    if (!Sanitized())
        return;
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

// The QMutex retaken before the wait returns, and what the waking thread did before its wake.
void RetakeAfterWait(void* condition, void* mutex)
{
    if (!Sanitized())
        return;
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
    __tsan_acquire(condition);
}

// The token that orders a signal emitted or an event posted before the handling of queued events.
char g_eventQueues;

struct QDeadlineTimerValue
{
    long long t1;
    unsigned t2;
    int type;
};
} // namespace

// The mangled names of Qt 6's QRecursiveMutex and QWaitCondition members; `self` is the object the
// member is called on.
extern "C"
{
    // bool QRecursiveMutex::tryLock(int timeout)
    bool _ZN15QRecursiveMutex7tryLockEi(void* self, int timeout)
    {
        static auto real = Next<bool (*)(void*, int)>("_ZN15QRecursiveMutex7tryLockEi");
        const bool locked = real(self, timeout);
        if (locked)
            Acquire(self);
        return locked;
    }

    // void QRecursiveMutex::unlock()
    void _ZN15QRecursiveMutex6unlockEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN15QRecursiveMutex6unlockEv");
        Release(self);
        real(self);
    }

    // bool QWaitCondition::wait(QMutex*, QDeadlineTimer): the mutex is released while waiting and
    // taken again inside Qt before the call returns.
    bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void* self, void* mutex,
                                                           QDeadlineTimerValue deadline)
    {
        static auto real = Next<bool (*)(void*, void*, QDeadlineTimerValue)>(
            "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
        ReleaseForWait(mutex);
        const bool woken = real(self, mutex, deadline);
        RetakeAfterWait(self, mutex);
        return woken;
    }

    // bool QWaitCondition::wait(QMutex*, unsigned long)
    bool _ZN14QWaitCondition4waitEP6QMutexm(void* self, void* mutex, unsigned long ms)
    {
        static auto real = Next<bool (*)(void*, void*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
        ReleaseForWait(mutex);
        const bool woken = real(self, mutex, ms);
        RetakeAfterWait(self, mutex);
        return woken;
    }

    // void QWaitCondition::wakeOne() / wakeAll()
    void _ZN14QWaitCondition7wakeOneEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN14QWaitCondition7wakeOneEv");
        Release(self);
        real(self);
    }

    void _ZN14QWaitCondition7wakeAllEv(void* self)
    {
        static auto real = Next<void (*)(void*)>("_ZN14QWaitCondition7wakeAllEv");
        Release(self);
        real(self);
    }

    // bool QThread::wait(QDeadlineTimer): Qt tells a finished thread by a flag under its own lock,
    // unseen. Our thread classes announce the end of their run (ThreadEnds in core/TsanAnnotations.h);
    // a wait that saw the thread end takes over what the thread did.
    bool _ZN7QThread4waitE14QDeadlineTimer(void* self, QDeadlineTimerValue deadline)
    {
        static auto real = Next<bool (*)(void*, QDeadlineTimerValue)>("_ZN7QThread4waitE14QDeadlineTimer");
        const bool ended = real(self, deadline);
        if (ended)
            Acquire(self);
        return ended;
    }

    // bool QThread::isRunning() const / isFinished() const: a thread found ended has ended for us
    // too, as after a wait.
    bool _ZNK7QThread9isRunningEv(void* self)
    {
        static auto real = Next<bool (*)(void*)>("_ZNK7QThread9isRunningEv");
        const bool running = real(self);
        if (!running)
            Acquire(self);
        return running;
    }

    bool _ZNK7QThread10isFinishedEv(void* self)
    {
        static auto real = Next<bool (*)(void*)>("_ZNK7QThread10isFinishedEv");
        const bool finished = real(self);
        if (finished)
            Acquire(self);
        return finished;
    }

    // Queued calls and posted events: Qt's event queue lock is unseen, so what a thread did before
    // it emitted a signal or posted an event is taken over by the event handling of the receiving
    // thread. One token for all queues: it orders more than the queue of one object does, which
    // can only hide a race, never invent one.
    void _ZN11QMetaObject8activateEP7QObjectPKS_iPPv(void* sender, const void* meta, int index, void** args)
    {
        static auto real =
            Next<void (*)(void*, const void*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
        Release(&g_eventQueues);
        real(sender, meta, index, args);
    }

    void _ZN16QCoreApplication9postEventEP7QObjectP6QEventi(void* receiver, void* event, int priority)
    {
        static auto real =
            Next<void (*)(void*, void*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
        Release(&g_eventQueues);
        real(receiver, event, priority);
    }

    // bool QObject::event(QEvent*), which runs queued calls for every class that keeps it.
    bool _ZN7QObject5eventEP6QEvent(void* self, void* event)
    {
        static auto real = Next<bool (*)(void*, void*)>("_ZN7QObject5eventEP6QEvent");
        Acquire(&g_eventQueues);
        return real(self, event);
    }
}
