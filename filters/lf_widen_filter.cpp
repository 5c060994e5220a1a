#include "filters/lf_widen_filter.h"

namespace retrotext {

FilterStep LfWidenFilter::step(std::uint8_t byte) {
    const bool needsCarriageReturn = byte == lineFeed && previous_ != carriageReturn;
    previous_ = byte;
    return needsCarriageReturn ? FilterStep::two(carriageReturn, byte) : FilterStep::one(byte);
}

}  // namespace retrotext
