#include "filters/cpm_record_filter.h"

#include "filters/fast_path.h"
#include "filters/tab_kernels.h"

namespace retrotext {

FilterStep CpmRecordFilter::step(std::uint8_t byte) {
    if (byte == endMark) {
        return FilterStep::stopHere();  // it and all after it are dropped
    }
    count_ = (count_ + 1) % recordSize;
    return FilterStep::of(byte == tab && blankTabs_ ? blank : byte);
}

// Until the group holding the first end mark, the bytes are copied one byte
// out for each byte in, their tabs made blanks where they are to be.
BlockResult CpmRecordFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    if (!blankTabs_) {
        return keepBeforeEndMark(in);
    }
    const std::size_t done = kernels::blankTabsBeforeEndMark(in, out);
    count_ = static_cast<int>((static_cast<std::size_t>(count_) + done) % recordSize);
    return fastpath::stepThrough(*this, in, done, out, done);
}

// Keeping its tabs, the text before the first end mark passes as it is.
BlockResult CpmRecordFilter::keepBeforeEndMark(std::span<const std::uint8_t> in) {
    const BlockResult block = fastpath::passUpTo(endMark, in);
    count_ = static_cast<int>((static_cast<std::size_t>(count_) + block.produced) % recordSize);
    return block;
}

// At least one end mark, and enough to end on a record boundary.
FilterTrailer CpmRecordFilter::finish() {
    FilterTrailer trailer;
    trailer.count = static_cast<std::size_t>(recordSize - count_);
    trailer.bytes.fill(endMark);
    return trailer;
}

}  // namespace retrotext
