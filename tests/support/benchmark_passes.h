#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <span>
#include <vector>

// What the benchmarks run by hand share: a text in blocks as the programs
// read it, and the best of five passes over it.
namespace retrotext::testing {

template <typename Work>
void forEachBlock(const std::vector<std::uint8_t>& text, std::size_t blockSize, Work work) {
    for (std::size_t at = 0; at < text.size(); at += blockSize) {
        work(std::span(text).subspan(at, std::min(blockSize, text.size() - at)));
    }
}

// Processor time, which a busy machine changes less than the clock's.
inline double processorSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

inline double clockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What each pass gave, kept so that no pass can be left out.
inline volatile std::uint64_t keptFromPasses = 0;

// The least time of five passes, in seconds as `secondsNow()` counts them.
template <typename Now, typename Pass>
double bestOfFive(Now secondsNow, Pass pass) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const double start = secondsNow();
        keptFromPasses = keptFromPasses + pass();
        best = std::min(best, secondsNow() - start);
    }
    return best;
}

}  // namespace retrotext::testing
