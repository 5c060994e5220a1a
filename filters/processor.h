#pragma once

// Which of the kernels beyond the portable ones this build has. On x86-64 it
// has them all, and asks the processor at run time which it can run. A
// WebAssembly module cannot ask: it has the SSSE3 kernels where it is built
// for WebAssembly SIMD with -mssse3 (emscripten's SSE headers take them
// there), which a browser that loads it runs, and no AVX2 ones.
#if defined(__x86_64__)
#define RETROTEXT_SSSE3_KERNELS 1
#define RETROTEXT_AVX2_KERNELS 1
// What a function using SSSE3 asks of the compiler beyond the baseline.
#define RETROTEXT_SSSE3_TARGET __attribute__((target("ssse3,popcnt")))
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
#define RETROTEXT_SSSE3_KERNELS 1
#define RETROTEXT_SSSE3_TARGET
#endif

// What the processor can run beyond its architecture's baseline, for the
// kernels to pick their fastest way. False wherever the way does not exist.
namespace retrotext::kernels {

bool canRunSsse3();  // with POPCNT
bool canRunAvx2();

}  // namespace retrotext::kernels
