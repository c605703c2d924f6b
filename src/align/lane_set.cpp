/*
 * Caches processor feature checks in function-local statics; other architectures report false.
 */
#include "align/lane_set.h"

#if defined(__x86_64__) || defined(__i386__)

bool cpu_has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

bool cpu_has_avx512bw() {
    // VL as well, since the kernels mask 256-bit registers.
    static const bool yes = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return yes;
}

#else

bool cpu_has_avx2() { return false; }
bool cpu_has_avx512bw() { return false; }

#endif
