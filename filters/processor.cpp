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

bool canRunSsse3() {
    return false;
}
bool canRunAvx2() {
    return false;
}

#endif

}  // namespace retrotext::kernels
