// Which vector instructions the processor offers and the system lets a
// program use, for the paths chosen at run time (x86-64 only).
//
// The C library asked the processor once as the process started and keeps
// the answers: reading them costs nothing. The compiler's own
// __builtin_cpu_supports links a constructor of its run-time that asks again
// (a dozen CPUID instructions, each a trap to the hypervisor in a virtual
// machine, some 6 us apiece), whether or not a path is ever chosen.
#pragma once

#if defined(__x86_64__)

#if defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The header's inline functions return C's _Bool, which clang's C++ lacks.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define DEMO_CPU_FROM_LIBC 1
#endif
#endif

namespace pc::cpu {

#if defined(DEMO_CPU_FROM_LIBC)
// "Active": the processor has it and the system saves its registers.
inline bool avx2() { return CPU_FEATURE_ACTIVE(AVX2); }
inline bool bmi2() { return CPU_FEATURE_ACTIVE(BMI2); }
inline bool popcnt() { return CPU_FEATURE_ACTIVE(POPCNT); }
inline bool avx512f() { return CPU_FEATURE_ACTIVE(AVX512F); }
inline bool avx512bw() { return CPU_FEATURE_ACTIVE(AVX512BW); }
inline bool avx512dq() { return CPU_FEATURE_ACTIVE(AVX512DQ); }
inline bool avx512vbmi() { return CPU_FEATURE_ACTIVE(AVX512_VBMI); }
#else
inline bool avx2() { return __builtin_cpu_supports("avx2"); }
inline bool bmi2() { return __builtin_cpu_supports("bmi2"); }
inline bool popcnt() { return __builtin_cpu_supports("popcnt"); }
inline bool avx512f() { return __builtin_cpu_supports("avx512f"); }
inline bool avx512bw() { return __builtin_cpu_supports("avx512bw"); }
inline bool avx512dq() { return __builtin_cpu_supports("avx512dq"); }
inline bool avx512vbmi() { return __builtin_cpu_supports("avx512vbmi"); }
#endif

}  // namespace pc::cpu

#endif  // __x86_64__
