// Legacy-SSE code runs several times slower while the upper halves of the AVX registers still hold
// what other code of the process (Qt's or a library's AVX paths) left there: each SSE instruction
// then waits on a state transition. The SSE kernels of the pane renderer clear those halves first;
// on a processor without AVX there is nothing to clear.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace simdstate
{
__attribute__((target("avx"))) inline void ZeroUpperAvx()
{
    _mm256_zeroupper();
}

inline void ClearAvxUpperHalves()
{
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        ZeroUpperAvx();
}
} // namespace simdstate
#endif
