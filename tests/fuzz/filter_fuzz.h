#pragma once

// What every filter's fuzz target checks: the block way writes exactly what
// the byte-by-byte way writes, in blocks of sizes the input itself chooses,
// and the output has the shape of its format.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/block_conversion.h"

namespace retrotext::fuzzing {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The first two bytes choose the block sizes; the rest is the text, which
// isWellFormed sees with the output.
template <typename IsWellFormed>
int checkFilter(const testing::FilterUnderTest& filter, const std::uint8_t* data, std::size_t size,
                IsWellFormed isWellFormed) {
    if (size < 2) {
        return 0;
    }
    const std::size_t sizes[] = {1u + data[0] * 131u, 1u + data[1]};
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string byByte = testing::referenceConversion(*filter.make(), text);
    const testing::BlockRun byBlock = testing::blockConversion(*filter.make(), text, sizes);
    if (!byBlock.broken.empty()) {
        fail(byBlock.broken.c_str());
    }
    if (byBlock.output != byByte) {
        fail("the block way wrote other bytes than the byte-by-byte way");
    }
    if (!isWellFormed(byByte, text)) {
        fail("the output is not of its format");
    }
    return 0;
}

template <typename IsWellFormed>
int checkFilter(testing::Tool tool, const std::uint8_t* data, std::size_t size,
                IsWellFormed isWellFormed) {
    return checkFilter(
        testing::FilterUnderTest{testing::nameOf(tool), {tool->filter}}, data, size,
        [&](const std::string& out, const std::string&) { return isWellFormed(out); });
}

}  // namespace retrotext::fuzzing
