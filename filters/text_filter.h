#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "bytes/text_bytes.h"

namespace retrotext {

// What a filter says about one input byte: the bytes to write for it, in order
// (none, or up to `capacity`: a character made of several bytes), then as
// many blanks as `blanks` says (a tab expanded to its tab stop), and whether
// to read no further byte.
struct FilterStep {
    static constexpr std::size_t capacity = 4;
    using Bytes = std::array<std::uint8_t, capacity>;

    // The bytes in their order in memory, held as one word: the compiler
    // keeps a step in registers then, and writeTo() stores them at once.
    std::uint32_t word = 0;
    std::uint8_t count = 0;
    bool stop = false;
    std::uint8_t blanks = 0;

    static constexpr FilterStep nothing() { return {}; }
    template <std::same_as<std::uint8_t>... Written>
    static constexpr FilterStep of(Written... written) {
        static_assert(sizeof...(Written) <= capacity);
        std::uint32_t packed = 0;
        std::size_t k = 0;
        ((packed |= placed(written, k++)), ...);
        return {packed, sizeof...(Written), false, 0};
    }
    static constexpr FilterStep stopHere() { return {0, 0, true, 0}; }
    static constexpr FilterStep blanksOnly(std::uint8_t n) { return {0, 0, false, n}; }

    // All `capacity` of them, those past the count zero.
    constexpr Bytes bytes() const {
        Bytes each{};
        for (std::size_t k = 0; k < capacity; ++k) {
            each[k] = static_cast<std::uint8_t>(word >> shiftOf(k));
        }
        return each;
    }

    // A byte's bits in the word, at place k of the step's bytes.
    static constexpr std::uint32_t placed(std::uint8_t byte, std::size_t k) {
        return std::uint32_t{byte} << shiftOf(k);
    }

    // Puts the step's bytes at out, which has room for `capacity` or, where
    // there are more, for all of them; returns how many. All `capacity`
    // bytes are stored whatever the count, which spares the filters' tails a
    // branch.
    std::size_t writeTo(std::uint8_t* out) const {
        std::memcpy(out, &word, capacity);
        if (blanks != 0) {
            std::memset(out + count, blank, blanks);
        }
        return std::size_t{count} + blanks;
    }

private:
    // Where byte k lies in the word, as memory holds it: shifts, not a copy
    // through memory, keep of() in registers.
    static constexpr unsigned shiftOf(std::size_t k) {
        return static_cast<unsigned>(
            8 * (std::endian::native == std::endian::little ? k : capacity - 1 - k));
    }
};
static_assert(sizeof(FilterStep::word) == FilterStep::capacity);
static_assert(FilterStep::of(std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}).bytes() ==
                  FilterStep::Bytes{1, 2, 3, 0},
              "of() puts the bytes where bytes() reads them");

// The bytes a filter writes after the last step.
struct FilterTrailer {
    static constexpr std::size_t capacity = 128;
    std::array<std::uint8_t, capacity> bytes{};
    std::size_t count = 0;
};

// Why a filter stopped short of the input's end: a byte or a character that
// the other side has no counterpart for. Lines and columns count from 1,
// columns in characters; the offset is the byte's in the filter's input,
// from 0.
struct FilterFailure {
    enum class Kind {
        noCharacter,  // `value` is a byte that the character set has no character for
        noByte,       // `value` is a character that the character set has no byte for
        invalidUtf8,  // `value` is the first byte that is not UTF-8
    };
    Kind kind = Kind::noCharacter;
    char32_t value = 0;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::uint64_t offset = 0;

    bool operator==(const FilterFailure&) const = default;
};

// What a filter tells of its conversion besides its bytes, for the file's
// report.
struct FilterNotes {
    std::uint64_t substitutions = 0;  // characters written in place of those it had none for
    bool byteOrderMarkDropped = false;

    bool operator==(const FilterNotes&) const = default;
};

// What convertBlock() did with a block of input.
struct BlockResult {
    std::size_t consumed = 0;  // input bytes taken, a stopping one included
    std::size_t produced = 0;  // bytes written
    bool stop = false;
    // The bytes written are the block's own first `produced` bytes, and were
    // left in the block instead of being copied to out.
    bool unchanged = false;
};

// The room convertBlock() may use for a block of n bytes through a filter
// whose growth() is `growth`: the most bytes it writes for each, and 16 more,
// so that a fast path can store whole groups of 16 bytes and correct the
// count afterwards.
constexpr std::size_t blockOutputRoom(std::size_t n, std::size_t growth) {
    return growth * n + 16;
}

// The longest block whose output fits in `room` bytes: the inverse of
// blockOutputRoom(), for a caller whose room is fixed.
constexpr std::size_t largestBlockFor(std::size_t room, std::size_t growth) {
    return room < 16 ? 0 : (room - 16) / growth;
}

// As much of the bytes ahead as a room of `room` bytes holds at `growth`.
constexpr std::span<const std::uint8_t> blockFitting(std::span<const std::uint8_t> ahead,
                                                     std::size_t room, std::size_t growth) {
    return ahead.first(std::min(ahead.size(), largestBlockFor(room, growth)));
}

// The contract of a filter:
// - start() once, then step() for each input byte in order until the input
//   ends or a step says stop (that step's bytes are still written), then
//   finish() once for the trailer;
// - step() defines what a filter writes; convertBlock() is the fast way
//   through a block, and writes exactly what step() would for each byte in
//   turn into out (blockOutputRoom(in.size(), growth()) bytes), up to the
//   block's end or the first stop, leaving the same state;
// - growth() is the most bytes that a step writes for one byte in, the
//   same from start() to finish(): what a caller sizes its room by;
// - passAsItIs() is a quick look before convertBlock(): where the block
//   comes out exactly as it goes in, and the filter can tell that far faster
//   than converting it, it takes the block (its state as convertBlock()
//   would leave it) and answers true; else it changes nothing;
// - a filter that cannot go on stops at the byte that it cannot convert,
//   writing nothing for it, and failure() tells why from then on; the
//   caller then has no result to write;
// - a filter owns nothing but its own state and never sees a file.
class TextFilter {
public:
    virtual ~TextFilter() = default;
    virtual void start() {}
    virtual FilterStep step(std::uint8_t byte) = 0;
    virtual std::size_t growth() const = 0;
    virtual BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) = 0;
    virtual bool passAsItIs(std::span<const std::uint8_t>) { return false; }
    virtual FilterTrailer finish() { return {}; }
    virtual std::optional<FilterFailure> failure() const { return std::nullopt; }
    virtual FilterNotes notes() const { return {}; }

    // A block through the filter the fastest way: as it is where the filter
    // can tell that it passes, else converted into out.
    BlockResult passOrConvert(std::span<const std::uint8_t> in, std::uint8_t* out) {
        return passAsItIs(in) ? BlockResult{in.size(), in.size(), false, true}
                              : convertBlock(in, out);
    }
};

}  // namespace retrotext
