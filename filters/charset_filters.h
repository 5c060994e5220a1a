#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "filters/charset_table.h"
#include "filters/decode_kernels.h"
#include "filters/text_filter.h"

namespace retrotext {

// Where the next character of a filter's input starts, as FilterFailure
// counts it.
struct TextPosition {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::uint64_t offset = 0;

    // One byte on; one that starts a character takes a column, an LF ends
    // the line.
    void pass(std::uint8_t byte, bool startsCharacter) {
        ++offset;
        if (!startsCharacter) {
            return;
        }
        if (byte == lineFeed) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    // The first `count` bytes of a group of 16, each a character of its own.
    void passGroup(const std::uint8_t* group, std::size_t count);

    FilterFailure failure(FilterFailure::Kind kind, char32_t value) const {
        return {kind, value, line, column, offset};
    }
};

// The UTF-8 of a code point (no surrogate, at most U+10FFFF), as one step.
FilterStep utf8Of(char32_t c);

// The bytes of a character set to UTF-8. Bytes 00h-1Fh and 7Fh are ASCII
// controls but in the MSX sets 01h then 41h-5Fh, a graphic; a 01h before any
// other byte stays itself. A byte without a character stops the filter,
// or becomes the substitute where there is one.
class CharsetDecodeFilter final : public TextFilter {
public:
    // The substitute is a code point (not a surrogate).
    CharsetDecodeFilter(const CharsetTable& table, std::optional<char32_t> substitute);

    void start() override;
    FilterStep step(std::uint8_t byte) override;
    // A character is at most 4 bytes of UTF-8; a 01h held until the next
    // byte shows whether it starts a graphic goes out with that byte's
    // character, whose last byte then waits for the next step.
    std::size_t growth() const override { return 4; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // Text whose every byte stands for itself.
    bool passAsItIs(std::span<const std::uint8_t> in) override;
    FilterTrailer finish() override;
    std::optional<FilterFailure> failure() const override { return failure_; }
    FilterNotes notes() const override { return notes_; }

private:
    bool holding() const { return graphicPending_ || carried_.has_value(); }
    // The bytes held from before, then `before` where there is one, then the
    // character's; the one past a step's capacity carried to the next.
    FilterStep written(std::optional<std::uint8_t> before, const FilterStep& character);
    FilterStep withoutCharacter(std::uint8_t byte, std::optional<std::uint8_t> before);
    // Bit k set where group[k] needs its byte's character, not itself.
    std::uint32_t remappedPositions(const std::uint8_t* group) const;
    // Bit k set where group[k] cannot go through the byte table: a graphic's
    // 01h or a byte without a character.
    std::uint32_t steppedPositions(const std::uint8_t* group) const;
    std::size_t writeMapped(const std::uint8_t* bytes, std::size_t count, std::uint8_t* out) const;
    std::size_t writeEveryByte(std::span<const std::uint8_t> in, std::uint8_t* out) const;
    std::size_t writeGroup(const std::uint8_t* group, std::size_t plain, std::uint32_t mapped,
                           bool mayReadAhead, std::uint8_t* out) const;

    const CharsetTable& table_;
    std::array<FilterStep, 256> utf8OfByte_{};  // count 0 where a byte has no character
    std::array<FilterStep, graphicCount> utf8OfGraphic_{};
    std::optional<FilterStep> substitute_;
    std::vector<std::uint8_t> remapped_;  // bytes below 80h that are not themselves
    std::vector<std::uint8_t> stepped_;
    std::array<bool, 256> standsForItself_{};
    // Where writeEveryByte() serves and every byte above 7Fh has two or
    // three bytes of UTF-8, for the vector kernels.
    std::optional<kernels::HighByteUtf8> highByteUtf8_;

    TextPosition position_;
    bool graphicPending_ = false;
    std::optional<std::uint8_t> carried_;
    std::optional<FilterFailure> failure_;
    FilterNotes notes_;
};

// UTF-8 to the bytes of a character set: ASCII stays itself, every other
// character becomes its byte or, for an MSX graphic, 01h and its byte. A
// character without a byte, or bytes that are not UTF-8 (an overlong form, a
// surrogate, past U+10FFFF, cut short), stop the filter, or become the
// substitute where there is one. A byte order mark that starts the input is
// dropped.
class CharsetEncodeFilter final : public TextFilter {
public:
    // The substitute is a character that the set has bytes for.
    CharsetEncodeFilter(const CharsetTable& table, std::optional<char32_t> substitute);

    void start() override;
    FilterStep step(std::uint8_t byte) override;
    // A graphic's two bytes, written at the last byte of its UTF-8; a
    // substitute of two bytes for a sequence cut short, then another for the
    // byte that cut it, makes four.
    std::size_t growth() const override { return substitute_ && substitute_->count == 2 ? 4 : 2; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // ASCII, outside a character's UTF-8.
    bool passAsItIs(std::span<const std::uint8_t> in) override;
    FilterTrailer finish() override;
    std::optional<FilterFailure> failure() const override { return failure_; }
    FilterNotes notes() const override { return notes_; }

private:
    // A character's bytes as a page holds them, the second above the first;
    // none where the set has no byte for it.
    using PageEntry = std::uint16_t;
    PageEntry pageEntryOf(char32_t codePoint) const;
    // The character of two or three bytes of UTF-8 that `in` starts with,
    // where it is whole there and in the pages, written at out[written] at
    // once and passed: how many bytes it took, none where step() must see it.
    std::size_t encodeAtOnce(std::span<const std::uint8_t> in, std::uint8_t* out,
                             std::size_t& written, TextPosition& position) const;
    FilterStep startCharacter(std::uint8_t byte);
    FilterStep encoded(char32_t codePoint);
    FilterStep substituted(FilterFailure::Kind kind, char32_t value);

    const CharsetTable& table_;
    std::optional<FilterStep> substitute_;
    // The set's characters up to U+FFFF, a page of 256 for each high byte
    // that has any: pageOf_ gives its place in pages_ from 1, 0 for none.
    std::array<std::uint8_t, 256> pageOf_{};
    std::vector<std::array<PageEntry, 256>> pages_;

    TextPosition position_;
    TextPosition characterStart_;  // of the character being read
    std::uint8_t firstByte_ = 0;   // the character's first byte
    char32_t codePoint_ = 0;
    std::uint8_t needed_ = 0;  // continuation bytes still to come
    // Where the next continuation byte may lie: the first one's range rules
    // out overlong forms, surrogates and code points past U+10FFFF.
    std::uint8_t lowest_ = 0x80;
    std::uint8_t highest_ = 0xBF;
    std::optional<FilterFailure> failure_;
    FilterNotes notes_;
};

}  // namespace retrotext
