#pragma once

#include <string>

#include "filters/text_filter.h"

namespace retrotext::testing {

// What a filter (a tool's, retrotext's, or a chain of them) writes for input
// by its definition: step() for one byte at a time, then finish(). Every
// block way through it, as the driver, the pipeline and the web page take,
// must write the same.
inline std::string referenceConversion(TextFilter& filter, const std::string& input) {
    std::string output;
    filter.start();
    for (char c : input) {
        const FilterStep step = filter.step(static_cast<std::uint8_t>(c));
        const FilterStep::Bytes bytes = step.bytes();
        output.append(bytes.begin(), bytes.begin() + step.count);
        output.append(step.blanks, ' ');
        if (step.stop) {
            break;
        }
    }
    const FilterTrailer trailer = filter.finish();
    output.append(trailer.bytes.begin(), trailer.bytes.begin() + static_cast<long>(trailer.count));
    return output;
}

// Each tab made the blanks up to the next multiple of `width` columns, the
// columns counted as a printer counts them: every byte one, back to the
// first after each LF.
inline std::string expandTabsByColumns(const std::string& text, std::size_t width) {
    std::string output;
    std::size_t column = 0;
    for (char c : text) {
        const std::string written =
            c == '\t' ? std::string(width - column % width, ' ') : std::string(1, c);
        output += written;
        column = c == '\n' ? 0 : column + written.size();
    }
    return output;
}

}  // namespace retrotext::testing
