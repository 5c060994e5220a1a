#include "filters/cpm_record_filter.h"

namespace retrotext {

FilterStep CpmRecordFilter::step(std::uint8_t byte) {
    if (byte == endMark) {
        return FilterStep::stopHere();  // it and all after it are dropped
    }
    count_ = (count_ + 1) % recordSize;
    return FilterStep::one(byte == tab ? blank : byte);
}

// At least one end mark, and enough to end on a record boundary.
FilterTrailer CpmRecordFilter::finish() {
    FilterTrailer trailer;
    trailer.count = static_cast<std::size_t>(recordSize - count_);
    trailer.bytes.fill(endMark);
    return trailer;
}

}  // namespace retrotext
