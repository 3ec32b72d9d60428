// The interlocked primitives that reference counts and shared buffers rest on. Each works on one
// aligned 32-bit word; note the argument order (value first, address last) and that compare-and-swap
// returns 0 on success.
#pragma once

#include "p2p/foundation/Export.h"

#include <cstdint>

extern "C"
{
    ZELKIO_EXPORT void android_compiler_barrier(void);
    ZELKIO_EXPORT void android_memory_barrier(void);
    ZELKIO_EXPORT int32_t android_atomic_acquire_load(volatile const int32_t* addr);
    ZELKIO_EXPORT int32_t android_atomic_release_load(volatile const int32_t* addr);
    ZELKIO_EXPORT void android_atomic_acquire_store(int32_t value, volatile int32_t* addr);
    ZELKIO_EXPORT void android_atomic_release_store(int32_t value, volatile int32_t* addr);
    // 0 when *addr held oldvalue and now holds newvalue; 1 (and *addr unchanged) otherwise.
    ZELKIO_EXPORT int android_atomic_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr);
    ZELKIO_EXPORT int android_atomic_acquire_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr);
    ZELKIO_EXPORT int android_atomic_release_cas(int32_t oldvalue, int32_t newvalue, volatile int32_t* addr);
    // Each returns the value before the operation.
    ZELKIO_EXPORT int32_t android_atomic_add(int32_t increment, volatile int32_t* addr);
    ZELKIO_EXPORT int32_t android_atomic_inc(volatile int32_t* addr);
    ZELKIO_EXPORT int32_t android_atomic_dec(volatile int32_t* addr);
    ZELKIO_EXPORT int32_t android_atomic_and(int32_t value, volatile int32_t* addr);
    ZELKIO_EXPORT int32_t android_atomic_or(int32_t value, volatile int32_t* addr);
}
