/*
 * Ties each tool to its filter and gives tests the expected output to compare with. A Tool value
 * picks the filter, the reference conversion runs the text through it, and the random text
 * supplies input dense in special bytes. Each conversion makes its own filter, so no state passes
 * from one text to the next.
 */
#pragma once

#include <memory>
#include <random>
#include <string>

#include "filters/cpm_record_filter.h"
#include "filters/cr_strip_filter.h"
#include "filters/end_mark_cut_filter.h"
#include "filters/lf_widen_filter.h"
#include "support/reference_conversion.h"

namespace retrotext::testing {

enum class Tool { recpad, cradd, ztrim, crstrip };

inline constexpr Tool allTools[] = {Tool::recpad, Tool::cradd, Tool::ztrim, Tool::crstrip};

inline std::unique_ptr<TextFilter> filterOf(Tool tool) {
    switch (tool) {
        case Tool::recpad:
            return std::make_unique<CpmRecordFilter>();
        case Tool::cradd:
            return std::make_unique<LfWidenFilter>();
        case Tool::ztrim:
            return std::make_unique<EndMarkCutFilter>();
        case Tool::crstrip:
            return std::make_unique<CrStripFilter>();
    }
    return nullptr;
}

inline const char* nameOf(Tool tool) {
    // Indexed by the enum's value, so the order must be that of Tool.
    constexpr const char* names[] = {"recpad", "cradd", "ztrim", "crstrip"};
    return names[static_cast<int>(tool)];
}

// What the tool writes for input, by the definition: a byte at a time.
inline std::string convert(Tool tool, const std::string& input) {
    return referenceConversion(*filterOf(tool), input);
}

// Random text, mostly of the bytes that some filter gives a meaning.
inline std::string randomText(std::mt19937& random, std::size_t length, bool withCarriageReturns) {
    static const std::string alphabet = "\r\n\t\x1A a\x89\x9A";
    // CR is at index 0 of the alphabet, so starting at 1 leaves it out; the upper bound is
    // inclusive.
    std::uniform_int_distribution<std::size_t> pick(withCarriageReturns ? 0 : 1,
                                                    alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += alphabet[pick(random)];
    }
    return text;
}

}  // namespace retrotext::testing
