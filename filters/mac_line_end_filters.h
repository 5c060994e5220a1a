#pragma once

#include "filters/text_filter.h"

// The line ends of Mac text, a CR alone, from and to those of the other
// formats. A group of 16 bytes with nothing in it that a step would treat
// otherwise than the group's copy does is copied whole.
namespace retrotext {

// Mac text to Unix: every CR becomes an LF.
class CrToLfFilter final : public TextFilter {
public:
    FilterStep step(std::uint8_t byte) override {
        return FilterStep::of(byte == carriageReturn ? lineFeed : byte);
    }
    std::size_t growth() const override { return 1; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // Unix text, which holds no CR.
    bool passAsItIs(std::span<const std::uint8_t> in) override;
};

// DOS or Unix text to Mac: an LF after a CR is dropped, the CR ending the
// line alone, and every other LF becomes a CR.
class LfToCrFilter final : public TextFilter {
public:
    void start() override { afterCarriageReturn_ = false; }
    FilterStep step(std::uint8_t byte) override;
    std::size_t growth() const override { return 1; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // Mac text, which holds no LF.
    bool passAsItIs(std::span<const std::uint8_t> in) override;

private:
    bool afterCarriageReturn_ = false;  // the input byte of the previous step was a CR
};

// Mac text to DOS: an LF goes after every CR that no LF follows already, so
// that a CR LF stays as it is. The LF is written before the byte after the
// CR, or as the trailer where the CR ends the text: a result as long as the
// input so far is the input itself.
class CrWidenFilter final : public TextFilter {
public:
    void start() override { afterCarriageReturn_ = false; }
    FilterStep step(std::uint8_t byte) override;
    std::size_t growth() const override { return 2; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // Text with no CR, after none.
    bool passAsItIs(std::span<const std::uint8_t> in) override;
    FilterTrailer finish() override;

private:
    bool afterCarriageReturn_ = false;  // the input byte of the previous step was a CR
};

}  // namespace retrotext
