#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "filters/filter_kind.h"
#include "support/reference_conversion.h"
#include "tools/tool_table.h"

namespace retrotext::testing {

// Each filter's conversion by the definition, one after another.
inline std::string composed(std::span<const FilterKind> kinds, const std::string& text,
                            const FilterSettings& settings = {}) {
    std::string passing = text;
    for (FilterKind kind : kinds) {
        passing = referenceConversion(*makeFilter(kind, settings), passing);
    }
    return passing;
}

// A tool as the tests name it: its profile in the tool table.
using Tool = const ToolProfile*;

inline constexpr const auto& allTools = tools::all;

inline std::string nameOf(Tool tool) {
    return tools::programName(*tool);
}

inline std::string tempNameOf(Tool tool) {
    return std::string(tool->tempName);
}

inline std::string backupNameOf(Tool tool) {
    return std::string(tool->backupName);
}

inline std::unique_ptr<TextFilter> filterOf(Tool tool) {
    return makeFilter(tool->filter);
}

// What the tool writes for input, by the definition: a byte at a time.
inline std::string convert(Tool tool, const std::string& input) {
    return referenceConversion(*filterOf(tool), input);
}

inline std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline constexpr std::uint8_t untouched = 0xEE;
inline constexpr std::size_t guardSize = 64;

struct BlockRun {
    std::string output;
    std::string broken;  // the contract a block call broke, if any
};

// The conversion as the driver makes it: convertBlock() over blocks of the
// given sizes in turn, each call held to its room and its contract; where
// lookFirst says so, with passAsItIs() asked first, as retrotext does.
inline BlockRun blockConversion(TextFilter& filter, const std::string& input,
                                std::span<const std::size_t> sizes, bool lookFirst = false) {
    filter.start();
    BlockRun run;
    for (std::size_t at = 0, turn = 0; at < input.size(); ++turn) {
        const std::size_t n = std::min(sizes[turn % sizes.size()], input.size() - at);
        const std::size_t room = blockOutputRoom(n, filter.growth());
        std::vector<std::uint8_t> out(room + guardSize, untouched);
        const std::span<const std::uint8_t> in = bytesOf(input).subspan(at, n);
        const BlockResult block =
            lookFirst ? filter.passOrConvert(in, out.data()) : filter.convertBlock(in, out.data());
        if (!std::all_of(out.begin() + static_cast<long>(room), out.end(),
                         [](std::uint8_t b) { return b == untouched; })) {
            run.broken = "wrote past its room";
        }
        if (block.consumed != n && !(block.stop && block.consumed > 0 && block.consumed <= n)) {
            run.broken = "took a wrong number of bytes";
        }
        if (!run.broken.empty()) {
            return run;
        }
        if (block.unchanged) {
            run.output += input.substr(at, block.produced);
        } else {
            run.output.append(out.begin(), out.begin() + static_cast<long>(block.produced));
        }
        at += block.consumed;
        if (block.stop) {
            break;
        }
    }
    const FilterTrailer trailer = filter.finish();
    run.output.append(trailer.bytes.begin(),
                      trailer.bytes.begin() + static_cast<long>(trailer.count));
    return run;
}

inline BlockRun blockConversion(Tool tool, const std::string& input,
                                std::span<const std::size_t> sizes, bool lookFirst = false) {
    return blockConversion(*filterOf(tool), input, sizes, lookFirst);
}

// A filter as the tests name it, made fresh for each use.
struct FilterUnderTest {
    std::string name;
    std::vector<FilterKind> kinds;
    FilterSettings settings = {};

    std::unique_ptr<TextFilter> make() const { return makeFilter(kinds, settings); }
};

// Random text, mostly of the bytes that some filter gives a meaning.
inline std::string randomText(std::mt19937& random, std::size_t length, bool withCarriageReturns) {
    static const std::string alphabet = "\r\n\t\x1A a\x89\x9A";
    std::uniform_int_distribution<std::size_t> pick(withCarriageReturns ? 0 : 1,
                                                    alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += alphabet[pick(random)];
    }
    return text;
}

}  // namespace retrotext::testing
