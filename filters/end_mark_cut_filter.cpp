#include "filters/end_mark_cut_filter.h"

#include <cstring>

namespace retrotext {

// Everything before the first end mark passes as it is, so it stays where it
// is for the caller to take from there.
BlockResult EndMarkCutFilter::convertBlock(std::span<const std::uint8_t> in, std::uint8_t*) {
    const void* mark = std::memchr(in.data(), endMark, in.size());
    const std::size_t kept =
        mark == nullptr
            ? in.size()
            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - in.data());
    if (mark == nullptr) {
        return {kept, kept, false, true};
    }
    return {kept + 1, kept, true, true};
}

}  // namespace retrotext
