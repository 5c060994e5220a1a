#pragma once

#include <cstdint>

#include "filters/text_filter.h"

namespace retrotext {

// Each tab becomes the blanks up to the next tab stop, one every `width`
// columns. Columns count bytes from the start of each line, after an LF:
// every other byte, a CR too, takes one column, so that a line's bytes and
// their columns are the same wherever its line end is CR LF or LF. With a
// width of 1 each tab becomes one blank.
class TabExpandFilter final : public TextFilter {
public:
    // Wider tab stops than a screen line's 80 columns have no use.
    static constexpr unsigned maxWidth = 80;
    static_assert(maxWidth <= UINT8_MAX, "a step's count of blanks holds a whole tab");

    explicit TabExpandFilter(unsigned width) : width_(width) {}

    void start() override { column_ = 0; }
    FilterStep step(std::uint8_t byte) override;
    std::size_t growth() const override { return width_; }
    BlockResult convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) override;
    // Text that holds no tab.
    bool passAsItIs(std::span<const std::uint8_t> in) override;

private:
    // The column after bytes that hold no tab.
    void moveColumnOver(std::span<const std::uint8_t> bytes);
    void moveColumnOver(std::size_t from, std::size_t to, std::uint32_t lineFeeds);

    unsigned width_;
    unsigned column_ = 0;  // in its tab stop's span: columns past the last stop
};

}  // namespace retrotext
