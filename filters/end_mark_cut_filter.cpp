/*
 * Looks for the first end mark and reports lengths only, writing nothing.
 */
#include "filters/end_mark_cut_filter.h"

#include "filters/fast_path.h"

namespace retrotext {

BlockResult EndMarkCutFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t*) {
    return fastpath::passUpTo(endMark, in);
}

}  // namespace retrotext
