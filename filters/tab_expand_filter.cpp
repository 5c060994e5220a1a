#include "filters/tab_expand_filter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/fast_path.h"

namespace retrotext {

FilterStep TabExpandFilter::step(std::uint8_t byte) {
    if (byte == tab) {
        const auto blanks = static_cast<std::uint8_t>(width_ - column_);
        column_ = 0;
        return FilterStep::blanksOnly(blanks);
    }
    column_ = byte == lineFeed || column_ + 1 == width_ ? 0 : column_ + 1;
    return FilterStep::of(byte);
}

namespace {

constexpr std::uint8_t sixteenBlanks[fastpath::groupSize] = {
    blank, blank, blank, blank, blank, blank, blank, blank,
    blank, blank, blank, blank, blank, blank, blank, blank};

}  // namespace

// By groups of 16: the bytes between tabs are stored a group at a time and
// the blanks of each tab after them, 16 at a time, so that a tab costs no
// step; the count of bytes meant moves the output on, and what a store
// writes past them is written over or left in the room. A store may read up
// to 16 bytes past its group, hence the groups stop 32 bytes short of the
// end.
BlockResult TabExpandFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    using namespace fastpath;
    std::size_t at = 0;
    std::size_t written = 0;
    for (; at + 2 * groupSize <= in.size(); at += groupSize) {
        const std::uint8_t* group = &in[at];
        const std::uint32_t lineFeeds = positionsOf(lineFeed, group);
        std::size_t runStart = 0;
        for (std::uint32_t tabs = positionsOf(tab, group); tabs != 0; tabs &= tabs - 1) {
            const std::size_t tabAt = lowestPosition(tabs);
            copyGroup(out + written, group + runStart);
            written += tabAt - runStart;
            moveColumnOver(runStart, tabAt, lineFeeds);
            const unsigned blanks = width_ - column_;
            for (unsigned stored = 0; stored < blanks; stored += groupSize) {
                copyGroup(out + written + stored, sixteenBlanks);
            }
            written += blanks;
            column_ = 0;
            runStart = tabAt + 1;
        }
        copyGroup(out + written, group + runStart);
        written += groupSize - runStart;
        moveColumnOver(runStart, groupSize, lineFeeds);
    }
    return fastpath::stepThrough(*this, in, at, out, written);
}

// Over the bytes from..to of a group, whose LFs are the bits of lineFeeds.
void TabExpandFilter::moveColumnOver(std::size_t from, std::size_t to, std::uint32_t lineFeeds) {
    const std::uint32_t within = lineFeeds & ((1u << to) - 1) & ~((1u << from) - 1);
    if (within == 0) {
        column_ = static_cast<unsigned>((column_ + (to - from)) % width_);
        return;
    }
    const auto lastLineFeed = static_cast<std::size_t>(31 - std::countl_zero(within));
    column_ = static_cast<unsigned>((to - lastLineFeed - 1) % width_);
}

bool TabExpandFilter::passAsItIs(std::span<const std::uint8_t> in) {
    if (in.empty() || std::memchr(in.data(), tab, in.size()) != nullptr) {
        return false;
    }
    moveColumnOver(in);
    return true;
}

void TabExpandFilter::moveColumnOver(std::span<const std::uint8_t> bytes) {
    const auto lastLineFeed = std::find(bytes.rbegin(), bytes.rend(), lineFeed);
    const auto sinceLineStart = static_cast<std::size_t>(lastLineFeed - bytes.rbegin());
    const std::size_t column =
        lastLineFeed == bytes.rend() ? column_ + bytes.size() : sinceLineStart;
    column_ = static_cast<unsigned>(column % width_);
}

}  // namespace retrotext
