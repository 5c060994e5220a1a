#pragma once

#include "filters/text_filter.h"

namespace retrotext {

// A WordStar document to plain text, after the line-end filters have made its
// hard line ends LF. WordStar sets bit 7 of a word's last letter and of the
// CR of a soft line end (8Dh 0Ah, one that it wrapped itself), and marks soft
// hyphens, binding spaces and print effects with control bytes; plain text
// keeps the letters and the line ends and none of the marks:
// - bit 7 is cleared, and a byte is then taken as its low 7 bits are;
// - 8Dh is dropped, so that a soft line end becomes the LF after it; a bare
//   one too, which would be a stray CR in the text;
// - 1Eh (a soft hyphen within a line) is dropped, 1Fh (one that ends a line)
//   becomes '-', and 0Fh (a binding space) a blank;
// - every other control byte is dropped, as a print control, but TAB, LF, FF,
//   CR and the end mark, which the line-end filters own, and NUL, which no
//   WordStar document holds; with bit 7 set those three are dropped too,
//   since only the file's own byte is one, not what clearing bit 7 makes.
// Dot commands (lines that start with '.') are kept, as text. One byte in
// gives one byte or none, whatever came before it.
class WordStarDecodeFilter final : public TextFilter {
public:
    FilterStep step(std::uint8_t byte) override;
    std::size_t growth() const override { return 1; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // Text of printable ASCII, tabs and LFs alone.
    bool passAsItIs(std::span<const std::uint8_t> in) override;
};

}  // namespace retrotext
