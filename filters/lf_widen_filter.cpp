/*
 * Adds missing CRs by kernel first and by step() for the rest, while previous_ carries the last
 * byte read from one call to the next.
 */
#include "filters/lf_widen_filter.h"

#include "filters/fast_path.h"
#include "filters/line_end_kernels.h"

namespace retrotext {

FilterStep LfWidenFilter::step(std::uint8_t byte) {
    const bool needsCarriageReturn = byte == lineFeed && previous_ != carriageReturn;
    previous_ = byte;
    return needsCarriageReturn ? FilterStep::of(carriageReturn, byte) : FilterStep::of(byte);
}

BlockResult LfWidenFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    const kernels::Progress done = kernels::widenLineFeeds(in, previous_ == carriageReturn, out);
    if (done.consumed > 0) {
        // Must come before stepThrough(), whose first step() reads it: an LF right after a CR gets
        // none added.
        previous_ = in[done.consumed - 1];
    }
    return fastpath::stepThrough(*this, in, done.consumed, out, done.produced);
}

bool LfWidenFilter::passAsItIs(std::span<const std::uint8_t> in) {
    // On false previous_ stays as it was, so the block can still be converted from the same state.
    if (in.empty() || kernels::holdsBareLineFeed(in, previous_ == carriageReturn)) {
        return false;
    }
    previous_ = in.back();
    return true;
}

}  // namespace retrotext
