#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace retrotext {

// What a filter says about one input byte: the bytes to write for it, in order
// (none, one or two), and whether to read no further byte.
struct FilterStep {
    std::array<std::uint8_t, 2> bytes{};
    std::uint8_t count = 0;
    bool stop = false;

    static constexpr FilterStep nothing() { return {}; }
    static constexpr FilterStep one(std::uint8_t b) { return {{b, 0}, 1, false}; }
    static constexpr FilterStep two(std::uint8_t a, std::uint8_t b) { return {{a, b}, 2, false}; }
    static constexpr FilterStep stopHere() { return {{}, 0, true}; }
};

// The bytes a filter writes after the last step.
struct FilterTrailer {
    static constexpr std::size_t capacity = 128;
    std::array<std::uint8_t, capacity> bytes{};
    std::size_t count = 0;
};

// The contract of a filter: start() once before the first byte, then step()
// for each input byte in order until the input ends or a step says stop (that
// step's bytes are still written), then finish() once. A filter owns nothing
// but its own state and never sees a file.
class TextFilter {
public:
    virtual ~TextFilter() = default;
    virtual void start() {}
    virtual FilterStep step(std::uint8_t byte) = 0;
    virtual FilterTrailer finish() { return {}; }
};

// The byte values that the formats give a meaning.
inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t lineFeed = 0x0A;
inline constexpr std::uint8_t carriageReturn = 0x0D;
inline constexpr std::uint8_t endMark = 0x1A;  // Ctrl-Z
inline constexpr std::uint8_t blank = 0x20;

}  // namespace retrotext
