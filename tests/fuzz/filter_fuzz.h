#pragma once

// What every filter's fuzz target checks: the block way writes exactly what
// the byte-by-byte way writes, in blocks of sizes the input itself chooses,
// and the output has the shape of its format.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filters/tab_expand_filter.h"
#include "support/block_conversion.h"
#include "support/filter_rows.h"

namespace retrotext::fuzzing {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Where the row reads a tab width, the first byte chooses it; the next two
// choose the block sizes; the rest is the text.
inline int checkRow(const testing::FilterRow& row, const std::uint8_t* data, std::size_t size) {
    const std::size_t settingsSize = row.tabWidths.empty() ? 0 : 1;
    if (size < settingsSize + 2) {
        return 0;
    }
    FilterSettings settings = row.settings;
    if (settingsSize != 0) {
        settings.tabWidth = 1u + data[0] % retrotext::TabExpandFilter::maxWidth;
    }
    data += settingsSize;
    size -= settingsSize;
    const std::size_t sizes[] = {1u + data[0] * 131u, 1u + data[1]};
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const testing::FilterUnderTest filter{row.name, row.kinds, settings};
    const std::string byByte = testing::referenceConversion(*filter.make(), text);
    const testing::BlockRun byBlock = testing::blockConversion(*filter.make(), text, sizes);
    if (!byBlock.broken.empty()) {
        fail(byBlock.broken.c_str());
    }
    if (byBlock.output != byByte) {
        fail("the block way wrote other bytes than the byte-by-byte way");
    }
    if (!row.isWellFormed(byByte, text, settings)) {
        fail("the output is not of its format");
    }
    return 0;
}

}  // namespace retrotext::fuzzing
