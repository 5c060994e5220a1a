#pragma once

#include <string>

#include "filters/text_filter.h"

namespace retrotext::testing {

// What a tool writes for input, one byte at a time, as the driver's pump does:
// the definition that every faster way must match.
inline std::string referenceConversion(TextFilter& filter, const std::string& input) {
    std::string output;
    filter.start();
    for (char c : input) {
        const FilterStep step = filter.step(static_cast<std::uint8_t>(c));
        output.append(step.bytes.begin(), step.bytes.begin() + step.count);
        if (step.stop) {
            break;
        }
    }
    const FilterTrailer trailer = filter.finish();
    output.append(trailer.bytes.begin(), trailer.bytes.begin() + static_cast<long>(trailer.count));
    return output;
}

}  // namespace retrotext::testing
