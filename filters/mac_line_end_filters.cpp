/*
 * Converts line ends between the lone CR and the LF or CR LF forms, one byte at a time in step()
 * or 16 at a time in convertBlock(). Where dropping or adding a byte depends on the byte before, a
 * flag carries that across steps, groups and blocks, so each path must leave it as step() would. A
 * group's lambda returns false before it writes or changes the flag.
 */
#include "filters/mac_line_end_filters.h"

#include <cstring>

#include "filters/fast_path.h"

namespace retrotext {
namespace {

// Callers rule out empty input first, since an empty span's data may be null, which memchr does
// not take.
bool holds(std::span<const std::uint8_t> in, std::uint8_t byte) {
    return std::memchr(in.data(), byte, in.size()) != nullptr;
}

}  // namespace

BlockResult CrToLfFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    return fastpath::takeGroupsOrStep(
        *this, in, out, [](const std::uint8_t* group, std::uint8_t* to) {
            fastpath::copyGroupReplacing(to, group, carriageReturn, lineFeed);
            return true;
        });
}

bool CrToLfFilter::passAsItIs(std::span<const std::uint8_t> in) {
    return !in.empty() && !holds(in, carriageReturn);
}

FilterStep LfToCrFilter::step(std::uint8_t byte) {
    // Read before the flag is overwritten: CR LF LF gives CR CR, the first LF dropped, the second
    // converted.
    const bool lineEndGoes = byte == lineFeed && afterCarriageReturn_;
    afterCarriageReturn_ = byte == carriageReturn;
    if (lineEndGoes) {
        return FilterStep::nothing();
    }
    return FilterStep::of(byte == lineFeed ? carriageReturn : byte);
}

// A group whose every LF becomes a CR, none being dropped, is copied so.
BlockResult LfToCrFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    return fastpath::takeGroupsOrStep(
        *this, in, out, [this](const std::uint8_t* group, std::uint8_t* to) {
            const std::uint32_t crs = fastpath::positionsOf(carriageReturn, group);
            const std::uint32_t lfs = fastpath::positionsOf(lineFeed, group);
            // The flag brings in a CR LF split between two groups.
            if (fastpath::crLfPositions(crs, lfs, afterCarriageReturn_) != 0) {
                return false;
            }
            fastpath::copyGroupReplacing(to, group, lineFeed, carriageReturn);
            afterCarriageReturn_ = fastpath::endsInCarriageReturn(crs);
            return true;
        });
}

bool LfToCrFilter::passAsItIs(std::span<const std::uint8_t> in) {
    if (in.empty() || holds(in, lineFeed)) {
        return false;
    }
    // Set only on success; after a refusal the same bytes still need the old flag.
    afterCarriageReturn_ = in.back() == carriageReturn;
    return true;
}

FilterStep CrWidenFilter::step(std::uint8_t byte) {
    // CR CR LF gives CR LF CR LF: the second CR brings out the first one's LF.
    const bool lineFeedDue = afterCarriageReturn_ && byte != lineFeed;
    afterCarriageReturn_ = byte == carriageReturn;
    return lineFeedDue ? FilterStep::of(lineFeed, byte) : FilterStep::of(byte);
}

// A group with no CR, after none, is copied as it is.
BlockResult CrWidenFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    return fastpath::takeGroupsOrStep(
        *this, in, out, [this](const std::uint8_t* group, std::uint8_t* to) {
            // A copied group holds no CR, so the flag rightly stays false.
            if (afterCarriageReturn_ || fastpath::positionsOf(carriageReturn, group) != 0) {
                return false;
            }
            fastpath::copyGroup(to, group);
            return true;
        });
}

bool CrWidenFilter::passAsItIs(std::span<const std::uint8_t> in) {
    return !in.empty() && !afterCarriageReturn_ && !holds(in, carriageReturn);
}

FilterTrailer CrWidenFilter::finish() {
    FilterTrailer trailer;
    if (afterCarriageReturn_) {
        trailer.bytes[0] = lineFeed;
        trailer.count = 1;
    }
    return trailer;
}

}  // namespace retrotext
