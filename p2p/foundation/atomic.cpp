#include "atomic.h"

#include <atomic>

// The words are plain int32_t in the callers' records; std::atomic_ref gives them interlocked access.
namespace
{
// A full fence as a locked read-modify-write of a word of our own: the same instruction on x86, and one
// that the thread sanitizer understands (it does not model bare fences).
std::atomic<int32_t> g_fenceWord{0};
void fullFence()
{
    g_fenceWord.fetch_add(0, std::memory_order_seq_cst);
}

std::atomic_ref<int32_t> word(volatile const int32_t* addr)
{
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(addr));
}
} // namespace

extern "C"
{

    void android_compiler_barrier(void)
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }

    void android_memory_barrier(void)
    {
        fullFence();
    }

    int32_t android_atomic_acquire_load(volatile const int32_t* addr)
    {
        return word(addr).load(std::memory_order_acquire);
    }

    int32_t android_atomic_release_load(volatile const int32_t* addr)
    {
        fullFence();
        return word(addr).load(std::memory_order_seq_cst);
    }

    void android_atomic_acquire_store(int32_t value, volatile int32_t* addr)
    {
        word(addr).store(value, std::memory_order_seq_cst);
        fullFence();
    }

    void android_atomic_release_store(int32_t value, volatile int32_t* addr)
    {
        word(addr).store(value, std::memory_order_release);
    }

    int android_atomic_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr)
    {
        return word(addr).compare_exchange_strong(oldvalue, newvalue) ? 0 : 1;
    }

    int android_atomic_acquire_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr)
    {
        return android_atomic_cas(oldvalue, newvalue, addr);
    }

    int android_atomic_release_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr)
    {
        return android_atomic_cas(oldvalue, newvalue, addr);
    }

    int32_t android_atomic_add(int32_t increment, volatile int32_t* addr)
    {
        return word(addr).fetch_add(increment);
    }

    int32_t android_atomic_inc(volatile int32_t* addr)
    {
        return word(addr).fetch_add(1);
    }

    int32_t android_atomic_dec(volatile int32_t* addr)
    {
        return word(addr).fetch_sub(1);
    }

    int32_t android_atomic_and(int32_t value, volatile int32_t* addr)
    {
        return word(addr).fetch_and(value);
    }

    int32_t android_atomic_or(int32_t value, volatile int32_t* addr)
    {
        return word(addr).fetch_or(value);
    }
}
