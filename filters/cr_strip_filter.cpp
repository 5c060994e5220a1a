/*
 * Drops CRs from a block with a kernel for the leading groups, then the filter's own step() for
 * the bytes it leaves.
 */
#include "filters/cr_strip_filter.h"

#include <cstring>

#include "filters/fast_path.h"
#include "filters/line_end_kernels.h"

namespace retrotext {

BlockResult CrStripFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    const kernels::Progress done = kernels::dropCarriageReturns(in, out);
    return fastpath::stepThrough(*this, in, done.consumed, out, done.produced);
}

bool CrStripFilter::passAsItIs(std::span<const std::uint8_t> in) {
    // Empty input answers false before memchr sees its pointer.
    return !in.empty() && std::memchr(in.data(), carriageReturn, in.size()) == nullptr;
}

}  // namespace retrotext
