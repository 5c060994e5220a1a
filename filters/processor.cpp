#include "filters/processor.h"

namespace retrotext::kernels {

#if defined(__x86_64__)

// Asked first each time, since this may run before the run-time library has
// asked; asking again costs nothing.
bool canRunSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

bool canRunAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#else

// Where the build has the SSSE3 kernels without asking, whatever runs the
// build runs them.
bool canRunSsse3() {
#if defined(RETROTEXT_SSSE3_KERNELS)
    return true;
#else
    return false;
#endif
}
bool canRunAvx2() {
    return false;
}

#endif

}  // namespace retrotext::kernels
