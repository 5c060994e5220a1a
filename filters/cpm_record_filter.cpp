#include "filters/cpm_record_filter.h"

#include "filters/fast_path.h"

namespace retrotext {

FilterStep CpmRecordFilter::step(std::uint8_t byte) {
    if (byte == endMark) {
        return FilterStep::stopHere();  // it and all after it are dropped
    }
    count_ = (count_ + 1) % recordSize;
    return FilterStep::one(byte == tab ? blank : byte);
}

// Until the group holding the first end mark, each group of 16 is copied
// with its tabs made blanks, one byte out for each byte in.
BlockResult CpmRecordFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t* out) {
    using namespace fastpath;
    std::size_t done = 0;
    for (; done + groupSize <= in.size() && positionsOf(endMark, &in[done]) == 0;
         done += groupSize) {
        copyGroupReplacing(out + done, &in[done], tab, blank);
    }
    count_ = static_cast<int>((static_cast<std::size_t>(count_) + done) % recordSize);
    return stepThrough(*this, in, done, out, done);
}

// At least one end mark, and enough to end on a record boundary.
FilterTrailer CpmRecordFilter::finish() {
    FilterTrailer trailer;
    trailer.count = static_cast<std::size_t>(recordSize - count_);
    trailer.bytes.fill(endMark);
    return trailer;
}

}  // namespace retrotext
