#pragma once

#include <memory>
#include <span>

#include "filters/text_filter.h"

namespace retrotext {

// The filters there are, by what they do.
enum class FilterKind {
    cpmRecord,   // DOS text to CP/M records (RECPAD)
    lfWiden,     // LF to CR LF (CRADD)
    endMarkCut,  // cut at the first end mark (ZTRIM)
    crStrip,     // every CR dropped (CRSTRIP)
};

// A fresh filter of that kind, in its start state: each use gets one of its
// own, so that conversions running at once share nothing.
std::unique_ptr<TextFilter> makeFilter(FilterKind kind);
// The same for filters one after another, as one (a FilterChain where there
// are several).
std::unique_ptr<TextFilter> makeFilter(std::span<const FilterKind> kinds);

}  // namespace retrotext
